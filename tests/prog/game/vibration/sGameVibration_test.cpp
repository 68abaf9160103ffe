#include "prog/game/vibration/sGameVibration.h"

#include <gtest/gtest.h>

#include "engine/app/rVibration.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "tests/engine/app/InputTestSupport.h"
#include "tests/engine/app/VibFileBuilder.h"

namespace {

class GameVibrationTest : public inputtest::InputFixture {
protected:
    void TearDown() override {
        delete vib;
        InputFixture::TearDown();
    }
    sGameVibration* vib = nullptr;
};

class uFixedCamera : public uCamera {
    KZ_DTI_DECLARE(uFixedCamera)
public:
    void getView(KzMatrix* out) override { *out = KzMatrix::identity(); }
    void getProjection(KzMatrix* out) override { *out = KzMatrix::identity(); }
};
KZ_DTI_DEFINE(uFixedCamera, uCamera, 0, 0);

}  // namespace

TEST_F(GameVibrationTest, PatternsPlayWithTheirPriority) {
    vib = new sGameVibration;
    static const vibtest::PadRamp ramp{false, 0, 0, 0.5f, 0.5f, 100000, 0, 0, 0};
    vibtest::VibFile file(30);
    for (int i = 0; i < 30; ++i) file.add({1, &ramp, 0, nullptr});
    vib->applyResource(vibtest::loadVib(file.bytes()));
    EXPECT_TRUE(vib->loadResource());  // already loaded
    EXPECT_EQ(vib->request(236), -1);
    EXPECT_EQ(vib->getPadVibrationNum(), 0u);
    EXPECT_EQ(vib->request(24), 0);
    EXPECT_EQ(vib->getSlot(0).mPriority, 1u);
    EXPECT_EQ(vib->getSlot(0).mPadMask, 1u);
    vib->setPadMask(2);
    EXPECT_EQ(vib->requestAt(12, KzVector3(0, 0, 0)), 1);
    EXPECT_EQ(vib->getSlot(1).mPriority, 2u);
    EXPECT_EQ(vib->getSlot(1).mPadMask, 2u);
    EXPECT_EQ(vib->requestAt(300, KzVector3(0, 0, 0)), -1);
    struct Case {
        u32 pattern, priority;
    };
    for (const Case c : {Case{0, 6}, Case{3, 4}, Case{8, 3}, Case{21, 5}, Case{35, 2}, Case{57, 5}, Case{58, 6},
                         Case{235, 6}, Case{236, 0}})
        EXPECT_EQ(sGameVibration::getPriority(c.pattern), c.priority) << c.pattern;
}

TEST_F(GameVibrationTest, PriorityIsAttenuatedInTheDistanceBand) {
    struct Case {
        f32 distance;
        u32 priority, expected;
    };
    const Case cases[] = {{1000, 2, 0}, {500, 2, 2}, {2000, 2, 2}, {750, 5, 3}, {1500, 5, 3}, {1000, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(sGameVibration::attenuatePriority(c.priority, c.distance * c.distance), c.expected) << c.distance;
}

TEST_F(GameVibrationTest, TheOffsetRateScalesPadLevelsUpToOne) {
    vib = new sGameVibration;
    EXPECT_FALSE(vib->loadResource());  // no resource manager
    static const vibtest::PadRamp ramp{false, 0, 0, 0.7f, 0.3f, 100, 0.5f, 0.0f, 100};
    rVibration* r = vibtest::loadVib(vibtest::VibFile(30).add({1, &ramp, 0, nullptr}).add({0, nullptr, 0, nullptr}).bytes());
    vib->setVibOffsetRate(2.0f);
    vib->applyResource(r);
    const u32 rec = r->getPadRecord(0);
    EXPECT_FLOAT_EQ(r->readF32(rec + rVibration::PAD_LOW_START), 1.0f);
    EXPECT_FLOAT_EQ(r->readF32(rec + rVibration::PAD_LOW_END), 0.6f);
    EXPECT_FLOAT_EQ(r->readF32(rec + rVibration::PAD_HIGH_START), 1.0f);
    EXPECT_EQ(vib->getVibration(), r);
    EXPECT_TRUE(vib->isLoaded());
}

#include <filesystem>
#include <fstream>

#include "engine/core/KzFile.h"
#include "engine/resource/sResource.h"
#include "tests/support/Wait.h"

TEST_F(GameVibrationTest, TheTableLoadsOnTheLoaderThreadAndAppliesOnceLoaded) {
    char pattern[] = "/tmp/quenvar_vib_XXXXXX";
    const std::string root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/nativePC/game/vib");
    static const vibtest::PadRamp ramp{false, 0, 0, 0.5f, 0.5f, 100, 0, 0, 0};
    const std::vector<u8> bytes = vibtest::VibFile(30).add({1, &ramp, 0, nullptr}).bytes();
    std::ofstream(root + "/nativePC/game/vib/grequen.vib", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string saved = getCurrentFolder();
    ASSERT_TRUE(setCurrentFolder(root.c_str()));
    auto* resources = new sResource;
    vib = new sGameVibration;
    // The first call only queues the request; later frames poll it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return vib->loadResource(); })) << "the table never loaded";
    ASSERT_NE(vib->getVibration(), nullptr);
    EXPECT_TRUE(vib->getVibration()->isLoaded());
    EXPECT_TRUE(vib->isLoaded());
    delete vib;
    vib = nullptr;
    delete resources;
    setCurrentFolder(saved.c_str());
    std::filesystem::remove_all(root);
}

TEST_F(GameVibrationTest, APositionedPatternLosesPriorityByItsDistanceToViewportZerosCamera) {
    vib = new sGameVibration;
    static const vibtest::PadRamp ramp{false, 0, 0, 0.5f, 0.5f, 100000, 0, 0, 0};
    vibtest::VibFile file(30);
    for (int i = 0; i < 30; ++i) file.add({1, &ramp, 0, nullptr});
    vib->applyResource(vibtest::loadVib(file.bytes()));
    sCamera cameras;
    uFixedCamera camera;
    camera.mCameraPos = KzVector3(0.0f, 0.0f, 100.0f);
    // Without a camera nothing weakens pattern 12 (priority 2).
    EXPECT_EQ(vib->requestAt(12, KzVector3(0.0f, 0.0f, 1100.0f)), 0);
    EXPECT_EQ(vib->getSlot(0).mPriority, 2u);
    cameras.setCamera(0, &camera);
    // 1000 from the camera: inside the band, so priority 2 drops to none.
    EXPECT_EQ(vib->requestAt(12, KzVector3(0.0f, 0.0f, 1100.0f)), -1);
    EXPECT_EQ(vib->requestAt(0, KzVector3(0.0f, 0.0f, 1100.0f)), 1);
    EXPECT_EQ(vib->getSlot(1).mPriority, 4u);
    // 400 away is nearer than the band: unchanged.
    EXPECT_EQ(vib->requestAt(12, KzVector3(0.0f, 0.0f, 500.0f)), 2);
    EXPECT_EQ(vib->getSlot(2).mPriority, 2u);
}
