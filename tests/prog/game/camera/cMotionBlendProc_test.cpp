#include "prog/game/camera/cMotionBlendProc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/unit/uCoord.h"
#include "prog/game/camera/uCameraManage.h"

// A character kind (class ids of characters carry 0x8 in their top digit).
class uSlopeChara : public uCoord {
    KZ_DTI_DECLARE(uSlopeChara)
};
KZ_DTI_DEFINE(uSlopeChara, uCoord, 0x80010000, 0);

namespace {

TEST(MotionBlend, DistanceTable) {
    struct Case {
        u32 id;
        f32 distance;
        s32 motion;
    };
    const Case cases[] = {{0x1000, 3000, -1}, {0x1000, 1500, 1}, {0x1000, 100, 2}, {4099, 800, 0},
                          {0x5002, 0, 4},     {0x2000, 10, -1},  {0x100B, 10, -1}};
    for (const Case& c : cases) EXPECT_EQ(cMotionBlendProc::pickByDistance(c.id, c.distance * c.distance), c.motion) << c.id;
}

class cAimCamera : public cCameraBase {
public:
    explicit cAimCamera(uCameraManage* owner) : cCameraBase(ID_FPS, owner) {}
    rCameraBase* getResource() override { return nullptr; }
};

TEST(MotionBlend, FirstPersonWeightFallsToSeventyPercent) {
    uCameraManage manager;
    manager.addCamera(uCameraManage::CAM_FPS, new cAimCamera(&manager));
    manager.changeCamera(0);
    cMotionBlendProc blend(&manager);
    manager.mDeltaTime = 1.0f;  // 1/30 s a frame
    for (int i = 0; i < 4; ++i) blend.update(1.0f / 30);
    EXPECT_NEAR(blend.mWeightA, 1.0f - 4 * 2.0f / 30, 1e-5);
    blend.update(1.0f / 30);
    EXPECT_FLOAT_EQ(blend.mWeightA, 0.7f);
    EXPECT_FLOAT_EQ(blend.mWeightB, 1.0f);
}

f32 gSlopeNormalY = 1.0f;
bool slopeGround(const uCoord*, KzVector3* normal) {
    // Leaning forward (+z): the ground falls away ahead.
    const f32 s = std::sqrt(1.0f - gSlopeNormalY * gSlopeNormalY);
    *normal = {0.0f, gSlopeNormalY, s, 0.0f};
    return true;
}
u32 gSlopeOperation = 0;
u32 slopeOperation() { return gSlopeOperation; }

TEST(Slope, IgnoredAngleDescentAndOperationTypes) {
    cSlopeProc::setGroundQuery(&slopeGround);
    cSlopeProc::setOperationQuery(&slopeOperation);
    uCameraManage manager;
    manager.setFlag(uCameraManage::FLAG_SLOPE, true);
    uSlopeChara chara;
    chara.setState(cUnit::STATE_ACTIVE);
    chara.updateLocalMatrix();
    chara.updateWorldMatrix();
    manager.setTarget(&chara);
    cSlopeProc slope(&manager);

    gSlopeNormalY = std::cos(8.0f * 0.017453292f);
    slope.prepare();
    EXPECT_FALSE(slope.update(0.0f));
    EXPECT_FLOAT_EQ(slope.mRotX, 0.0f);

    gSlopeNormalY = std::cos(20.0f * 0.017453292f);
    slope.prepare();
    slope.update(0.0f);
    const f32 target = 0.8f * 20.0f * 0.017453292f;
    EXPECT_NEAR(slope.mRotX, 0.2f * target, 1e-4);
    EXPECT_NEAR(manager.mBasePitch[0], slope.mRotX, 1e-6);

    gSlopeOperation = 1;
    slope.prepare();
    slope.update(0.0f);
    EXPECT_FLOAT_EQ(manager.mBasePitch[0], 0.0f);
    EXPECT_FLOAT_EQ(manager.mBasePitch[1], 0.0f);
    gSlopeOperation = 0;
    cSlopeProc::setGroundQuery(nullptr);
    cSlopeProc::setOperationQuery(nullptr);
}

}  // namespace
