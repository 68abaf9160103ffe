#include <gtest/gtest.h>

#include "engine/sound/SoundSourceAccess.h"
#include "tests/engine/sound/SoundSystemFixture.h"

namespace {

using soundtest::SoundSystemTest;
using Voice = sSound::cVoice;

// Answers for the one stand-in source of these tests: a mono stream that
// does not loop.
class StreamTestAccess : public cSoundSourceAccess {
public:
    StreamTestAccess() : mPrevious(get()) { install(this); }
    ~StreamTestAccess() override { install(mPrevious); }
    bool describe(cResource*, SoundSourceInfo* out) override {
        out->ready = true;
        out->channels = 1;
        out->length = 48000;
        return true;
    }
    u32 resolveStartPoint(cResource*, u32 unit, s32 value) override { return unit == 1 ? static_cast<u32>(value) : 0; }
    void releaseVoice(cResource*, const void*) override { ++released; }
    int released = 0;

private:
    cSoundSourceAccess* mPrevious;
};

struct StreamEntry {
    u16 number;
    u32 kind;
    u32 fadeTime = 0;
    u32 linkLimit = 0;
};

// A "stqr" of one streamed source and the given requests, all naming it.
soundtest::Bytes streamFile(const std::vector<StreamEntry>& entries) {
    soundtest::Bytes b;
    b.tag("STQR").u32v(1).u32v(1).u32v(static_cast<u32>(entries.size())).zeros(16).zeros(24);
    b.putU32(32, static_cast<u32>(b.size()));
    const size_t source = b.size();
    b.zeros(rSoundStreamRequest::SOURCE_SIZE);
    b.putU32(source + 8, 48000);
    b.putU32(source + 12, 1);
    b.putU32(source + 16, 48000);
    b.putU32(36, static_cast<u32>(b.size()));
    for (const StreamEntry& e : entries) {
        const size_t at = b.size();
        b.zeros(rSoundStreamRequest::REQUEST_SIZE);
        b.putU16(at, e.number);
        b.putU32(at + 4, 1);
        b.putU32(at + 8, e.kind);
        b.putU32(at + 12, 1);  // streamed
        for (u32 k = 0; k < 3; ++k) b.putU16(at + 18 + 2 * k, 0xFFFF);
        b.putU32(at + 28, e.linkLimit);
        b.putU16(at + 32, 0xFFFF);
        b.putU16(at + 34, 0xFFFF);
        b.putF32(at + 40, -96.0f);
        b.putF32(at + 100, -96.0f);
        for (u32 off : {56u, 60u, 64u, 108u, 128u}) b.putU32(at + off, 0xFFFFFFFFu);
        b.putU32(at + 68, e.fadeTime);
        b.putU32(at + 92, 0);
        b.putU32(at + 104, 100);
        b.putU16(at + 112, 0xFFFF);
        b.putU16(at + 114, 0xFFFF);
    }
    const u32 path = static_cast<u32>(b.size());
    b.text("sound\\stream_a");
    b.putU32(source, path);
    for (u32 off = 40; off <= 52; off += 4) b.putU32(off, static_cast<u32>(b.size()));
    return b;
}

class StreamTest : public SoundSystemTest {
protected:
    rSoundStreamRequest* streams(const std::vector<StreamEntry>& entries) {
        auto* res = new rSoundStreamRequest;
        EXPECT_TRUE(soundtest::loadBytes(*res, streamFile(entries).data()));
        mResources.push_back(res);
        // The source resource stands in for the decoder the record would make.
        res->getSourceRecord(0)->source = source;
        source->addRef();
        return res;
    }
    soundtest::RecordingVoice* streamNative() {
        return static_cast<soundtest::RecordingVoice*>(sound->getNativePool()->get(1, 0));
    }
    ~StreamTest() override { source->release(); }

    StreamTestAccess access;
    cResource* source = new rSoundBank;
};

TEST_F(StreamTest, StreamStartsOnceTheLoadThreadPreparedItAndEndsThroughIt) {
    rSoundStreamRequest* res = streams({{0, 1, 1000}});
    streamNative()->prepared = false;
    sound->requestStream(res, 0, 3);
    frame();
    sSound::cStreamVoice& v = sound->getStreamVoice(0);
    ASSERT_EQ(v.mLifeState, 1u);
    EXPECT_EQ(v.mFadeMode, 1u);  // fading in from silence
    tick();
    EXPECT_EQ(streamNative()->starts, 0);
    const s32 before = source->getRefCount();
    ASSERT_TRUE(native->runLoad(*sound));
    EXPECT_EQ(v.mpSource, source);
    EXPECT_EQ(source->getRefCount(), before + 2);  // the voice and its native voice
    EXPECT_EQ(streamNative()->fills, 1);
    streamNative()->prepared = true;
    tick();
    EXPECT_EQ(streamNative()->starts, 1);
    for (int i = 0; i < 5; ++i) tick(100);
    EXPECT_NEAR(v.mVolume, 0.5f, 1e-5f);
    for (int i = 0; i < 6; ++i) tick(100);
    EXPECT_EQ(v.mFadeMode, 0u);
    EXPECT_FLOAT_EQ(v.mVolume, 1.0f);

    sound->stopStream(res, 0, -1, false);
    frame();
    EXPECT_EQ(v.mLifeState, 4u);
    ASSERT_TRUE(native->runLoad(*sound));
    EXPECT_EQ(streamNative()->flushes, 1);
    tick();
    ASSERT_TRUE(native->runLoad(*sound));
    tick();
    EXPECT_EQ(v.mLifeState, 0u);
    EXPECT_EQ(source->getRefCount(), before);
    EXPECT_EQ(access.released, 1);
}

TEST_F(StreamTest, PreparedStreamWaitsPausedForItsResume) {
    rSoundStreamRequest* res = streams({{0, 10}});
    sound->requestStream(res, 0, 3);
    frame();
    sSound::cStreamVoice& v = sound->getStreamVoice(0);
    EXPECT_EQ(v.mLifeState, 2u);
    EXPECT_EQ(sound->findRequest(nullptr, 0, -1), 2u);
    sound->resumeStream(res, 0, 3, false);
    frame();
    EXPECT_EQ(v.mLifeState, 1u);
    EXPECT_EQ(streamNative()->resumes, 1);
    EXPECT_EQ(sound->getStreamPosition(res, 0, -1), 0u);
}

TEST_F(StreamTest, StreamLinkLimitTakesTheOlderVoice) {
    rSoundStreamRequest* res = streams({{0, 1, 0, 1}, {1, 1, 0, 1}});
    sound->requestStream(res, 0, 3);
    frame();
    sound->requestStream(res, 0, 3);  // equal priority without stealing: refused
    frame();
    u32 playing = 0;
    for (u32 i = 0; i < sSound::STREAM_VOICE_NUM; ++i) playing += sound->getStreamVoice(i).mLifeState != 0;
    EXPECT_EQ(playing, 1u);
    EXPECT_EQ(sound->findNewestStream(res, -1, -1), &sound->getStreamVoice(0));
}

}  // namespace
