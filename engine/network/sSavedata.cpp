#include "engine/network/sSavedata.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/KzCrc.h"
#include "engine/core/KzStream.h"
#include "platform/store/Store.h"

KZ_DTI_DEFINE(sSavedata, cSystem, 0, 0);

namespace {

std::atomic<sSavedata*> gInstance{nullptr};

void putU32(KzStream& out, u32 v) {
    const u8 bytes[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                         static_cast<u8>(v >> 24)};
    out.write(bytes, 4);
}

u32 getU32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

}  // namespace

u32 sSavedata::typeWidth(u32 type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
            return 1;
        case 3:
        case 7:
            return 2;
        case 4:
        case 8:
        case 10:
            return 4;
        case 5:
        case 9:
        case 11:
            return 8;
        default:
            return 0;
    }
}

// ---- the storage thread ----------------------------------------------------------

sSavedata::cStorageThread::cStorageThread(sSavedata* owner)
    : KzThread(32768, 0, "Storage access thread"), mpOwner(owner) {}

void sSavedata::cStorageThread::signal() {
    std::lock_guard<std::mutex> guard(mpOwner->mEventLock);
    mpOwner->mEventSet = true;
    mpOwner->mEventSignal.notify_one();
}

void sSavedata::cStorageThread::run(u32) {
    sSavedata& s = *mpOwner;
    for (;;) {
        {
            std::unique_lock<std::mutex> wait(s.mEventLock);
            s.mEventSignal.wait(wait, [&] { return s.mEventSet; });
            s.mEventSet = false;  // auto-reset
        }
        std::unique_lock<std::mutex> guard(s.mMutex);
        const u32 command = s.mCommand.load();
        if (command == COMMAND_QUIT) return;
        s.runCommand(command);
        s.mCommand.store(COMMAND_NONE);
    }
}

// ---- the system ------------------------------------------------------------------------

sSavedata::sSavedata() {
    gInstance.store(this);
    mpThread = new cStorageThread(this);
    mpThread->start();
}

sSavedata::~sSavedata() {
    while (mBusy.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (mCommand.load() != COMMAND_NONE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mCommand.store(COMMAND_QUIT);
    mpThread->signal();
    mpThread->join();
    delete mpThread;
    sSavedata* self = this;
    gInstance.compare_exchange_strong(self, nullptr);
}

sSavedata* sSavedata::getInstance() { return gInstance.load(); }

u32 sSavedata::registerItem(void* data, u32 size, u32 type, const char* name) {
    if (mBusy.load() || mItemNum >= ITEM_MAX || !name) return RESULT_REFUSED;
    const u32 key = crc32Text(name, 0xFFFFFFFFu);
    u32 at = 0;
    while (at < mItemNum && mItem[at].mKey < key) ++at;
    if (at < mItemNum && mItem[at].mKey == key) return RESULT_REFUSED;
    for (u32 i = mItemNum; i > at; --i) mItem[i] = mItem[i - 1];
    mItem[at] = Item{data, size, type, key};
    ++mItemNum;
    return RESULT_OK;
}

void sSavedata::setFileName(const char* name) {
    if (mBusy.load() || !name) return;
    std::strncpy(mFileName, name, FILE_NAME_SIZE - 1);
    mFileName[FILE_NAME_SIZE - 1] = 0;
}

u32 sSavedata::requestDelete() { return request(COMMAND_DELETE, OPERATION_DELETE); }

u32 sSavedata::requestSave() { return request(COMMAND_SAVE, OPERATION_SAVE); }

u32 sSavedata::requestLoad() { return request(COMMAND_LOAD, OPERATION_LOAD); }

u32 sSavedata::request(u32 command, u32 operation) {
    if (mBusy.load()) return RESULT_REFUSED;
    mBusy.store(1);
    mResult.store(RESULT_OK);
    if (command == COMMAND_SAVE) mHeader.mTableSize = 4 * mItemNum;
    while (mCommand.load() != COMMAND_NONE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (mSynchronous.load()) {
        std::lock_guard<std::mutex> guard(mMutex);
        runCommand(command);
    } else {
        mCommand.store(command);
        mpThread->signal();
    }
    mLastOperation = operation;
    return RESULT_OK;
}

void sSavedata::runCommand(u32 command) {
    switch (command) {
        case COMMAND_LOAD:
            doLoad();
            break;
        case COMMAND_SAVE:
            doSave();
            break;
        case COMMAND_DELETE:
            doDelete();
            break;
        default:
            break;
    }
}

void sSavedata::doDelete() {
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    mResult.store(storage && storage->FileDelete(mFileName) ? RESULT_OK : RESULT_STORE);
    mBusy.store(0);
}

void sSavedata::doSave() {
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    if (!storage) {
        mResult.store(RESULT_STORE);
        mBusy.store(0);
        return;
    }
    KzMemoryStream out(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    putU32(out, mHeader.mZero);
    putU32(out, mHeader.mVersion);
    putU32(out, mHeader.mTableSize);
    putU32(out, mHeader.mReserved);
    // The offset table: where each record will start.
    u32 offset = HEADER_SIZE + 4 * mItemNum;
    for (u32 i = 0; i < mItemNum; ++i) {
        putU32(out, offset);
        offset += RECORD_SIZE + (mItem[i].mType == TYPE_BLOCK ? mItem[i].mSize : 0);
    }
    for (u32 i = 0; i < mItemNum; ++i) {
        const Item& item = mItem[i];
        putU32(out, item.mKey);
        putU32(out, item.mType);
        u8 value[8] = {};
        if (item.mType == TYPE_BLOCK) {
            value[0] = static_cast<u8>(item.mSize);
            value[1] = static_cast<u8>(item.mSize >> 8);
            value[2] = static_cast<u8>(item.mSize >> 16);
            value[3] = static_cast<u8>(item.mSize >> 24);
        } else if (item.mpData) {
            std::memcpy(value, item.mpData, typeWidth(item.mType));
        }
        out.write(value, 8);
        if (item.mType == TYPE_BLOCK && item.mSize) {
            if (!item.mpData || out.write(item.mpData, item.mSize) != item.mSize) {
                mResult.store(RESULT_STORE);
                mBusy.store(0);
                return;
            }
        }
    }
    const bool written = !out.isOverflow() && out.tell() > 0 &&
                         storage->FileWrite(mFileName, out.getBuffer(), static_cast<s32>(out.tell()));
    mResult.store(written ? RESULT_OK : RESULT_STORE);
    mBusy.store(0);
}

void sSavedata::doLoad() {
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    u32 result = RESULT_OK;
    if (!storage) {
        result = RESULT_STORE;
    } else if (!storage->FileExists(mFileName)) {
        result = RESULT_NOT_FOUND;
    } else {
        const s32 size = storage->GetFileSize(mFileName);
        if (size <= 0) {
            result = RESULT_STORE;
        } else if (static_cast<u32>(size) > FILE_SIZE_MAX) {
            result = RESULT_DAMAGED;
        } else {
            std::vector<u8> bytes(static_cast<size_t>(size));
            const s32 got = storage->FileRead(mFileName, bytes.data(), size);
            result = got <= 0 ? RESULT_STORE : parse(bytes.data(), static_cast<u32>(got));
        }
    }
    mResult.store(result);
    mBusy.store(0);
}

u32 sSavedata::parse(const u8* bytes, u32 size) {
    if (size < HEADER_SIZE) return RESULT_DAMAGED;
    if (getU32(bytes) != 0) return RESULT_BAD_HEADER;
    const u32 version = getU32(bytes + 4);
    if (version != mHeader.mVersion) return RESULT_VERSION;
    mLoadedVersion = static_cast<s32>(version);
    const u32 table = getU32(bytes + 8);
    if (table > size - HEADER_SIZE) return RESULT_DAMAGED;
    u32 at = HEADER_SIZE + table;
    // Values are gathered first and applied only once the whole file has
    // read cleanly: a damaged file changes no variable.
    struct Change {
        void* target;
        const u8* from;
        u32 size;
    };
    std::vector<Change> changes;
    for (u32 r = 0; r < table / 4; ++r) {
        if (size - at < RECORD_SIZE) return RESULT_DAMAGED;
        const u32 key = getU32(bytes + at);
        const u32 type = getU32(bytes + at + 4);
        const u8* value = bytes + at + 8;
        at += RECORD_SIZE;
        u32 blockSize = 0;
        if (type == TYPE_BLOCK) {
            blockSize = getU32(value);
            if (size - at < blockSize) return RESULT_DAMAGED;
        }
        const Item* item = nullptr;
        for (u32 i = 0; i < mItemNum && !item; ++i)
            if (mItem[i].mKey == key && mItem[i].mType == type) item = &mItem[i];
        if (item && item->mpData) {
            if (type == TYPE_BLOCK) {
                if (blockSize == item->mSize) changes.push_back({item->mpData, bytes + at, blockSize});
            } else {
                changes.push_back({item->mpData, value, typeWidth(type)});
            }
        }
        at += blockSize;
    }
    for (const Change& c : changes)
        if (c.size) std::memcpy(c.target, c.from, c.size);
    return RESULT_OK;
}
