#pragma once
// cGridCollision: a uniform grid over the X-Z plane of a box. Each cell lists
// item indices (primitives of a mesh part, parts of a mesh, quads of a height
// field). Queries walk the cells a box, segment, ray or vertical ray touches
// and hand every index found to a callback together with a per-query stamp,
// so that an item listed in several cells can be reported once.
//
// Two forms: dynamic (a growable list per cell) and compact (one cell table
// and one index array, which may lie in a caller's load block). The stored
// block "grco" holds either.
//
//   cGridCollision grid;
//   grid.load(reader, &block);                       // or setup + appendIndex
//   grid.checkCallback(&segment, owner, onItem, &param, slot);
#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzAABB.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzGeometry;

class cGridCollision : public KzObject {
    KZ_DTI_DECLARE(cGridCollision)
public:
    static constexpr u32 MAGIC = 0x6F637267;  // "grco"
    static constexpr u32 VERSION = 0x77C09C94;
    static constexpr u32 THREAD_SLOT_NUM = 41;
    static constexpr u32 LEVEL_NUM = 2;
    // Index formats.
    enum : u8 { INDEX_32 = 0, INDEX_16 = 1, INDEX_NONE = 2 };

    // One item of a grid: its box and a visit stamp per thread slot and
    // nesting level. 16-byte aligned, a multiple of 16 bytes.
    struct alignas(16) Element {
        f32 mMin[3];
        u32 mKept = 0xFFFFFFFFu;
        f32 mMax[3];
        u32 mStamps[THREAD_SLOT_NUM * LEVEL_NUM];
        Element() : mMin{0, 0, 0}, mMax{0, 0, 0}, mStamps{} {}
        // min (12), kept word (4), max (12); the stamps cleared.
        bool read(KzBufferedReader& reader);
    };
    static constexpr u32 FILE_ELEMENT_SIZE = 28;

    // Dynamic form: one growable list per cell.
    struct Cell {
        void* mpList = nullptr;
        u16 mCount = 0;
        u16 mCapacity = 0;
    };
    // Compact form: the cell's run of the index array.
    struct CompactCell {
        u32 mCount;
        u32 mFirst;
    };
    // Travels with a query to its callbacks.
    struct QueryStamp {
        u32 mStamp;
        u32 mThreadSlot;
        u32 mLevel;
    };

    // (cell x, cell z, item index, parameter, stamp) -> result word.
    using RawFunction = u32 (*)(s32 x, s32 z, u32 index, void* param, const QueryStamp* stamp);
    // (owner, parameter, item index, stamp) -> result word.
    using Callback = u32 (*)(void* owner, void* param, u32 index, const QueryStamp* stamp);
    // (grid, cell x, cell z, user) -> result word.
    using CellVisitor = u32 (*)(cGridCollision* grid, s32 x, s32 z, void* user);

    cGridCollision();
    ~cGridCollision() override;
    cGridCollision(const cGridCollision&) = delete;
    cGridCollision& operator=(const cGridCollision&) = delete;

    // Reads one "grco" block. With a block, the compact tables are taken from
    // it; otherwise they are allocated. False on a wrong tag or version, a
    // grid without cells along X or Z, a stream that ends early, a compact
    // run that leaves the index array, a block too small, or a list that
    // cannot grow; the grid is then cleared.
    bool load(KzBufferedReader& reader, cCollisionLoadBlock* block);
    // Writes the block in the form it was loaded or set up in.
    bool save(KzBufferedWriter& writer) const;
    // Clears and sets up an empty grid: cell sizes, origin, stamps, and for
    // the dynamic form empty lists. False (grid cleared) for zero cells.
    bool setup(const KzAABB& bounds, u32 cellsX, u32 cellsZ, u8 indexFormat);
    // Frees what the grid owns; tables in a caller's block are only dropped.
    void clear();

    // For x0..x1, z0..z1 (inclusive): ORs visitor(this, x, z, user); with
    // stopAtHit returns as soon as the result is not zero.
    u32 visitCells(s16 x0, s16 z0, s16 x1, s16 z1, CellVisitor visitor, void* user, bool stopAtHit);
    // Appends to a dynamic cell's list, growing it by two; false (list
    // unchanged) when it cannot grow.
    static bool appendIndex16(Cell& cell, u16 value);
    static bool appendIndex32(Cell& cell, u32 value);
    // Appends to the list of cell (x, z) in the grid's index format.
    bool appendIndex(s32 x, s32 z, u32 value);
    // Reads a u32 count and that many indices into cell (x, z).
    bool readCellList16(s32 x, s32 z, KzBufferedReader& reader);
    bool readCellList32(s32 x, s32 z, KzBufferedReader& reader);

    // Compact grids with 32-bit indices: the run of the cell holding the
    // point. False outside the bounds or past the last cell.
    bool getCell(const KzVector3& point, const u32** first, u32* count) const;
    u32 getCompactIndex(const CompactCell& cell, u32 i) const;
    // The cells a box covers; false when it misses the bounds on X, Y or Z.
    bool getCellRange(const KzAABB& box, s16* x0, s16* z0, s16* x1, s16* z1) const;

    // Walks the cells the geometry touches (segment, ray, box, vertical ray)
    // and calls back for each index listed; the OR of the results.
    u32 query(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot, bool stopAtFirst);
    u32 checkCallback(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot) {
        return query(geometry, owner, callback, param, threadSlot, false);
    }
    u32 checkCallbackFirst(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot) {
        return query(geometry, owner, callback, param, threadSlot, true);
    }
    u32 checkRaw(KzGeometry* geometry, RawFunction function, void* param, u32 threadSlot);

    // Indices of cell (x, z), whatever the form; 0 outside the grid.
    u32 getCellCount(s32 x, s32 z) const;
    u32 getCellIndex(s32 x, s32 z, u32 i) const;
    // True when every listed index is below `limit`.
    bool indicesBelow(u32 limit) const;

    u16 getCellsX() const { return mCellsX; }
    u16 getCellsZ() const { return mCellsZ; }
    u8 getIndexFormat() const { return mIndexFormat; }
    bool isCompact() const { return mCompact != 0; }
    bool isExternal() const { return mExternal != 0; }
    const KzAABB& getBounds() const { return mBounds; }
    const KzVector3& getCellSize() const { return mCellSize; }
    const KzVector3& getOrigin() const { return mOrigin; }
    const Cell* getDynamicCell(s32 x, s32 z) const;
    u32 getStamp(u32 slot, u32 level) const { return mStamps[slot][level]; }
    u8 getDepth(u32 slot) const { return mDepth[slot]; }
    u32 getIndexCount() const { return mIndexCount; }

private:
    struct Walk;
    bool inGrid(s32 x, s32 z) const { return x >= 0 && z >= 0 && x < mCellsX && z < mCellsZ; }
    u32 run(KzGeometry* geometry, Walk& walk);
    u32 visitOne(Walk& walk, s32 x, s32 z);
    u32 walkRect(Walk& walk, s32 x0, s32 z0, s32 x1, s32 z1);
    u32 walkSegment(Walk& walk, KzVector3 p, KzVector3 q);
    u32 walkStrips(Walk& walk, const KzVector3& p, const KzVector3& q);
    s32 cellOf(f32 relative, u32 axis) const;
    s32 clampCell(s32 c, u32 axis) const;

    u32 mMagic = 0;
    u32 mVersion = 0;
    u8 mExternal = 0;
    KzAABB mBounds;
    KzVector3 mCellSize;
    KzVector3 mInvCellSize;
    KzVector3 mOrigin;
    Cell* mpCells = nullptr;
    u16 mCellsX = 0;
    u16 mCellsZ = 0;
    u32 mStamps[THREAD_SLOT_NUM][LEVEL_NUM];
    u8 mDepth[THREAD_SLOT_NUM];
    u8 mIndexFormat = 0;
    u8 mCompact = 0;
    CompactCell* mpCompactCells = nullptr;
    u32 mIndexCount = 0;
    void* mpIndices = nullptr;
};
