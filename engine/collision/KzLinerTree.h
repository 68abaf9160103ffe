#pragma once
// KzCollisionUtil::KzLinerTree: a linear quadtree (over x and z) or octree
// (over x, y and z). A fixed box of space is divided into levels of equal
// cells; every cell of every level lives in one flat array (level 0 first),
// and an object is registered in the smallest cell that holds its whole box,
// found from the Morton codes of the box's two corners. A query visits the
// objects of the query box's cell, of every cell below it and of every cell
// above it.
//
// With c = 4 (quadtree) or 8 (octree) children per cell, the children of cell
// i are c*i + 1 ... c*i + c and the parent of cell i > 0 is (i - 1) / c.
//
// Owner's calling order: construct -> build -> per object and frame:
// reserve on its box -> regist -> query as needed -> unregist when an object
// leaves -> release (or destroy).
#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzAABB.h"

namespace KzCollisionUtil {

class KzLinerTree : public KzObject {
    KZ_DTI_DECLARE(KzLinerTree)
public:
    enum : u32 {
        MODE_QUADTREE = 0,  // any other mode value is an octree
        // The deepest level the Morton codes hold: 16 bits per axis in a
        // quadtree, 8 in an octree. Deeper requests are clamped to these.
        MAX_LEVEL_QUADTREE = 16,
        MAX_LEVEL_OCTREE = 8,
    };

    // One cell of the array. Counts are 32-bit, so a crowded cell never wraps.
    struct cCell {
        void** objects = nullptr;  // from the COLLISION allocator, or null
        u32 count = 0;             // objects in the list
        u32 capacity = 0;          // entries allocated
        u32 childCounts[8] = {};   // objects registered below each child (statistics)
        u32 descendants = 0;       // objects registered in all cells below this one
    };

    // Kept by the owner of each object.
    struct cRegistInfo {
        u32 cellIndex = 0;
        void* object = nullptr;
        u8 registered = 0;
    };

    // Where a box belongs, as reserve() finds it.
    class cRegistReserveInfo : public KzObject {
        KZ_DTI_DECLARE(cRegistReserveInfo)
    public:
        u32 cellIndex = 0;
        u32 levelStart = 0;  // the level offset of its level
        u32 level = 0;
        u32 code = 0;  // Morton code within the level
        cCell* cell = nullptr;
    };

    // The query callback: called with (context, query box, object, argument);
    // non-zero means a hit, and lastHit becomes that object.
    struct cCallback {
        void* context = nullptr;
        u32 (*function)(void* context, const KzAABB& box, void* object, void* argument) = nullptr;
        void* lastHit = nullptr;
    };

    // Told about the objects of a cell array that a rebuild replaces:
    // called with (context, object, 0).
    using ReleaseFunction = void (*)(void* context, void* object, u32 zero);

    KzLinerTree();
    ~KzLinerTree() override;
    KzLinerTree(const KzLinerTree&) = delete;
    KzLinerTree& operator=(const KzLinerTree&) = delete;

    // Sets the tree up over `bounds` with levels 0..level (clamped to the
    // mode's deepest level). Nothing changes when mode, level count and
    // corners are those of the built tree. A rebuild that keeps mode and level
    // count keeps the cells and their objects; one that changes either makes
    // a new cell array, tells the owner through releaseObjects, and leaves
    // every registration record stale (owners register again). When the
    // cells cannot be allocated the tree retries with one level fewer and
    // without the occupancy option, down to level 0.
    void build(const KzAABB& bounds, u32 level, u32 mode, bool occupancy);
    // Frees every array; registered count, level count and bounds become 0.
    void release();
    // Empties every cell's list (keeping its memory) and its per-child counts.
    void clearCells();
    virtual void releaseObjects(cCell* cells, u32 cellCount);

    // The cell of a box, with its index, level start, level and Morton code.
    // A box outside the bounds (or with a NaN coordinate) belongs to the root.
    // Null when the tree has no cell array.
    cCell* getCell(const KzAABB& box, u32& cellIndex, u32& levelStart, u32& level, u32& code) const;
    cRegistReserveInfo& reserve(cRegistReserveInfo& info, const KzAABB& box) const;

    // Registers `object` in the reserved cell. False, changing nothing, when
    // the record is already registered in that cell, or when the reserved
    // cell is not one of this tree's cells.
    bool regist(void* object, const cRegistReserveInfo& info, cRegistInfo& record);
    // The insertion step: false when `cell` is not cell `cellIndex` of this
    // tree or its list cannot grow.
    bool registCell(void* object, cRegistInfo& record, cCell* cell, u32 cellIndex, u32 level);
    // Takes a registered object out of its cell. A record left stale by a
    // rebuild is only marked unregistered: counts change only when the
    // object is really removed.
    void unregist(cRegistInfo& record);

    // Calls the callback for every object that may overlap `box`; the OR of
    // its results, 0 when the tree has no cells.
    u32 query(const KzAABB& box, cCallback& callback, void* argument) const;

    void setReleaseCallback(void* context, ReleaseFunction function)
    {
        mReleaseContext = context;
        mReleaseFunction = function;
    }

    const KzVector3& getBoundsMin() const { return mBoundsMin; }
    const KzVector3& getBoundsMax() const { return mBoundsMax; }
    const KzVector3& getSize() const { return mSize; }
    u32 getMode() const { return mMode; }
    bool isOctree() const { return mMode != MODE_QUADTREE; }
    u32 getLevel() const { return mLevel; }
    u32 getCellCount() const { return mCellCount; }
    u32 getRegistCount() const { return mRegistCount; }
    bool hasOccupancy() const { return mOccupancyOption; }
    const u8* getOccupancy() const { return mOccupancy; }
    const cCell* getCells() const { return mCells; }
    // Entry j: the index of the first cell of level j (entry level + 1 is the
    // cell count). Null before build.
    const u32* getLevelOffsets() const { return mLevelOffsets; }
    const u32* getCellsPerAxis() const { return mCellsPerAxis; }
    const KzVector3* getCellSizes() const { return mCellSize; }
    const KzVector3* getInverseCellSizes() const { return mInvCellSize; }

private:
    u32 childCount() const { return isOctree() ? 8 : 4; }
    void freeCells(cCell* cells, u32 count);
    void freeLevelArrays();
    bool buildCells();
    void queryCell(const cCell& cell, const KzAABB& box, cCallback& callback, void* argument, u32& result) const;
    void queryChildren(u32 index, const KzAABB& box, cCallback& callback, void* argument, u32& result) const;

    u32* mLevelOffsets = nullptr;  // level + 2 entries
    u32* mCellsPerAxis = nullptr;  // level + 2 entries, 2^i
    KzVector3 mBoundsMin{0, 0, 0, 0};
    KzVector3 mBoundsMax{0, 0, 0, 0};
    KzVector3 mSize{0, 0, 0, 0};
    u32 mMode = MODE_QUADTREE;
    KzVector3* mCellSize = nullptr;     // level + 2 entries: size * 0.5^i
    KzVector3* mInvCellSize = nullptr;  // level + 2 entries
    cCell* mCells = nullptr;
    u8* mOccupancy = nullptr;
    u32 mRegistCount = 0;
    u32 mLevel = 0;
    u32 mCellCount = 0;
    void* mReleaseContext = nullptr;
    ReleaseFunction mReleaseFunction = nullptr;
    bool mOccupancyOption = false;
};

}  // namespace KzCollisionUtil
