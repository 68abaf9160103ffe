#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "prog/game/sound/cSoundSaveParam.h"
#include "tests/prog/game/sound/GameSoundFixture.h"

namespace {

std::vector<u8> writeRecord(cSoundSaveParam& record) {
    KzMemoryStream stream(64, KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW,
                          nullptr);
    u32 length = 0;
    {
        KzBufferedWriter writer(&stream);
        record.write(0, &writer, 0);
        writer.flush();
        length = writer.tell();
    }
    return std::vector<u8>(stream.getBuffer(), stream.getBuffer() + length);
}

u32 readRecord(cSoundSaveParam& record, std::vector<u8> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&stream);
    record.read(0, &reader, 0);
    return reader.tell();
}

TEST(cSoundSaveParam, RecordIs22BytesAndReadsBack) {
    cMiscDataCampaign misc;
    cSoundSaveParam record(&misc);
    EXPECT_EQ(misc.getFirst(), &record);  // in front of the player's record
    record.mBgm = -1;
    record.mBgmRequest = -1;
    const f32 levels[6] = {0.567f, -0.5f, 1.0f, 0.0f, 0.999f, -1.0f};
    for (u32 i = 0; i < 6; ++i) record.mpLevels[i] = levels[i];
    const std::vector<u8> bytes = writeRecord(record);
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[14], 0xFF);  // request, low 16 bits
    EXPECT_EQ(static_cast<s8>(bytes[16]), 56);
    EXPECT_EQ(static_cast<s8>(bytes[17]), -50);
    EXPECT_EQ(static_cast<s8>(bytes[20]), 99);

    cSoundSaveParam back(nullptr);  // unlinked, with its six levels
    EXPECT_EQ(readRecord(back, bytes), 22u);
    EXPECT_EQ(back.mBgm, -1);
    EXPECT_EQ(back.mBgmRequest, -1);
    EXPECT_TRUE(cSoundSaveParam::isUnset(back.mBgmPosition));
    EXPECT_EQ(back.mBgmPosition.w, 0.0f);
    EXPECT_FLOAT_EQ(back.mpLevels[0], 0.56f);
    EXPECT_FLOAT_EQ(back.mpLevels[1], -0.5f);
    EXPECT_FLOAT_EQ(back.mpLevels[5], -1.0f);
}

TEST(cSoundSaveParam, DamagedLevelsReadAtTheirBoundAndFactoryRecordsHaveNone) {
    cSoundSaveParam record(nullptr);
    std::vector<u8> bytes(22, 0);
    bytes[16] = 0x7F;  // 127
    bytes[17] = 0x80;  // -128
    bytes[18] = 101;
    readRecord(record, bytes);
    EXPECT_FLOAT_EQ(record.mpLevels[0], 1.0f);
    EXPECT_FLOAT_EQ(record.mpLevels[1], -1.0f);
    EXPECT_FLOAT_EQ(record.mpLevels[2], 1.0f);
    // A level above 1 is written at its bound too.
    record.mpLevels[0] = 1.7f;
    EXPECT_EQ(static_cast<s8>(writeRecord(record)[16]), 100);

    std::unique_ptr<KzObject> made(cSoundSaveParam::DTI.newInstance());
    auto* bare = static_cast<cSoundSaveParam*>(made.get());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->mLevelNum, 0u);
    EXPECT_EQ(writeRecord(*bare).size(), 16u);
    EXPECT_EQ(readRecord(*bare, std::vector<u8>(22, 0)), 16u);
}

TEST(cSoundSaveParam, MusicCommandsAndTheLock) {
    cSoundSaveParam record(nullptr);
    record.reset();
    record.recordBgm(5, nullptr);
    EXPECT_EQ(record.mBgm, 5);
    EXPECT_EQ(record.mStartBgm, 5);  // no checkpoint yet
    const KzVector3 at(1, 2, 3, 9);
    record.recordBgm(6, &at);
    EXPECT_EQ(record.mBgmPosition.y, 2.0f);
    EXPECT_EQ(record.mBgmPosition.w, 0.0f);

    struct Row {
        u32 request;
        s32 bgm;
        s32 bgmRequest;
    } rows[] = {{7, 6, 4}, {8, 6, 5}, {4, 6, 5}, {5, 6, 5}, {3, -1, -1}};
    for (const Row& r : rows) {
        record.setBgmRequest(r.request);
        EXPECT_EQ(record.mBgm, r.bgm) << r.request;
        EXPECT_EQ(record.mBgmRequest, r.bgmRequest) << r.request;
    }

    record.recordBgm(9, nullptr);
    record.mIsLocked = true;
    record.recordBgm(10, nullptr);
    record.clearBgm();
    record.setBgmRequest(7);
    EXPECT_EQ(record.mBgm, 9);
    EXPECT_EQ(record.mBgmRequest, -1);
    record.reset();
    EXPECT_TRUE(record.mIsLocked);
    EXPECT_EQ(record.mBgm, -1);
}

TEST(cSoundSaveParam, RestorePlaysTheStartMusicAndTheSavedRequest) {
    gamesoundtest::RecordingOutput out;
    rSoundStreamRequest bgm;
    ASSERT_TRUE(gamesoundtest::loadFromBytes(bgm, gamesoundtest::musicBankBytes({{20, 0, 30, 0}, {83, 0, 30, 0}})));
    gamesoundtest::TestSoundManager manager;
    manager.mpBgmBank = &bgm;

    cSoundSaveParam record(nullptr);
    record.reset();
    record.mBgm = 1;
    record.mStartBgm = 57;
    record.mStartBgmPosition = cSoundSaveParam::unsetPosition();
    record.mBgmRequest = 4;
    record.restore();
    EXPECT_EQ(manager.getBgmIndex(), 57u);
    ASSERT_EQ(out.of("requestStream").size(), 2u);
    EXPECT_EQ(out.of("requestStream")[1].no, 4);
    // Already current: not restarted, the request still issued.
    record.restore();
    ASSERT_EQ(out.of("requestStream").size(), 3u);
    EXPECT_EQ(out.of("requestStream")[2].no, 4);
    // Positional music restores at its place.
    record.mStartBgm = 1;
    record.mStartBgmPosition = KzVector3(5, 6, 7, 0);
    record.mBgmRequest = -1;
    record.restore();
    EXPECT_EQ(out.of("requestStreamPos").size(), 1u);
}

TEST(cSoundSaveParam, CopyLevelsTakesTheLevelFadeTargets) {
    gamesoundtest::RecordingOutput out;
    gamesoundtest::TestSoundManager manager;
    manager.fadeVolume(sSoundManager::VOICE, 0.25f, 3.0f);
    cMiscDataCampaign misc;
    cSoundSaveParam record(&misc);
    record.copyLevels();
    EXPECT_FLOAT_EQ(record.mpLevels[sSoundManager::VOICE], 0.25f);
    EXPECT_FLOAT_EQ(record.mpLevels[sSoundManager::BGM], 1.0f);
}

}  // namespace
