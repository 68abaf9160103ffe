#pragma once
// KzNetStorage: the abstract file-storage service of a context: enumerate
// (1281), delete (1282), open (1283, a name), close (1284), write (1285,
// data and size) and read (1286, buffer and size), each a request on the
// storage's own queue, reported to one listener. The concrete storages
// implement the six operations and the per-frame update (KzNetLocalStorage).
//
//   KzNetStorage* s = root->createStorage(context, 6, 2 | 16);
//   s->setListener(&mine);
//   s->postOpen(&seq, "DATA0.DAT");  s->postRead(&seq, buffer, size);
//   ... each frame: s->update();     // reports reach `mine`
//
// A fatal storage reports onFatal once, closes an open file and, once its
// queue is empty, onDead: normal (0) -> fatal noticed (1) -> fatal reported,
// closing (2) -> dead (3).
#include "engine/network_service/KzNetRequest.h"
#include "engine/network_service/KzNetUniqueId.h"

class KzNetContext;
namespace nNetwork {
struct PeerSet;
}

struct KzNetStorageFileEntry {
    static constexpr u32 NAME_SIZE = 256;
    char mName[NAME_SIZE] = {};
    KzNetUniqueId mId;
    u64 mTime = 0;  // last write
    void clear();
};

struct KzNetStorageFileTable {
    static constexpr u32 ENTRY_MAX = 64;
    u32 mCount = 0;
    KzNetStorageFileEntry mEntry[ENTRY_MAX];
    void clear();
    // Adds a name (cut to 255 characters) and time; false when full.
    bool add(const char* name, u64 time);
};

class KzNetStorageListener {
public:
    virtual ~KzNetStorageListener() = default;
    virtual void onDetach() {}
    virtual void onDead() {}
    virtual void onFatal(const KzNetErrorRecord* error) {}
    virtual void onEnumerateDone(u32 sequence, const KzNetStorageFileTable* table) {}
    virtual void onEnumerateFailed(u32 sequence, const KzNetErrorRecord* error) {}
    virtual void onDeleteDone(u32 sequence) {}
    virtual void onDeleteFailed(u32 sequence, const KzNetErrorRecord* error) {}
    virtual void onOpenDone(u32 sequence) {}
    virtual void onOpenFailed(u32 sequence, const KzNetErrorRecord* error) {}
    virtual void onCloseDone(u32 sequence) {}
    virtual void onWriteDone(u32 sequence) {}
    virtual void onWriteFailed(u32 sequence, const KzNetErrorRecord* error) {}
    virtual void onReadDone(u32 sequence, u32 bytes) {}
    virtual void onReadFailed(u32 sequence, const KzNetErrorRecord* error) {}
};

class KzNetStorage : public KzNetObject, public KzNetRequestHandler {
public:
    enum : s32 {
        REQUEST_ENUMERATE = 1281,
        REQUEST_DELETE = 1282,
        REQUEST_OPEN = 1283,
        REQUEST_CLOSE = 1284,
        REQUEST_WRITE = 1285,
        REQUEST_READ = 1286,
    };
    enum : s32 {
        ERROR_NO_MEMORY = static_cast<s32>(0x800A0001u),
        ERROR_ARGUMENT = static_cast<s32>(0x800A0002u),  // cause 1 no name or data, 2 size, 3 refused name
        ERROR_NOT_OPEN = static_cast<s32>(0x800A0005u),
        ERROR_CLOSING = static_cast<s32>(0x800A0006u),
        ERROR_NO_CONTEXT = static_cast<s32>(0x800A0008u),
        ERROR_IO = static_cast<s32>(0x800A0012u),
    };
    enum : s32 { STATE_NORMAL = 0, STATE_FATAL = 1, STATE_CLOSING = 2, STATE_DEAD = 3 };

    // Registers with the context as one of its services (a null context
    // makes the storage fatal at its first update).
    explicit KzNetStorage(KzNetContext* context);
    // Tells the listener it is detached and leaves the context. Owners
    // close first.
    ~KzNetStorage() override;

    void setListener(KzNetStorageListener* listener);
    // The context is going away: lets go of it and turns fatal.
    void releaseParent(KzNetObject* parent) override;
    void clearListener();
    KzNetStorageListener* getListener() const { return mpListener; }

    // Each answers the sequence number (0 when the queue was full).
    s32 postEnumerate(u32* sequenceOut);
    s32 postDelete(u32* sequenceOut, const char* name);
    // The name is copied when the request runs: it must live until then.
    s32 postOpen(u32* sequenceOut, const char* name);
    s32 postClose(u32* sequenceOut);
    s32 postWrite(u32* sequenceOut, const void* data, s32 size);
    s32 postRead(u32* sequenceOut, void* buffer, s32 size);
    bool abort(u32 sequence);

    // Drains the queue (failing what is left with ERROR_CLOSING) and closes
    // an open file. Blocks the calling thread.
    void close();

    // ---- the concrete storage ----
    virtual void update() = 0;
    virtual bool isOpen() = 0;
    virtual KzNetStorageFileTable* getFileTable() = 0;
    virtual s32 enumerateFiles(KzNetRequest* request) = 0;
    virtual s32 deleteFile(KzNetRequest* request) = 0;
    virtual s32 openFile(KzNetRequest* request) = 0;
    virtual s32 closeFile(KzNetRequest* request) = 0;
    virtual s32 writeFile(KzNetRequest* request) = 0;
    virtual s32 readFile(KzNetRequest* request) = 0;

    KzNetContext* getContext() const { return mpContext; }
    KzNetRequestQueue& getRequestQueue() { return mQueue; }
    s32 getState() const { return mState; }
    bool isClosing() const { return mClosing; }
    bool isOpened() const { return mOpened; }

    // The request handler.
    bool canStart(KzNetRequest* request) override;
    s32 onStart(KzNetRequest* request) override;
    s32 step(KzNetRequest* request) override;
    void onFinish(KzNetRequest* request) override;
    void notify(KzNetRequest* request) override;

protected:
    // The base's part of the concrete update: the context's fatal error,
    // the fatal report and close, the queue.
    void updateState();
    // In the closing state, once the queue is empty: onDead, state 3.
    void checkDead();

    // Success reports (each turns into the failure report with the
    // storage's fatal record while the storage is fatal).
    void reportEnumerateDone(KzNetRequest* request, const KzNetStorageFileTable* table);
    void reportDeleteDone(KzNetRequest* request);
    void reportOpenDone(KzNetRequest* request);
    void reportCloseDone(KzNetRequest* request);
    void reportWriteDone(KzNetRequest* request);
    void reportReadDone(KzNetRequest* request, u32 bytes);

    // The failure report of the request's kind with that record.
    void reportFailed(KzNetRequest* request, const KzNetErrorRecord* error);

private:
    template <class Deliver>
    void answer(KzNetRequest* request, Deliver deliver);
    // While fatal: the failure report with the storage's fatal record; true then.
    bool reportedFatal(KzNetRequest* request);
    void waitQueue();

    nNetwork::PeerSet* mpSet;
    KzNetRequestQueue mQueue;
    KzNetContext* mpContext;
    bool mClosing = false;
    KzNetStorageListener* mpListener = nullptr;
    s32 mState = STATE_NORMAL;
    bool mOpened = false;
};
