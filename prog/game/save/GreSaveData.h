#pragma once
// GreSaveData: the one object that reads and writes the save body, kept in
// "DATA0.DAT" as the blob "grellix_quenvar_hd_data" of the save-data
// storage, enciphered whole with Blowfish under the save key.
//
// Body (little-endian): "GQDR", u32 version 5, 16 item records {u24 size,
// u8 cnt}, then the items back to back; item i holds cnt slots of size
// bytes. A written slot is {u32 kind magic, u32 length, length bytes}.
//
//   file.setRequests(list, n);        // {kind, slot, buffer}, at most 8
//   file.request(TYPE_LOAD);          // 6 while busy
//   each frame: file.update();  ... until !file.isBusy(); file.getResult()
//
// The body read from storage is outside input: every length is checked
// before it is used, a damaged body gives a result code and fills nothing
// it cannot vouch for. A save reads the previous file first to keep the
// slots it does not write; a previous file that cannot be read for now
// fails the save (the file stays as it is), one that is there but damaged
// or foreign is kept beside as "DATA0.DAT.bak" before it is replaced.
#include <memory>
#include <vector>

#include "prog/game/save/cSaveProcBase.h"

class KzDataProtection;

class GreSaveData {
public:
    enum : s32 { TYPE_SAVE = 1, TYPE_LOAD = 2, TYPE_DELETE = 3 };
    static constexpr u32 ITEM_NUM = 16;
    static constexpr u32 REQUEST_NUM = 8;
    static constexpr u32 VERSION = 5;
    static constexpr u32 HEADER_SIZE = 8 + ITEM_NUM * 4;
    static constexpr const char* FILE_NAME = "DATA0.DAT";
    static constexpr const char* BACKUP_NAME = "DATA0.DAT.bak";
    static constexpr const char* BLOB_NAME = "grellix_quenvar_hd_data";
    // Bytes enciphered or deciphered in one step (one frame).
    static constexpr u32 CIPHER_STEP = 32u << 10;

    struct Request {
        s32 kind = -1;
        s32 slot = 0;
        cSaveBuffer* buffer = nullptr;
    };
    struct KindRow {
        u32 item;
        u32 slotSize;
        u32 slotCount;
        u32 magic;
    };
    struct Item {
        u32 size = 0;
        u32 cnt = 0;
        u32 offset = 0;
    };
    // Rows by kind number (save::SaveKind).
    static const KindRow gHeaderData[5];
    static constexpr u32 makeMagic(const char (&text)[5]) { return save::magic(text); }
    static constexpr u32 BODY_MAGIC = save::magic("GQDR");

    GreSaveData();
    ~GreSaveData();
    GreSaveData(const GreSaveData&) = delete;
    GreSaveData& operator=(const GreSaveData&) = delete;

    // Clears the 8 entries, then takes up to 8 of the list; an entry whose
    // kind is not 0-4 or whose slot is not below the kind's slot count is
    // dropped.
    void setRequests(const Request* list, u32 count);
    s32 request(s32 type);
    void update();
    bool isBusy() const { return mHead != mTail; }
    s32 getResult() const { return mResult; }
    s32 getRequestType() const { return mRequestType; }
    const Request& getRequest(u32 i) const { return mRequests[i]; }

    // The item table from the kind rows; false when a size or count is
    // beyond its record.
    static bool computeItems(Item out[ITEM_NUM]);
    // The body length of an item table: end of items rounded up to 128, then to 8.
    static u32 bodyLength(const Item items[ITEM_NUM]);

    // The body work without the storage, for the tasks, the tests and the
    // fuzz target. parseBody checks the magic and version and serves the
    // requests from a deciphered body (result 0 or 2; a buffer is touched
    // only for a slot that checks out). buildBody writes the header and the
    // requested slots into a body of the table's length.
    s32 parseBody(const u8* body, u32 size, const Request* requests, u32 count) const;
    void buildBody(u8* body, u32 size, const Request* requests, u32 count) const;
    const Item* getItems() const { return mItems; }

    // Deciphers or enciphers whole 8-byte blocks with the save key; false
    // when the key cannot be prepared or the length is not whole blocks.
    static bool decipher(const u8* in, u8* out, u32 size);
    static bool encipher(const u8* in, u8* out, u32 size);

private:
    using TaskProc = void (GreSaveData::*)(s32& state);
    struct Task {
        TaskProc proc = nullptr;
        s32 state = 0;
    };
    static constexpr u32 TASK_RING = 11;

    void pushTask(TaskProc proc);
    void popTask();
    void proc_LoadHeader(s32& state);
    void proc_Load(s32& state);
    void proc_Save(s32& state);
    void proc_Delete(s32& state);
    void freeBodies();
    static void clearBody(std::vector<u8>& body, u32 length);
    bool prepareCipher();
    // One slice of the body through the cipher; true once all of it is done.
    bool cipherStep(bool decipher, const std::vector<u8>& in, std::vector<u8>& out);
    // Copies the stored file as it is to the backup name; false when that fails.
    static bool keepBackup();

    Request mRequests[REQUEST_NUM];
    s32 mRequestType = 0;
    s32 mResult = 0;
    Item mItems[ITEM_NUM];
    std::vector<u8> mBodyA;  // enciphered, as stored; kept for the object's life
    std::vector<u8> mBodyB;  // deciphered
    Task mTaskList[TASK_RING];
    u32 mHead = 0;
    u32 mTail = 0;
    u32 mReadTries = 0;
    std::unique_ptr<KzDataProtection> mCipher;
    u32 mCipherProgress = 0;
};
