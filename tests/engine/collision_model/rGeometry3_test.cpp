// The geometry-3 and geometry-2 group resources: files, groups by index and
// unique id, the contained resources' parent, and the scroll parameters'
// Shift-JIS keys.
#include <gtest/gtest.h>

#include "engine/collision/cScrGeometryParam.h"
#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/cGeometryJointGroup.h"
#include "engine/collision_model/rGeometry2.h"
#include "engine/collision_model/rGeometry2Group.h"
#include "engine/collision_model/rGeometry3.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/collision_model/GeometryBytes.h"

namespace {

using jointgeo::Bytes;
using nCollision::cGeometryJointGroup;

cGeometryJointGroup* groupWithSpheres(u32 n, float radius) {
    auto* g = new cGeometryJointGroup;
    for (u32 i = 0; i < n; ++i) {
        KzGeomSphere s(KzSphere{KzVector3(0, static_cast<float>(i), 0, radius)});
        g->addGeometry(&s, true);
        g->getJointEntry(i)->mAttachMode = 2;
        g->getJointEntry(i)->mJointNo[0] = i;
    }
    return g;
}

Bytes savedGeo3() {
    rGeometry3 res;
    res.addGroup(groupWithSpheres(1, 0.5f));
    res.addGroup(groupWithSpheres(2, 0.25f));
    res.setUniqueIdCount(3);
    res.setUniqueId(1, 0);
    res.setUniqueId(0, 1);
    res.setUniqueId(7, 2);  // names no group
    return jointgeo::writeBytes([&](KzStream& s) { EXPECT_TRUE(res.save(&s)); });
}

TEST(Geometry3Test, GroupsComeBackByIndexAndByUniqueId) {
    const Bytes file = savedGeo3();
    ASSERT_EQ(std::memcmp(file.data(), "geo3\x9C\xDF\xCF\x77", 8), 0);
    jointgeo::ReadStream in(file);
    rGeometry3 res;
    ASSERT_TRUE(res.load(&in.stream));
    ASSERT_EQ(res.getGroupNum(), 2u);
    EXPECT_EQ(res.getGroup(1)->getGeometryNum(), 2u);
    EXPECT_EQ(res.getGroup(1)->getJointEntry(1)->mJointNo[0], 1u);
    EXPECT_EQ(res.getGroup(2), nullptr);
    EXPECT_EQ(res.getGroupByUniqueID(0), res.getGroup(1));
    EXPECT_EQ(res.getGroupByUniqueID(1), res.getGroup(0));
    EXPECT_EQ(res.getGroupByUniqueID(2), nullptr) << "an entry past the last group";
    EXPECT_EQ(res.getGroupByUniqueID(3), nullptr) << "an id past the table";
    rGeometry3 empty;
    EXPECT_EQ(empty.getGroupByUniqueID(0), nullptr);
}

TEST(Geometry3Test, AGrownIdTableReadsNoneUntilWritten) {
    rGeometry3 res;
    res.addGroup(groupWithSpheres(1, 0.5f));
    res.setUniqueIdCount(4);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(res.getGroupByUniqueID(i), nullptr) << i;
}

TEST(Geometry3Test, AWrongHeaderChangesNothingAndABrokenBodyLeavesNoGroups) {
    const Bytes good = savedGeo3();
    rGeometry3 res;
    jointgeo::ReadStream first(good);
    ASSERT_TRUE(res.load(&first.stream));
    Bytes wrong = good;
    wrong[5] ^= 1;
    jointgeo::ReadStream w(wrong);
    EXPECT_FALSE(res.load(&w.stream));
    EXPECT_EQ(res.getGroupNum(), 2u);
    jointgeo::ReadStream cut(Bytes(good.begin(), good.begin() + good.size() - 20));
    EXPECT_FALSE(res.load(&cut.stream));
    EXPECT_EQ(res.getGroupNum(), 0u);
}

Bytes savedGeog(u32 count) {
    rGeometry2Group group;
    for (u32 i = 0; i < count; ++i) {
        auto* res = new rGeometry2;
        auto* root = new rGeometry2::cGeometryArray;
        KzGeomSphere s(KzSphere{KzVector3(0, 0, 0, 1.0f + i)});
        root->addGeometry(&s, true);
        res->setGeometry(root);
        group.addGeometryResource(res);
    }
    return jointgeo::writeBytes([&](KzStream& s) { EXPECT_TRUE(group.save(&s)); });
}

TEST(Geometry2GroupTest, ContainedResourcesLoadAndPointBackToTheirGroup) {
    jointgeo::ReadStream in(savedGeog(3));
    ASSERT_EQ(std::memcmp(in.bytes.data(), "geog\x00\x7B\xFB\x0B", 8), 0);
    rGeometry2Group group;
    ASSERT_TRUE(group.load(&in.stream));
    ASSERT_EQ(group.getGeometryResourceNum(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        rGeometry2* res = group.getGeometryResource(i);
        ASSERT_NE(res, nullptr);
        EXPECT_TRUE(res->hasParentResource());
        EXPECT_EQ(res->getParentResource(), &group);
        EXPECT_FLOAT_EQ(static_cast<KzGeomSphere*>(res->getGeometry()->getLocalGeometry(0))->mSphere.pos.w, 1.0f + i);
    }
    jointgeo::ReadStream none(savedGeog(0));
    ASSERT_TRUE(group.load(&none.stream));
    EXPECT_EQ(group.getGeometryResourceNum(), 0u);
}

TEST(Geometry2GroupTest, AWrongWordOrBrokenBodyLeavesTheGroupEmpty) {
    const Bytes good = savedGeog(2);
    for (size_t at : {size_t{0}, size_t{7}, good.size() - 9}) {
        Bytes b = good;
        if (at < 8) {
            b[at] ^= 0x40;
        } else {
            b.resize(at);
        }
        rGeometry2Group group;
        jointgeo::ReadStream first(good);
        ASSERT_TRUE(group.load(&first.stream));
        jointgeo::ReadStream in(b);
        EXPECT_FALSE(group.load(&in.stream)) << at;
        EXPECT_EQ(group.getGeometryResourceNum(), 0u) << at;
    }
}

TEST(ScrGeometryParamTest, ShiftJisKeysAreKeptByteForByteWithTheirTrailingSpaces) {
    nCollision::cScrGeometryParam p;
    KzPropertyList list;
    p.createProperty(&list);
    // 属性 and seven spaces
    KzProperty* attr = list.findByName("\x91\xAE\x90\xAB\x20\x20\x20\x20\x20\x20\x20");
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr->getU32(), 0x3FFFFFFFu);
    EXPECT_EQ(list.findByName("\x91\xAE\x90\xAB"), nullptr);

    nCollision::cScrGeometryGroupParam g;
    KzPropertyList glist;
    g.createProperty(&glist);
    KzProperty* group = glist.findByName("\x83\x4F\x83\x8B\x81\x5B\x83\x76");  // グループ
    ASSERT_NE(group, nullptr);
    group->setU32(0x50);
    EXPECT_EQ(g.mFilter.getGroupMask(), 0x10u);
    EXPECT_EQ(g.mFilter.getGroupIndex(), 4u);
}

}  // namespace
