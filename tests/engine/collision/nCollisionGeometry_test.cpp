#include "engine/collision/nCollisionGeometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/cGeomConvexHull.h"
#include "engine/collision/sCollision.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

// User data for the stream forms: one reflected number.
class ColGeomUserData : public KzObject {
    KZ_DTI_DECLARE(ColGeomUserData)
public:
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mValue", 0, this, &mValue));
    }
    u32 mValue = 0;
};
KZ_DTI_DEFINE(ColGeomUserData, KzObject, 0, 0);

namespace {

using nCollision::cGeometry;
using nCollision::cGeometryExpansion;

// Bytes written by `write` on a growing stream.
template <class Write>
std::vector<u8> colGeomBytes(Write write) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    {
        KzBufferedWriter writer(&out);
        write(writer, out);
    }
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

template <class Read>
bool colGeomRead(std::vector<u8>& bytes, Read read) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&in);
    return read(reader, in);
}

void expectBox(const KzAABB& box, f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    EXPECT_FLOAT_EQ(box.minpos.x, x0);
    EXPECT_FLOAT_EQ(box.minpos.y, y0);
    EXPECT_FLOAT_EQ(box.minpos.z, z0);
    EXPECT_FLOAT_EQ(box.maxpos.x, x1);
    EXPECT_FLOAT_EQ(box.maxpos.y, y1);
    EXPECT_FLOAT_EQ(box.maxpos.z, z1);
    EXPECT_EQ(box.minpos.w, 0.0f);
    EXPECT_EQ(box.maxpos.w, 0.0f);
}

TEST(nCollisionGeometry, SetTypeSizesEveryKindFromTheOldSphere) {
    // From a sphere at (1, 2, 3) with radius 4, each type gets the sizes of
    // that sphere; the box shows them.
    struct Case {
        u32 type;
        KzAABB box;
    };
    const Case cases[] = {
        {KZ_GEOM_LINESEGMENT, {KzVector3(1, -2, 3), KzVector3(1, 6, 3)}},
        {KZ_GEOM_SPHERE, {KzVector3(-3, -2, -1), KzVector3(5, 6, 7)}},
        {KZ_GEOM_CAPSULE, {KzVector3(-3, -6, -1), KzVector3(5, 10, 7)}},
        {KZ_GEOM_AABB, {KzVector3(-3, -2, -1), KzVector3(5, 6, 7)}},
        {KZ_GEOM_OBB, {KzVector3(-3, -2, -1), KzVector3(5, 6, 7)}},
        {KZ_GEOM_TRIANGLE, {KzVector3(1, 2, 3), KzVector3(5, 6, 7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cGeometry g;
        KzGeomSphere start;
        start.mSphere.pos = KzVector3(1.0f, 2.0f, 3.0f, 4.0f);
        g.setGeometry(&start, true);
        g.setType(c.type);
        ASSERT_NE(g.getGeometry(), nullptr);
        EXPECT_EQ(g.getType(), c.type);
        EXPECT_TRUE(g.isLocalAllocate());
        g.updateAABB();
        expectBox(g.getGeometryAABB(), c.box.minpos.x, c.box.minpos.y, c.box.minpos.z, c.box.maxpos.x,
                  c.box.maxpos.y, c.box.maxpos.z);
    }
    for (u32 type : {KZ_GEOM_CYLINDER, KZ_GEOM_LINESWEPTSPHERE, KZ_GEOM_CONVEXHULL}) {
        cGeometry g;
        g.setType(type);
        ASSERT_NE(g.getGeometry(), nullptr) << type;
        EXPECT_EQ(g.getType(), type);
    }
}

TEST(nCollisionGeometry, SetTypeOnAFreshGeometryAndRepeats) {
    cGeometry g;
    g.setType(KZ_GEOM_SPHERE);
    auto* sphere = static_cast<KzGeomSphere*>(g.getGeometry());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->mSphere.pos.x, 0.0f);
    EXPECT_EQ(sphere->mSphere.pos.w, 50.0f);
    g.setType(KZ_GEOM_AABB);
    g.updateAABB();
    expectBox(g.getGeometryAABB(), -50, -50, -50, 50, 50, 50);
    KzGeometry* box = g.getGeometry();
    g.setType(KZ_GEOM_AABB);
    EXPECT_EQ(g.getGeometry(), box);

    // A type with no object: none made, the slot still counts as owned, and
    // a second request does not touch the missing object.
    cGeometry ray;
    ray.setType(KZ_GEOM_RAY);
    EXPECT_EQ(ray.getGeometry(), nullptr);
    EXPECT_TRUE(ray.isLocalAllocate());
    ray.setType(KZ_GEOM_RAY);
    EXPECT_EQ(ray.getGeometry(), nullptr);
    EXPECT_EQ(ray.getType(), 0u);
}

TEST(nCollisionGeometry, SharedObjectsOutliveTheShapeClonesArePrivate) {
    auto* sphere = new KzGeomSphere;
    sphere->mSphere.pos = KzVector3(0.0f, 0.0f, 0.0f, 2.0f);
    {
        cGeometry shared;
        shared.setGeometry(sphere, false);
        EXPECT_EQ(shared.getGeometry(), sphere);
        EXPECT_FALSE(shared.isLocalAllocate());
    }
    // Still alive: ASan would report the use otherwise.
    sphere->mSphere.pos.w = 3.0f;
    cGeometry cloned;
    cloned.setGeometry(sphere, true);
    ASSERT_NE(cloned.getGeometry(), sphere);
    EXPECT_TRUE(cloned.isLocalAllocate());
    EXPECT_EQ(static_cast<KzGeomSphere*>(cloned.getGeometry())->mSphere.pos.w, 3.0f);
    // Cloning again into an owned object of the same type copies in place.
    KzGeometry* held = cloned.getGeometry();
    sphere->mSphere.pos.w = 7.0f;
    cloned.setGeometry(sphere, true);
    EXPECT_EQ(cloned.getGeometry(), held);
    EXPECT_EQ(static_cast<KzGeomSphere*>(held)->mSphere.pos.w, 7.0f);
    delete sphere;
}

TEST(nCollisionGeometry, BoxOverlapIsInclusiveAndNeedsBothObjects) {
    KzGeomAABB a(KzAABB{KzVector3(0, 0, 0), KzVector3(1, 1, 1)});
    KzGeomAABB touching(KzAABB{KzVector3(1, 0, 0), KzVector3(2, 1, 1)});
    KzGeomAABB apart(KzAABB{KzVector3(1.01f, 0, 0), KzVector3(2, 1, 1)});
    cGeometry ga, gb, gc, empty;
    ga.setGeometry(&a, false);
    gb.setGeometry(&touching, false);
    gc.setGeometry(&apart, false);
    for (cGeometry* g : {&ga, &gb, &gc}) g->update();
    EXPECT_TRUE(ga.aabbOverlaps(gb));
    EXPECT_TRUE(ga.isHit(gb));
    EXPECT_FALSE(ga.aabbOverlaps(gc));
    EXPECT_FALSE(ga.isHit(gc));
    EXPECT_FALSE(ga.aabbOverlaps(empty));
    EXPECT_FALSE(empty.isHit(ga));
    ClosestPointResult r;
    r.prepare();
    EXPECT_FALSE(empty.sweepBoth(ga, KzVector3(0, 0, 0), KzVector3(0, 0, 0), &r));

    // An inactive shape keeps its last box.
    ga.setActive(false);
    a.mAABB.maxpos.x = 5.0f;
    ga.update();
    EXPECT_EQ(ga.getGeometryAABB().maxpos.x, 1.0f);
}

TEST(nCollisionGeometry, StreamFormRoundTripsAndRefusesForeignClasses) {
    cGeometryExpansion source;
    source.setType(KZ_GEOM_CAPSULE);
    source.mAttribute = 0x15;
    source.mUserID = 77;
    auto* user = new ColGeomUserData;
    user->mValue = 0xBEEF;
    source.setUserPtr(user);
    source.mAutoDelete = 1;
    source.setActive(false);
    std::vector<u8> bytes = colGeomBytes([&](KzBufferedWriter& w, KzStream& s) { return source.save(w, s); });

    cGeometryExpansion loaded;
    ASSERT_TRUE(colGeomRead(bytes, [&](KzBufferedReader& r, KzStream& s) { return loaded.load(r, s); }));
    EXPECT_FALSE(loaded.isActive());
    EXPECT_EQ(loaded.getType(), static_cast<u32>(KZ_GEOM_CAPSULE));
    EXPECT_TRUE(loaded.isLocalAllocate());
    EXPECT_EQ(loaded.mAttribute, 0x15u);
    EXPECT_EQ(loaded.mUserID, 77u);
    EXPECT_EQ(loaded.mAutoDelete, 1);
    ASSERT_NE(loaded.getUserPtr(), nullptr);
    ASSERT_TRUE(loaded.getUserPtr()->isKindOf(ColGeomUserData::DTI));
    EXPECT_EQ(static_cast<ColGeomUserData*>(loaded.getUserPtr())->mValue, 0xBEEFu);
    expectBox(loaded.getGeometryAABB(), -50, -100, -50, 50, 100, 50);

    // Class ids a shape must not make: a system as the geometry, a system
    // and a non-geometry as user data, an id that names nothing.
    auto withGeometryId = [](u32 id) {
        return colGeomBytes([&](KzBufferedWriter& w, KzStream&) {
            w.writeU8(1);
            w.writeU32(id);
            for (int i = 0; i < 8; ++i) w.writeF32(0.0f);
        });
    };
    for (u32 id : {sCollision::DTI.getID(), ColGeomUserData::DTI.getID(), 0x7FFFFFF1u}) {
        std::vector<u8> bad = withGeometryId(id);
        cGeometry g;
        EXPECT_FALSE(colGeomRead(bad, [&](KzBufferedReader& r, KzStream& s) { return g.load(r, s); })) << id;
        EXPECT_EQ(g.getGeometry(), nullptr);
    }
    std::vector<u8> systemUser = colGeomBytes([&](KzBufferedWriter& w, KzStream&) {
        w.writeU8(1);
        w.writeU32(0);
        for (int i = 0; i < 8; ++i) w.writeF32(0.0f);
        w.writeU32(1);
        w.writeU32(2);
        w.writeU8(1);
        w.writeU32(sCollision::DTI.getID());
    });
    cGeometryExpansion refused;
    EXPECT_FALSE(colGeomRead(systemUser, [&](KzBufferedReader& r, KzStream& s) { return refused.load(r, s); }));
    EXPECT_EQ(refused.getUserPtr(), nullptr);

    // A stored id of 0: no object, but owned.
    std::vector<u8> none = withGeometryId(0);
    cGeometry g;
    ASSERT_TRUE(colGeomRead(none, [&](KzBufferedReader& r, KzStream& s) { return g.load(r, s); }));
    EXPECT_EQ(g.getGeometry(), nullptr);
    EXPECT_TRUE(g.isLocalAllocate());
}

TEST(nCollisionGeometry, CopyClonesOwnedSharesForeignAndSharesUserObjects) {
    KzGeomSphere outside;
    outside.mSphere.pos = KzVector3(0, 0, 0, 1);
    cGeometryExpansion owner;
    owner.setType(KZ_GEOM_SPHERE);
    owner.mAttribute = 3;
    auto* user = new ColGeomUserData;
    owner.setUserPtr(user);
    owner.mAutoDelete = 1;

    cGeometryExpansion copy;
    copy.copyFrom(&owner);
    EXPECT_NE(copy.getGeometry(), owner.getGeometry());
    EXPECT_TRUE(copy.isLocalAllocate());
    EXPECT_EQ(copy.getUserPtr(), user);
    EXPECT_EQ(copy.mAutoDelete, 0);
    EXPECT_EQ(copy.mAttribute, 3u);

    cGeometry sharing;
    sharing.setGeometry(&outside, false);
    cGeometry plain;
    plain.copyFrom(&sharing);
    EXPECT_EQ(plain.getGeometry(), &outside);
    EXPECT_FALSE(plain.isLocalAllocate());

    // Only a shape of the family copies: a plain shape into an expansion is ignored.
    cGeometryExpansion untouched;
    untouched.copyFrom(&plain);
    EXPECT_EQ(untouched.getGeometry(), nullptr);
}

TEST(nCollisionGeometry, PropertiesReachTypeAndGeometry) {
    cGeometry g;
    KzPropertyList list;
    g.createProperty(&list);
    KzProperty* type = list.findByName("Type");
    ASSERT_NE(type, nullptr);
    type->setU32(KZ_GEOM_SPHERE);
    EXPECT_EQ(g.getType(), static_cast<u32>(KZ_GEOM_SPHERE));
    EXPECT_EQ(type->getU32(), static_cast<u32>(KZ_GEOM_SPHERE));
    // The geometry entry replaces only an owned object.
    auto* box = new KzGeomAABB;
    list.findByName("Geometry")->setObject(box);
    EXPECT_EQ(g.getGeometry(), box);
    KzGeomSphere foreign;
    cGeometry shared;
    shared.setGeometry(&foreign, false);
    KzPropertyList sharedList;
    shared.createProperty(&sharedList);
    KzGeomAABB other;
    sharedList.findByName("Geometry")->setObject(&other);
    EXPECT_EQ(shared.getGeometry(), &foreign);
}

}  // namespace
