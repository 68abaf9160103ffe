#pragma once
// nNetwork::Storage: the network system's storage object. It opens a file
// of a user's storage service and reads it, for the game's network manager:
// state 0 closed, 1 open, 3 reading. Services being closed go to one of 8
// closing slots and are updated there until their close has run.
//
//   storage->setUser(0, 0, 2 | 16);           // current service, user storage
//   storage->open("profile.dat");             // state 1
//   ... once opened: storage->read(buffer, size);   // state 3, then 1 with isReadDone()
#include "engine/core/KzObject.h"
#include "engine/network_service/KzNetStorage.h"

class KzNetContext;

namespace nNetwork {
struct PeerSet;

class Storage : public KzObject {
    KZ_DTI_DECLARE(Storage)
public:
    enum : s32 { STATE_CLOSED = 0, STATE_OPEN = 1, STATE_READING = 3 };
    static constexpr u32 CLOSING_MAX = 8;

    Storage();
    ~Storage() override;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    void createProperty(KzPropertyList* list) override;

    // A service of 0 means the network system's current one; none: nothing
    // changes. A change, or a state other than 0, closes the current
    // service first.
    void setUser(u32 userIndex, s32 service, s32 option);
    // False unless closed; makes the service when there is none.
    bool open(const char* name);
    // False unless open.
    bool read(void* buffer, s32 size);
    // The "close" and "abort" events.
    void close();
    void abort();
    // The context goes away: a service on it is closed. True when no closing
    // slot still uses it.
    bool onContextGone(KzNetContext* context);
    // The context is deleted now: every service on it, the current one and
    // those in closing slots, is closed at once (each drains its queue).
    void releaseContext(KzNetContext* context);
    void update();

    s32 getState() const { return mState; }
    KzNetStorage* getService() const { return mpStorage; }
    bool isReadDone() const { return mReadDone; }
    bool isWriteDone() const { return mWriteDone; }
    bool isClosedThisFrame() const { return mClosedThisFrame; }
    bool isOpened() const { return mOpened; }
    u32 getBytesRead() const { return mBytesRead; }
    // The first error since the results were last cleared; false when none.
    bool getError(KzNetErrorRecord* out) const;
    u32 getClosingCount() const;
    const KzNetStorageFileTable& getFileList() const { return mFileList; }

    s32 mState = STATE_CLOSED;
    u32 mUserIndex = 0;
    s32 mService = 0;
    s32 mOption = 0;

private:
    class ServiceListener : public KzNetStorageListener {
    public:
        explicit ServiceListener(Storage* owner) : mOwner(owner) {}
        void onFatal(const KzNetErrorRecord* error) override;
        void onEnumerateDone(u32, const KzNetStorageFileTable* table) override;
        void onEnumerateFailed(u32, const KzNetErrorRecord* error) override;
        void onDeleteDone(u32) override;
        void onDeleteFailed(u32, const KzNetErrorRecord* error) override;
        void onOpenDone(u32) override;
        void onOpenFailed(u32, const KzNetErrorRecord* error) override;
        void onCloseDone(u32) override;
        void onWriteDone(u32) override;
        void onWriteFailed(u32, const KzNetErrorRecord* error) override;
        void onReadDone(u32, u32 bytes) override;
        void onReadFailed(u32, const KzNetErrorRecord* error) override;

    private:
        Storage* mOwner;
    };
    // The listener of a service being closed in a slot.
    class ClosingListener : public KzNetStorageListener {
    public:
        void onCloseDone(u32) override {
            mOpen = false;
            mPending = false;
        }
        void onDead() override { mPending = false; }
        bool mOpen = false;
        bool mPending = false;
    };
    struct ClosingSlot {
        ClosingListener listener;
        KzNetStorage* service = nullptr;
        KzNetContext* context = nullptr;
    };

    void clearResults();
    void keepError(const KzNetErrorRecord* error);
    // At once: deleted here instead of going to a closing slot.
    void closeService(bool atOnce = false);

    nNetwork::PeerSet* mpSet;
    KzNetStorage* mpStorage = nullptr;
    KzNetContext* mpContext = nullptr;
    u32 mPendingOpen = 0;
    u32 mPendingRead = 0;
    bool mDeleteDone = false;
    bool mEnumerateDone = false;
    bool mReadDone = false;
    bool mWriteDone = false;
    bool mClosedThisFrame = false;
    bool mOpened = false;
    bool mCloseRequested = false;
    u32 mBytesRead = 0;
    KzNetErrorRecord mError;
    bool mErrorSet = false;
    KzNetStorageFileTable mFileList;
    ServiceListener mListener{this};
    ClosingSlot mClosing[CLOSING_MAX];
};

}  // namespace nNetwork
