#include "engine/model/uActorModel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KzStream.h"
#include "engine/model/uModelPlaneClip.h"
#include "engine/resource/sResource.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

KzVector3 av3(float x, float y, float z) { return KzVector3(x, y, z, 0.0f); }

class rActorTestMontage : public rModelMontage {
    KZ_DTI_DECLARE(rActorTestMontage)
public:
    void montage(uModel* model, u32 no) override {
        mpModel = model;
        mNo = no;
        ++mCalls;
    }
    uModel* mpModel = nullptr;
    u32 mNo = 0;
    int mCalls = 0;
};
KZ_DTI_DEFINE(rActorTestMontage, rModelMontage, 0, 0);

::testing::AssertionResult sameMatrix(const KzMatrix& a, const KzMatrix& b, float eps = 1e-5f) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > eps)
                return ::testing::AssertionFailure() << "m[" << r << "][" << c << "] " << a.m[r][c] << " vs " << b.m[r][c];
    return ::testing::AssertionSuccess();
}

TEST(ModelPlaneClipTest, PlaneFollowsTheUnitOnlyWhenEnabled) {
    uModelPlaneClip clip;
    struct Case {
        KzVector3 in, stored;
    };
    const Case cases[] = {{av3(0, 2, 0), av3(0, 1, 0)}, {av3(0, 0, 0), av3(0, 0, 0)}, {av3(3, 0, 4), av3(0.6f, 0, 0.8f)},
                          {av3(1e-8f, 0, 0), av3(1e-8f, 0, 0)}};
    for (const Case& c : cases) {
        clip.setPlaneNormal(c.in);
        const KzVector3 n = clip.getPlaneNormal();
        EXPECT_FLOAT_EQ(n.x, c.stored.x);
        EXPECT_FLOAT_EQ(n.y, c.stored.y);
        EXPECT_FLOAT_EQ(n.z, c.stored.z);
    }
    clip.setPlaneNormal(av3(0, 1, 0));
    clip.mPos = av3(0, 5, 0);
    clip.move();
    clip.setPlaneOffset(av3(0, 1, 0));
    EXPECT_FLOAT_EQ(clip.getPlaneDistance(), -6.0f);
    clip.mPos = av3(0, 8, 0);
    clip.move();
    EXPECT_FLOAT_EQ(clip.getPlaneDistance(), -6.0f);  // not enabled: stays
    clip.mEnableClip = true;
    clip.move();
    EXPECT_FLOAT_EQ(clip.getPlaneDistance(), -9.0f);
}

struct ActorFixture : ::testing::Test {
    ActorFixture() {
        actor.setModel(model.get());
        actor.setState(cUnit::STATE_ACTIVE);
        parent.setModel(parentModel.get());
    }
    ~ActorFixture() override {
        actor.setModel(nullptr);
        parent.setModel(nullptr);
    }
    uModel::Joint& joint(uModel& m, u32 no) { return m.mJoint[m.getJointNoMap()[no]]; }

    modtest::LoadedModel model{skeltest::chainModel(4)};
    modtest::LoadedModel parentModel{skeltest::chainModel(4)};
    uActorModel actor;
    uModel parent;
};

TEST_F(ActorFixture, OffsetsApplyOnlyWhileMatricesAreBuilt) {
    for (u32 i = 0; i < uModel::LAYER_NUM; ++i) EXPECT_EQ(actor.mMotion[i].mAttr, 0x2090u);
    actor.mPos = av3(1, 2, 3);
    actor.setAngle(av3(0, 0.25f, 0));
    actor.mOffsetPos = av3(0, 1, 0);
    actor.mOffsetAngle = av3(0, 0.5f, 0);
    actor.move();
    // The reference: a plain model placed where the actor was built.
    uModel reference;
    reference.mPos = av3(1, 3, 3);
    reference.setAngle(av3(0, 0.75f, 0));
    reference.move();
    EXPECT_TRUE(sameMatrix(actor.getWorldMatrix(), reference.getWorldMatrix()));
    EXPECT_FLOAT_EQ(actor.mPos.y, 2.0f);
    EXPECT_NEAR(actor.getAngle().y, 0.25f, 1e-6f);
}

TEST_F(ActorFixture, PinsFollowTheParentsJoints) {
    uActorModel::Constraint& pin = actor.mConstraint[0];
    pin.setJntNo(11);
    EXPECT_EQ(joint(actor, 11).mpConstraint, &pin);
    pin.setJntNo(12);
    EXPECT_EQ(joint(actor, 11).mpConstraint, nullptr);
    EXPECT_EQ(joint(actor, 12).mpConstraint, &pin);
    pin.setJntNo(99);  // no such joint: nothing pinned
    EXPECT_EQ(joint(actor, 12).mpConstraint, nullptr);
    EXPECT_EQ(pin.getJntNo(), 99u);

    KzMatrix target = KzMatrix::identity();
    target.m[0][0] = 2.0f;  // scale is copied too
    target.m[3][0] = 4.0f, target.m[3][1] = -1.0f;
    joint(parent, 13).mWmat = target;
    actor.mpParent = &parent;
    pin.mParentJntNo = 13;
    pin.setJntNo(12);
    actor.move();
    EXPECT_TRUE(sameMatrix(joint(actor, 12).mWmat, target));
    // A parent joint number the parent lacks gives the parent's world matrix.
    pin.mParentJntNo = 99;
    parent.mPos = av3(0, 7, 0);
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    actor.move();
    EXPECT_TRUE(sameMatrix(joint(actor, 12).mWmat, parent.getWorldMatrix()));
    // Without a parent the pass's own matrix stays.
    actor.mpParent = nullptr;
    actor.move();
    EXPECT_FLOAT_EQ(joint(actor, 12).mWmat.m[3][1], 2.0f);
}

TEST_F(ActorFixture, MontageGetsTheModelEveryMove) {
    auto* montage = new rActorTestMontage;
    actor.setMontage(montage);
    actor.mMontageNo = 6;
    actor.move();
    actor.move();
    EXPECT_EQ(montage->mCalls, 2);
    EXPECT_EQ(montage->mpModel, &actor);
    EXPECT_EQ(montage->mNo, 6u);
    actor.setMontage(nullptr);
    actor.move();
    EXPECT_EQ(montage->mCalls, 2);
    montage->release();
}

TEST(ActorTest, InstancesLoadTheirOwnModel) {
    uActor<nActor::Vessa> empty;
    empty.init();  // no resource manager: no model
    EXPECT_EQ(empty.getModel(), nullptr);
    EXPECT_STREQ(uActor<nActor::VessaHead>::DTI.getName(), "uActor<VessaHead>");

    sResource manager;
    std::vector<uint8_t> bytes = modtest::write(skeltest::chainModel(2));
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    cResource* model = manager.createFromStream(&in, &rModel::DTI, "model\\chara\\pl\\pl1010\\pl1010", 2);
    ASSERT_NE(model, nullptr);
    uActor<nActor::Vessa> vessa;
    vessa.init();
    EXPECT_EQ(vessa.getModel(), model);
    uActor<nActor::Dorran> dorran;
    dorran.init();  // its own model is not there
    EXPECT_EQ(dorran.getModel(), nullptr);
    vessa.setModel(nullptr);
    model->release();
}

}  // namespace
