#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/KzStream.h"
#include "engine/sound_unit/rSoundSequenceSe.h"
#include "engine/sound_unit/uSoundSequenceSe.h"
#include "tests/engine/sound_unit/SoundUnitFixture.h"

namespace {

struct SequenceCommand {
    u8 command;
    f32 value1;
    f32 value2;
};

class SoundSequenceTest : public soundunittest::SoundUnitTest {
protected:
    void SetUp() override { resource->setSeResource(bank); }
    void TearDown() override {
        unit.reset();
        resource->release();
        bank->release();
        SoundUnitTest::TearDown();
    }
    void script(const std::vector<SequenceCommand>& commands, u16 requestNo = 7) {
        rSoundSequenceSe::SequenceSe* s = resource->addSequence(requestNo);
        for (const SequenceCommand& c : commands) s->addCommand(c.command, c.value1, c.value2);
    }
    void start() {
        unit->setSequenceSe(resource);
        unit->mSeqState = uSoundSequenceSe::STATE_PLAY;
    }
    // Runs one frame and answers the plays it queued.
    size_t frame() {
        clearQueues();
        unit->move();
        return plays(false, bank).size();
    }
    rSoundRequest* bank = new rSoundRequest();
    rSoundSequenceSe* resource = new rSoundSequenceSe();
    std::unique_ptr<uSoundSequenceSe> unit = std::make_unique<uSoundSequenceSe>();
};

TEST_F(SoundSequenceTest, ScriptsPlayAndFinishInTheirFirstPass) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<SequenceCommand> commands;
        size_t plays;
    };
    std::vector<SequenceCommand> far(300, SequenceCommand{0, 0, 0});
    far.push_back({6, 2, 0});
    far.push_back({1, 0, 0});
    far.push_back({7, 0, 0});
    const Case cases[] = {
        {"random wait of 100..100 is 0", {{2, 100, 100}, {1, 0, 0}}, 2},
        {"loop of 3", {{6, 3, 0}, {1, 0, 0}, {7, 0, 0}}, 3},
        {"loops of 0 and 1 run once", {{6, 0, 0}, {1, 0, 0}, {7, 0, 0}, {6, 1, 0}, {1, 0, 0}, {7, 0, 0}}, 2},
        {"nested loops", {{6, 2, 0}, {6, 3, 0}, {1, 0, 0}, {7, 0, 0}, {7, 0, 0}}, 6},
        {"lone play of 500 ms", {{1, 500, 0}}, 1},
        {"endless loop without a wait ends", {{6, -1, 0}, {1, 0, 0}, {7, 0, 0}}, 2},
        {"loop start past command 255", far, 2},
        {"fifth open loop ends the script", {{6, 2, 0}, {6, 2, 0}, {6, 2, 0}, {6, 2, 0}, {6, 2, 0}, {1, 0, 0}}, 1},
        {"loop end without a start", {{7, 0, 0}, {1, 0, 0}}, 1},
        {"non-finite values count as 0", {{2, nan, inf}, {6, inf, 0}, {1, 0, 0}, {7, 0, 0}}, 2},
        {"unknown commands do nothing", {{200, 1, 1}, {4, 9, 9}, {1, 0, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resource->release();
        resource = new rSoundSequenceSe();
        resource->setSeResource(bank);
        unit = std::make_unique<uSoundSequenceSe>();
        script(c.commands);
        start();
        EXPECT_EQ(frame(), c.plays);
        EXPECT_TRUE(unit->getSequenceState(0)->finished);
        EXPECT_EQ(frame(), 0u);
    }
}

TEST_F(SoundSequenceTest, WaitsLoseAFrameInThePassThatSetsThem) {
    script({{1, 90, 0}, {1, 0, 0}});
    start();
    std::vector<size_t> seen;
    for (int i = 0; i < 8; ++i) seen.push_back(frame());
    // 90 ms at 60 frames a second: six frames of waiting, the second play in the seventh.
    EXPECT_EQ(seen, (std::vector<size_t>{1, 0, 0, 0, 0, 0, 1, 0}));
}

TEST_F(SoundSequenceTest, StopsReleaseItsOwnSoundsAndVolumesFollow) {
    script({{3, -6, 0}, {1, 1000, 0}}, 9);
    unit->mVolume = 0.0f;
    start();
    frame();
    std::vector<sSound::Request> volumes = commands(false, sSound::CMD_PARAM, 33);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_NEAR(volumes[0].params.w[0].f, std::pow(10.0f, -0.3f), 1e-5f);
    EXPECT_EQ(volumes[0].requestNo, 9);

    unit->mSeqState = uSoundSequenceSe::STATE_STOP;
    frame();
    const std::vector<sSound::Request> stops = commands(false, sSound::CMD_STOP, 1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].requestNo, -1);
    EXPECT_EQ(stops[0].owner, reinterpret_cast<intptr_t>(unit.get()));
    EXPECT_EQ(unit->mSeqState, uSoundSequenceSe::STATE_IDLE);
    EXPECT_FALSE(unit->getSequenceState(0)->finished);

    unit->mVolume = -100.0f;  // below -96 dB: silence
    frame();
    volumes = commands(false, sSound::CMD_PARAM, 33);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].params.w[0].f, 0.0f);
}

TEST_F(SoundSequenceTest, KillWhenFinishedEndsTheUnitAFrameLater) {
    script({{1, 0, 0}});
    auto* u = new uSoundSequenceSe();
    ASSERT_TRUE(units.addUnit(0, u, 0));
    u->setState(cUnit::STATE_ACTIVE);
    u->mKillWhenFinished = true;
    u->setSequenceSe(resource);
    u->mSeqState = uSoundSequenceSe::STATE_PLAY;
    u->move();
    EXPECT_EQ(u->getState(), cUnit::STATE_ACTIVE);
    u->move();
    EXPECT_NE(u->getState(), cUnit::STATE_ACTIVE);
    units.killAll();
    units.cleanup();
}

// Loops nested without a wait would run for ever in one frame: the pass
// stops at its command budget and the script ends.
TEST_F(SoundSequenceTest, NestedLoopsWithoutAWaitEndAtTheBudget) {
    script({{6, 32767, 0}, {6, 32767, 0}, {6, 32767, 0}, {0, 0, 0}, {7, 0, 0}, {7, 0, 0}, {7, 0, 0}});
    start();
    frame();
    EXPECT_TRUE(unit->getSequenceState(0)->finished);
}

TEST_F(SoundSequenceTest, StatesFollowAReloadedResourcesCount) {
    script({{1, 1000, 0}});
    start();
    frame();
    script({{1, 1000, 0}}, 8);  // the resource now has two sequences
    EXPECT_EQ(frame(), 1u);
    ASSERT_NE(unit->getSequenceState(1), nullptr);
}

TEST_F(SoundSequenceTest, ResourceRoundTripsThroughItsObjectFile) {
    resource->mPauseStatus = 2;
    script({{6, 3, 0}, {2, 10, 20}, {7, 0, 0}}, 12);
    std::vector<u8> bytes(1 << 16);
    KzMemoryStream out(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(resource->save(&out));
    bytes.resize(out.tell());
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* loaded = new rSoundSequenceSe();
    ASSERT_TRUE(loaded->load(&in));
    EXPECT_EQ(loaded->mPauseStatus, 2);
    ASSERT_EQ(loaded->getSequenceNum(), 1u);
    const rSoundSequenceSe::SequenceSe* s = loaded->getSequence(0);
    EXPECT_EQ(s->mRequestNo, 12);
    ASSERT_EQ(s->getCommandNum(), 3u);
    EXPECT_EQ(s->getCommand(1)->mCommand, 2);
    EXPECT_EQ(s->getCommand(1)->mValue2, 20.0f);
    EXPECT_EQ(loaded->getSequence(1), nullptr);
    loaded->release();
}

}  // namespace
