#include "engine/model/rMotionList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/KzStream.h"
#include "tests/engine/model/LmtFileWriter.h"

namespace {

using lmttest::Bytes;

bool loadLmt(rMotionList& list, Bytes bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return list.load(&stream);
}

lmttest::Motion walkMotion() {
    lmttest::Motion m;
    m.frames = 30;
    m.loop = 12;
    m.rootTranslation[2] = 5.0f;
    m.flags = 3;
    lmttest::Track t;
    t.codec = 3;
    t.usage = 1;
    t.jointNo = 7;
    t.weight = 0.5f;
    t.keys = lmttest::join({lmttest::key3(0, 0, 0, 10), lmttest::key3(1, 2, 3, 0)});
    m.tracks.push_back(t);
    lmttest::Track perFrame;
    perFrame.codec = 9;
    for (uint32_t f = 0; f < m.frames; ++f) perFrame.keys = lmttest::join({perFrame.keys, lmttest::key9(0, 0, 0, 1)});
    m.tracks.push_back(perFrame);
    lmttest::Track quantised;
    quantised.codec = 7;
    quantised.bounds = true;
    quantised.keys = {0, 0, 0, 0};  // duration 0: the end key
    m.tracks.push_back(quantised);
    m.sequences = true;
    m.sequence[0] = {{0x1, 5}, {0x2, 5}, {0x4, 10}};
    lmttest::KeyFrameTrack kf;
    kf.work = 0x1234;
    kf.keys = {{1, 0, 0}, {1, 4, 10}};
    m.keyFrames.push_back(kf);
    return m;
}

TEST(MotionList, ReadsTheMotionTableAndRecordsInPlace) {
    lmttest::File file;
    file.motions = {walkMotion(), std::nullopt, walkMotion()};
    rMotionList list;
    EXPECT_STREQ(list.getExtension(), "lmt");
    ASSERT_TRUE(loadLmt(list, lmttest::write(file)));
    EXPECT_EQ(list.getMotionNum(), 3u);
    EXPECT_EQ(list.getMotion(1), nullptr);
    EXPECT_EQ(list.getMotion(3), nullptr);
    const rMotionList::MotionInfo* motion = list.getMotion(2);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->frameNum(), 30u);
    EXPECT_EQ(motion->loopFrame(), 12);
    EXPECT_EQ(motion->rootTranslation().z, 5.0f);
    EXPECT_EQ(motion->rootRotation().w, 1.0f);
    EXPECT_EQ(motion->flags(), 3);
    EXPECT_EQ(motion->trackNum(), 3u);
    const rMotionList::MotionTrack* track = list.getTrack(motion, 0);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->usage(), 1);
    EXPECT_EQ(track->jointNo(), 7);
    EXPECT_EQ(track->weight(), 0.5f);
    EXPECT_EQ(lmt::leF32(list.getKeys(track) + 16), 1.0f);
    EXPECT_EQ(list.getTrack(motion, 3), nullptr);
    EXPECT_NE(list.getBounds(list.getTrack(motion, 2)), nullptr);
    EXPECT_EQ(list.getBounds(track), nullptr);  // codec 3 carries none
    const rMotionList::KeyFrameTrack* kf = list.getKeyFrameTrack(motion, 0);
    ASSERT_NE(kf, nullptr);
    EXPECT_EQ(kf->work(), 0x1234);

    list.unload();
    EXPECT_EQ(list.getMotion(0), nullptr);
    EXPECT_EQ(list.getImage(), nullptr);
}

TEST(MotionList, SequenceBitsAreTheSegmentsTouchingTheSpan) {
    lmttest::File file;
    file.motions = {walkMotion()};
    rMotionList list;
    ASSERT_TRUE(loadLmt(list, lmttest::write(file)));
    const auto* seq = list.getSequenceTrack(list.getMotion(0), 0);
    // Segments end at 5, 10 and 20.
    EXPECT_EQ(list.getSequenceBits(seq, 0, 0), 0x1u);
    EXPECT_EQ(list.getSequenceBits(seq, 4, 6), 0x3u);
    EXPECT_EQ(list.getSequenceBits(seq, 5, 5), 0x2u);
    EXPECT_EQ(list.getSequenceBits(seq, 0, 30), 0x7u);
    EXPECT_EQ(list.getSequenceBits(list.getSequenceTrack(list.getMotion(0), 1), 0, 30), 0u);
}

TEST(MotionList, HeaderAndEmptyLists) {
    lmttest::File empty;
    rMotionList list;
    ASSERT_TRUE(loadLmt(list, lmttest::write(empty)));
    EXPECT_EQ(list.getMotion(0), nullptr);

    for (uint16_t version : {0x42, 0x44}) {
        lmttest::File file;
        file.version = version;
        file.motions = {walkMotion()};
        EXPECT_FALSE(loadLmt(list, lmttest::write(file))) << version;
        EXPECT_EQ(list.getImage(), nullptr);
    }
    Bytes badTag = lmttest::write(empty);
    badTag[3] = 'X';
    EXPECT_FALSE(loadLmt(list, badTag));
    EXPECT_FALSE(loadLmt(list, Bytes{}));

    // A motion without tracks still loads, its track array never read.
    lmttest::File still;
    still.motions = {lmttest::Motion{}};
    ASSERT_TRUE(loadLmt(list, lmttest::write(still)));
    EXPECT_EQ(list.getTrack(list.getMotion(0), 0), nullptr);
}

// Every offset and count is checked against the file: the cursor and the
// motion layers read the image without bounds of their own.
TEST(MotionList, OffsetsAndCountsOutsideTheFileFailTheLoad) {
    lmttest::File file;
    file.motions = {walkMotion()};
    std::vector<lmttest::MotionOffsets> at;
    const Bytes good = lmttest::write(file, &at);
    const lmttest::MotionOffsets& m = at[0];
    const uint32_t far = uint32_t(good.size());
    const struct {
        const char* what;
        std::function<void(Bytes&)> breakIt;
    } cases[] = {
        {"motion count past the table", [](Bytes& b) { b[6] = 200; }},
        {"motion offset past the file", [&](Bytes& b) { lmttest::set32(b, 8, far - 10); }},
        {"track count past the file", [&](Bytes& b) { lmttest::set32(b, m.info + 4, 0x10000000); }},
        {"codec 16", [&](Bytes& b) { b[m.trackRecords[0]] = 16; }},
        {"keyed codec without key data", [&](Bytes& b) { lmttest::set32(b, m.trackRecords[0] + 0x0C, 0); }},
        {"key data past the file", [&](Bytes& b) { lmttest::set32(b, m.trackRecords[0] + 0x0C, far - 4); }},
        {"per-frame keys past the file", [&](Bytes& b) { lmttest::set32(b, m.info + 8, 100000); }},
        {"per-frame track in a motion of no frames", [&](Bytes& b) { lmttest::set32(b, m.info + 8, 0); }},
        {"bounds codec without bounds", [&](Bytes& b) { lmttest::set32(b, m.trackRecords[2] + 0x20, 0); }},
        {"bounds past the file", [&](Bytes& b) { lmttest::set32(b, m.trackRecords[2] + 0x20, far - 16); }},
        {"sequence block past the file", [&](Bytes& b) { lmttest::set32(b, m.info + 0x34, far - 72); }},
        {"segment count past the file", [&](Bytes& b) { lmttest::set32(b, m.sequence + 0x40, 1000); }},
        {"negative segment count", [&](Bytes& b) { lmttest::set32(b, m.sequence + 0x40, 0xFFFFFFFF); }},
        {"key-frame tracks past the file", [&](Bytes& b) { lmttest::set32(b, m.info + 0x38, far - 6); }},
        {"key-frame keys past the file", [&](Bytes& b) { lmttest::set32(b, m.keyFrameRecords + 4, 50); }},
    };
    rMotionList list;
    ASSERT_TRUE(loadLmt(list, good));
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.breakIt(bytes);
        EXPECT_FALSE(loadLmt(list, bytes)) << c.what;
        EXPECT_EQ(list.getMotion(0), nullptr) << c.what;
    }
    // Keyed tracks whose keys run to the end of the file without a key of
    // duration 0 (aligned and packed keys).
    for (uint8_t codec : {uint8_t{3}, uint8_t{15}}) {
        lmttest::Motion open;
        lmttest::Track t;
        t.codec = codec;
        t.bounds = codec == 15;
        t.keys = codec == 3 ? lmttest::join({lmttest::key3(0, 0, 0, 10), lmttest::key3(1, 1, 1, 5)}) : Bytes{8, 8, 8, 8, 0x10, 8, 8, 8, 8, 0x20};
        // The bounds go behind the keys: put the keys last by hand.
        open.tracks.push_back(t);
        lmttest::File f;
        f.motions = {open};
        std::vector<lmttest::MotionOffsets> where;
        Bytes bytes = lmttest::write(f, &where);
        if (codec == 15) bytes.resize(bytes.size() - 32);  // drop the bounds...
        if (codec == 15) {
            // ...and put them before the keys, in the zeroed tail of the track record area.
            const uint32_t keys = where[0].trackKeys[0];
            Bytes bounds(32, 0);
            bytes.insert(bytes.begin() + keys, bounds.begin(), bounds.end());
            lmttest::set32(bytes, where[0].trackRecords[0] + 0x0C, keys + 32);
            lmttest::set32(bytes, where[0].trackRecords[0] + 0x20, keys);
        }
        EXPECT_FALSE(loadLmt(list, bytes)) << int(codec);
    }
    // A file cut short anywhere fails the same way.
    for (size_t cut : {size_t{7}, size_t{m.info + 30}, good.size() - 1}) {
        EXPECT_FALSE(loadLmt(list, Bytes(good.begin(), good.begin() + cut))) << cut;
    }
}

lmttest::KeyFrameKey kfKey(uint8_t mode, uint16_t frame, uint32_t value, float s0 = 0, float s1 = 0) {
    return {mode, frame, value, s0, s1};
}

TEST(MotionList, KeyFrameTracksInterpolateAndHoldAtTheirEnds) {
    lmttest::Motion m;
    auto add = [&](uint8_t kind, std::vector<lmttest::KeyFrameKey> keys) {
        lmttest::KeyFrameTrack t;
        t.kind = kind;
        t.keys = std::move(keys);
        m.keyFrames.push_back(t);
    };
    const auto fb = lmttest::floatBits;
    add(0, {kfKey(1, 0, 0), kfKey(1, 4, 10)});                         // 0: integer linear
    add(0, {kfKey(1, 2, 7)});                                           // 1: one key
    add(1, {kfKey(2, 0, fb(0.0f), 0, 0), kfKey(2, 10, fb(1.0f))});     // 2: Hermite, flat slopes
    add(0, {kfKey(1, 3, 5), kfKey(1, 3, 9), kfKey(1, 6, 12)});          // 3: two keys on frame 3
    add(1, {kfKey(0, 0, fb(1.5f)), kfKey(1, 8, fb(3.0f))});             // 4: hold
    add(1, {kfKey(7, 0, fb(1.5f)), kfKey(1, 8, fb(3.0f))});             // 5: unknown mode
    add(0, {kfKey(1, 0, 0), kfKey(1, 4, uint32_t(-10))});               // 6: negative, truncated toward 0
    add(0, {});                                                          // 7: no keys
    lmttest::File file;
    file.motions = {m};
    rMotionList list;
    ASSERT_TRUE(loadLmt(list, lmttest::write(file)));
    const auto* motion = list.getMotion(0);
    auto at = [&](u32 track, f32 frame) { return list.evaluateKeyFrame(list.getKeyFrameTrack(motion, track), frame); };

    EXPECT_EQ(at(0, 1).i, 2);  // 2.5 truncated
    EXPECT_EQ(at(0, 3).i, 7);
    EXPECT_EQ(at(0, 4).i, 10);
    EXPECT_EQ(at(0, 100).i, 10);
    EXPECT_EQ(at(0, -5).i, 0);
    for (f32 f : {0.0f, 2.0f, 9.0f}) EXPECT_EQ(at(1, f).i, 7) << f;
    EXPECT_FLOAT_EQ(at(2, 5).f, 0.5f);
    EXPECT_FLOAT_EQ(at(2, 2.5f).f, 0.15625f);  // 3l^2 - 2l^3 at l = 1/4
    EXPECT_EQ(at(3, 3).i, 9);
    EXPECT_EQ(at(3, 4.5f).i, 10);
    EXPECT_EQ(at(3, 2.9f).i, 5);
    EXPECT_EQ(at(4, 7).f, 1.5f);
    EXPECT_EQ(at(5, 4).f, 0.0f);
    EXPECT_EQ(at(6, 1).i, -2);  // -2.5 truncated toward zero
    EXPECT_EQ(at(7, 1).i, 0);

    // A remembered key index walks either way.
    u32 key = 0;
    const auto* track = list.getKeyFrameTrack(motion, 3);
    EXPECT_EQ(list.evaluateKeyFrame(track, 5, &key).i, 11);
    EXPECT_EQ(key, 1u);
    EXPECT_EQ(list.evaluateKeyFrame(track, 1, &key).i, 5);
    EXPECT_EQ(key, 0u);
}

// Two keys on one frame inside the search segment must not divide by zero.
TEST(MotionList, KeysOnOneFrameGiveTheFirstValueNotNaN) {
    lmttest::Motion m;
    lmttest::KeyFrameTrack t;
    t.kind = 1;
    t.keys = {kfKey(1, 4, lmttest::floatBits(2.0f)), kfKey(1, 4, lmttest::floatBits(6.0f))};
    m.keyFrames.push_back(t);
    lmttest::File file;
    file.motions = {m};
    rMotionList list;
    ASSERT_TRUE(loadLmt(list, lmttest::write(file)));
    const f32 v = list.evaluateKeyFrame(list.getKeyFrameTrack(list.getMotion(0), 0), 4.0f).f;
    EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(v, 6.0f);
}

}  // namespace
