#include <gtest/gtest.h>

#include "engine/sound/SoundSourceAccess.h"
#include "engine/sound/rSoundSourceMSADPCM.h"
#include "engine/sound/rSoundSourceOggVorbis.h"
#include "tests/engine/sound/SoundSystemFixture.h"
#include "tests/support/SoundSourceWriter.h"

namespace {

using soundtest::SoundSystemTest;

// An "xsew" of `blocks` blocks held in memory. A memory stream lends its
// bytes to the source, so they are kept for the whole program.
rSoundSourceMSADPCM* accessXsew(u32 blocks, u32 loopStart, u32 lastFrame, u32 channels = 1) {
    static std::vector<std::vector<u8>> kept;
    soundsource::XsewSpec spec;
    spec.channels = channels;
    spec.blocks = blocks;
    spec.loopStart = loopStart;
    spec.lastFrame = lastFrame;
    kept.push_back(soundsource::makeXsew(spec));
    KzMemoryStream stream(kept.back().data(), static_cast<u32>(kept.back().size()), KzMemoryStream::MODE_READ);
    auto* source = new rSoundSourceMSADPCM;
    EXPECT_TRUE(source->load(&stream));
    return source;
}

TEST(rSoundSourceAccess, DescribesSourcesAndNothingElse) {
    cSoundSourceAccess* access = cSoundSourceAccess::get();
    ASSERT_NE(access, nullptr);
    rSoundSourceMSADPCM* looped = accessXsew(8, 128, 511, 2);
    SoundSourceInfo info;
    ASSERT_TRUE(access->describe(looped, &info));
    EXPECT_TRUE(info.ready);
    EXPECT_TRUE(info.decodedWhole);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.length, looped->getInfo()->Samples);
    EXPECT_EQ(info.loopStart, static_cast<s32>(looped->getInfo()->LoopStart));
    EXPECT_EQ(info.loopEnd, static_cast<s32>(looped->getInfo()->LoopEnd));
    EXPECT_TRUE(info.loops());

    // An empty source has no data; a bank is no source at all.
    rSoundSourceOggVorbis empty;
    SoundSourceInfo none;
    ASSERT_TRUE(access->describe(&empty, &none));
    EXPECT_FALSE(none.ready);
    EXPECT_FALSE(none.decodedWhole);
    rSoundBank bank;
    EXPECT_FALSE(access->describe(&bank, &none));
    looped->release();
}

// A kind-0 note whose source is an "xsew" in memory now binds a native
// voice and plays its data.
TEST_F(SoundSystemTest, KindZeroNoteWithASourceStarts) {
    rSoundRequest* res = seRequests({{}});
    const rSoundBank::Entry* note = res->getEntry(0)->getBank()->getEntry(0);
    ASSERT_NE(note, nullptr);
    auto* entry = const_cast<rSoundBank::Entry*>(note);
    entry->bytes[8] = 0;  // kind 0: play the source
    entry->source = accessXsew(8, 0, 0);

    sound->requestSe(res, 0, 7);
    frame();
    tick();
    EXPECT_EQ(playingSe(), 1u);
    u32 bound = 0;
    for (u32 i = 0; i < sSound::SE_VOICE_NUM; ++i)
        if (seNative(i)->getSource() == entry->source) ++bound;
    EXPECT_EQ(bound, 1u);
}

}  // namespace
