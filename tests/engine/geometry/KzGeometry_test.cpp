#include "engine/geometry/KzGeometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

KzVector3 vec(f32 x, f32 y, f32 z, f32 w = 0.0f) { return KzVector3(x, y, z, w); }

void expectVec(const KzVector3& a, const KzVector3& b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
    EXPECT_FLOAT_EQ(a.w, b.w);
}

// Saves the object into memory and returns the floats written.
std::vector<f32> saved(KzGeometry& g) {
    KzMemoryStream stream(256u, KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW,
                          nullptr);
    {
        KzBufferedWriter w(stream);
        g.save(&w);
    }
    std::vector<f32> out(stream.tell() / 4);
    std::memcpy(out.data(), stream.getBuffer(), out.size() * 4);
    return out;
}

void loadFrom(KzGeometry& g, std::vector<f32> floats) {
    KzMemoryStream stream(floats.data(), static_cast<u32>(floats.size() * 4), KzMemoryStream::MODE_READ);
    KzBufferedReader r(stream);
    g.load(&r);
}

struct Entry {
    const char* name;
    u16 type;
    u16 attr;
};

void expectEntries(KzObject& o, const std::vector<Entry>& expected) {
    KzPropertyList list;
    o.createProperty(&list);
    ASSERT_EQ(list.getCount(), expected.size()) << o.getDTI()->getName();
    for (u32 i = 0; i < expected.size(); ++i) {
        KzProperty* p = list.getByIndex(i);
        EXPECT_STREQ(p->mName, expected[i].name) << o.getDTI()->getName() << " #" << i;
        EXPECT_EQ(p->mType, expected[i].type) << expected[i].name;
        EXPECT_EQ(p->mAttr, expected[i].attr) << expected[i].name;
    }
}

// Records which penetration slot a partner reached.
class PenetrationProbe : public KzGeomSphere {
    KZ_DTI_DECLARE(PenetrationProbe)
public:
    mutable int slot = 0;
    mutable const ClosestPointResult* record = reinterpret_cast<const ClosestPointResult*>(1);
    bool calcPenetrationOBB(const KzOBB&, ClosestPointResult* r) const override { return note(35, r); }
    bool calcPenetrationAABB(const KzAABB&, ClosestPointResult* r) const override { return note(36, r); }
    bool calcPenetrationCapsule(const KzCapsule&, ClosestPointResult* r) const override { return note(37, r); }
    bool calcPenetrationSphere(const KzSphere&, ClosestPointResult* r) const override { return note(38, r); }
    bool isHitLine(const KzLine&) const override { return note(22, nullptr); }
    bool calcContactLine(const KzLine&, ClosestPointResult* r) const override { return note(33, r); }

private:
    bool note(int s, ClosestPointResult* r) const {
        slot = s;
        record = r;
        return true;
    }
};
KZ_DTI_DEFINE(PenetrationProbe, KzGeomSphere, 0, 0);

}  // namespace

using T = KzProperty;

TEST(KzGeometry, DescriptorsFactoriesAndTypeWords) {
    EXPECT_EQ(KzGeometry::DTI.newInstance(), nullptr);
    EXPECT_EQ(KzGeomConvex::DTI.newInstance(), nullptr);
    EXPECT_TRUE(KzGeometry::DTI.isAbstract());
    struct Case {
        KzDTI* dti;
        KzDTI* parent;
        u32 type;
        bool margin;
    };
    const Case cases[] = {
        {&KzGeomLine::DTI, &KzGeometry::DTI, 1, false},  // the number the generic entries send to line slots
        {&KzGeomRay::DTI, &KzGeometry::DTI, 3, false},
        {&KzGeomRayY::DTI, &KzGeometry::DTI, 21, false},
        {&KzGeomPlane::DTI, &KzGeometry::DTI, 4, false},
        {&KzGeomPlaneXZ::DTI, &KzGeometry::DTI, 20, false},
        {&KzGeomAABB4::DTI, &KzGeometry::DTI, 18, false},
        {&KzGeomTriangle::DTI, &KzGeomConvex::DTI, 11, true},
        {&KzGeomCylinder::DTI, &KzGeomConvex::DTI, 9, true},
        {&KzGeomLineSegment4::DTI, &KzGeomConvex::DTI, 17, false},
        {&KzGeomLineSweptSphere::DTI, &KzGeomCapsule::DTI, 19, true},
        {&KzGeomSphere::DTI, &KzGeomConvex::DTI, 5, true},
        {&KzGeomCapsule::DTI, &KzGeomConvex::DTI, 6, true},
        {&KzGeomAABB::DTI, &KzGeomConvex::DTI, 7, true},
        {&KzGeomOBB::DTI, &KzGeomConvex::DTI, 8, true},
        {&KzGeomLineSegment::DTI, &KzGeomConvex::DTI, 2, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dti->getParent(), c.parent) << c.dti->getName();
        auto* g = static_cast<KzGeometry*>(c.dti->newInstance());
        ASSERT_NE(g, nullptr) << c.dti->getName();
        EXPECT_EQ(g->getType(), c.type) << c.dti->getName();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % 16, 0u);
        if (c.margin) {
            EXPECT_FLOAT_EQ(static_cast<KzGeomConvex*>(g)->getMargin(), KzGeometry::DEFAULT_MARGIN);
        }
        delete g;
    }
    // The w lanes of the listed points start at 0 whatever the heap held.
    auto* line = static_cast<KzGeomLine*>(KzGeomLine::DTI.newInstance());
    EXPECT_EQ(line->mLine.from.w, 0.0f);
    EXPECT_EQ(line->mLine.dir.w, 0.0f);
    delete line;
    auto* tri = static_cast<KzGeomTriangle*>(KzGeomTriangle::DTI.newInstance());
    EXPECT_EQ(tri->mTriangle.p2.w, 0.0f);
    delete tri;
}

TEST(KzGeometry, ReflectedEntries) {
    const Entry type{"mType", T::TYPE_U32, 0x2001};
    const Entry margin{"mMargin", T::TYPE_F32, 0x2000};
    const Entry page{"Single Param", T::TYPE_PAGEBEGIN, 0x0002};
    const Entry end{"", T::TYPE_PAGEEND, 0x0002};
    const std::vector<Entry> capsule = {type, margin, page,
                                        {"mCapsule.p0", T::TYPE_VECTOR3, 0x2000},
                                        {"mCapsule.p1", T::TYPE_VECTOR3, 0x2000},
                                        {"mCapsule.r", T::TYPE_F32, 0x2000}, end,
                                        {"mCapsule", T::TYPE_CAPSULE, 0}};
    KzGeomLine line;
    expectEntries(line, {type, page, {"mLine.from", T::TYPE_VECTOR3, 0x2000}, {"mLine.dir", T::TYPE_VECTOR3, 0x2000},
                         end, {"mLine", T::TYPE_LINE, 0}});
    KzGeomRay ray;
    expectEntries(ray, {type, {"Single param", T::TYPE_PAGEBEGIN, 0x0002}, {"mRay.from", T::TYPE_VECTOR3, 0x2000},
                        {"mRay.dir", T::TYPE_VECTOR3, 0x2000}, end, {"mRay", T::TYPE_RAY, 0}});
    KzGeomRayY rayY;
    expectEntries(rayY, {type, {"from", T::TYPE_FLOAT3, 0}, {"dir", T::TYPE_F32, 0}});
    KzGeomPlane plane;
    expectEntries(plane, {type, {"mPlane", T::TYPE_PLANE, 0}});
    KzGeomPlaneXZ planeXZ;
    expectEntries(planeXZ, {type, {"mPlaneXZ", T::TYPE_PLANE_XZ, 0}});
    KzGeomAABB4 aabb4;
    expectEntries(aabb4, {type, {"mAABB4", T::TYPE_AABB4, 0}});
    KzGeomTriangle tri;
    expectEntries(tri, {type, margin, page, {"mTriangle.p0", T::TYPE_VECTOR3, 0x2000},
                        {"mTriangle.p1", T::TYPE_VECTOR3, 0x2000}, {"mTriangle.p2", T::TYPE_VECTOR3, 0x2000}, end,
                        {"mTriangle", T::TYPE_TRIANGLE, 0}});
    KzGeomCylinder cyl;
    expectEntries(cyl, {type, margin, {"mCylinder", T::TYPE_CYLINDER, 0}});
    KzGeomLineSegment4 seg4;
    expectEntries(seg4, {{"mLineSegment4", T::TYPE_LINESEGMENT4, 0}});
    KzGeomLineSweptSphere swept;
    expectEntries(swept, capsule);
    KzPropertyList aux;
    swept.createPropertyAux(&aux);
    EXPECT_EQ(aux.getCount(), capsule.size());

    // The entries reach the value: a single field and the whole value.
    KzPropertyList list;
    line.createProperty(&list);
    const KzVector3 from = vec(1, 2, 3, 9);
    list.findByName("mLine.from")->setVector3(&from);
    expectVec(line.mLine.from, vec(1, 2, 3, 0));
    KzLine whole{vec(4, 5, 6), vec(0, 0, 1)};
    list.findByName("mLine")->setLine(&whole);
    expectVec(line.mLine.from, vec(4, 5, 6));
    expectVec(line.mLine.dir, vec(0, 0, 1));
    EXPECT_EQ(list.findByName("mType")->getU32(), 1u);
}

TEST(KzGeometry, StoredForms) {
    KzGeomTriangle tri;
    tri.mTriangle = {vec(1, 2, 3), vec(4, 5, 6), vec(7, 8, 9)};
    EXPECT_EQ(saved(tri), (std::vector<f32>{1, 4, 7, 2, 5, 8, 3, 6, 9, 0, 0, 0}));

    // A vertical ray keeps the last of the two stored lengths.
    KzGeomRayY rayY;
    loadFrom(rayY, {1, 2, 3, 7, 5});
    EXPECT_EQ(rayY.mRayY.from[2], 3.0f);
    EXPECT_EQ(rayY.mRayY.dir, 5.0f);
    EXPECT_EQ(saved(rayY), (std::vector<f32>{1, 2, 3, 5, 5}));

    KzGeomPlaneXZ planeXZ;
    loadFrom(planeXZ, {-2.5f});
    EXPECT_EQ(planeXZ.mPlaneXZ.h, -2.5f);
    EXPECT_EQ(saved(planeXZ), std::vector<f32>{-2.5f});

    // Four boxes: box by box; four segments: coordinate by coordinate, start then end.
    std::vector<f32> seq(24);
    for (u32 i = 0; i < 24; ++i) seq[i] = static_cast<f32>(i);
    KzGeomAABB4 boxes;
    loadFrom(boxes, seq);
    EXPECT_EQ(boxes.mAABB4.row[0][1], 6.0f);  // min x of box 1
    EXPECT_EQ(boxes.mAABB4.row[5][3], 23.0f);
    EXPECT_EQ(saved(boxes), seq);
    KzGeomLineSegment4 segs;
    loadFrom(segs, seq);
    EXPECT_EQ(segs.mLineSegment4.row[0][1], 2.0f);  // start x of segment 1
    EXPECT_EQ(segs.mLineSegment4.row[3][1], 3.0f);  // end x of segment 1
    EXPECT_EQ(segs.mLineSegment4.row[1][0], 8.0f);  // start y of segment 0
    EXPECT_EQ(saved(segs), seq);

    // Two vectors interleaved lane by lane; the radius forms add r.
    KzGeomLine line;
    line.mLine = {vec(1, 2, 3), vec(4, 5, 6)};
    EXPECT_EQ(saved(line), (std::vector<f32>{1, 4, 2, 5, 3, 6, 0, 0}));
    KzGeomCylinder cyl;
    loadFrom(cyl, {1, 4, 2, 5, 3, 6, 0, 0, 7});
    expectVec(cyl.mCylinder.p1, vec(4, 5, 6));
    EXPECT_EQ(cyl.mCylinder.r, 7.0f);
    KzGeomLineSweptSphere swept;
    swept.mCapsule.assign({vec(1, 2, 3), vec(4, 5, 6), 7});
    EXPECT_EQ(saved(swept), (std::vector<f32>{1, 4, 2, 5, 3, 6, 0, 0, 7}));

    // A short stream reads zeros rather than past its end.
    KzGeomTriangle shortTri;
    loadFrom(shortTri, {1, 2});
    EXPECT_EQ(shortTri.mTriangle.p0.x, 1.0f);
    EXPECT_EQ(shortTri.mTriangle.p2.z, 0.0f);
}

TEST(KzGeometry, CopyAndTransform) {
    KzGeomPlane a;
    KzGeomPlane b;
    a.mPlane = {{0, 1, 0}, -4};
    b.copy(&a);
    EXPECT_EQ(std::memcmp(&a.mPlane, &b.mPlane, sizeof(KzPlane)), 0);
    KzGeomRayY ra;
    KzGeomRayY rb;
    ra.mRayY = {{1, 2, 3}, -8};
    rb.copy(&ra);
    EXPECT_EQ(std::memcmp(&ra.mRayY, &rb.mRayY, sizeof(KzRayY)), 0);
    KzGeomPlaneXZ pa;
    KzGeomPlaneXZ pb;
    pa.mPlaneXZ.h = 3;
    pb.copy(&pa);
    EXPECT_EQ(pb.mPlaneXZ.h, 3.0f);
    KzGeomLine la;
    KzGeomLine lb;
    la.mLine = {vec(1, 2, 3, 5), vec(0, 1, 0, 6)};
    lb.copy(&la);
    expectVec(lb.mLine.from, vec(1, 2, 3));  // w cleared
    expectVec(lb.mLine.dir, vec(0, 1, 0));

    // A quarter turn about y, then a move by (10, 20, 30).
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 0;
    m.m[0][2] = -1;
    m.m[2][0] = 1;
    m.m[2][2] = 0;
    m.m[3][0] = 10;
    m.m[3][1] = 20;
    m.m[3][2] = 30;
    KzGeomTriangle src;
    src.mTriangle = {vec(1, 0, 0, 7), vec(0, 1, 0), vec(0, 0, 1)};
    KzGeomTriangle dst;
    dst.transform(&src, m);
    expectVec(dst.mTriangle.p0, vec(10, 20, 29));
    expectVec(dst.mTriangle.p1, vec(10, 21, 30));
    expectVec(dst.mTriangle.p2, vec(11, 20, 30));
    src.transform(&src, m);  // in place
    expectVec(src.mTriangle.p0, vec(10, 20, 29));
}

TEST(KzGeometry, CreateByTypeNumber) {
    struct Case {
        u32 type;
        KzDTI* dti;
    };
    const Case cases[] = {{1, &KzGeomLine::DTI},       {2, &KzGeomLineSegment::DTI}, {3, &KzGeomRay::DTI},
                          {4, &KzGeomPlane::DTI},      {5, &KzGeomSphere::DTI},      {6, &KzGeomCapsule::DTI},
                          {7, &KzGeomAABB::DTI},       {8, &KzGeomOBB::DTI},         {9, &KzGeomCylinder::DTI},
                          {11, &KzGeomTriangle::DTI},  {17, &KzGeomLineSegment4::DTI}, {18, &KzGeomAABB4::DTI},
                          {19, &KzGeomLineSweptSphere::DTI}};
    for (const Case& c : cases) {
        KzGeometry* g = KzGeometry::create(c.type);
        ASSERT_NE(g, nullptr) << c.type;
        EXPECT_EQ(g->getDTI(), c.dti);
        EXPECT_EQ(g->getType(), c.type);  // every object carries the number it was made for
        delete g;
    }
    for (u32 type : {0u, 10u, 12u, 16u, 20u, 21u, 22u, 0xFFFFFFFFu}) EXPECT_EQ(KzGeometry::create(type), nullptr);

    auto* line = static_cast<KzGeomLine*>(KzGeometry::create(1));
    expectVec(line->mLine.dir, vec(0, 1, 0));
    delete line;
    auto* seg = static_cast<KzGeomLineSegment*>(KzGeometry::create(2));
    expectVec(seg->mLineSegment.p1, vec(100, 0, 0));
    delete seg;
    auto* plane = static_cast<KzGeomPlane*>(KzGeometry::create(4));
    EXPECT_EQ(plane->mPlane.normal[1], 1.0f);
    EXPECT_EQ(plane->mPlane.d, 0.0f);
    delete plane;
    auto* sphere = static_cast<KzGeomSphere*>(KzGeometry::create(5));
    EXPECT_EQ(sphere->mSphere.radius(), 100.0f);
    delete sphere;
    auto* box = static_cast<KzGeomAABB*>(KzGeometry::create(7));
    expectVec(box->mAABB.minpos, vec(-100, -100, -100));
    delete box;
    auto* obb = static_cast<KzGeomOBB*>(KzGeometry::create(8));
    EXPECT_EQ(obb->mOBB.coord.m[2][2], 1.0f);
    EXPECT_EQ(obb->mOBB.coord.m[3][0], 0.0f);
    expectVec(obb->mOBB.extent, vec(100, 100, 100));
    delete obb;
    auto* tri = static_cast<KzGeomTriangle*>(KzGeometry::create(11));
    expectVec(tri->mTriangle.p1, vec(0, 100, 0));
    expectVec(tri->mTriangle.p2, vec(100, 0, 0));
    delete tri;
    for (u32 type : {6u, 9u, 19u}) {
        KzGeometry* g = KzGeometry::create(type);
        const KzVector3 p1 = type == 19 ? vec(0, 0, 0) : vec(0, 100, 0);
        const KzCylinder* value = type == 9 ? &static_cast<KzGeomCylinder*>(g)->mCylinder : nullptr;
        const KzCapsule* cap = type == 9 ? nullptr : &static_cast<KzGeomCapsule*>(g)->mCapsule;
        expectVec(value ? value->p1 : cap->p1, p1);
        EXPECT_EQ(value ? value->r : cap->r, 100.0f);
        delete g;
    }
}

TEST(KzGeometry, PenetrationEntryDispatchesOnThePartnersType) {
    PenetrationProbe probe;
    ClosestPointResult record;
    struct Case {
        u32 type;
        int slot;
        bool withRecord;
    };
    const Case cases[] = {{5, 38, true}, {6, 37, true}, {7, 36, true}, {8, 35, true}, {19, 37, false},
                          {9, 0, false}, {11, 0, false}, {1, 0, false}};
    for (const Case& c : cases) {
        KzGeometry* other = KzGeometry::create(c.type);
        probe.slot = 0;
        probe.record = &record;
        EXPECT_EQ(probe.calcPenetration(other, &record), c.slot != 0) << c.type;
        EXPECT_EQ(probe.slot, c.slot) << c.type;
        if (c.slot) {
            EXPECT_EQ(probe.record, c.withRecord ? &record : nullptr) << c.type;
        }
        delete other;
    }
}

TEST(KzGeometry, LinePartnersReachTheLineSlots) {
    PenetrationProbe probe;
    KzGeometry* line = KzGeometry::create(1);
    ClosestPointResult record;
    EXPECT_TRUE(probe.isHit(line));
    EXPECT_EQ(probe.slot, 22);
    EXPECT_TRUE(probe.calcContact(line, &record));
    EXPECT_EQ(probe.slot, 33);
    // An object still carrying the base's type word 0 reaches nothing.
    line->mType = 0;
    probe.slot = 0;
    EXPECT_FALSE(probe.isHit(line));
    EXPECT_EQ(probe.slot, 0);
    delete line;
}
