#pragma once
// rZone: one authored set of zone elements ("zon" files): their shapes,
// priorities, groups and contents, with search structures prepared offline
// (grids over the static elements, per-element boxes, tables of the global
// elements). Everything a loaded zone holds lies in one block whose size the
// file announces up front, so a load allocates once and an unload destroys
// in place and frees once.
//
// File: header ("zon\0", version, structure mode, name, a stored word,
// flags), a size record (element shape types, per-group table sizes and
// grid sizes, pool list count, table lengths), then the contents pool, the
// element records, the group records with their grids, the whole-zone grid,
// the global-element table and the lookup table. Every count is checked
// against what the file still holds before the block is sized.
#include <vector>

#include "engine/collision/cGridCollision.h"
#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"
#include "engine/zone/cContentsPool.h"

class KzBufferedReader;
class KzBufferedWriter;
struct cCollisionLoadBlock;

namespace nZone {
class cLayoutElement;
}

class rZone : public cResource {
    KZ_DTI_DECLARE(rZone)
public:
    static constexpr u32 MAGIC = 0x006E6F7A;  // "zon"
    static constexpr u32 VERSION = 2012031200;
    static constexpr u32 NAME_LENGTH_MAX = 511;
    static constexpr u32 INITIAL_FLAGS = 0x17FF;
    // Layouts use this resource's contents pool instead of their own copy.
    static constexpr u32 FLAG_SHARED_POOL = 0x10000;
    // Layout elements share the resource elements' shapes.
    static constexpr u32 FLAG_SHARED_SHAPES = 0x8000;
    // Structure modes.
    enum : u32 { MODE_BRUTE = 0, MODE_PER_GROUP = 1, MODE_WHOLE = 2 };
    static constexpr u32 NONE = 0xFFFFFFFFu;

    // A static element's prepared box with its visit stamps.
    using BoundRecord = cGridCollision::Element;

    // One group of the resource: its element and global tables and, in
    // per-group mode, its grid and the bound records of its elements.
    class cGroupManager : public KzObject {
        KZ_DTI_DECLARE(cGroupManager)
    public:
        cGroupManager() = default;
        ~cGroupManager() override;
        cGroupManager(const cGroupManager&) = delete;
        cGroupManager& operator=(const cGroupManager&) = delete;

        // The resource element at entry i of the element table, null past it.
        u32 getElementIndex(u32 i) const { return i < mElementNum ? mpElementTable[i] : NONE; }
        const BoundRecord* getBoundRecord(u32 i) const { return mpBounds != nullptr && i < mElementNum ? &mpBounds[i] : nullptr; }
        BoundRecord* getBoundRecord(u32 i) { return mpBounds != nullptr && i < mElementNum ? &mpBounds[i] : nullptr; }
        bool hasGrid() const { return mpGrid != nullptr && mpGrid->getCellsX() != 0; }

        rZone* mpOwner = nullptr;
        u32 mValue = 0;
        s32 mGroupID = -1;
        u32* mpElementTable = nullptr;
        u32 mElementNum = 0;
        u32* mpGlobalTable = nullptr;
        u32 mGlobalNum = 0;
        u32 mMode = 0;
        cGridCollision* mpGrid = nullptr;
        BoundRecord* mpBounds = nullptr;
    };

    rZone();
    ~rZone() override;

    const char* getExtension() override { return "zon"; }
    // False for an unreadable stream, a wrong tag or version, counts the
    // file cannot hold, an index past its table, or an element or pool that
    // does not read; the resource is then empty.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    u32 getElementNum() const { return mElementNum; }
    nZone::cLayoutElement* getElement(u32 i) const { return i < mElementNum ? mpElements[i] : nullptr; }
    u32 getGroupNum() const { return mGroupNum; }
    cGroupManager* getGroup(u32 i) const { return i < mGroupNum ? mpGroups[i] : nullptr; }
    u32 getGlobalNum() const { return mGlobalNum; }
    u32 getGlobalIndex(u32 i) const { return i < mGlobalNum ? mpGlobalTable[i] : NONE; }
    u32 getLookupNum() const { return mLookupNum; }
    u32 getLookupIndex(u32 i) const { return i < mLookupNum ? mpLookupTable[i] : NONE; }
    nZone::cContentsPool* getContentsPool() { return &mContentsPool; }
    u32 getMode() const { return mMode; }
    u32 getFlags() const { return mFlags; }
    const char* getName() const { return mName.c_str(); }
    cGridCollision* getGrid() const { return mpGrid; }
    bool hasGrid() const { return mpGrid != nullptr && mpGrid->getCellsX() != 0; }
    const BoundRecord* getBoundRecord(u32 i) const { return mpBounds != nullptr && i < mElementNum ? &mpBounds[i] : nullptr; }
    BoundRecord* getBoundRecord(u32 i) { return mpBounds != nullptr && i < mElementNum ? &mpBounds[i] : nullptr; }

    u32 mWord = 0;
    u32 mFlags = INITIAL_FLAGS;
    KzString mName;
    u32 mValue = 0;

    // The size record: what the block of a loaded zone is sized from.
    // The group's grid words are stored only in mode 1, the whole-zone
    // grid's only in mode 2.
    struct SizeSummary {
        struct Group {
            u32 elementNum = 0;
            u32 globalNum = 0;
            u32 gridIndexNum = 0;
            u32 gridCellNum = 0;
        };
        u32 mode = 0;
        std::vector<u32> shapeTypes;  // one per element
        std::vector<Group> groups;
        u32 listNum = 0;
        u32 globalNum = 0;
        u32 lookupNum = 0;
        u32 gridIndexNum = 0;
        u32 gridCellNum = 0;
    };
    // The summary of this zone as it would be saved.
    SizeSummary makeSizeSummary() const;
    // Writes the record word by word under the zone's structure mode.
    static void writeSizeSummary(const SizeSummary& summary, KzBufferedWriter* writer, const rZone* zone);

private:
    using SizeRecord = SizeSummary;
    bool readSizeRecord(KzBufferedReader& reader, SizeRecord& size);
    bool layOut(const SizeRecord& size);
    bool readBody(KzBufferedReader& reader, const SizeRecord& size);
    // Reads one grid block into `grid` (laid out in the block); on failure
    // the grid is left empty and the reader stands after the block when its
    // end can be told. False when it cannot, and nothing more can be read.
    bool readGrid(KzBufferedReader& reader, cGridCollision* grid, u32 cellNum, u32 indexNum, u32 indexLimit);

    nZone::cLayoutElement** mpElements = nullptr;
    u32 mElementNum = 0;
    u32 mGlobalNum = 0;
    u32* mpGlobalTable = nullptr;
    nZone::cContentsPool mContentsPool;
    u32* mpLookupTable = nullptr;
    u32 mLookupNum = 0;
    cGroupManager** mpGroups = nullptr;
    u32 mGroupNum = 0;
    u32 mMode = 0;
    cGridCollision* mpGrid = nullptr;
    BoundRecord* mpBounds = nullptr;
    void* mpBlock = nullptr;
    cCollisionLoadBlock* mpLoadBlock = nullptr;
    bool mReported = false;
};
