#pragma once
// rSoundPhysicsList ("splr"): names up to 65 rigid-body physics sound
// resources ("sprr") that are used together. Loading the list loads each of
// them by path and keeps them referenced while the list lives; a 260-byte
// table and the fourth header word are carried along unread.
//
// File (little-endian): "SPL\0", version 0x77DDBE00, entry count (at most
// 65), one more u32, the table, then one zero-terminated path a entry
// (without folder and extension; at most 255 characters are kept).
#include "engine/resource/cResource.h"

class rSoundPhysicsRigidBody;

class rSoundPhysicsList : public cResource {
    KZ_DTI_DECLARE(rSoundPhysicsList)
public:
    static constexpr u32 MAGIC = 0x004C5053;  // "SPL\0"
    static constexpr u32 VERSION = 0x77DDBE00;
    static constexpr u32 ENTRY_MAX = 65;
    static constexpr u32 TABLE_SIZE = 260;
    static constexpr u32 PATH_LENGTH_MAX = 255;

    rSoundPhysicsList();
    ~rSoundPhysicsList() override;

    const char* getExtension() override { return "splr"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    // Releases every entry and fills the table with 0xFF.
    void unload() override;

    u32 getEntryNum() const { return mEntryNum; }
    // An entry whose path named nothing loadable is null.
    rSoundPhysicsRigidBody* getEntry(u32 index) const { return index < ENTRY_MAX ? mpEntries[index] : nullptr; }
    const u8* getTable() const { return mTable; }
    u32 getMagic() const { return mMagic; }
    u32 getVersion() const { return mVersion; }
    u32 getReserved() const { return mReserved; }

private:
    u32 mMagic = MAGIC;
    u32 mVersion = VERSION;
    u32 mEntryNum = 0;
    u32 mReserved = 0;
    rSoundPhysicsRigidBody* mpEntries[ENTRY_MAX] = {};
    u8 mTable[TABLE_SIZE];
};
