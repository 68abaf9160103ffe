#pragma once
// The save procedures: every system whose state persists owns one or more
// objects derived from cSaveProcBase, through which the save manager writes,
// reads and resets that system's share of a save kind. Also the flags that
// route a procedure to its kinds (SaveFlag), the option word that travels
// with each call (Attr), the kind numbers (save::SaveKind) and the growable
// memory buffer a kind's data is packed into (cSaveBuffer).
//
// A kind's data is a row of blocks, one per procedure in registration order:
// u32 the owner's class id, u32 the byte count, then the bytes `save` wrote.
#include "engine/core/KzObject.h"
#include "engine/core/KzStream.h"

class KzBufferedReader;
class KzBufferedWriter;

namespace SaveFlag {
enum : u32 { None = 0, System = 1, Coop = 2, Campaign = 4 };
}  // namespace SaveFlag

namespace Attr {
enum : u32 {
    None = 0,
    Cache = 0x01,         // memory only
    CampaignMode = 0x02,  // set by the manager in campaign mode
    CoopMode = 0x04,      // set by the manager in co-op mode
    NewData = 0x08,       // reset: start from new data
    FlowReset = 0x10,     // reset: set with NewData by the save flow's resets
    Peek = 0x40,          // load: checkpoint restart, keep parts of the live state
    PeekEx = 0x80,        // load: extended checkpoint restart
    SlotSave = 0x100,     // save: the save flow's type-1 slot save
    Force = 0x10000,      // load: a cache load of another slot runs from the file
};
}  // namespace Attr

namespace save {
enum SaveKind : s32 { None = -1, System = 0, Coop = 1, NewCampaign = 2, Eof = 3, Header = 4 };
// Result codes of the file and the manager.
enum : s32 { RESULT_OK = 0, RESULT_NO_FILE = 1, RESULT_BROKEN = 2, RESULT_STORAGE = 5, RESULT_BUSY = 6 };
constexpr s32 CAMPAIGN_SLOT_NUM = 13;

// The u32 of four characters in file order (a kind's or record's magic).
constexpr u32 magic(const char (&text)[5]) {
    return static_cast<u32>(static_cast<u8>(text[0])) | static_cast<u32>(static_cast<u8>(text[1])) << 8 |
           static_cast<u32>(static_cast<u8>(text[2])) << 16 | static_cast<u32>(static_cast<u8>(text[3])) << 24;
}

// A problem worth a line on the error output that does not stop the game
// (a registration refused, a block with a foreign owner). Tests read the
// count and the last text.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
u32 getReportCount();
const char* getLastReport();
}  // namespace save

// A memory stream with an owned, growable buffer and the length of the data
// it holds.
class cSaveBuffer : public KzMemoryStream {
public:
    explicit cSaveBuffer(u32 capacity) : KzMemoryStream(capacity, MODE_READ | MODE_WRITE | MODE_GROW, nullptr) {}
    u32 getDataLength() const { return mDataLength; }
    void setDataLength(u32 length) { mDataLength = length; }
    u32 getCapacity() { return getSize(); }
    // Grows the buffer to hold `length` bytes; the length it holds after.
    u32 growTo(u32 length) {
        reserve(length);
        return length <= getSize() ? length : getSize();
    }

private:
    u32 mDataLength = 0;
};

class cSaveProcBase : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
    KZ_DTI_DECLARE(cSaveProcBase)
public:
    cSaveProcBase(KzObject* owner, u32 mask, u32 attributes);
    ~cSaveProcBase() override;

    virtual bool save(s32 kind, KzBufferedWriter* writer, u32 options) = 0;
    virtual bool load(s32 kind, KzBufferedReader* reader, u32 options) = 0;
    virtual void reset(s32 kind, u32 options) = 0;
    virtual void afterLoad(s32 kind, u32 options, bool success);
    virtual void afterSave(s32 kind, u32 options, bool success);
    virtual void afterReset(s32 kind, u32 options);
    virtual void gameModeChanged(s32 mode);

    KzObject* getOwner() const { return mpOwner; }
    void setOwner(KzObject* owner) { mpOwner = owner; }
    u32 getMask() const { return mMask; }
    u32 getAttributes() const { return mAttributes; }
    s32 getInstanceIndex() const { return mInstanceIndex; }
    // The owner's class id, which tags the procedure's blocks (0 without an owner).
    u32 getOwnerId() const;
    const char* getOwnerName() const;

    // The live procedure of a class (by descriptor name) and instance index;
    // the first one made wins, as it fills its class's instance pointer.
    static cSaveProcBase* findInstance(const char* className, s32 index);

protected:
    s32 mInstanceIndex = 0;

private:
    KzObject* mpOwner;
    u32 mMask;
    u32 mAttributes;
    cSaveProcBase* mpNextLive = nullptr;
};
