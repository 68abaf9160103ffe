#include "prog/game/save/GreSaveData.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzDataProtection.h"
#include "engine/network/sSavedata.h"
#include "platform/store/Store.h"

const GreSaveData::KindRow GreSaveData::gHeaderData[5] = {
    {1, 0x8000, 1, makeMagic("@SYS")},   {2, 0x6000, 1, makeMagic("@COP")}, {3, 0x1E000, 13, makeMagic("@CAM")},
    {6, 4, 1, makeMagic("@EOF")},        {0, 0x400, 1, makeMagic("@HED")},
};

namespace {
u32 greLoadU32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}
void greStoreU32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}
// Where slot `slot` of a kind lies in a body of `size` bytes; false when the
// request names no such slot or the slot is not wholly inside the body.
bool greSlotRange(const GreSaveData::Item* items, s32 kind, s32 slot, u32 size, u32* offset, u32* slotSize) {
    if (kind < 0 || kind > save::Header) return false;
    const GreSaveData::KindRow& row = GreSaveData::gHeaderData[kind];
    if (slot < 0 || static_cast<u32>(slot) >= row.slotCount) return false;
    const GreSaveData::Item& item = items[row.item];
    if (item.size < 8 || static_cast<u32>(slot) >= item.cnt) return false;
    const u64 at = static_cast<u64>(item.offset) + static_cast<u64>(slot) * item.size;
    if (at + item.size > size) return false;
    *offset = static_cast<u32>(at);
    *slotSize = item.size;
    return true;
}
bool greCipher(const u8* in, u8* out, u32 size, bool decipher) {
    KzDataProtection cipher;
    cipher.setKey(KzDataProtection::defaultKey());
    if (!cipher.prepareCipher() || size % 8 != 0) return false;
    if (decipher) return cipher.decrypt(in, out, size);
    return cipher.encrypt(in, out, size) == size;
}
}  // namespace

GreSaveData::GreSaveData() {
    // The two bodies live as long as the file object: a frame that had to
    // take 3.2 MB of fresh pages would stall the game for milliseconds.
    Item items[ITEM_NUM];
    if (computeItems(items)) {
        mBodyA.assign(bodyLength(items), 0);
        mBodyB.assign(bodyLength(items), 0);
    }
}
GreSaveData::~GreSaveData() = default;

bool GreSaveData::decipher(const u8* in, u8* out, u32 size) { return greCipher(in, out, size, true); }
bool GreSaveData::encipher(const u8* in, u8* out, u32 size) { return greCipher(in, out, size, false); }

void GreSaveData::setRequests(const Request* list, u32 count) {
    for (Request& r : mRequests) r = Request{};
    u32 taken = 0;
    for (u32 i = 0; i < count && taken < REQUEST_NUM; ++i) {
        const Request& r = list[i];
        if (r.kind < 0 || r.kind > save::Header || r.slot < 0 ||
            static_cast<u32>(r.slot) >= gHeaderData[r.kind].slotCount) {
            save::report("request of kind %d slot %d dropped", r.kind, r.slot);
            continue;
        }
        mRequests[taken++] = r;
    }
}

s32 GreSaveData::request(s32 type) {
    if (isBusy()) return save::RESULT_BUSY;
    mRequestType = type;
    if (mItems[0].cnt == 0 && type != TYPE_DELETE) pushTask(&GreSaveData::proc_LoadHeader);
    if (type == TYPE_SAVE) pushTask(&GreSaveData::proc_Save);
    else if (type == TYPE_LOAD) pushTask(&GreSaveData::proc_Load);
    else if (type == TYPE_DELETE) pushTask(&GreSaveData::proc_Delete);
    mResult = save::RESULT_OK;
    mReadTries = 0;
    return save::RESULT_OK;
}

void GreSaveData::pushTask(TaskProc proc) {
    mTaskList[mTail] = Task{proc, 0};
    mTail = (mTail + 1) % TASK_RING;
    // A full ring drops its oldest task.
    if (mTail == mHead) mHead = (mHead + 1) % TASK_RING;
}

void GreSaveData::popTask() {
    if (isBusy()) mHead = (mHead + 1) % TASK_RING;
}

void GreSaveData::update() {
    if (!isBusy()) return;
    sSavedata* storage = sSavedata::getInstance();
    // Every step waits for the storage's previous operation.
    if (storage && storage->getBusy()) return;
    Task& task = mTaskList[mHead];
    (this->*task.proc)(task.state);
}

bool GreSaveData::computeItems(Item out[ITEM_NUM]) {
    for (u32 i = 0; i < ITEM_NUM; ++i) out[i] = Item{};
    for (const KindRow& row : gHeaderData) {
        if (row.slotSize > 0x00FFFFFFu || row.slotCount > 0xFFu) return false;
        out[row.item].size = row.slotSize;
        out[row.item].cnt = row.slotCount;
    }
    u64 at = HEADER_SIZE;
    for (u32 i = 0; i < ITEM_NUM; ++i) {
        out[i].offset = static_cast<u32>(at);
        at += static_cast<u64>(out[i].size) * out[i].cnt;
    }
    return true;
}

u32 GreSaveData::bodyLength(const Item items[ITEM_NUM]) {
    const Item& last = items[ITEM_NUM - 1];
    const u32 end = last.offset + last.size * last.cnt;
    const u32 rounded = (end + 127u) & ~127u;
    return (rounded + 7u) & ~7u;
}

void GreSaveData::proc_LoadHeader(s32&) {
    mResult = computeItems(mItems) ? save::RESULT_OK : save::RESULT_BROKEN;
    popTask();
}

s32 GreSaveData::parseBody(const u8* body, u32 size, const Request* requests, u32 count) const {
    if (size < HEADER_SIZE || greLoadU32(body) != BODY_MAGIC || greLoadU32(body + 4) != VERSION)
        return save::RESULT_BROKEN;
    s32 result = save::RESULT_OK;
    for (u32 i = 0; i < count; ++i) {
        const Request& r = requests[i];
        if (!r.buffer) continue;
        u32 offset = 0, slotSize = 0;
        if (!greSlotRange(mItems, r.kind, r.slot, size, &offset, &slotSize)) {
            result = save::RESULT_BROKEN;
            continue;
        }
        const u32 tag = greLoadU32(body + offset);
        const u32 length = greLoadU32(body + offset + 4);
        // A foreign tag, or a length the slot cannot hold: the buffer stays
        // as it was and the other requests are still served.
        if (tag != gHeaderData[r.kind].magic || length > slotSize - 8) {
            result = save::RESULT_BROKEN;
            continue;
        }
        if (r.buffer->growTo(length) < length) {
            result = save::RESULT_BROKEN;
            continue;
        }
        if (length) std::memcpy(r.buffer->getBuffer(), body + offset + 8, length);
        r.buffer->setDataLength(length);
    }
    return result;
}

void GreSaveData::buildBody(u8* body, u32 size, const Request* requests, u32 count) const {
    if (size < HEADER_SIZE) return;
    greStoreU32(body, BODY_MAGIC);
    greStoreU32(body + 4, VERSION);
    for (u32 i = 0; i < ITEM_NUM; ++i) greStoreU32(body + 8 + i * 4, (mItems[i].size & 0x00FFFFFFu) | mItems[i].cnt << 24);
    for (u32 i = 0; i < count; ++i) {
        const Request& r = requests[i];
        if (!r.buffer) continue;
        u32 offset = 0, slotSize = 0;
        if (!greSlotRange(mItems, r.kind, r.slot, size, &offset, &slotSize)) continue;
        u32 length = r.buffer->getDataLength();
        if (length > slotSize - 8) length = slotSize - 8;
        if (length > r.buffer->getCapacity()) length = r.buffer->getCapacity();
        greStoreU32(body + offset, gHeaderData[r.kind].magic);
        greStoreU32(body + offset + 4, length);
        if (length) std::memcpy(body + offset + 8, r.buffer->getBuffer(), length);
    }
}

void GreSaveData::freeBodies() { mCipher.reset(); }

void GreSaveData::clearBody(std::vector<u8>& body, u32 length) {
    // Cleared before every use, so nothing of an earlier body is ever read.
    if (body.size() != length) body.assign(length, 0);
    else std::fill(body.begin(), body.end(), 0);
}

bool GreSaveData::prepareCipher() {
    mCipher = std::make_unique<KzDataProtection>();
    mCipher->setKey(KzDataProtection::defaultKey());
    mCipherProgress = 0;
    return mCipher->prepareCipher();
}

bool GreSaveData::cipherStep(bool decipherIt, const std::vector<u8>& in, std::vector<u8>& out) {
    const u32 size = static_cast<u32>(in.size());
    const u32 n = size - mCipherProgress < CIPHER_STEP ? size - mCipherProgress : CIPHER_STEP;
    if (decipherIt) mCipher->decrypt(in.data() + mCipherProgress, out.data() + mCipherProgress, n);
    else mCipher->encrypt(in.data() + mCipherProgress, out.data() + mCipherProgress, n);
    mCipherProgress += n;
    return mCipherProgress >= size;
}

void GreSaveData::proc_Load(s32& state) {
    sSavedata* storage = sSavedata::getInstance();
    switch (state) {
    case 0: {
        const u32 length = bodyLength(mItems);
        clearBody(mBodyA, length);
        bool started = false;
        if (storage) {
            storage->mItemNum = 0;
            storage->registerBlock(mBodyA.data(), length, BLOB_NAME);
            storage->setFileName(FILE_NAME);
            started = storage->requestLoad() == sSavedata::RESULT_OK;
        }
        if (!started) {
            mResult = save::RESULT_STORAGE;
            break;
        }
        state = 1;
        return;
    }
    case 1: {
        const u32 stored = storage ? storage->getResult() : sSavedata::RESULT_STORE;
        if (stored == sSavedata::RESULT_NOT_FOUND) {
            mResult = save::RESULT_NO_FILE;
            break;
        }
        if (stored != sSavedata::RESULT_OK) {
            mResult = save::RESULT_STORAGE;
            break;
        }
        if (mBodyB.size() != mBodyA.size()) mBodyB.assign(mBodyA.size(), 0);
        if (!prepareCipher()) {
            mResult = save::RESULT_BROKEN;
            break;
        }
        state = 2;
        return;
    }
    case 2:
        // A slice a frame: the game thread never spends long on the body.
        if (!cipherStep(true, mBodyA, mBodyB)) return;
        mResult = parseBody(mBodyB.data(), static_cast<u32>(mBodyB.size()), mRequests, REQUEST_NUM);
        break;
    default:
        break;
    }
    freeBodies();
    popTask();
}

bool GreSaveData::keepBackup() {
    ISteamRemoteStorage* remote = SteamRemoteStorage();
    if (!remote) return false;
    const s32 size = remote->GetFileSize(FILE_NAME);
    if (size <= 0) return true;  // nothing there worth keeping
    if (static_cast<u32>(size) > sSavedata::FILE_SIZE_MAX) return false;
    std::vector<u8> bytes(static_cast<u32>(size));
    if (remote->FileRead(FILE_NAME, bytes.data(), size) != size) return false;
    return remote->FileWrite(BACKUP_NAME, bytes.data(), size);
}

void GreSaveData::proc_Save(s32& state) {
    sSavedata* storage = sSavedata::getInstance();
    const u32 length = bodyLength(mItems);
    switch (state) {
    case 0: {
        clearBody(mBodyA, length);
        if (mBodyB.size() != length) mBodyB.assign(length, 0);
        bool started = false;
        if (storage) {
            storage->mItemNum = 0;
            storage->registerBlock(mBodyA.data(), length, BLOB_NAME);
            storage->setFileName(FILE_NAME);
            started = storage->requestLoad() == sSavedata::RESULT_OK;
        }
        if (started) {
            state = 1;
            return;
        }
        // The storage could not start the read: once more next frame, then
        // the save fails and the stored file stays as it is.
        if (++mReadTries < 2) return;
        mResult = save::RESULT_STORAGE;
        break;
    }
    case 1: {
        const u32 stored = storage->getResult();
        if (stored == sSavedata::RESULT_OK) {
            if (!prepareCipher()) {
                mResult = save::RESULT_STORAGE;
                break;
            }
            state = 2;
            return;
        }
        if (stored == sSavedata::RESULT_NOT_FOUND) {
            std::fill(mBodyB.begin(), mBodyB.end(), 0);
        } else if (stored >= sSavedata::RESULT_DAMAGED && stored <= sSavedata::RESULT_VERSION) {
            // A damaged container: its slots cannot be had, the file can.
            if (!keepBackup()) {
                mResult = save::RESULT_STORAGE;
                break;
            }
            std::fill(mBodyB.begin(), mBodyB.end(), 0);
        } else {
            if (++mReadTries < 2) {
                state = 0;
                return;
            }
            mResult = save::RESULT_STORAGE;
            break;
        }
        state = 3;
        return;
    }
    case 2:
        if (!cipherStep(true, mBodyA, mBodyB)) return;
        // B now holds the previous file's items. One that is not ours to
        // read (another key, magic or version) is kept beside first.
        if (greLoadU32(mBodyB.data()) != BODY_MAGIC || greLoadU32(mBodyB.data() + 4) != VERSION) {
            if (!keepBackup()) {
                mResult = save::RESULT_STORAGE;
                break;
            }
        }
        state = 3;
        return;
    case 3:
        buildBody(mBodyB.data(), length, mRequests, REQUEST_NUM);
        if (!prepareCipher()) {
            mResult = save::RESULT_STORAGE;
            break;
        }
        state = 4;
        return;
    case 4:
        if (!cipherStep(false, mBodyB, mBodyA)) return;
        storage->mItemNum = 0;
        storage->registerBlock(mBodyA.data(), length, BLOB_NAME);
        storage->setFileName(FILE_NAME);
        if (storage->requestSave() != sSavedata::RESULT_OK) {
            mResult = save::RESULT_STORAGE;
            break;
        }
        state = 5;
        return;
    case 5:
        mResult = storage->getResult() == sSavedata::RESULT_OK ? save::RESULT_OK : save::RESULT_STORAGE;
        break;
    default:
        break;
    }
    freeBodies();
    popTask();
}

void GreSaveData::proc_Delete(s32& state) {
    sSavedata* storage = sSavedata::getInstance();
    if (state == 0 && storage) {
        storage->mItemNum = 0;
        storage->setFileName(FILE_NAME);
        if (storage->requestDelete() == sSavedata::RESULT_OK) {
            state = 1;
            return;
        }
    }
    // The result stays 0 whatever the storage reports.
    popTask();
}
