#include "engine/collision/KzLinerTree.h"

#include <cstring>
#include <new>

#include "engine/core/KzAllocator.h"

KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzLinerTree, "KzCollisionUtil::KzLinerTree", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzLinerTree::cRegistReserveInfo, "KzCollisionUtil::KzLinerTree::cRegistReserveInfo",
                    KzObject, 0, 0, true);

namespace KzCollisionUtil {

namespace {

// Corners closer than this (squared) count as the same bounds.
constexpr f32 kSameCornerSq = 1.1920929e-7f;
// Requests are limited to 32-bit sizes: a cell array that needs more fails
// and the tree retries with one level fewer.
constexpr u64 kMaxRequest = 0xFFFFFFFFull;

KzAllocator* collisionHeap() { return getAllocator(KzMemoryAllocator::COLLISION); }
KzAllocator* classHeap() { return KzLinerTree::DTI.getAllocator(); }

void* allocFrom(KzAllocator* heap, u64 bytes)
{
    if (!heap || bytes > kMaxRequest) {
        return nullptr;
    }
    return heap->alloc(static_cast<size_t>(bytes), 16);
}

void freeTo(KzAllocator* heap, void* block)
{
    if (heap && block) {
        heap->free(block);
    }
}

f32 distanceSq(const KzVector3& a, const KzVector3& b)
{
    const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Bit k of v goes to bit 2k (16 bits in).
u32 spreadBy1(u32 v)
{
    v &= 0xFFFFu;
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

// Bit k of v goes to bit 3k (8 bits in).
u32 spreadBy2(u32 v)
{
    v &= 0xFFu;
    v = (v | (v << 8)) & 0x0000F00Fu;
    v = (v | (v << 4)) & 0x000C30C3u;
    v = (v | (v << 2)) & 0x00249249u;
    return v;
}

// Grid index of one corner coordinate, clamped to 0 ... n - 1. Computed in
// float first, so NaN and infinite products (flat bounds) stay in range.
u32 gridIndex(f32 coordinate, f32 minimum, f32 inverse, u32 n)
{
    const f32 v = (coordinate - minimum) * inverse;
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= static_cast<f32>(n - 1)) {
        return n - 1;
    }
    return static_cast<u32>(v);
}

bool inside(f32 boxMin, f32 boxMax, f32 boundsMin, f32 boundsMax)
{
    // False for NaN: such a box goes to the root.
    return boxMin >= boundsMin && boxMax <= boundsMax;
}

}  // namespace

KzLinerTree::KzLinerTree() = default;

KzLinerTree::~KzLinerTree() { release(); }

void KzLinerTree::freeCells(cCell* cells, u32 count)
{
    if (!cells) {
        return;
    }
    KzAllocator* heap = collisionHeap();
    for (u32 i = count; i-- > 0;) {
        freeTo(heap, cells[i].objects);
    }
    freeTo(heap, cells);
}

void KzLinerTree::freeLevelArrays()
{
    KzAllocator* heap = classHeap();
    freeTo(heap, mCellsPerAxis);
    freeTo(heap, mCellSize);
    freeTo(heap, mInvCellSize);
    mCellsPerAxis = nullptr;
    mCellSize = nullptr;
    mInvCellSize = nullptr;
}

void KzLinerTree::release()
{
    freeCells(mCells, mCellCount);
    mCells = nullptr;
    mCellCount = 0;
    freeLevelArrays();
    freeTo(classHeap(), mLevelOffsets);
    mLevelOffsets = nullptr;
    freeTo(classHeap(), mOccupancy);
    mOccupancy = nullptr;
    mRegistCount = 0;
    mLevel = 0;
    mBoundsMin = mBoundsMax = mSize = KzVector3(0, 0, 0, 0);
}

void KzLinerTree::clearCells()
{
    for (u32 i = 0; mCells && i < mCellCount; ++i) {
        mCells[i].count = 0;
        std::memset(mCells[i].childCounts, 0, sizeof(mCells[i].childCounts));
    }
}

void KzLinerTree::releaseObjects(cCell* cells, u32 cellCount)
{
    if (!mReleaseContext || !mReleaseFunction || !cells) {
        return;
    }
    for (u32 i = 0; i < cellCount; ++i) {
        for (u32 k = 0; k < cells[i].count; ++k) {
            if (void* object = cells[i].objects[k]) {
                mReleaseFunction(mReleaseContext, object, 0);
            }
        }
    }
}

void KzLinerTree::build(const KzAABB& bounds, u32 level, u32 mode, bool occupancy)
{
    const u32 deepest = mode != MODE_QUADTREE ? MAX_LEVEL_OCTREE : MAX_LEVEL_QUADTREE;
    if (level > deepest) {
        level = deepest;
    }
    for (;;) {
        const bool built = mCells != nullptr || mOccupancy != nullptr;
        if (built && mode == mMode && level == mLevel && distanceSq(mBoundsMin, bounds.minpos) <= kSameCornerSq &&
            distanceSq(mBoundsMax, bounds.maxpos) <= kSameCornerSq) {
            return;
        }
        const bool shapeChanged = mode != mMode || level != mLevel || mCellsPerAxis == nullptr;

        mBoundsMin = KzVector3(bounds.minpos.x, bounds.minpos.y, bounds.minpos.z, 0);
        mBoundsMax = KzVector3(bounds.maxpos.x, bounds.maxpos.y, bounds.maxpos.z, 0);
        mSize = mBoundsMax - mBoundsMin;
        mMode = mode;
        mOccupancyOption = occupancy;

        bool ok = true;
        if (shapeChanged) {
            freeLevelArrays();
            KzAllocator* heap = classHeap();
            mCellsPerAxis = static_cast<u32*>(allocFrom(heap, u64(level + 2) * sizeof(u32)));
            mCellSize = static_cast<KzVector3*>(allocFrom(heap, u64(level + 2) * sizeof(KzVector3)));
            mInvCellSize = static_cast<KzVector3*>(allocFrom(heap, u64(level + 2) * sizeof(KzVector3)));
            mLevel = level;
            if (mCellsPerAxis && mCellSize && mInvCellSize) {
                for (u32 i = 0; i < level + 2; ++i) {
                    mCellsPerAxis[i] = 1u << i;
                }
            } else {
                freeLevelArrays();
                ok = false;
            }
        }
        if (ok) {
            f32 scale = 1.0f;
            for (u32 i = 0; i <= mLevel; ++i, scale *= 0.5f) {
                const KzVector3 cell = mSize * scale;
                mCellSize[i] = cell;
                mInvCellSize[i] = KzVector3(1.0f / cell.x, 1.0f / cell.y, 1.0f / cell.z, 0);
            }
            if (!shapeChanged && mCells) {
                return;  // the cells and their registrations stay
            }
            if (buildCells()) {
                return;
            }
        }
        // Out of memory: the old cells belong to another shape, so they go.
        releaseObjects(mCells, mCellCount);
        freeCells(mCells, mCellCount);
        mCells = nullptr;
        mCellCount = 0;
        if (level == 0) {
            return;  // no cells
        }
        occupancy = false;
        --level;
    }
}

bool KzLinerTree::buildCells()
{
    const u32 dims = isOctree() ? 3 : 2;
    u64 total = 0;
    for (u32 j = 0; j <= mLevel; ++j) {
        total += u64(1) << (dims * j);
    }
    if (total > kMaxRequest) {
        return false;
    }
    KzAllocator* heap = classHeap();
    freeTo(heap, mLevelOffsets);
    mLevelOffsets = static_cast<u32*>(allocFrom(heap, u64(mLevel + 2) * sizeof(u32)));
    if (!mLevelOffsets) {
        return false;
    }
    u64 offset = 0;
    for (u32 j = 0; j <= mLevel + 1; ++j) {
        mLevelOffsets[j] = static_cast<u32>(offset);
        offset += u64(1) << (dims * j);
    }
    const u32 count = static_cast<u32>(total);

    cCell* cells = nullptr;
    if (!mOccupancyOption) {
        cells = static_cast<cCell*>(allocFrom(collisionHeap(), u64(count) * sizeof(cCell)));
        if (!cells) {
            return false;
        }
        for (u32 i = 0; i < count; ++i) {
            new (&cells[i]) cCell();
        }
    } else {
        freeTo(heap, mOccupancy);
        mOccupancy = static_cast<u8*>(allocFrom(heap, count));
        if (!mOccupancy) {
            return false;
        }
        std::memset(mOccupancy, 0, count);
        mOccupancy[0] = 1;
    }
    releaseObjects(mCells, mCellCount);
    freeCells(mCells, mCellCount);
    mCells = cells;
    mCellCount = count;
    mRegistCount = 0;
    return true;
}

KzLinerTree::cCell* KzLinerTree::getCell(const KzAABB& box, u32& cellIndex, u32& levelStart, u32& level,
                                         u32& code) const
{
    cellIndex = levelStart = level = code = 0;
    if (!mLevelOffsets || !mCellsPerAxis || !mInvCellSize || mCellCount == 0) {
        return mCells;
    }
    const bool octree = isOctree();
    if (!inside(box.minpos.x, box.maxpos.x, mBoundsMin.x, mBoundsMax.x) ||
        !inside(box.minpos.z, box.maxpos.z, mBoundsMin.z, mBoundsMax.z) ||
        (octree && !inside(box.minpos.y, box.maxpos.y, mBoundsMin.y, mBoundsMax.y))) {
        return mCells;  // the root
    }
    const u32 n = mCellsPerAxis[mLevel];
    const KzVector3& inv = mInvCellSize[mLevel];
    auto morton = [&](const KzVector3& corner) {
        const u32 x = gridIndex(corner.x, mBoundsMin.x, inv.x, n);
        const u32 z = gridIndex(corner.z, mBoundsMin.z, inv.z, n);
        if (!octree) {
            return spreadBy1(x) | (spreadBy1(z) << 1);
        }
        const u32 y = gridIndex(corner.y, mBoundsMin.y, inv.y, n);
        return spreadBy2(x) | (spreadBy2(y) << 1) | (spreadBy2(z) << 2);
    };
    const u32 codeMin = morton(box.minpos);
    const u32 codeMax = morton(box.maxpos);
    if (codeMin == codeMax) {
        level = mLevel;
        code = codeMin;
    } else {
        const u32 bits = octree ? 3 : 2;
        const u32 mask = octree ? 7 : 3;
        const u32 diff = codeMin ^ codeMax;
        u32 shift = 0;
        for (u32 i = mLevel; i >= 1; --i) {
            if ((diff >> ((i - 1) * bits)) & mask) {
                shift = i;
                break;
            }
        }
        level = mLevel - shift;
        code = shift * bits >= 32 ? 0 : codeMin >> (shift * bits);
    }
    levelStart = mLevelOffsets[level];
    cellIndex = levelStart + code;
    return mCells ? &mCells[cellIndex] : nullptr;
}

KzLinerTree::cRegistReserveInfo& KzLinerTree::reserve(cRegistReserveInfo& info, const KzAABB& box) const
{
    info.cell = getCell(box, info.cellIndex, info.levelStart, info.level, info.code);
    return info;
}

bool KzLinerTree::regist(void* object, const cRegistReserveInfo& info, cRegistInfo& record)
{
    if (record.registered && record.cellIndex == info.cellIndex) {
        return false;
    }
    // The reserve info is found again by its index: a pointer kept across a
    // rebuild would point into a freed array.
    if (!mCells || info.cellIndex >= mCellCount) {
        return false;
    }
    unregist(record);
    return registCell(object, record, &mCells[info.cellIndex], info.cellIndex, info.level);
}

bool KzLinerTree::registCell(void* object, cRegistInfo& record, cCell* cell, u32 cellIndex, u32 level)
{
    if (!mCells || cellIndex >= mCellCount || cell != &mCells[cellIndex]) {
        return false;
    }
    if (cell->count == cell->capacity) {
        // Lists double, so a crowded cell costs amortised constant time per
        // object; they never shrink.
        if (cell->capacity == 0xFFFFFFFFu) {
            return false;
        }
        const u32 capacity = cell->capacity == 0 ? 1 : (cell->capacity > 0x7FFFFFFFu ? 0xFFFFFFFFu : cell->capacity * 2);
        KzAllocator* heap = collisionHeap();
        void** list = static_cast<void**>(allocFrom(heap, u64(capacity) * sizeof(void*)));
        if (!list) {
            return false;
        }
        std::memset(list, 0, size_t(capacity) * sizeof(void*));
        if (cell->count) {
            std::memcpy(list, cell->objects, size_t(cell->count) * sizeof(void*));
        }
        freeTo(heap, cell->objects);
        cell->objects = list;
        cell->capacity = capacity;
    }
    record.cellIndex = cellIndex;
    record.object = object;
    record.registered = 1;
    cell->objects[cell->count++] = object;
    ++mRegistCount;

    const u32 c = childCount();
    for (u32 i = cellIndex; i > 0;) {
        const u32 parent = (i - 1) / c;
        ++mCells[parent].childCounts[i - (parent * c + 1)];
        ++mCells[parent].descendants;
        i = parent;
    }
    return true;
}

void KzLinerTree::unregist(cRegistInfo& record)
{
    if (!record.registered) {
        return;
    }
    record.registered = 0;
    if (!mCells || record.cellIndex >= mCellCount) {
        return;  // stale: its cell array is gone
    }
    cCell& cell = mCells[record.cellIndex];
    u32 at = 0;
    while (at < cell.count && cell.objects[at] != record.object) {
        ++at;
    }
    if (at == cell.count) {
        return;  // stale: not in this cell any more
    }
    std::memmove(cell.objects + at, cell.objects + at + 1, size_t(cell.count - at - 1) * sizeof(void*));
    cell.objects[--cell.count] = nullptr;
    --mRegistCount;

    const u32 c = childCount();
    for (u32 i = record.cellIndex; i > 0;) {
        const u32 parent = (i - 1) / c;
        u32& perChild = mCells[parent].childCounts[i - (parent * c + 1)];
        if (perChild) {
            --perChild;  // clearCells zeroes these while objects stay registered
        }
        if (mCells[parent].descendants) {
            --mCells[parent].descendants;
        }
        i = parent;
    }
}

void KzLinerTree::queryCell(const cCell& cell, const KzAABB& box, cCallback& callback, void* argument,
                            u32& result) const
{
    for (u32 k = 0; k < cell.count; ++k) {
        void* object = cell.objects[k];
        const u32 r = callback.function(callback.context, box, object, argument);
        if (r) {
            callback.lastHit = object;
        }
        result |= r;
    }
}

void KzLinerTree::queryChildren(u32 index, const KzAABB& box, cCallback& callback, void* argument, u32& result) const
{
    const u32 c = childCount();
    const u64 first = u64(index) * c + 1;
    if (first >= mCellCount) {
        return;
    }
    for (u32 k = 0; k < c; ++k) {
        const u32 child = static_cast<u32>(first + k);
        queryCell(mCells[child], box, callback, argument, result);
        if (mCells[child].descendants) {
            queryChildren(child, box, callback, argument, result);
        }
    }
}

u32 KzLinerTree::query(const KzAABB& box, cCallback& callback, void* argument) const
{
    if (!mCells || !callback.function) {
        return 0;
    }
    u32 index, levelStart, level, code;
    getCell(box, index, levelStart, level, code);
    u32 result = 0;
    queryCell(mCells[index], box, callback, argument, result);
    queryChildren(index, box, callback, argument, result);
    const u32 c = childCount();
    for (u32 i = index; i > 0;) {
        i = (i - 1) / c;
        queryCell(mCells[i], box, callback, argument, result);
    }
    return result;
}

}  // namespace KzCollisionUtil
