#include "engine/collision/cGeomConvexHull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/collision/cColliderParam.h"
#include "engine/collision/nCollisionCopy.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

// A hull resource that the test holds one reference to.
struct HullRef {
    rConvexHull* res = new rConvexHull;
    ~HullRef() { res->release(); }
};

// The unit cube [-1, 1]^3, each corner joined to its three edge neighbours.
void hullCube(rConvexHull& hull) {
    std::vector<KzVector3> v;
    for (u32 i = 0; i < 8; ++i) v.emplace_back((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    std::vector<u32> counts(8, 3), table;
    for (u32 i = 0; i < 8; ++i) {
        for (u32 bit : {1u, 2u, 4u}) table.push_back(i ^ bit);
    }
    ASSERT_TRUE(hull.setData(v.data(), 8, counts.data(), 3, table.data()));
}

// A "hul" file from its fields.
std::vector<u8> hullFile(u32 version, const std::vector<KzVector3>& v, const std::vector<u32>& counts, u32 stride,
                         const std::vector<u32>& neighbours) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    {
        KzBufferedWriter w(&out);
        const u8 magic[4] = {'H', 'U', 'L', 0};
        w.write(magic, 4);
        w.writeU32(version);
        w.writeU32(static_cast<u32>(v.size()));
        for (const auto& p : v) w.writeVector3(p);
        for (u32 c : counts) w.writeU32(c);
        w.writeU32(stride);
        for (u32 n : neighbours) w.writeU32(n);
        for (int i = 0; i < 10; ++i) w.writeF32(static_cast<f32>(i));
    }
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool hullLoad(rConvexHull& hull, std::vector<u8>& bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return hull.load(&in);
}

TEST(cGeomConvexHull, SupportClimbsToTheFarthestCornerUnderATransform) {
    HullRef ref;
    hullCube(*ref.res);
    cGeomConvexHull hull;
    hull.setResource(ref.res);
    EXPECT_EQ(ref.res->getRefCount(), 2);
    KzMatrix m;
    m.setRotationXYZ(KzVector3(0.3f, 0.7f, -0.2f), KzVector3(5.0f, -2.0f, 1.0f));
    hull.setTransform(m);
    hull.mOffset = KzVector3(0.5f, 0.0f, 0.0f);
    for (int x = -1; x <= 1; ++x) {
        for (int y = -1; y <= 1; ++y) {
            for (int z = -1; z <= 1; ++z) {
                if (!x && !y && !z) continue;
                const KzVector3 d(static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(z));
                KzVector3 got;
                hull.getSupport(&got, d);
                f32 best = -1e30f;
                for (u32 i = 0; i < 8; ++i) {
                    const KzVector3 p = m.transformPoint(ref.res->getVertices()[i] + hull.mOffset);
                    best = std::fmax(best, p.dot(d));
                }
                EXPECT_NEAR(got.dot(d), best, 1e-4f) << x << y << z;
            }
        }
    }
    // Box: the rotated cube's corners; sphere: the resource sphere moved.
    KzAABB box;
    hull.getAABB(&box);
    for (u32 i = 0; i < 8; ++i) {
        const KzVector3 p = m.transformPoint(ref.res->getVertices()[i] + hull.mOffset);
        EXPECT_LE(box.minpos.x, p.x + 1e-5f);
        EXPECT_GE(box.maxpos.x, p.x - 1e-5f);
    }
    KzVector3 sphere;
    hull.getBoundingSphere(&sphere);
    EXPECT_NEAR(sphere.w, std::sqrt(3.0f), 1e-5f);
    EXPECT_NEAR(sphere.x, m.transformPoint(hull.mOffset).x, 1e-5f);
    // The convex solvers see the hull through its support.
    KzGeomSphere near;
    near.mSphere.pos = KzVector3(sphere.x, sphere.y, sphere.z, 0.5f);
    EXPECT_TRUE(near.isHit(&hull));
}

TEST(cGeomConvexHull, HillClimbingEdgeCases) {
    // One vertex: the answer for every direction.
    {
        HullRef ref;
        const KzVector3 v[] = {KzVector3(3, 4, 5)};
        const u32 counts[] = {0};
        ASSERT_TRUE(ref.res->setData(v, 1, counts, 0, nullptr));
        cGeomConvexHull hull;
        hull.setResource(ref.res);
        for (const KzVector3& d : {KzVector3(1, 0, 0), KzVector3(0, -1, 0), KzVector3(0, 0, 0)}) {
            KzVector3 out;
            hull.getSupport(&out, d);
            EXPECT_EQ(out.x, 3.0f);
            EXPECT_EQ(out.y, 4.0f);
            EXPECT_EQ(out.z, 5.0f);
        }
    }
    // Two improving neighbours: the first listed wins, not the better one.
    {
        HullRef ref;
        const KzVector3 v[] = {KzVector3(0, 0, 0), KzVector3(1, 0, 0), KzVector3(2, 0, 0)};
        const u32 counts[] = {2, 0, 0};
        const u32 table[] = {1, 2, 0, 0, 0, 0};
        ASSERT_TRUE(ref.res->setData(v, 3, counts, 2, table));
        cGeomConvexHull hull;
        hull.setResource(ref.res);
        KzVector3 out;
        hull.getSupport(&out, KzVector3(1, 0, 0));
        EXPECT_EQ(out.x, 1.0f);
        // The margin slot adds the margin along the unit direction.
        hull.getMarginSupport(&out, KzVector3(2, 0, 0));
        EXPECT_FLOAT_EQ(out.x, 1.0f + hull.getMargin());
    }
    // A singular transform has an identity inverse: directions are taken
    // unrotated in hull space.
    {
        HullRef ref;
        hullCube(*ref.res);
        cGeomConvexHull hull;
        hull.setResource(ref.res);
        KzMatrix flat = KzMatrix::identity();
        flat.m[1][1] = 0.0f;
        hull.setTransform(flat);
        const KzMatrix& inv = hull.getInverse();
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) EXPECT_EQ(inv.m[r][c], r == c ? 1.0f : 0.0f);
        }
        KzVector3 out;
        hull.getSupport(&out, KzVector3(1, 1, 1));
        EXPECT_EQ(out.x, 1.0f);
        EXPECT_EQ(out.y, 0.0f);
        EXPECT_EQ(out.z, 1.0f);
    }
    // Without a resource: zero support, box and sphere.
    cGeomConvexHull empty;
    KzVector3 out;
    empty.getSupport(&out, KzVector3(1, 0, 0));
    EXPECT_EQ(out.x, 0.0f);
    KzAABB box;
    empty.getAABB(&box);
    EXPECT_EQ(box.maxpos.x, 0.0f);
    empty.getBoundingSphere(&out);
    EXPECT_EQ(out.w, 0.0f);
}

TEST(cGeomConvexHull, CopyAndTransformKeepResourceAndOffset) {
    HullRef a, b;
    hullCube(*a.res);
    hullCube(*b.res);
    cGeomConvexHull source, target;
    source.setResource(a.res);
    target.setResource(b.res);
    target.mOffset = KzVector3(1, 2, 3);
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = 10.0f;
    source.setTransform(m);
    target.copy(&source);
    EXPECT_EQ(target.getResource(), b.res);
    EXPECT_EQ(target.mOffset.y, 2.0f);
    EXPECT_EQ(target.getTransform().m[3][0], 10.0f);
    EXPECT_EQ(target.getInverse().m[3][0], -10.0f);
    target.transform(&source, m);
    EXPECT_EQ(target.getTransform().m[3][0], 20.0f);
    EXPECT_EQ(target.getResource(), b.res);
    // The reflected transform reaches setTransform.
    KzPropertyList list;
    target.createProperty(&list);
    f32 values[16];
    list.findByName("Transform")->getMatrix(values);
    EXPECT_EQ(values[12], 20.0f);
    ASSERT_NE(list.findByName("Resource"), nullptr);
    EXPECT_EQ(list.findByName("Resource")->getObject(), b.res);
}

TEST(cGeomConvexHull, FilesLoadSaveAndRefuseBadTables) {
    const std::vector<KzVector3> v = {KzVector3(0, 0, 0), KzVector3(1, 0, 0), KzVector3(0, 1, 0)};
    HullRef ref;
    // Only the low byte of the version word counts.
    std::vector<u8> good = hullFile(0x102, v, {2, 1, 0}, 2, {1, 2, 0});
    ASSERT_TRUE(hullLoad(*ref.res, good));
    EXPECT_EQ(ref.res->getVertexCount(), 3u);
    EXPECT_EQ(ref.res->getNeighbours()[1], 2u);
    EXPECT_EQ(ref.res->getNeighbours()[2], 0u);  // row 1 starts at the stride
    EXPECT_EQ(ref.res->getBox().maxpos.x, 0.0f);  // the maximum comes first
    EXPECT_EQ(ref.res->getBox().minpos.x, 3.0f);
    EXPECT_EQ(ref.res->getSphere().w, 9.0f);

    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(ref.res->save(&out));
    std::vector<u8> saved(out.getBuffer(), out.getBuffer() + out.tell());
    HullRef again;
    ASSERT_TRUE(hullLoad(*again.res, saved));
    EXPECT_EQ(again.res->getVertexCount(), 3u);
    EXPECT_EQ(again.res->getNeighbourCounts()[0], 2u);

    struct Bad {
        const char* why;
        std::vector<u8> bytes;
    };
    std::vector<Bad> bad = {
        {"version", hullFile(3, v, {2, 1, 0}, 2, {1, 2, 0})},
        {"count above stride", hullFile(2, v, {3, 1, 0}, 2, {1, 2, 0, 0})},
        {"index not below n", hullFile(2, v, {2, 1, 0}, 2, {1, 3, 0})},
        {"table overflow", hullFile(2, v, {0, 0, 0}, 0x80000001u, {})},
        {"short", std::vector<u8>(good.begin(), good.begin() + 20)},
    };
    bad.push_back({"magic", good});
    bad.back().bytes[2] = 'X';
    for (Bad& b : bad) {
        EXPECT_FALSE(hullLoad(*ref.res, b.bytes)) << b.why;
        // A refused file leaves the resource as it was.
        EXPECT_EQ(ref.res->getVertexCount(), 3u) << b.why;
        EXPECT_EQ(ref.res->getNeighbours()[1], 2u) << b.why;
    }
    ref.res->unload();
    EXPECT_EQ(ref.res->getVertexCount(), 0u);
    EXPECT_EQ(ref.res->getStride(), 0u);
}

TEST(cColliderParam, DefaultsAndVersion) {
    cColliderNodeParam node;
    EXPECT_TRUE(node.registersPassive(false));
    EXPECT_FALSE(node.registersActive(false));
    EXPECT_EQ(node.getColliderType(), 0xFFFFFFFFu);
    EXPECT_EQ(node.getActiveUseFunctionID(), 1u);
    EXPECT_EQ(node.getGroup(), cColliderNodeParam::GROUP_UNIQUE);
    node.mFlgUsePassive = false;
    node.mFlgUsePush = true;
    EXPECT_TRUE(node.registersActive(false));
    EXPECT_TRUE(node.registersPassive(false));
    EXPECT_EQ(nCollision::getVersion(&node), 1);
    cColliderGeometryParam geometry;
    EXPECT_EQ(geometry.getAttribute(), 0xFFFFFFFFu);
    EXPECT_EQ(nCollision::getVersion(&geometry), 1);
    // The owned user data goes with the parameter (a leak otherwise).
    auto* owned = new cColliderNodeParam;
    owned->mpUserDataPtr = new cColliderGeometryParam;
    owned->mFlgAutoDeleteUserDataPtr = true;
    delete owned;
}

}  // namespace
