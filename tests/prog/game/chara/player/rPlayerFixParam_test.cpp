#include "prog/game/chara/player/rPlayerFixParam.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KzStream.h"

namespace {

std::vector<u8> pfpFile(u32 magic, u32 version, u32 floats) {
    std::vector<u8> bytes;
    auto word = [&](u32 v) {
        for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
    };
    word(magic);
    word(version);
    // Each field carries 2.0 (as float bits), the voices read 2.0's bits too.
    for (u32 i = 0; i < floats; ++i) word(0x40000000u);
    return bytes;
}

rPlayerFixParam* loadPfp(std::vector<u8> bytes, bool* ok) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* r = new rPlayerFixParam;
    *ok = r->load(&in);
    return r;
}

TEST(PlayerFixParam, EachVersionReadsOnlyItsFields) {
    bool ok = false;
    // Version 0: the move offset and the spare word only.
    rPlayerFixParam* r = loadPfp(pfpFile(rPlayerFixParam::MAGIC, 0, 60), &ok);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(r->mTechMoveOffset.z, 2.0f);
    EXPECT_FLOAT_EQ(r->mSpare, 2.0f);
    EXPECT_FLOAT_EQ(r->mBaseHeight, 0.0f);
    EXPECT_FLOAT_EQ(r->mChargeTime, 1.0f);
    EXPECT_FLOAT_EQ(r->mChargeTimeCoop, 1.0f);
    EXPECT_EQ(r->mEmotionVoice[3], -1);
    r->release();

    // Version 3: up to the charge time; voices, blow offset, push point and
    // the co-op charge time keep their defaults.
    r = loadPfp(pfpFile(rPlayerFixParam::MAGIC, 3, 60), &ok);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(r->mBaseHeightDive, 2.0f);
    EXPECT_FLOAT_EQ(r->mTechSpeedCurve.y[7], 2.0f);
    EXPECT_FLOAT_EQ(r->mChargeTime, 2.0f);
    EXPECT_EQ(r->mEmotionVoice[0], -1);
    EXPECT_FLOAT_EQ(r->mBlowMoveOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(r->mAttackPushPoint.y, 0.0f);
    EXPECT_FLOAT_EQ(r->mChargeTimeCoop, 1.0f);
    r->release();
}

TEST(PlayerFixParam, WrongMagicFailsWithDefaultsAndShortFileReadsZeros) {
    bool ok = true;
    rPlayerFixParam* r = loadPfp(pfpFile(0x00415441, 7, 60), &ok);
    EXPECT_FALSE(ok);
    EXPECT_FLOAT_EQ(r->mTechMoveOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(r->mChargeTime, 1.0f);
    EXPECT_EQ(r->mEmotionVoice[1], -1);
    r->release();

    // A version-7 file that ends after the base heights: the rest reads 0.
    r = loadPfp(pfpFile(rPlayerFixParam::MAGIC, 7, 7), &ok);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(r->mBaseHeightDive, 2.0f);
    EXPECT_FLOAT_EQ(r->mChargeTime, 0.0f);
    EXPECT_EQ(r->mEmotionVoice[2], 0);
    EXPECT_FLOAT_EQ(r->mChargeTimeCoop, 0.0f);
    r->release();

    // Empty input: no magic.
    r = loadPfp({}, &ok);
    EXPECT_FALSE(ok);
    r->release();
}

TEST(PlayerFixParam, SaveThenLoadGivesEveryFieldBack) {
    auto* a = new rPlayerFixParam;
    a->mTechMoveOffset = KzVector3(1, 2, 3, 0);
    a->mSpare = 4;
    a->mBaseHeight = 5;
    a->mBaseHeightSurface = 6;
    a->mBaseHeightDive = 7;
    for (u32 i = 0; i < 8; ++i) {
        a->mTechSpeedCurve.x[i] = 0.1f * i;
        a->mTechSpeedCurve.y[i] = 0.2f * i;
    }
    a->mChargeTime = 8;
    for (s32 i = 0; i < 4; ++i) a->mEmotionVoice[i] = 10 + i;
    a->mBlowMoveOffset = KzVector3(11, 12, 13, 0);
    a->mAttackPushPoint = KzVector3(14, 15, 16, 0);
    a->mChargeTimeCoop = 17;
    std::vector<u8> buffer(4096);
    KzMemoryStream out(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(a->save(&out));
    const u32 written = static_cast<u32>(out.tell());
    EXPECT_EQ(written, 4u * (2 + 3 + 1 + 3 + 16 + 1 + 4 + 3 + 3 + 1));
    KzMemoryStream in(buffer.data(), written, KzMemoryStream::MODE_READ);
    auto* b = new rPlayerFixParam;
    ASSERT_TRUE(b->load(&in));
    EXPECT_FLOAT_EQ(b->mTechMoveOffset.y, 2);
    EXPECT_FLOAT_EQ(b->mSpare, 4);
    EXPECT_FLOAT_EQ(b->mBaseHeightSurface, 6);
    EXPECT_FLOAT_EQ(b->mTechSpeedCurve.x[5], 0.5f);
    EXPECT_FLOAT_EQ(b->mTechSpeedCurve.y[7], 1.4f);
    EXPECT_FLOAT_EQ(b->mChargeTime, 8);
    EXPECT_EQ(b->mEmotionVoice[3], 13);
    EXPECT_FLOAT_EQ(b->mBlowMoveOffset.z, 13);
    EXPECT_FLOAT_EQ(b->mAttackPushPoint.x, 14);
    EXPECT_FLOAT_EQ(b->mChargeTimeCoop, 17);
    a->release();
    b->release();
}

TEST(PlayerFixParam, HolderAnswersItsOwnDefaultsWithoutResource) {
    cPlayerFixParam holder;
    EXPECT_FLOAT_EQ(holder.getChargeTime(), 0.0f);
    EXPECT_FLOAT_EQ(holder.getChargeTimeCoop(), 0.0f);
    EXPECT_FLOAT_EQ(holder.evalTechSpeed(0.5f), 0.0f);
    EXPECT_EQ(holder.getEmotionVoice(0), -1);
    auto* r = new rPlayerFixParam;
    holder.setResource(r);
    r->release();
    // The holder's reference keeps the resource alive.
    EXPECT_FLOAT_EQ(holder.getChargeTime(), 1.0f);
    EXPECT_FLOAT_EQ(holder.evalTechSpeed(1.0f), 1.0f);
    EXPECT_EQ(holder.getEmotionVoice(4), -1);
}

}  // namespace
