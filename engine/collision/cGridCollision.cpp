#include "engine/collision/cGridCollision.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/geometry/KzGeomShapes.h"

KZ_DTI_DEFINE(cGridCollision, KzObject, 0, 0);

namespace {

void* gridAlloc(u64 bytes) {
    if (bytes == 0 || bytes > 0x7FFFFFFFull) return nullptr;
    return cGridCollision::DTI.getAllocator()->alloc(static_cast<size_t>(bytes), 16);
}

void gridFree(void* p) {
    if (p) cGridCollision::DTI.getAllocator()->free(p);
}

template <class T>
bool gridAppend(cGridCollision::Cell& cell, T value) {
    if (cell.mCount >= cell.mCapacity) {
        const u32 wanted = static_cast<u32>(cell.mCapacity) + 2u;
        if (wanted > 0xFFFFu) return false;
        T* fresh = static_cast<T*>(gridAlloc(wanted * sizeof(T)));
        if (!fresh) return false;
        if (cell.mCount) std::memcpy(fresh, cell.mpList, cell.mCount * sizeof(T));
        gridFree(cell.mpList);
        cell.mpList = fresh;
        cell.mCapacity = static_cast<u16>(wanted);
    }
    static_cast<T*>(cell.mpList)[cell.mCount++] = value;
    return true;
}

// Truncation to a signed 16-bit cell number, saturating instead of wrapping
// far outside the grid.
s32 gridTrunc16(f32 v) {
    if (!(v > -32768.0f)) return -32768;
    if (v >= 32767.0f) return 32767;
    return static_cast<s32>(v);
}

// The 2-D clip of a segment against [0, ex] x [0, ez] from start towards
// end: the point where it enters (start itself when inside).
bool gridClip2D(const KzVector3& start, const KzVector3& end, f32 ex, f32 ez, KzVector3* point) {
    if (start.x >= 0.0f && start.x <= ex && start.z >= 0.0f && start.z <= ez) {
        *point = start;
        return true;
    }
    f32 dx = end.x - start.x;
    f32 dz = end.z - start.z;
    const f32 lenSq = dx * dx + dz * dz;
    const f32 len = std::sqrt(lenSq);
    if (len < 1.1920929e-7f) return false;
    dx /= len;
    dz /= len;
    f32 lo = -FLT_MAX;
    f32 hi = FLT_MAX;
    const f32 s[2] = {start.x, start.z};
    const f32 d[2] = {dx, dz};
    const f32 e[2] = {ex, ez};
    for (u32 a = 0; a < 2; ++a) {
        if (std::fabs(d[a]) >= 1.1920929e-7f) {
            f32 t0 = (0.0f - s[a]) / d[a];
            f32 t1 = (e[a] - s[a]) / d[a];
            if (t0 > t1) std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
        } else if (s[a] < 0.0f || s[a] > e[a]) {
            return false;
        }
    }
    if (lo > hi || lo < 0.0f || lo * lo > lenSq) return false;
    *point = KzVector3(start.x + dx * lo, start.y, start.z + dz * lo, 0.0f);
    return true;
}

// Slab clip of a ray against a box: the parameter range inside it, in units
// of the direction, with the exit not behind the origin.
bool gridRayRange(const KzVector3& o, const KzVector3& d, const KzAABB& b, f32* enter, f32* exit) {
    f32 lo = -FLT_MAX;
    f32 hi = FLT_MAX;
    const f32 oo[3] = {o.x, o.y, o.z};
    const f32 dd[3] = {d.x, d.y, d.z};
    const f32 mn[3] = {b.minpos.x, b.minpos.y, b.minpos.z};
    const f32 mx[3] = {b.maxpos.x, b.maxpos.y, b.maxpos.z};
    for (u32 a = 0; a < 3; ++a) {
        if (std::fabs(dd[a]) < 1.1920929e-7f) {
            if (oo[a] < mn[a] || oo[a] > mx[a]) return false;
            continue;
        }
        f32 t0 = (mn[a] - oo[a]) / dd[a];
        f32 t1 = (mx[a] - oo[a]) / dd[a];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    if (lo > hi || hi < 0.0f) return false;
    *enter = lo;
    *exit = hi;
    return true;
}

}  // namespace

struct cGridCollision::Walk {
    RawFunction raw = nullptr;
    Callback callback = nullptr;
    void* owner = nullptr;
    void* param = nullptr;
    QueryStamp stamp{};
    bool first = false;
};

// ---- element ---------------------------------------------------------------------------------------
bool cGridCollision::Element::read(KzBufferedReader& reader) {
    if (!nCollisionRead::f32n(reader, mMin, 3) || !nCollisionRead::u32v(reader, mKept) ||
        !nCollisionRead::f32n(reader, mMax, 3)) {
        return false;
    }
    std::memset(mStamps, 0, sizeof(mStamps));
    return true;
}

// ---- set-up ----------------------------------------------------------------------------------------
cGridCollision::cGridCollision()
    : mCellSize(1, 1, 1, 0), mInvCellSize(1, 1, 1, 0), mOrigin(1, 1, 1, 0), mStamps{}, mDepth{} {
    mBounds.minpos = KzVector3(0, 0, 0, 0);
    mBounds.maxpos = KzVector3(0, 0, 0, 0);
}

cGridCollision::~cGridCollision() { clear(); }

void cGridCollision::clear() {
    if (mpCells) {
        const u32 n = static_cast<u32>(mCellsX) * mCellsZ;
        for (u32 i = 0; i < n; ++i) gridFree(mpCells[i].mpList);
        gridFree(mpCells);
        mpCells = nullptr;
    }
    if (!mExternal) {
        gridFree(mpCompactCells);
        gridFree(mpIndices);
    }
    mpCompactCells = nullptr;
    mpIndices = nullptr;
    mIndexCount = 0;
    mExternal = 0;
    mCompact = 0;
    mCellsX = 0;
    mCellsZ = 0;
}

bool cGridCollision::setup(const KzAABB& bounds, u32 cellsX, u32 cellsZ, u8 indexFormat) {
    const u8 compact = mCompact;
    clear();
    mCompact = compact;
    // A grid without cells along an axis would divide by zero in every walk.
    if (cellsX == 0 || cellsZ == 0 || cellsX > 0xFFFFu || cellsZ > 0xFFFFu) return false;
    mMagic = MAGIC;
    mVersion = VERSION;
    mBounds.minpos = KzVector3(bounds.minpos.x, bounds.minpos.y, bounds.minpos.z, 0.0f);
    mBounds.maxpos = KzVector3(bounds.maxpos.x, bounds.maxpos.y, bounds.maxpos.z, 0.0f);
    const f32 sx = (bounds.maxpos.x - bounds.minpos.x) / static_cast<f32>(cellsX);
    const f32 sz = (bounds.maxpos.z - bounds.minpos.z) / static_cast<f32>(cellsZ);
    mCellSize = KzVector3(sx, 0.0f, sz, 0.0f);
    mInvCellSize = KzVector3(sx != 0.0f ? 1.0f / sx : 0.0f, 0.0f, sz != 0.0f ? 1.0f / sz : 0.0f, 0.0f);
    mOrigin = mBounds.minpos;
    mCellsX = static_cast<u16>(cellsX);
    mCellsZ = static_cast<u16>(cellsZ);
    std::memset(mStamps, 0, sizeof(mStamps));
    std::memset(mDepth, 0, sizeof(mDepth));
    mIndexFormat = indexFormat;
    if (!mCompact && (indexFormat == INDEX_32 || indexFormat == INDEX_16)) {
        const u64 n = static_cast<u64>(cellsX) * cellsZ;
        mpCells = static_cast<Cell*>(gridAlloc(n * sizeof(Cell)));
        if (!mpCells) {
            clear();
            return false;
        }
        for (u64 i = 0; i < n; ++i) new (&mpCells[i]) Cell();
    }
    return true;
}

// ---- stored block ----------------------------------------------------------------------------------
bool cGridCollision::load(KzBufferedReader& reader, cCollisionLoadBlock* block) {
    using namespace nCollisionRead;
    clear();
    u32 magic = 0;
    u32 version = 0;
    if (!u32v(reader, magic) || magic != MAGIC) return false;
    if (!u32v(reader, version) || version != VERSION) return false;
    f32 b[8];
    u16 cx = 0;
    u16 cz = 0;
    u8 format = 0;
    u8 packed = 0;
    if (!f32n(reader, b, 8) || !u16v(reader, cx) || !u16v(reader, cz) || !u8v(reader, format) ||
        !u8v(reader, packed)) {
        return false;
    }
    KzAABB bounds;
    bounds.minpos = KzVector3(b[0], b[1], b[2], 0.0f);
    bounds.maxpos = KzVector3(b[4], b[5], b[6], 0.0f);
    mCompact = packed ? 1 : 0;
    if (!setup(bounds, cx, cz, format)) {
        clear();
        return false;
    }
    const u32 cells = static_cast<u32>(cx) * cz;
    if (mCompact) {
        const u64 tableBytes = static_cast<u64>(cells) * sizeof(CompactCell);
        if (tableBytes > remaining(reader)) {
            clear();
            return false;
        }
        mExternal = block ? 1 : 0;
        mpCompactCells = static_cast<CompactCell*>(block ? block->takeData(tableBytes) : gridAlloc(tableBytes));
        bool ok = mpCompactCells != nullptr;
        for (u32 i = 0; ok && i < cells; ++i) {
            ok = u32v(reader, mpCompactCells[i].mCount) && u32v(reader, mpCompactCells[i].mFirst);
        }
        u32 n = 0;
        ok = ok && u32v(reader, n);
        if (ok && (format == INDEX_32 || format == INDEX_16)) {
            const u32 width = format == INDEX_32 ? 4u : 2u;
            const u64 bytes = static_cast<u64>(n) * width;
            ok = bytes <= remaining(reader);
            if (ok && n > 0) {
                mpIndices = block ? block->takeData(bytes) : gridAlloc(bytes);
                ok = mpIndices != nullptr;
            }
            for (u32 i = 0; ok && i < n; ++i) {
                if (format == INDEX_32) {
                    ok = u32v(reader, static_cast<u32*>(mpIndices)[i]);
                } else {
                    ok = u16v(reader, static_cast<u16*>(mpIndices)[i]);
                }
            }
            mIndexCount = n;
            // Every cell's run must stay inside the index array.
            for (u32 i = 0; ok && i < cells; ++i) {
                ok = static_cast<u64>(mpCompactCells[i].mFirst) + mpCompactCells[i].mCount <= n;
            }
        } else if (ok) {
            mIndexCount = n;
        }
        if (!ok) {
            clear();
            return false;
        }
        return true;
    }
    bool ok = true;
    if (format == INDEX_32 || format == INDEX_16) {
        for (s32 x = 0; ok && x < cx; ++x) {
            for (s32 z = 0; ok && z < cz; ++z) {
                ok = format == INDEX_32 ? readCellList32(x, z, reader) : readCellList16(x, z, reader);
            }
        }
    }
    if (!ok) clear();
    return ok;
}

bool cGridCollision::save(KzBufferedWriter& w) const {
    w.writeU32(MAGIC);
    w.writeU32(VERSION);
    w.writeVector4(&mBounds.minpos.x);
    w.writeVector4(&mBounds.maxpos.x);
    w.writeU16(mCellsX);
    w.writeU16(mCellsZ);
    w.writeU8(mIndexFormat);
    w.writeU8(mCompact);
    const u32 cells = static_cast<u32>(mCellsX) * mCellsZ;
    if (mCompact) {
        for (u32 i = 0; i < cells; ++i) {
            w.writeU32(mpCompactCells ? mpCompactCells[i].mCount : 0);
            w.writeU32(mpCompactCells ? mpCompactCells[i].mFirst : 0);
        }
        w.writeU32(mpIndices ? mIndexCount : 0);
        for (u32 i = 0; mpIndices && i < mIndexCount; ++i) {
            if (mIndexFormat == INDEX_32) w.writeU32(static_cast<const u32*>(mpIndices)[i]);
            else if (mIndexFormat == INDEX_16) w.writeU16(static_cast<const u16*>(mpIndices)[i]);
        }
        return true;
    }
    if (mIndexFormat != INDEX_32 && mIndexFormat != INDEX_16) return true;
    for (s32 x = 0; x < mCellsX; ++x) {
        for (s32 z = 0; z < mCellsZ; ++z) {
            const u32 n = getCellCount(x, z);
            w.writeU32(n);
            for (u32 i = 0; i < n; ++i) {
                if (mIndexFormat == INDEX_32) w.writeU32(getCellIndex(x, z, i));
                else w.writeU16(static_cast<u16>(getCellIndex(x, z, i)));
            }
        }
    }
    return true;
}

bool cGridCollision::appendIndex16(Cell& cell, u16 value) { return gridAppend<u16>(cell, value); }
bool cGridCollision::appendIndex32(Cell& cell, u32 value) { return gridAppend<u32>(cell, value); }

bool cGridCollision::appendIndex(s32 x, s32 z, u32 value) {
    if (!mpCells || !inGrid(x, z)) return false;
    Cell& cell = mpCells[x + mCellsX * z];
    if (mIndexFormat == INDEX_16) return value <= 0xFFFFu && appendIndex16(cell, static_cast<u16>(value));
    return appendIndex32(cell, value);
}

bool cGridCollision::readCellList16(s32 x, s32 z, KzBufferedReader& reader) {
    u32 n = 0;
    if (!nCollisionRead::u32v(reader, n) || n > 0xFFFEu || !mpCells || !inGrid(x, z)) return false;
    for (u32 i = 0; i < n; ++i) {
        u16 v = 0;
        if (!nCollisionRead::u16v(reader, v) || !appendIndex16(mpCells[x + mCellsX * z], v)) return false;
    }
    return true;
}

bool cGridCollision::readCellList32(s32 x, s32 z, KzBufferedReader& reader) {
    u32 n = 0;
    if (!nCollisionRead::u32v(reader, n) || n > 0xFFFEu || !mpCells || !inGrid(x, z)) return false;
    for (u32 i = 0; i < n; ++i) {
        u32 v = 0;
        if (!nCollisionRead::u32v(reader, v) || !appendIndex32(mpCells[x + mCellsX * z], v)) return false;
    }
    return true;
}

// ---- cell access -----------------------------------------------------------------------------------
const cGridCollision::Cell* cGridCollision::getDynamicCell(s32 x, s32 z) const {
    return mpCells && inGrid(x, z) ? &mpCells[x + mCellsX * z] : nullptr;
}

u32 cGridCollision::getCompactIndex(const CompactCell& cell, u32 i) const {
    const u64 at = static_cast<u64>(cell.mFirst) + i;
    if (!mpIndices || at >= mIndexCount) return 0;
    if (mIndexFormat == INDEX_32) return static_cast<const u32*>(mpIndices)[at];
    if (mIndexFormat == INDEX_16) return static_cast<const u16*>(mpIndices)[at];
    return 0;
}

u32 cGridCollision::getCellCount(s32 x, s32 z) const {
    if (!inGrid(x, z)) return 0;
    if (mCompact) {
        if (!mpCompactCells || !mpIndices) return 0;
        return mpCompactCells[x + mCellsX * z].mCount;
    }
    return mpCells ? mpCells[x + mCellsX * z].mCount : 0;
}

u32 cGridCollision::getCellIndex(s32 x, s32 z, u32 i) const {
    if (i >= getCellCount(x, z)) return 0;
    if (mCompact) return getCompactIndex(mpCompactCells[x + mCellsX * z], i);
    const Cell& c = mpCells[x + mCellsX * z];
    return mIndexFormat == INDEX_16 ? static_cast<const u16*>(c.mpList)[i] : static_cast<const u32*>(c.mpList)[i];
}

bool cGridCollision::indicesBelow(u32 limit) const {
    for (s32 z = 0; z < mCellsZ; ++z) {
        for (s32 x = 0; x < mCellsX; ++x) {
            const u32 n = getCellCount(x, z);
            for (u32 i = 0; i < n; ++i) {
                if (getCellIndex(x, z, i) >= limit) return false;
            }
        }
    }
    return true;
}

bool cGridCollision::getCell(const KzVector3& p, const u32** first, u32* count) const {
    if (!mCompact || mIndexFormat != INDEX_32 || !mpCompactCells) return false;
    if (p.x < mBounds.minpos.x || p.x > mBounds.maxpos.x || p.z < mBounds.minpos.z || p.z > mBounds.maxpos.z) {
        return false;
    }
    const s32 x = static_cast<s16>(gridTrunc16((p.x - mBounds.minpos.x) * mInvCellSize.x));
    const s32 z = static_cast<s16>(gridTrunc16((p.z - mBounds.minpos.z) * mInvCellSize.z));
    if (x < 0 || z < 0 || x >= mCellsX || z >= mCellsZ) return false;
    const CompactCell& c = mpCompactCells[x + mCellsX * z];
    *first = mpIndices ? static_cast<const u32*>(mpIndices) + c.mFirst : nullptr;
    *count = mpIndices ? c.mCount : 0;
    return true;
}

s32 cGridCollision::cellOf(f32 relative, u32 axis) const {
    return gridTrunc16(relative * (axis == 0 ? mInvCellSize.x : mInvCellSize.z));
}

s32 cGridCollision::clampCell(s32 c, u32 axis) const {
    const s32 n = axis == 0 ? mCellsX : mCellsZ;
    return c < 0 ? 0 : (c > n - 1 ? n - 1 : c);
}

bool cGridCollision::getCellRange(const KzAABB& box, s16* x0, s16* z0, s16* x1, s16* z1) const {
    if (box.maxpos.x < mBounds.minpos.x || box.minpos.x > mBounds.maxpos.x || box.maxpos.y < mBounds.minpos.y ||
        box.minpos.y > mBounds.maxpos.y || box.maxpos.z < mBounds.minpos.z || box.minpos.z > mBounds.maxpos.z) {
        return false;
    }
    const f32 lx = std::max(box.minpos.x - mOrigin.x, 0.0f);
    const f32 lz = std::max(box.minpos.z - mOrigin.z, 0.0f);
    *x0 = static_cast<s16>(clampCell(cellOf(lx, 0), 0));
    *z0 = static_cast<s16>(clampCell(cellOf(lz, 2), 2));
    *x1 = static_cast<s16>(clampCell(cellOf(box.maxpos.x - mOrigin.x, 0), 0));
    *z1 = static_cast<s16>(clampCell(cellOf(box.maxpos.z - mOrigin.z, 2), 2));
    return true;
}

u32 cGridCollision::visitCells(s16 x0, s16 z0, s16 x1, s16 z1, CellVisitor visitor, void* user, bool stopAtHit) {
    u32 result = 0;
    if (!visitor) return 0;
    for (s32 x = x0; x <= x1; ++x) {
        for (s32 z = z0; z <= z1; ++z) {
            result |= visitor(this, x, z, user);
            if (stopAtHit && result) return result;
        }
    }
    return result;
}

// ---- queries ---------------------------------------------------------------------------------------
u32 cGridCollision::visitOne(Walk& walk, s32 x, s32 z) {
    if (!inGrid(x, z)) return 0;
    auto call = [&](u32 index) -> u32 {
        if (walk.raw) return walk.raw(x, z, index, walk.param, &walk.stamp);
        return walk.callback(walk.owner, walk.param, index, &walk.stamp);
    };
    if (mIndexFormat != INDEX_32 && mIndexFormat != INDEX_16) {
        // List-less grids report each touched cell once; other formats have
        // nothing to report.
        if (mIndexFormat != INDEX_NONE) return 0;
        return call(0xFFFFFFFFu);
    }
    const u32 n = getCellCount(x, z);
    u32 result = 0;
    if (mCompact) {
        const CompactCell& c = mpCompactCells[x + mCellsX * z];
        for (u32 i = 0; i < n; ++i) {
            const u32 r = call(getCompactIndex(c, i));
            if (walk.first && r) return r;
            result |= r;
        }
        return result;
    }
    const Cell& c = mpCells[x + mCellsX * z];
    for (u32 i = 0; i < n; ++i) {
        const u32 index = mIndexFormat == INDEX_16 ? static_cast<const u16*>(c.mpList)[i]
                                                   : static_cast<const u32*>(c.mpList)[i];
        const u32 r = call(index);
        if (walk.first && r) return r;
        result |= r;
    }
    return result;
}

u32 cGridCollision::walkRect(Walk& walk, s32 x0, s32 z0, s32 x1, s32 z1) {
    u32 result = 0;
    for (s32 x = x0; x <= x1; ++x) {
        for (s32 z = z0; z <= z1; ++z) {
            result |= visitOne(walk, x, z);
            if (walk.first && result) return result;
        }
    }
    return result;
}

u32 cGridCollision::walkSegment(Walk& walk, KzVector3 p, KzVector3 q) {
    p = KzVector3(p.x - mOrigin.x, p.y - mOrigin.y, p.z - mOrigin.z, 0.0f);
    q = KzVector3(q.x - mOrigin.x, q.y - mOrigin.y, q.z - mOrigin.z, 0.0f);
    s32 px = cellOf(p.x, 0), pz = cellOf(p.z, 2), qx = cellOf(q.x, 0), qz = cellOf(q.z, 2);
    if (px == qx || pz == qz) {
        // A straight run of cells: reject it when it lies wholly outside.
        if ((px < 0 && qx < 0) || (pz < 0 && qz < 0) || (px >= mCellsX && qx >= mCellsX) ||
            (pz >= mCellsZ && qz >= mCellsZ)) {
            return 0;
        }
        px = clampCell(px, 0), qx = clampCell(qx, 0), pz = clampCell(pz, 2), qz = clampCell(qz, 2);
        return walkRect(walk, std::min(px, qx), std::min(pz, qz), std::max(px, qx), std::max(pz, qz));
    }
    const f32 ex = mCellSize.x * mCellsX;
    const f32 ez = mCellSize.z * mCellsZ;
    KzVector3 np;
    if (!gridClip2D(p, q, ex, ez, &np)) return 0;
    p = np;
    KzVector3 nq;
    if (gridClip2D(q, p, ex, ez, &nq)) q = nq;
    px = clampCell(cellOf(p.x, 0), 0), pz = clampCell(cellOf(p.z, 2), 2);
    qx = clampCell(cellOf(q.x, 0), 0), qz = clampCell(cellOf(q.z, 2), 2);
    u32 result = 0;
    if (px == qx && pz == qz) return visitOne(walk, px, pz);
    if (px == qx) {
        const s32 step = qz > pz ? 1 : -1;
        for (s32 z = pz;; z += step) {
            result |= visitOne(walk, px, z);
            if (z == qz) break;
        }
        return result;
    }
    if (pz == qz) {
        const s32 step = qx > px ? 1 : -1;
        for (s32 x = px;; x += step) {
            result |= visitOne(walk, x, pz);
            if (x == qx) break;
        }
        return result;
    }
    return walkStrips(walk, p, q);
}

// Strips of constant cell along the axis with the smaller cell span, each
// walked along the other axis from where the segment enters it to where it
// leaves it.
u32 cGridCollision::walkStrips(Walk& walk, const KzVector3& p, const KzVector3& q) {
    const s32 px = clampCell(cellOf(p.x, 0), 0), pz = clampCell(cellOf(p.z, 2), 2);
    const s32 qx = clampCell(cellOf(q.x, 0), 0), qz = clampCell(cellOf(q.z, 2), 2);
    const bool stripsAlongX = std::abs(qx - px) <= std::abs(qz - pz);
    const u32 sAxis = stripsAlongX ? 0 : 2;
    const u32 rAxis = stripsAlongX ? 2 : 0;
    auto comp = [](const KzVector3& v, u32 a) { return a == 0 ? v.x : v.z; };
    const s32 sStart = stripsAlongX ? px : pz;
    const s32 sEnd = stripsAlongX ? qx : qz;
    const s32 rEnd = stripsAlongX ? qz : qx;
    const s32 sStep = sEnd > sStart ? 1 : -1;
    const f32 cell = sAxis == 0 ? mCellSize.x : mCellSize.z;
    const f32 total = std::fabs(comp(q, sAxis) - comp(p, sAxis));
    const f32 dS = comp(q, sAxis) - comp(p, sAxis);
    const f32 dR = comp(q, rAxis) - comp(p, rAxis);
    f32 curS = comp(p, sAxis);
    f32 curR = comp(p, rAxis);
    s32 entry = clampCell(cellOf(curR, rAxis), rAxis);
    u32 result = 0;
    for (s32 s = sStart;; s += sStep) {
        s32 exit;
        if (s == sEnd) {
            exit = rEnd;
        } else {
            const f32 boundary = static_cast<f32>(sStep > 0 ? s + 1 : s) * cell;
            const f32 f = total > 0.0f ? std::fabs(boundary - curS) / total : 0.0f;
            curS += dS * f;
            curR += dR * f;
            exit = clampCell(cellOf(curR, rAxis), rAxis);
        }
        const s32 rStep = exit >= entry ? 1 : -1;
        for (s32 r = entry;; r += rStep) {
            const s32 x = stripsAlongX ? s : r;
            const s32 z = stripsAlongX ? r : s;
            result |= visitOne(walk, x, z);
            if (x == qx && z == qz) return result;
            if (r == exit) break;
        }
        entry = exit;
        if (s == sEnd) break;
    }
    return result;
}

u32 cGridCollision::run(KzGeometry* geometry, Walk& walk) {
    if (!geometry || mCellsX == 0 || mCellsZ == 0) return 0;
    const u32 type = geometry->getType();
    s16 x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    if (type == KZ_GEOM_AABB) {
        if (!getCellRange(static_cast<KzGeomAABB*>(geometry)->mAABB, &x0, &z0, &x1, &z1)) return 0;
    } else if (type != KZ_GEOM_LINESEGMENT && type != KZ_GEOM_RAY && type != KZ_GEOM_RAYY) {
        return 0;
    }
    const u32 slot = walk.stamp.mThreadSlot;
    if (slot >= THREAD_SLOT_NUM) return 0;
    const u32 level = mDepth[slot];
    // Two stamps per slot: a third query nested on one slot would share a
    // stamp with one still running, so it finds nothing.
    if (level >= LEVEL_NUM) return 0;
    walk.stamp.mStamp = ++mStamps[slot][level];
    walk.stamp.mLevel = level;
    ++mDepth[slot];
    u32 result = 0;
    switch (type) {
    case KZ_GEOM_AABB:
        result = walkRect(walk, x0, z0, x1, z1);
        break;
    case KZ_GEOM_LINESEGMENT: {
        const KzLineSegment& s = static_cast<KzGeomLineSegment*>(geometry)->mLineSegment;
        result = walkSegment(walk, s.p0, s.p1);
        break;
    }
    case KZ_GEOM_RAY: {
        const KzRay& r = static_cast<KzGeomRay*>(geometry)->mRay;
        f32 enter = 0.0f, exit = 0.0f;
        if (gridRayRange(r.from, r.dir, mBounds, &enter, &exit)) {
            const f32 t0 = std::max(enter, 0.0f);
            const KzVector3 a(r.from.x + r.dir.x * t0, r.from.y + r.dir.y * t0, r.from.z + r.dir.z * t0, 0.0f);
            const KzVector3 b(r.from.x + r.dir.x * exit, r.from.y + r.dir.y * exit, r.from.z + r.dir.z * exit, 0.0f);
            result = walkSegment(walk, a, b);
        }
        break;
    }
    case KZ_GEOM_RAYY: {
        const KzRayY& r = static_cast<KzGeomRayY*>(geometry)->mRayY;
        if (r.from[0] >= mBounds.minpos.x && r.from[0] <= mBounds.maxpos.x && r.from[2] >= mBounds.minpos.z &&
            r.from[2] <= mBounds.maxpos.z) {
            const s32 x = clampCell(cellOf(r.from[0] - mOrigin.x, 0), 0);
            const s32 z = clampCell(cellOf(r.from[2] - mOrigin.z, 2), 2);
            result = visitOne(walk, x, z);
        }
        break;
    }
    default:
        break;
    }
    --mDepth[slot];
    return result;
}

u32 cGridCollision::query(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot,
                          bool stopAtFirst) {
    if (!callback) return 0;
    Walk walk;
    walk.callback = callback;
    walk.owner = owner;
    walk.param = param;
    walk.first = stopAtFirst;
    walk.stamp.mThreadSlot = threadSlot;
    return run(geometry, walk);
}

u32 cGridCollision::checkRaw(KzGeometry* geometry, RawFunction function, void* param, u32 threadSlot) {
    if (!function) return 0;
    Walk walk;
    walk.raw = function;
    walk.param = param;
    walk.stamp.mThreadSlot = threadSlot;
    return run(geometry, walk);
}
