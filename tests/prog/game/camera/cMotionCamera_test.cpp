#include "prog/game/camera/cMotionCamera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/scene/rCameraList.h"
#include "prog/game/camera/rMotionCamera.h"
#include "prog/game/camera/uCameraManage.h"

namespace {

// A camera list whose cuts have the given headers (16 bytes) and frame counts.
rCameraList* makeCutList(const std::vector<std::pair<std::vector<u8>, u32>>& cuts, u32 slots) {
    std::vector<u8> b(8 + 4 * slots, 0);
    const u32 tag = rCameraList::TAG;
    std::memcpy(b.data(), &tag, 4);
    b[4] = 4;
    b[6] = static_cast<u8>(slots);
    for (u32 i = 0; i < cuts.size(); ++i) {
        const u32 at = static_cast<u32>(b.size());
        b.resize(at + rCameraList::ENTRY_SIZE, 0);
        std::memcpy(b.data() + at, cuts[i].first.data(), cuts[i].first.size());
        std::memcpy(b.data() + at + 16, &cuts[i].second, 4);
        const u32 slot = i == cuts.size() - 1 && slots > cuts.size() ? slots - 1 : i;
        std::memcpy(b.data() + 8 + 4 * slot, &at, 4);
    }
    rCameraList* list = new rCameraList();
    KzMemoryStream stream(b.data(), static_cast<u32>(b.size()), KzMemoryStream::MODE_READ);
    EXPECT_TRUE(list->load(&stream));
    return list;
}

struct MotionFixture : ::testing::Test {
    void SetUp() override {
        manager.setState(cUnit::STATE_ACTIVE);
        ASSERT_EQ(manager.createCamera(uCameraManage::CAM_MOTION), 0);
        motion = static_cast<cMotionCamera*>(manager.getCameraAt(0));
        interp = new rMotionCamera();
        for (f32 seconds : {1.0f, 2.0f, 3.0f}) {
            rCameraBase::cInterp* e = new rCameraBase::cInterp();
            e->mLagMainGamma = seconds;
            e->mInterpSec = seconds;
            elements.push_back(e);
        }
        struct Fill : rMotionCamera {
            static void put(rMotionCamera* r, std::vector<rCameraBase::cInterp*>& e) {
                static_cast<Fill*>(r)->mArray = e;
            }
        };
        Fill::put(interp, elements);
        motion->setInterpResource(interp);
        interp->release();
    }
    void enter(rCameraList* list, s32 cut) {
        motion->play(list, cut, 0.0f, 0.0f, 1.0f, false, false);
        list->release();
        manager.changeCamera(0);
        manager.finalMove();
    }
    uCameraManage manager;
    cMotionCamera* motion = nullptr;
    rMotionCamera* interp = nullptr;
    std::vector<rCameraBase::cInterp*> elements;
};

TEST_F(MotionFixture, HeadersChooseTheBlends) {
    struct Case {
        std::vector<u8> header;
        f32 seconds;
        f32 gamma;
    };
    const Case cases[] = {
        {std::vector<u8>(16, 0), 0.2f, 1.0f},                                 // all zero: 0.2 s, element 0
        {{0, 0, 0, 0, 0, 0, 2, 0, 0xF4, 0x01, 0, 0, 0, 0, 0, 0}, 0.5f, 3.0f},  // 500 ms, element 2
    };
    for (const Case& c : cases) {
        enter(makeCutList({{c.header, 60}}, 1), 0);
        EXPECT_NEAR(motion->mInterp.mInterpSec, c.seconds, 1e-6);
        EXPECT_FLOAT_EQ(motion->mInterp.mLagMainGamma, c.gamma);
        manager.changeCamera(-1);
        manager.finalMove();
    }
}

TEST_F(MotionFixture, CutInStartsWithoutBlendAndReturnFrameHandsBack) {
    std::vector<u8> header(16, 0);
    header[0] = 1;   // cut in
    header[2] = 20;  // return margin
    header[8] = 0xF4;
    header[9] = 0x01;
    motion->play(makeCutList({{header, 120}}, 1), 0, 0.0f, 99.0f, 1.0f, false, false);
    motion->mObject.getResource()->release();
    // A change is pending; the manager enters the cut in its next pass.
    manager.setFlag(uCameraManage::FLAG_CHANGED, true);
    manager.mCameraNo = 0;
    manager.finalMove();
    EXPECT_TRUE(motion->isReturnSet());
    EXPECT_EQ(motion->getReturnFrame(), 100u);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_TRANSITION_DONE));
    EXPECT_FLOAT_EQ(motion->mObject.mFrame, 100.0f);
    // Frame 100 reached: the next request is the third-person camera (none here: no camera).
    EXPECT_EQ(manager.mCameraNo, -1);
    EXPECT_FALSE(motion->isCutEnd());
    motion->mObject.mFrame = 119.0f;
    EXPECT_TRUE(motion->isCutEnd());
}

TEST_F(MotionFixture, VariantPlaysTheSecondSetOfCuts) {
    rCameraList* list = makeCutList({{std::vector<u8>(16, 1), 30}, {std::vector<u8>(16, 1), 30}}, 54);
    manager.mCutVariant = 2;
    motion->play(list, 3, 0.0f, 0.0f, 1.0f, false, false);
    list->release();
    manager.changeCamera(0);
    manager.finalMove();
    EXPECT_EQ(motion->getCameraNo(), 53);
    EXPECT_EQ(motion->mObject.mCut, 53u);
    EXPECT_TRUE(motion->hasCut());
}

TEST_F(MotionFixture, MissingCutHoldsTheShownView) {
    manager.mCameraPos = {1, 2, 3, 0};
    manager.mFov = 33.0f;
    rCameraList* list = makeCutList({}, 2);
    EXPECT_FALSE(motion->play(list, 1, 0.5f, 0.0f, 1.0f, false, false));
    list->release();
    EXPECT_FLOAT_EQ(motion->mObject.mCameraPos.z, 3.0f);
    EXPECT_FLOAT_EQ(motion->mObject.mFov, 33.0f);
    EXPECT_TRUE(manager.isFlag(uCameraManage::FLAG_TRANSITION));
}

}  // namespace
