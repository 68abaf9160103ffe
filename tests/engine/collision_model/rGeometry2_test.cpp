// The geometry-2 resource: the file and its header checks, the live array's
// calling order, the world shapes of its entries, the sequence switch and
// the compact stream forms.
#include <gtest/gtest.h>

#include "engine/collision/sCollision.h"
#include "engine/collision_model/cMotionSequenceSupport.h"
#include "engine/collision_model/rGeometry2.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/collision_model/GeometryBytes.h"
#include "tests/engine/collision_model/JointModelFixture.h"

namespace {

using Entry = rGeometry2::cGeometry;
using Root = rGeometry2::cGeometryArray;
using jointgeo::Bytes;

void expectAt(const KzVector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// A root with a sphere on joint 0 (mode 1) and a capsule from joint 0 to 1
// (mode 2), the root's add-on a sequence condition with rule 3.
Root* makeRoot() {
    auto* root = new Root;
    KzGeomSphere sphere(KzSphere{KzVector3(0, 0, 1, 0.5f)});
    KzGeomCapsule capsule(KzCapsule{KzVector3(0, 0, 0, 0), KzVector3(0, 1, 0, 0), 0.25f});
    root->addGeometry(&sphere, true);
    root->addGeometry(&capsule, true);
    root->getEntry(0)->mAttachMode = 1;
    root->getEntry(0)->mJointNo0 = 0;
    root->getEntry(1)->mAttachMode = 2;
    root->getEntry(1)->mJointNo0 = 0;
    root->getEntry(1)->mJointNo1 = 1;
    auto* addon = new nCollision::cMotionSequenceSupport;
    addon->mRule = 3;
    root->setAddonObject(addon);
    root->mFlgEnableSequence = true;
    root->mTargetSequenceBitIndex = 3;
    return root;
}

Bytes savedFile() {
    rGeometry2 res;
    res.setGeometry(makeRoot());
    return jointgeo::writeBytes([&](KzStream& s) { EXPECT_TRUE(res.save(&s)); });
}

TEST(Geometry2FileTest, SavesTheTagVersionAndObjectAndLoadsThemBack) {
    const Bytes file = savedFile();
    ASSERT_GT(file.size(), 8u);
    const u8 head[8] = {'g', 'e', 'o', '2', 0xA4, 0x81, 0xFB, 0x0B};
    EXPECT_EQ(std::memcmp(file.data(), head, 8), 0);

    jointgeo::ReadStream in(file);
    rGeometry2 res;
    ASSERT_TRUE(res.load(&in.stream));
    ASSERT_EQ(res.getGeometryCount(), 2u);
    Root* root = res.getGeometry();
    EXPECT_TRUE(root->mFlgEnableSequence);
    EXPECT_EQ(root->mTargetSequenceBitIndex, 3);
    ASSERT_NE(root->getNodeParam(), nullptr);
    EXPECT_EQ(static_cast<nCollision::cMotionSequenceSupport*>(root->getNodeParam())->mRule, 3u);
    EXPECT_EQ(root->getEntry(1)->mJointNo1, 1);
    EXPECT_EQ(root->getEntry(1)->getType(), u32{KZ_GEOM_CAPSULE});
    EXPECT_FLOAT_EQ(static_cast<KzGeomCapsule*>(root->getLocalGeometry(1))->mCapsule.r, 0.25f);
    // The file's entries have no world copies.
    EXPECT_EQ(root->getAttachGeometry(0), nullptr);
    EXPECT_STREQ(res.getExtension(), "geo2");
}

TEST(Geometry2FileTest, AnyOtherHeaderOrABrokenBodyFailsAndLeavesNoRoot) {
    const Bytes good = savedFile();
    std::vector<Bytes> bad;
    for (u32 bit = 0; bit < 32; ++bit) {
        Bytes b = good;
        b[4 + bit / 8] ^= static_cast<u8>(1u << (bit % 8));
        bad.push_back(b);
    }
    Bytes tag = good;
    tag[3] = '3';
    bad.push_back(tag);
    bad.push_back(Bytes(good.begin(), good.begin() + 6));
    bad.push_back(Bytes(good.begin(), good.begin() + good.size() / 2));
    for (size_t i = 0; i < bad.size(); ++i) {
        rGeometry2 res;
        jointgeo::ReadStream first(good);
        ASSERT_TRUE(res.load(&first.stream));
        jointgeo::ReadStream in(bad[i]);
        EXPECT_FALSE(res.load(&in.stream)) << i;
        EXPECT_EQ(res.getGeometry(), nullptr) << i;
    }
}

TEST(Geometry2FileTest, SavingWithoutARootWritesNothing) {
    rGeometry2 res;
    const Bytes out = jointgeo::writeBytes([&](KzStream& s) { EXPECT_FALSE(res.save(&s)); });
    EXPECT_TRUE(out.empty());
}

class Geometry2LiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setJoint(0, jointgeo::translation(1.0f, 2.0f, 3.0f));
        model.setJoint(1, jointgeo::translation(0.0f, 5.0f, 0.0f));
        source.reset(makeRoot());
        live.copyFrom(source.get());
        live.setAttachModel(&model.unit);
        live.resetSweptSpheres();
        live.mFlgEnableSequence = false;
        live.update();
    }
    jointgeo::JointModel model;
    std::unique_ptr<Root> source;
    Root live;
};

TEST_F(Geometry2LiveTest, TheLiveArrayPlacesItsEntriesOnTheModel) {
    ASSERT_NE(live.getAttachGeometry(0), nullptr);
    const KzSphere& s = static_cast<KzGeomSphere*>(live.getAttachGeometry(0))->mSphere;
    expectAt(s.pos, 1, 2, 4, "offset sphere");
    EXPECT_FLOAT_EQ(s.pos.w, 0.5f);
    const KzCapsule& c = static_cast<KzGeomCapsule*>(live.getAttachGeometry(1))->mCapsule;
    expectAt(c.p0, 1, 2, 3, "capsule p0 on joint 0");
    expectAt(c.p1, 0, 6, 0, "capsule p1 on joint 1");
    // The source tree is never bound.
    EXPECT_EQ(source->getEntry(0)->getAttachModel(), nullptr);
    // A capsule whose second joint the model lacks keeps that point local.
    live.getEntry(1)->mJointNo1 = 200;
    live.update();
    expectAt(static_cast<KzGeomCapsule*>(live.getAttachGeometry(1))->mCapsule.p1, 0, 1, 0, "missing joint");
}

TEST_F(Geometry2LiveTest, ScaleSizesEveryModeAndModesAboveTwoKeepTheLocalShape) {
    model.unit.mScale = KzVector3(2.0f, 3.0f, 1.0f, 0.0f);
    live.getEntry(0)->mAttachMode = 5;
    live.update();
    const KzSphere& s = static_cast<KzGeomSphere*>(live.getAttachGeometry(0))->mSphere;
    expectAt(s.pos, 0, 0, 1, "mode 5 keeps the local place");
    EXPECT_FLOAT_EQ(s.pos.w, 1.5f);
    // The setter keeps the points in these modes and sets only the size.
    live.getEntry(0)->setWorldSphere(KzSphere{KzVector3(9, 9, 9, 3.0f)});
    const KzSphere& local = static_cast<KzGeomSphere*>(live.getLocalGeometry(0))->mSphere;
    expectAt(local.pos, 0, 0, 1, "points kept");
    EXPECT_FLOAT_EQ(local.pos.w, 1.0f);
}

TEST_F(Geometry2LiveTest, ATrackBitTurnsTheRootOnInTheFirstUpdateWhoseSpanCoversIt) {
    // Bit 3 on frames 10..19 only; updates at frames 5 and 25.
    model.playSequence({{0u, 10}, {8u, 10}, {0u, 80}}, 0, 5.0f);
    live.mFlgEnableSequence = true;
    model.unit.getMotion(0)->mSequence[0] = 0;
    live.update();
    EXPECT_FALSE(live.isActive());
    model.unit.getMotion(0)->mFrame = 25.0f;
    live.update();
    EXPECT_TRUE(live.isActive());
    model.unit.getMotion(0)->mFrame = 30.0f;
    live.update();
    EXPECT_FALSE(live.isActive());
}

TEST_F(Geometry2LiveTest, ALayerOrTrackPastTheModelsLeavesTheSwitchOff) {
    model.playSequence({{8u, 100}}, 0, 5.0f);
    live.mFlgEnableSequence = true;
    for (auto [layer, track] : {std::pair<u8, u8>{8, 0}, {200, 0}, {0, 4}, {0, 255}}) {
        live.setActive(true);
        live.mMotionListIndex = layer;
        live.mSequenceIndex = track;
        live.mTargetSequenceBitIndex = 40;  // no such bit either
        live.update();
        EXPECT_TRUE(live.isActive()) << int(layer) << " " << int(track);
    }
}

TEST_F(Geometry2LiveTest, ASweptSphereSweepsFromItsLastPlace) {
    Root root;
    KzGeomLineSweptSphere swept;
    swept.mCapsule = KzCapsule{KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0), 0.1f};
    root.addGeometry(&swept, true);
    root.getEntry(0)->mAttachMode = 1;
    root.getEntry(0)->mJointNo0 = 0;
    Root arr;
    arr.copyFrom(&root);
    arr.setAttachModel(&model.unit);
    arr.resetSweptSpheres();
    const KzCapsule& w = static_cast<KzGeomCapsule*>(arr.getAttachGeometry(0))->mCapsule;
    expectAt(w.p0, 1, 2, 3, "start = end after the reset");
    model.setJoint(0, jointgeo::translation(4.0f, 2.0f, 3.0f));
    arr.update();
    expectAt(w.p0, 1, 2, 3, "old end");
    expectAt(w.p1, 4, 2, 3, "new end");
}

TEST(Geometry2CompactTest, EntriesAndRootsRoundTripWithTheirAddOns) {
    std::unique_ptr<Root> root(makeRoot());
    const Bytes bytes = jointgeo::writeBytes([&](KzStream& s) {
        KzBufferedWriter w(s);
        EXPECT_TRUE(root->save(w, s));
        w.flush();
    });
    jointgeo::ReadStream in(bytes);
    KzBufferedReader r(in.stream);
    Root back;
    ASSERT_TRUE(back.load(r, in.stream));
    ASSERT_EQ(back.getGeometryNum(), 2u);
    EXPECT_EQ(back.getEntry(0)->mAttachMode, 1);
    EXPECT_EQ(back.getEntry(1)->mJointNo1, 1);
    ASSERT_NE(back.getNodeParam(), nullptr);
    EXPECT_EQ(static_cast<nCollision::cMotionSequenceSupport*>(back.getNodeParam())->mRule, 3u);
    EXPECT_TRUE(back.mFlgEnableSequence);
}

// An entry's compact bytes with the add-on class id replaced.
Bytes entryWithAddonId(u32 id) {
    Entry e;
    KzGeomSphere sphere(KzSphere{KzVector3(0, 0, 0, 1)});
    e.setGeometry(&sphere, true);
    Bytes b = jointgeo::writeBytes([&](KzStream& s) {
        KzBufferedWriter w(s);
        e.save(w, s);
        w.flush();
    });
    std::memcpy(b.data() + b.size() - 4, &id, 4);
    return b;
}

TEST(Geometry2CompactTest, AddOnClassIdsAreCheckedBeforeAnythingIsMade) {
    struct Case {
        u32 id;
        bool ok;
    } cases[] = {
        {0, true},                          // no add-on
        {0x7FFFFFF1u, false},               // no such class
        {sCollision::DTI.getID(), false},   // a system: never made from a file
    };
    for (const Case& c : cases) {
        jointgeo::ReadStream in(entryWithAddonId(c.id));
        KzBufferedReader r(in.stream);
        Entry e;
        EXPECT_EQ(e.load(r, in.stream), c.ok) << std::hex << c.id;
        EXPECT_EQ(e.getAddonObject(), nullptr);
    }
}

}  // namespace
