#include "engine/collision/cGridCollision.h"

#include <gtest/gtest.h>

#include "tests/engine/geometry/GeomTestUtil.h"

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using geomtest::box;

// A dynamic grid of n x n unit cells over [0, n] x [0, 10] x [0, n] whose
// cell (x, z) lists the item x + 100 z.
void unitGrid(cGridCollision& g, u32 n, u8 format = cGridCollision::INDEX_32) {
    ASSERT_TRUE(g.setup(box(0, 0, 0, static_cast<f32>(n), 10, static_cast<f32>(n)), n, n, format));
    for (u32 x = 0; x < n; ++x) {
        for (u32 z = 0; z < n; ++z) {
            if (format != cGridCollision::INDEX_NONE) {
                ASSERT_TRUE(g.appendIndex(x, z, x + 100 * z));
            }
        }
    }
}

struct Cells {
    std::vector<std::pair<s32, s32>> order;
    std::set<std::pair<s32, s32>> set;
};

u32 rawCells(s32 x, s32 z, u32 index, void* param, const cGridCollision::QueryStamp*) {
    auto* c = static_cast<Cells*>(param);
    c->order.emplace_back(x, z);
    c->set.emplace(x, z);
    return index == 0xFFFFFFFFu ? 1 : 2;
}

Cells walk(cGridCollision& g, KzGeometry* q, u32 slot = 0) {
    Cells c;
    g.checkRaw(q, rawCells, &c, slot);
    return c;
}

KzGeomLineSegment segment(f32 x0, f32 z0, f32 x1, f32 z1, f32 y = 1) {
    KzGeomLineSegment s;
    s.mLineSegment.p0 = KzVector3(x0, y, z0, 0);
    s.mLineSegment.p1 = KzVector3(x1, y, z1, 0);
    return s;
}

// Segment walks visit at least every cell the segment crosses, each once,
// whatever its direction.
TEST(cGridCollision, SegmentWalksCoverTheCellsCrossed) {
    cGridCollision g;
    unitGrid(g, 16);
    std::mt19937 rng(11);
    std::uniform_real_distribution<f32> u(-4.0f, 20.0f);
    for (int i = 0; i < 300; ++i) {
        const f32 x0 = u(rng), z0 = u(rng), x1 = u(rng), z1 = u(rng);
        KzGeomLineSegment s = segment(x0, z0, x1, z1);
        const Cells got = walk(g, &s);
        EXPECT_EQ(got.set.size(), got.order.size()) << "a cell visited twice";
        for (int k = 0; k <= 2000; ++k) {
            const f32 t = k / 2000.0f;
            const f32 x = x0 + (x1 - x0) * t, z = z0 + (z1 - z0) * t;
            if (x < 0.001f || z < 0.001f || x > 15.999f || z > 15.999f) continue;
            const std::pair<s32, s32> cell(static_cast<s32>(x), static_cast<s32>(z));
            // Points within a hair of a cell line may fall either side.
            if (std::fabs(x - std::round(x)) < 1e-3f || std::fabs(z - std::round(z)) < 1e-3f) continue;
            EXPECT_TRUE(got.set.count(cell)) << x0 << "," << z0 << " -> " << x1 << "," << z1 << " misses " << x
                                             << "," << z;
        }
    }
}

TEST(cGridCollision, StraightRunsAndSegmentsOutside) {
    cGridCollision g;
    unitGrid(g, 8);
    // One column, running downwards: lower to higher z, rectangle order.
    KzGeomLineSegment column = segment(2.5f, 6.5f, 2.5f, 1.5f);
    const Cells c = walk(g, &column);
    const std::vector<std::pair<s32, s32>> want{{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}};
    EXPECT_EQ(c.order, want);
    KzGeomLineSegment outside = segment(-5, -1, -1, 30);
    EXPECT_TRUE(walk(g, &outside).order.empty());
    KzGeomLineSegment beside = segment(9, 1, 9, 6);  // beyond the last column
    EXPECT_TRUE(walk(g, &beside).order.empty());
}

TEST(cGridCollision, BoxAndVerticalRayWalks) {
    cGridCollision g;
    unitGrid(g, 8);
    KzGeomAABB onlyY(box(20, 0, 20, 21, 5, 21));  // inside on Y only
    EXPECT_TRUE(walk(g, &onlyY).order.empty());
    KzGeomAABB missY(box(1, 11, 1, 2, 12, 2));  // outside on Y only
    EXPECT_TRUE(walk(g, &missY).order.empty());
    KzGeomAABB touchMax(box(1.5f, 0, 2.5f, 3, 1, 2.9f));  // max x on a cell line
    EXPECT_EQ(walk(g, &touchMax).set, (std::set<std::pair<s32, s32>>{{1, 2}, {2, 2}, {3, 2}}));
    KzGeomRayY ray;
    ray.mRayY = KzRayY{{5.5f, 100.0f, 7.5f}, -1.0f};
    EXPECT_EQ(walk(g, &ray).order, (std::vector<std::pair<s32, s32>>{{5, 7}}));
    ray.mRayY.from[0] = 8.5f;
    EXPECT_TRUE(walk(g, &ray).order.empty());
}

// A ray whose origin is outside and which crosses the grid within less than
// one direction length still walks to where it leaves the box.
TEST(cGridCollision, RayWalksToTheBoxExit) {
    cGridCollision g;
    unitGrid(g, 8);
    KzGeomRay ray;
    ray.mRay.from = KzVector3(-1.0f, 1.0f, 0.5f, 0);
    ray.mRay.dir = KzVector3(100.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(walk(g, &ray).set.size(), 8u);
    ray.mRay.from = KzVector3(3.5f, 1.0f, 3.5f, 0);  // inside: from the origin on
    ray.mRay.dir = KzVector3(0.0f, 0.0f, -1.0f, 0);
    EXPECT_EQ(walk(g, &ray).order, (std::vector<std::pair<s32, s32>>{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
    ray.mRay.dir = KzVector3(0.0f, 0.0f, 0.0f, 0);
    ray.mRay.from = KzVector3(-1.0f, 1.0f, 0.5f, 0);
    EXPECT_TRUE(walk(g, &ray).order.empty());
}

// A query takes a stamp of its slot's level; a nested one the next level's;
// a third nested query on one slot finds nothing rather than share a stamp.
TEST(cGridCollision, StampsPerSlotAndLevel) {
    cGridCollision g;
    unitGrid(g, 4);
    struct GridNest {
        cGridCollision* grid;
        std::vector<cGridCollision::QueryStamp> stamps;
        u32 third = 99;
    };
    static cGridCollision::Callback cb = [](void* owner, void*, u32, const cGridCollision::QueryStamp* s) -> u32 {
        auto* n = static_cast<GridNest*>(owner);
        n->stamps.push_back(*s);
        KzGeomRayY ray;
        ray.mRayY = KzRayY{{0.5f, 0, 0.5f}, 1.0f};
        if (s->mLevel == 0) n->grid->checkCallback(&ray, n, cb, nullptr, s->mThreadSlot);
        if (s->mLevel == 1) n->third = n->grid->checkCallback(&ray, n, cb, nullptr, s->mThreadSlot);
        return 1;
    };
    GridNest n{&g, {}};
    KzGeomRayY ray;
    ray.mRayY = KzRayY{{1.5f, 0, 1.5f}, 1.0f};
    EXPECT_EQ(g.checkCallback(&ray, &n, cb, nullptr, 7), 1u);
    ASSERT_EQ(n.stamps.size(), 2u);
    EXPECT_EQ(n.stamps[0].mLevel, 0u);
    EXPECT_EQ(n.stamps[1].mLevel, 1u);
    EXPECT_EQ(n.stamps[0].mThreadSlot, 7u);
    EXPECT_EQ(n.third, 0u);
    EXPECT_EQ(g.getStamp(7, 0), 1u);
    EXPECT_EQ(g.getStamp(7, 1), 1u);
    EXPECT_EQ(g.getDepth(7), 0);
    g.checkCallback(&ray, &n, cb, nullptr, 7);
    EXPECT_EQ(g.getStamp(7, 0), 2u);
    EXPECT_EQ(g.checkCallback(&ray, &n, cb, nullptr, 41), 0u);
}

TEST(cGridCollision, ListLessGridsReportEachTouchedCellOnce) {
    cGridCollision g;
    unitGrid(g, 4, cGridCollision::INDEX_NONE);
    KzGeomAABB q(box(0.5f, 0, 0.5f, 2.5f, 1, 1.5f));
    Cells c = walk(g, &q);
    EXPECT_EQ(c.order.size(), 6u);
    EXPECT_EQ(c.set.size(), 6u);
}

TEST(cGridCollision, CellVisitorAndListGrowth) {
    cGridCollision g;
    unitGrid(g, 4);
    std::vector<std::pair<s32, s32>> seen;
    auto visit = [](cGridCollision*, s32 x, s32 z, void* user) -> u32 {
        static_cast<std::vector<std::pair<s32, s32>>*>(user)->emplace_back(x, z);
        return x == 1 && z == 1 ? 4 : 0;
    };
    EXPECT_EQ(g.visitCells(2, 0, 1, 3, visit, &seen, false), 0u);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(g.visitCells(0, 0, 3, 3, visit, &seen, true), 4u);
    EXPECT_EQ(seen.size(), 6u);  // (0,0..3), (1,0), (1,1)
    seen.clear();
    EXPECT_EQ(g.visitCells(0, 0, 3, 3, visit, &seen, false), 4u);
    EXPECT_EQ(seen.size(), 16u);
    cGridCollision::Cell cell;
    for (u32 i = 0; i < 5; ++i) ASSERT_TRUE(cGridCollision::appendIndex16(cell, static_cast<u16>(i)));
    EXPECT_EQ(cell.mCount, 5);
    EXPECT_EQ(cell.mCapacity, 6);
    // A list at its largest capacity cannot grow: the append fails and the
    // list stays as it was.
    cGridCollision::Cell full;
    full.mCount = full.mCapacity = 0xFFFE;
    EXPECT_FALSE(cGridCollision::appendIndex32(full, 1));
    EXPECT_EQ(full.mCount, 0xFFFE);
    EXPECT_EQ(full.mpList, nullptr);
    cGridCollision owner;  // frees the list through a one-cell grid
    ASSERT_TRUE(owner.setup(box(0, 0, 0, 1, 1, 1), 1, 1, cGridCollision::INDEX_16));
    std::swap(const_cast<cGridCollision::Cell&>(*owner.getDynamicCell(0, 0)), cell);
    EXPECT_EQ(owner.getCellIndex(0, 0, 4), 4u);
}

std::vector<unsigned char> gridBlock(u16 cx, u16 cz, u8 width, u8 packed, const std::vector<u32>& tail) {
    testsupport::ByteSink out;
    out.u32(0x6F637267);
    out.u32(0x77C09C94);
    for (float v : {0.f, 0.f, 0.f, 0.f, 4.f, 1.f, 4.f, 0.f}) out.f32(v);
    out.u16(cx);
    out.u16(cz);
    out.u8(width);
    out.u8(packed);
    for (u32 w : tail) out.u32(w);
    return out.bytes;
}

struct Loaded {
    bool ok;
    u32 position;
};

Loaded loadGrid(cGridCollision& g, std::vector<unsigned char> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&stream);
    const bool ok = g.load(reader, nullptr);
    return {ok, reader.tell()};
}

TEST(cGridCollision, StoredBlocksAndTheirRefusals) {
    {
        // Width 2, packed: the cell table and the index count, no indices.
        cGridCollision g;
        const Loaded l = loadGrid(g, gridBlock(1, 1, 2, 1, {0, 0, 5, 0xDEAD}));
        EXPECT_TRUE(l.ok);
        EXPECT_EQ(l.position, 46u + 12u);
        // Width 2, unpacked: nothing after the flags.
        EXPECT_EQ(loadGrid(g, gridBlock(1, 1, 2, 0, {0xDEAD})).position, 46u);
    }
    {
        // Unpacked 16-bit lists.
        testsupport::ByteSink cells;
        cGridCollision g;
        auto bytes = gridBlock(1, 2, 1, 0, {});
        cells.u32(3), cells.u16(1), cells.u16(2), cells.u16(3), cells.u32(0);
        bytes.insert(bytes.end(), cells.bytes.begin(), cells.bytes.end());
        ASSERT_TRUE(loadGrid(g, bytes).ok);
        EXPECT_EQ(g.getCellCount(0, 0), 3u);
        EXPECT_EQ(g.getCellIndex(0, 0, 2), 3u);
        EXPECT_EQ(g.getCellCount(0, 1), 0u);
    }
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    auto cut = [](std::vector<unsigned char> b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    const Case refused[] = {
        {"no cells along x", gridBlock(0, 4, 0, 1, {})},
        {"no cells along z", gridBlock(4, 0, 0, 0, {})},
        {"run past the indices", gridBlock(1, 1, 0, 1, {2, 0, 1, 7})},
        {"ends early", cut(gridBlock(1, 1, 0, 1, {1, 0, 1, 7}), 1)},
        {"unpacked ends early", gridBlock(1, 1, 0, 0, {2, 7})},
        {"wrong version", [] {
             auto b = gridBlock(1, 1, 2, 0, {});
             b[4] ^= 1;
             return b;
         }()},
    };
    for (const Case& c : refused) {
        cGridCollision g;
        EXPECT_FALSE(loadGrid(g, c.bytes).ok) << c.what;
        EXPECT_EQ(g.getCellsX(), 0) << c.what;
        KzGeomAABB all(box(-9, -9, -9, 9, 9, 9));
        EXPECT_TRUE(walk(g, &all).order.empty()) << c.what;
    }
}

TEST(cGridCollision, CellLookupOfCompactGrids) {
    cGridCollision g;
    ASSERT_TRUE(loadGrid(g, gridBlock(2, 2, 0, 1, {1, 0, 0, 1, 1, 1, 0, 2, 2, 10, 11})).ok);
    const u32* first = nullptr;
    u32 count = 0;
    ASSERT_TRUE(g.getCell(KzVector3(1.0f, 0, 0.5f, 0), &first, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first[0], 10u);
    EXPECT_FALSE(g.getCell(KzVector3(4.0f, 0, 0.5f, 0), &first, &count));  // on the max x edge
    EXPECT_FALSE(g.getCell(KzVector3(-0.1f, 0, 0.5f, 0), &first, &count));
    s16 x0, z0, x1, z1;
    ASSERT_TRUE(g.getCellRange(box(-5, 0, 1, 2.5f, 1, 9), &x0, &z0, &x1, &z1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(z0, 0);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(z1, 1);
}

}  // namespace
