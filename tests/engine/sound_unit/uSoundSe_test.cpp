#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound_unit/uSoundSe.h"
#include "engine/sound_unit/uSoundStream.h"
#include "engine/unit/uCoord.h"
#include "tests/engine/sound_unit/SoundUnitFixture.h"

namespace {

using soundunittest::v3;

class SoundSeUnitTest : public soundunittest::SoundUnitTest {
protected:
    void TearDown() override {
        se.reset();
        stream.reset();
        bank->release();
        streamBank->release();
        SoundUnitTest::TearDown();
    }
    std::vector<sSound::Request> frame(cUnit* unit) {
        clearQueues();
        unit->move();
        return queued(false);
    }
    rSoundRequest* bank = new rSoundRequest();
    rSoundStreamRequest* streamBank = new rSoundStreamRequest();
    std::unique_ptr<uSoundSe> se = std::make_unique<uSoundSe>();
    std::unique_ptr<uSoundStream> stream = std::make_unique<uSoundStream>();
    uCoord model;
};

TEST_F(SoundSeUnitTest, RisingCallFlagPlaysOncePerRise) {
    se->setSe(bank);
    se->mSeId = 4;
    se->mSeCallFlag = true;
    frame(se.get());
    EXPECT_EQ(plays(false).size(), 1u);
    EXPECT_FALSE(se->mSeCallFlag);
    se->mSeCallFlag = true;  // set again at once: seen true last frame, no rise
    frame(se.get());
    EXPECT_TRUE(plays(false).empty());
    EXPECT_TRUE(se->mSeCallFlag);
    se->mSeCallFlag = false;
    frame(se.get());
    se->mSeCallFlag = true;
    frame(se.get());
    EXPECT_EQ(plays(false).size(), 1u);
}

TEST_F(SoundSeUnitTest, CallModesPlaceTheSound) {
    struct Case {
        u32 mode;
        u32 positionKind;  // the play's subcommand (0 none, 1 point, 2 attached)
        bool plays;
    };
    const Case cases[] = {{0, 1, true}, {1, 2, true}, {3, 2, true}, {4, 0, true}, {5, 0, false}, {2, 1, false}};
    se->setSe(bank);
    se->mpTgtModel = &model;
    se->mSePos = v3(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        se->mSeCallMode = c.mode;
        se->mSeCallFlag = true;
        frame(se.get());
        const std::vector<sSound::Request> p = plays(false);
        ASSERT_EQ(p.size(), c.plays ? 1u : 0u);
        EXPECT_FALSE(se->mSeCallFlag);  // consumed either way
        if (c.plays) {
            EXPECT_EQ(p[0].subcommand, c.positionKind);
            EXPECT_EQ(p[0].owner, reinterpret_cast<intptr_t>(se.get()));
        }
        se->mSeCallFlag = false;
        frame(se.get());
    }
}

TEST_F(SoundSeUnitTest, VolumeAndPitchGoOutEveryFrame) {
    se->mIsUseThisID = false;
    se->mSeId = 6;
    se->mSePitch = 50.0f;
    for (f32 db : {-6.0f, -96.0f}) {
        se->mSeVolume = db;
        frame(se.get());
        const std::vector<sSound::Request> volume = commands(false, sSound::CMD_PARAM, 33);
        ASSERT_EQ(volume.size(), 1u);
        EXPECT_NEAR(volume[0].params.w[0].f, db > -96.0f ? std::pow(10.0f, -0.3f) : 0.0f, 1e-6f);
        EXPECT_EQ(volume[0].owner, -1);
        EXPECT_EQ(volume[0].resource, nullptr);
        EXPECT_EQ(volume[0].requestNo, 6);
        // The pitch is set, not added, so it stays where it is frame after frame.
        const std::vector<sSound::Request> pitch = commands(false, sSound::CMD_PARAM, 9);
        ASSERT_EQ(pitch.size(), 1u);
        EXPECT_EQ(pitch[0].params.w[0].i, 50);
        EXPECT_TRUE(commands(false, sSound::CMD_PARAM, 10).empty());
    }
}

TEST_F(SoundSeUnitTest, StreamStartsByModeAndSendsLevels) {
    stream->setStream(streamBank);
    stream->mStreamId = 2;
    stream->mStreamPos = v3(4, 5, 6);
    stream->mpTgtModel = &model;
    stream->init();
    EXPECT_EQ(stream->getScheduler(), nullptr);  // listed by no scheduler: never pauses
    struct Case {
        u32 mode;
        size_t plays;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 1}, Case{7, 0}}) {
        SCOPED_TRACE(c.mode);
        stream->mStreamMode = c.mode;
        stream->mStreamCallFlag = true;
        clearQueues();
        stream->move();
        EXPECT_EQ(plays(true).size(), c.plays);
        EXPECT_FALSE(stream->mStreamCallFlag);
        stream->move();
    }
    stream->mStreamVolume = -100.0f;
    stream->mStreamPitch = 30.0f;
    stream->mIsUseThisID = false;
    clearQueues();
    stream->move();
    const std::vector<sSound::Request> volume = commands(true, sSound::CMD_PARAM, 1);
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_EQ(volume[0].params.w[0].f, 0.0f);
    EXPECT_EQ(volume[0].owner, -1);
    EXPECT_EQ(commands(true, sSound::CMD_PARAM, 9).size(), 1u);
    EXPECT_TRUE(commands(true, sSound::CMD_PARAM, 10).empty());
}

// Without the sound system every request does nothing.
TEST(SoundSeUnitAlone, WithoutTheSoundSystemNothingHappens) {
    ASSERT_EQ(sSound::getInstance(), nullptr);
    auto* bank = new rSoundRequest();
    uSoundSe se;
    se.setSe(bank);
    se.mSeCallFlag = true;
    se.move();
    EXPECT_FALSE(se.mSeCallFlag);
    EXPECT_EQ(se.findRequest(bank, 0, 0), 0u);
    uSoundStream stream;
    stream.mStreamCallFlag = true;
    stream.move();
    EXPECT_EQ(stream.findStream(nullptr, 0, 0), 0u);
    bank->release();
}

}  // namespace
