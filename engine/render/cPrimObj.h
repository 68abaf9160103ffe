#pragma once
// The small objects the primitive system hands its clients.
//
// cPrimObj is the common base (no fields) of these objects and of the
// primitive command classes (cPrim.h). cPrimBuffer is a client's window into
// the frame's vertex arena, cPrimTexHandle a client's block of the frame's
// texture-handle table. Each primitive command owns one of each; clients
// reach them through sPrimitive::getCommand.
//
// Vertex space, the client side:
//   u8* at = buffer->beginWrite(n);   // null: give this geometry up
//   ... write n bytes at `at` ...
//   buffer->commit();                 // then push the record naming `at`
#include "engine/core/KzObject.h"

class cPrimObj : public KzObject {
    KZ_DTI_DECLARE(cPrimObj)
};

class cPrimBuffer : public cPrimObj {
    KZ_DTI_DECLARE(cPrimBuffer)
public:
    // The block clients take from the arena at a time.
    static constexpr u32 BLOCK_SIZE = 0x20000;

    // A new block from the primitive system's arena (the rest of the old one
    // is abandoned): the bytes granted, 0 once the frame's arena is used up.
    u32 reserve(u32 bytes);
    // No block; pending is left alone.
    void clear();
    // Room for `bytes` at the write position, taking a new block when the
    // current one is too small; null when no block holds them. The bytes
    // are pending until commit.
    u8* beginWrite(u32 bytes);
    // Moves the write position past the pending bytes.
    void commit();

    u32 getPending() const { return mPending; }
    u32 getCapacity() const { return mCapacity; }
    u32 getUsed() const { return mUsed; }
    u8* getStart() const { return mpStart; }
    u8* getWritePosition() const { return mpWrite; }

private:
    u32 mPending = 0;
    u32 mCapacity = 0;
    u32 mUsed = 0;
    u8* mpStart = nullptr;
    u8* mpWrite = nullptr;
};

class cPrimTexHandle : public cPrimObj {
    KZ_DTI_DECLARE(cPrimTexHandle)
public:
    // Entries a block holds.
    static constexpr u32 BLOCK_ENTRIES = 64;
    // Flag bits of an entry.
    enum : u32 {
        FLAG_RESOURCE = 0x1,  // texture A is a texture resource
        FLAG_DRAW = 0x2,      // texture A is a draw texture
        FLAG_B = 0x4,
        FLAG_C = 0x8,
        FLAG_D = 0x10,  // with FLAG_RESOURCE
    };
    // One entry of the frame's table: a flag word and up to four textures.
    struct Entry {
        u32 flags;
        const void* texture[4];
        bool operator==(const Entry& other) const {
            return flags == other.flags && texture[0] == other.texture[0] && texture[1] == other.texture[1] &&
                   texture[2] == other.texture[2] && texture[3] == other.texture[3];
        }
    };

    // A new block of 64 entries from the primitive system (an empty block
    // when the frame's table is used up).
    void reserve();
    // No block.
    void reset();
    // The table index of the first used entry equal to `entry`; 0 when none.
    u32 find(const Entry& entry) const;
    // Stores `entry` (in a new block when this one is full): its table
    // index, or 0 (no texture) when no block can be had.
    u32 add(const Entry& entry);

    const Entry* getEntries() const { return mpEntries; }
    u32 getUsed() const { return mUsed; }
    u32 getGranted() const { return mGranted; }
    u32 getFirstIndex() const { return mFirst; }

private:
    Entry* mpEntries = nullptr;
    u32 mUsed = 0;
    u32 mGranted = 0;
    u32 mFirst = 0;
};
