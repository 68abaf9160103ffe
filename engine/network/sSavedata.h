#pragma once
// sSavedata: keeps a table of registered variables and saves them as one
// file in the store's remote storage, loads them back or deletes the file.
// The store calls run on "Storage access thread", commanded through an event
// and guarded by a mutex; the game thread polls the busy word, then reads
// the result.
//
//   sSavedata* s = sSavedata::getInstance();
//   s->mItemNum = 0;                       // the save system empties the table
//   s->registerBlock(&data, sizeof(data), "SAVE");
//   s->setFileName("DATA0.DAT");
//   s->requestSave();                      // 7 while busy
//   ... while (s->getBusy()) wait;  s->getResult() == RESULT_OK
//
// The file (little-endian): header {0, version, table size T = 4 x items,
// 0}; T / 4 offsets of the records from the start of the file; per item in
// key order {key, type, 8 value bytes (type 12: the block's size, 4 zero
// bytes)}, then for type 12 the block. A key is the CRC-32 of the item's
// name. A record no registered item takes is skipped, so files of a version
// with more items still load.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/core/KzThread.h"
#include "engine/system/cSystem.h"

class sSavedata : public cSystem {
    KZ_DTI_DECLARE(sSavedata)
public:
    enum : u32 {
        RESULT_OK = 0,
        RESULT_NOT_FOUND = 3,
        RESULT_DAMAGED = 4,
        RESULT_BAD_HEADER = 5,
        RESULT_VERSION = 6,
        RESULT_REFUSED = 7,
        RESULT_STORE = 8,
    };
    enum : u32 { OPERATION_DELETE = 1, OPERATION_SAVE = 2, OPERATION_LOAD = 3 };
    enum : u32 { TYPE_BLOCK = 12 };
    static constexpr u32 ITEM_MAX = 200;
    static constexpr u32 FILE_NAME_SIZE = 260;
    static constexpr u32 HEADER_SIZE = 16;
    static constexpr u32 RECORD_SIZE = 16;
    // A stored file larger than this is not loaded (RESULT_DAMAGED): the
    // remote storage is outside input and its size must not decide what we
    // allocate.
    static constexpr u32 FILE_SIZE_MAX = 16u << 20;

    struct Header {
        u32 mZero = 0;
        u32 mVersion = 0;
        u32 mTableSize = 0;
        u32 mReserved = 0;
    };
    struct Item {
        void* mpData = nullptr;
        u32 mSize = 0;  // blocks
        u32 mType = 0;
        u32 mKey = 0;
    };

    // Starts the storage thread.
    sSavedata();
    // Waits for the running operation and ends the thread.
    ~sSavedata() override;

    static sSavedata* getInstance();

    // 7 while busy, with a full table or a name taken; else 0.
    u32 registerItem(void* data, u32 size, u32 type, const char* name);
    u32 registerBlock(void* data, u32 size, const char* name) { return registerItem(data, size, TYPE_BLOCK, name); }
    // Ignored while busy or for null; at most 259 characters are kept.
    void setFileName(const char* name);
    u32 requestDelete();
    u32 requestSave();
    u32 requestLoad();
    // With the switch on, requests run on the calling thread (the main
    // object sets it where no worker may run).
    void setSynchronous(bool on) { mSynchronous.store(on); }

    u32 getBusy() const { return mBusy.load(); }
    u32 getResult() const { return mResult.load(); }
    u32 getLastOperation() const { return mLastOperation; }
    s32 getLoadedVersion() const { return mLoadedVersion; }
    const Header& getHeader() const { return mHeader; }
    const char* getFileName() const { return mFileName; }
    static u32 typeWidth(u32 type);
    // Reads a save file's bytes into the registered items: a result code;
    // nothing changes unless the whole file reads cleanly (RESULT_OK).
    u32 parse(const u8* bytes, u32 size);

    // The save system empties the table itself (count set to 0).
    u32 mItemNum = 0;

private:
    enum : u32 { COMMAND_NONE = 0, COMMAND_LOAD = 1, COMMAND_SAVE = 2, COMMAND_DELETE = 3, COMMAND_QUIT = 4 };

    class cStorageThread : public KzThread {
    public:
        explicit cStorageThread(sSavedata* owner);
        void run(u32 userValue) override;
        void signal();

    private:
        sSavedata* mpOwner;
    };

    u32 request(u32 command, u32 operation);
    void runCommand(u32 command);
    void doDelete();
    void doSave();
    void doLoad();

    Header mHeader;
    s32 mLoadedVersion = -1;
    u32 mLastOperation = 0;
    std::atomic<u32> mBusy{0};
    std::atomic<u32> mResult{0};
    std::atomic<bool> mSynchronous{false};
    Item mItem[ITEM_MAX];
    char mFileName[FILE_NAME_SIZE] = {};

    // The thread's command word, its auto-reset event and the mutex the
    // operations run under.
    std::atomic<u32> mCommand{COMMAND_NONE};
    std::mutex mEventLock;
    std::condition_variable mEventSignal;
    bool mEventSet = false;
    std::mutex mMutex;
    cStorageThread* mpThread = nullptr;
};
