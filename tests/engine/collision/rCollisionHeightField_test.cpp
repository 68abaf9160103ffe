#include "engine/collision/rCollisionHeightField.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/collision/cSbcHeightField.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

bool loadField(rCollisionHeightField& f, std::vector<unsigned char> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return f.load(&stream);
}

// 3 x 2 cells; height of vertex (x, z) is 10 x + z.
std::vector<float> heights3x2() {
    std::vector<float> h;
    for (int z = 0; z <= 2; ++z) {
        for (int x = 0; x <= 3; ++x) h.push_back(10.0f * x + z);
    }
    return h;
}

TEST(rCollisionHeightField, VerticesTrianglesAndCells) {
    rCollisionHeightField f;
    ASSERT_TRUE(loadField(f, testsupport::makeSbch(3, 2, heights3x2())));
    EXPECT_EQ(f.getVertex(2, 1).y, 21.0f);  // heights[x + z * (cellsX + 1)]
    EXPECT_EQ(f.getVertex(3, 2).x, 3.0f);
    const u32 r = f.getRecordIndexAt(1, 1);
    ASSERT_EQ(r, 4u);
    KzVector3 t0[3], t1[3], c[4];
    ASSERT_TRUE(f.getQuadTriangles(t0, t1, c, r));
    // Record (1, 1) splits along c01-c10 (diagonal 1); (0, 0) along c00-c11.
    EXPECT_EQ(f.getRecord(r)->mDiagonal, 0);
    EXPECT_EQ(t0[0].y, c[0].y);
    EXPECT_EQ(t0[1].y, c[3].y);
    EXPECT_EQ(t1[2].y, c[3].y);
    ASSERT_TRUE(f.getQuadTriangles(t0, t1, c, f.getRecordIndexAt(1, 0)));
    EXPECT_EQ(f.getRecord(1)->mDiagonal, 1);
    EXPECT_EQ(t0[0].y, c[1].y);
    EXPECT_EQ(t0[1].y, c[2].y);
    EXPECT_EQ(t1[0].y, c[1].y);
    EXPECT_EQ(t1[2].y, c[2].y);
    EXPECT_EQ(f.getAttributeAt(1, 1, 1)->mBytes[0], 1);
    KzVector3 n;
    EXPECT_TRUE(f.getNormalAt(0, 0, 0, &n));
    EXPECT_EQ(n.y, 1.0f);
    EXPECT_EQ(f.getRecordIndexAt(3, 0), rCollisionHeightField::NO_RECORD);
    EXPECT_EQ(f.getAttributeAt(-1, 0, 0), nullptr);
}

TEST(rCollisionHeightField, QueriesReportEachQuadOnce) {
    // Quad 0 spans all four cells of a 2 x 2 grid; every cell lists it.
    auto bytes = testsupport::makeSbch(2, 2, std::vector<float>(9, 0.0f));
    rCollisionHeightField f;
    ASSERT_TRUE(loadField(f, bytes));
    // Point every cell's compact run at record 0.
    const size_t cellTable = 20 + 46;
    for (int c = 0; c < 4; ++c) bytes[cellTable + 8 * c + 4] = 0;
    for (int c = 0; c < 4; ++c) bytes[cellTable + 32 + 4 + 4 * c] = 0;
    ASSERT_TRUE(loadField(f, bytes));
    std::vector<u32> seen;
    auto cb = [](void* owner, s32, s32, u32 record, void*, const cGridCollision::QueryStamp*) -> u32 {
        static_cast<std::vector<u32>*>(owner)->push_back(record);
        return 1;
    };
    KzGeomAABB all(KzAABB{KzVector3(-1, -1, -1, 0), KzVector3(3, 1, 3, 0)});
    EXPECT_EQ(f.query(&all, &seen, cb, nullptr, 3), 1u);
    EXPECT_EQ(seen, std::vector<u32>{0});
    EXPECT_EQ(f.query(&all, &seen, cb, nullptr, 3), 1u);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(rCollisionHeightField, SaveAndLoadRoundTrip) {
    rCollisionHeightField f;
    ASSERT_TRUE(loadField(f, testsupport::makeSbch(3, 2, heights3x2())));
    KzMemoryStream out(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(f.save(&out));
    std::vector<unsigned char> bytes(out.getBuffer(), out.getBuffer() + out.tell());
    EXPECT_EQ(bytes, testsupport::makeSbch(3, 2, heights3x2()));
    rCollisionHeightField g;
    ASSERT_TRUE(loadField(g, bytes));
    EXPECT_EQ(g.getRecordCount(), 6u);
    EXPECT_EQ(g.getVertex(3, 2).y, 32.0f);
    rCollisionHeightField empty;
    EXPECT_FALSE(empty.save(&out));
}

TEST(rCollisionHeightField, RefusesFilesThatDoNotHold) {
    const auto good = testsupport::makeSbch(3, 2, heights3x2());
    const size_t records = 20 + 46 + 6 * 8 + 4 + 6 * 4;
    struct Case {
        const char* what;
        size_t at;
        unsigned char value;
    };
    const Case cases[] = {
        {"version", 4, 0},
        {"height count", 16, 11},
        {"attribute index", records + 12, 2},
        {"cell range", records + 64, 4},
        {"negative cell range", records + 61, 0x80},
        {"grid index", 20 + 46 + 6 * 8 + 4, 6},
        {"grid without cells", 20 + 40, 0},
    };
    for (const Case& c : cases) {
        auto bad = good;
        bad[c.at] = c.value;
        rCollisionHeightField f;
        EXPECT_FALSE(loadField(f, bad)) << c.what;
        EXPECT_EQ(f.getRecordCount(), 0u) << c.what;
        EXPECT_EQ(f.getGrid(), nullptr) << c.what;
    }
    auto shortFile = good;
    shortFile.pop_back();
    rCollisionHeightField f;
    EXPECT_FALSE(loadField(f, shortFile));
}

TEST(sCollision, HeightFieldListHoldsReferences) {
    auto* field = new rCollisionHeightField();
    sCollision::cSbcHeightField list;
    EXPECT_EQ(list.add(field), 0u);
    EXPECT_EQ(field->getRefCount(), 2);
    list.get(0)->getFilter().setGroupIndex(3);
    EXPECT_EQ(list.get(0)->getFilter().getGroupMask(), 8u);
    EXPECT_EQ(list.get(0)->mEnabled, 1);
    EXPECT_EQ(list.get(1), nullptr);
    list.clear();
    EXPECT_EQ(list.getCount(), 0u);
    EXPECT_EQ(field->getRefCount(), 1);
    field->release();
}

}  // namespace
