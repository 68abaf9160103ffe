#include "engine/render_unit/uGraphPatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/system/cFrameClock.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using namespace nGraphComponent;

// A main object's clock of a fixed frame.
class FixedClock : public cFrameClock {
public:
    FixedClock(f32 delta, f32 rate) : mDelta(delta), mRate(rate) { install(this); }
    ~FixedClock() { uninstall(this); }
    f32 getDeltaTime() const override { return mDelta; }
    bool isPaused() const override { return false; }
    bool isEnding() const override { return false; }
    f32 getFrameRate() const override { return mRate; }

private:
    f32 mDelta, mRate;
};

// The "test" patch: a filter whose colour's alpha is an oscillator around 100.
void writeTestPatch(const std::string& root) {
    rGraphPatch patch;
    Graph& g = patch.getGraph();
    auto* filter = static_cast<Filter*>(g.add(&Filter::DTI));
    auto* color = static_cast<Color*>(g.add(&Color::DTI));
    auto* osc = static_cast<Oscillator*>(g.add(&Oscillator::DTI));
    color->mColor = 0xFF000000;
    osc->mOscillator.mBaseValue = 100.0f;
    static_cast<Edge*>(g.add(&Edge::DTI))->connect(filter, &filter->mInputColor, color, &color->mOutput);
    static_cast<Edge*>(g.add(&Edge::DTI))->connect(color, &color->mInputA, osc, &osc->mOutput);
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(patch.save(&out));
    std::ofstream(root + "/nativePC/test.gpt", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.getBuffer()), out.tell());
}

class GraphPatchUnitTest : public ::testing::Test {
protected:
    void SetUp() override { fixture.render->beginFrame(); }
    void TearDown() override { fixture.render->endFrame(); }

    shadertest::ShaderRoot root;
    testsupport::RenderFixture fixture{64, 32, true};
};

TEST_F(GraphPatchUnitTest, MovesItsPatchByTheFrameTimeAndDrawsItIntoItsPass) {
    writeTestPatch(root.root);
    uGraphPatch unit;
    ASSERT_NE(unit.getPatch(), nullptr);
    ASSERT_TRUE(unit.getPatch()->isLoaded());
    EXPECT_EQ(unit.mPass, 11u);
    EXPECT_EQ(unit.mDrawMode, 1u);
    KzPropertyList list;
    unit.createProperty(&list);
    EXPECT_NE(list.findByName("mPass"), nullptr);
    EXPECT_NE(list.findByName("mPriority"), nullptr);

    // 7.5 frames at 30 a second: 15 sixtieths, a quarter of the sine.
    FixedClock clock(7.5f, 30.0f);
    unit.move();
    unit.mPass = 22;
    unit.mPriority = 9;
    testsupport::ProgramDraw draw;
    testsupport::DrawList sortList(16);
    sortList.begin(&draw);
    unit.draw(&draw);
    ASSERT_EQ(draw.getTagNum(), 1u);
    const cDraw::SortEntry& entry = draw.getList()[0];
    EXPECT_EQ(entry.key >> 27, 22u);
    EXPECT_EQ(entry.key & 0x7FFFFFF, 9u);
    const cDraw::DrawRecord* quad = testsupport::asDraw(entry.record);
    u32 colour;
    std::memcpy(&colour, fixture.render->getVertexPoolBase() + quad->stream->offset[0] + 12, 4);
    EXPECT_EQ(colour, 0x65000000u);  // alpha 101

    // A disabled root neither moves nor draws.
    unit.getPatch()->getGraph().getRoot()->mEnable = false;
    unit.move();
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 1u);
}

TEST_F(GraphPatchUnitTest, WithoutAPatchFileItDoesNothing) {
    uGraphPatch unit;
    if (unit.getPatch()) {
        EXPECT_FALSE(unit.getPatch()->isLoaded());
    }
    testsupport::ProgramDraw draw;
    testsupport::DrawList sortList(16);
    sortList.begin(&draw);
    unit.move();
    unit.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 0u);
}

}  // namespace
