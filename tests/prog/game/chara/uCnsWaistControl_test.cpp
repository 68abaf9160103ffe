// The waist group and its children: turns and shifts by the input angle,
// blends, fading out, the angle read back, and the "cwc" file, whose class
// ids may only name the child units.
#include "prog/game/chara/uCnsWaistControl.h"

#include <gtest/gtest.h>

#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/uCnsCommon.h"
#include "tests/prog/game/chara/JointFixture.h"

namespace joint_test {
namespace {

WaistControlParam waistEntry(const KzDTI& cls, s32 joint, f32 plus, f32 minus) {
    WaistControlParam p;
    p.mClassId = cls.getID();
    p.mJointNo = joint;
    p.mRotatePlus = plus;
    p.mRotateMinus = minus;
    return p;
}

struct WaistRig {
    explicit WaistRig(const std::vector<WaistControlParam>& entries) {
        res = new rCnsWaistControl;
        for (const auto& e : entries) res->addParam(e);
        waist.bindModel(&m.unit);
        waist.applyResource(res);
        res->release();
    }
    void frame(f32 angle) {
        waist.setRotateX(angle);
        waist.move();
        for (u32 i = 0; i < m.unit.getJointNum(); ++i) m.unit.mJoint[i].mWmat = KzMatrix::identity();
        for (u32 no = 10; no < 14; ++no) m.solve(no);
    }
    JointModel m;
    rCnsWaistControl* res = nullptr;
    uCnsWaistControl waist;
};

TEST(WaistControl, ChildrenTurnByTheirRatioForEachSignOfTheInput) {
    WaistRig rig({waistEntry(uCnsRotate::DTI, 11, 0.6f, 0.2f), waistEntry(uCnsRotateY::DTI, 12, 1.0f, 1.0f),
                  waistEntry(uCnsRotateZ::DTI, 13, 0.5f, 0.5f)});
    ASSERT_EQ(rig.waist.getChildCount(), 3u);
    ASSERT_TRUE(rig.waist.isAttached());
    rig.frame(0.5f);
    EXPECT_TRUE(matrixNear(rig.m.joint(11).mWmat, axisTurn(0, 0.3f)));
    EXPECT_TRUE(matrixNear(rig.m.joint(12).mWmat, axisTurn(1, 0.5f)));
    EXPECT_TRUE(matrixNear(rig.m.joint(13).mWmat, axisTurn(2, 0.25f)));
    EXPECT_FLOAT_EQ(rig.waist.getRotateAngle(11), 0.3f);
    rig.frame(-0.5f);
    EXPECT_TRUE(matrixNear(rig.m.joint(11).mWmat, axisTurn(0, -0.1f)));
    EXPECT_FLOAT_EQ(rig.waist.getRotateAngle(11), -0.1f);
    EXPECT_TRUE(matrixNear(rig.m.joint(10).mWmat, KzMatrix::identity()));
}

TEST(WaistControl, OffsetChildShiftsAlongTheModelAxesByWeight) {
    WaistControlParam offset = waistEntry(uCnsOffset::DTI, 12, 1.0f, 1.0f);
    offset.mOffsetPlus[1] = 10.0f;
    offset.mOffsetMinus[0] = 4.0f;
    WaistRig rig({offset});
    rig.waist.setBlend(0.5f, 0.0f);
    rig.waist.setBlendWeight(0.5f);
    rig.frame(0.5f);
    EXPECT_TRUE(rowIs(rig.m.joint(12).mWmat, 3, 0.0f, 2.5f, 0.0f));
    rig.frame(-1.0f);
    EXPECT_TRUE(rowIs(rig.m.joint(12).mWmat, 3, -2.0f, 0.0f, 0.0f));
}

TEST(WaistControl, AngleReadBackCountsOnlyThePlainXRotation) {
    WaistControlParam offset = waistEntry(uCnsOffset::DTI, 11, 1.0f, 1.0f);
    WaistRig rig({waistEntry(uCnsRotateY::DTI, 11, 1.0f, 1.0f), offset, waistEntry(uCnsRotateZ::DTI, 11, 1.0f, 1.0f)});
    rig.frame(0.4f);
    EXPECT_EQ(rig.waist.getRotateAngle(11), 0.0f);
    u32 index = 9;
    EXPECT_EQ(rig.waist.findChild(11, &index), rig.waist.getChild(0));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(rig.waist.findChild(13, &index), nullptr);
}

TEST(WaistControl, FadedOutGroupUnlinksItsChildren) {
    WaistRig rig({waistEntry(uCnsRotate::DTI, 11, 1.0f, 1.0f)});
    rig.waist.setBlend(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(rig.waist.getChild(0)->mBlendSpeed, 0.5f);
    rig.frame(0.2f);
    EXPECT_TRUE(rig.waist.isAttached());
    EXPECT_NE(rig.m.joint(11).mpConstraint, nullptr);
    rig.frame(0.2f);
    EXPECT_FALSE(rig.waist.isAttached());
    EXPECT_EQ(rig.m.joint(11).mpConstraint, nullptr);
    // A new target alone does not link it again.
    rig.waist.setBlend(1.0f, 1.0f);
    rig.frame(0.2f);
    EXPECT_EQ(rig.m.joint(11).mpConstraint, nullptr);
}

TEST(WaistControl, EntriesNamingOtherClassesMakeNothing) {
    // Creatable classes that are not child units, and an id no class has.
    WaistRig rig({waistEntry(uCnsScale::DTI, 11, 1.0f, 1.0f), waistEntry(rSwitchParts::DTI, 11, 1.0f, 1.0f),
                  waistEntry(uCnsWaistControl::DTI, 11, 1.0f, 1.0f), waistEntry(uCnsRotate::DTI, 12, 1.0f, 1.0f),
                  WaistControlParam{0x7ABCDEF1, 13, 1.0f, 1.0f, {}, {}}});
    ASSERT_EQ(rig.waist.getChildCount(), 1u);
    EXPECT_EQ(rig.waist.getChild(0)->getDTI(), &uCnsRotate::DTI);
    EXPECT_EQ(rig.m.joint(11).mpConstraint, nullptr);

    // No entries: no children, still attached.
    WaistRig empty({});
    EXPECT_EQ(empty.waist.getChildCount(), 0u);
    EXPECT_TRUE(empty.waist.isAttached());
}

Bytes cwcFile(u32 tag, u32 version, u32 count, u32 entries) {
    Bytes b;
    putU32(b, tag);
    putU32(b, version);
    putU32(b, count);
    for (u32 i = 0; i < entries; ++i) {
        putU32(b, uCnsOffset::DTI.getID());
        putU32(b, 11 + i);
        for (u32 f = 0; f < 8; ++f) putF32(b, 0.5f * static_cast<f32>(f + i));
    }
    return b;
}

TEST(WaistControlFile, LoadsEntriesAndRefusesWhatRunsPastThem) {
    rCnsWaistControl r;
    ASSERT_TRUE(loadBytes(r, cwcFile(rCnsWaistControl::TAG, 256, 2, 2)));
    ASSERT_EQ(r.getCount(), 2u);
    EXPECT_EQ(r.getParam(1)->mJointNo, 12);
    EXPECT_FLOAT_EQ(r.getParam(1)->mOffsetMinus[2], 4.0f);
    EXPECT_EQ(saveBytes(r), cwcFile(rCnsWaistControl::TAG, 256, 2, 2));
    struct {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"tag", cwcFile(0x00637764, 256, 1, 1)},
        {"version", cwcFile(rCnsWaistControl::TAG, 255, 1, 1)},
        {"count past the stream", cwcFile(rCnsWaistControl::TAG, 256, 3, 2)},
        {"huge count", cwcFile(rCnsWaistControl::TAG, 256, 0xFFFFFFFF, 1)},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(loadBytes(r, c.bytes)) << c.what;
        EXPECT_EQ(r.getCount(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace joint_test
