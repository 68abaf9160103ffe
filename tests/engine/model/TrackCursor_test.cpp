#include "engine/model/TrackCursor.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/KzStream.h"
#include "tests/engine/model/LmtFileWriter.h"

namespace {

using lmttest::Bytes;

// A loaded list of one motion with the given tracks, and a cursor on each.
struct CursorFixture {
    explicit CursorFixture(std::vector<lmttest::Track> tracks, uint32_t frames = 60) {
        lmttest::Motion m;
        m.frames = frames;
        m.tracks = std::move(tracks);
        lmttest::File file;
        file.motions = {m};
        bytes = lmttest::write(file);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        loaded = list.load(&stream);
        EXPECT_TRUE(loaded);
    }
    TrackCursor cursor(u32 track) {
        TrackCursor c;
        c.init(&list, list.getMotion(0), list.getTrack(list.getMotion(0), track));
        return c;
    }
    Bytes bytes;
    rMotionList list;
    bool loaded = false;
};

lmttest::Track track(uint8_t codec, Bytes keys, bool bounds = false) {
    lmttest::Track t;
    t.codec = codec;
    t.keys = std::move(keys);
    t.bounds = bounds;
    return t;
}

void expectQuat(const KzVector3& q, f32 x, f32 y, f32 z, f32 w, const char* what) {
    EXPECT_NEAR(q.x, x, 1e-5f) << what;
    EXPECT_NEAR(q.y, y, 1e-5f) << what;
    EXPECT_NEAR(q.z, z, 1e-5f) << what;
    EXPECT_NEAR(q.w, w, 1e-5f) << what;
}

Bytes le16s(std::initializer_list<uint16_t> v) {
    Bytes b;
    for (uint16_t h : v) lmttest::put16(b, h);
    return b;
}
Bytes le32s(std::initializer_list<uint32_t> v) {
    Bytes b;
    for (uint32_t w : v) lmttest::put32(b, w);
    return b;
}
Bytes le64(uint64_t v) {
    Bytes b;
    lmttest::put32(b, uint32_t(v)), lmttest::put32(b, uint32_t(v >> 32));
    return b;
}

// One row per codec: a single end key (duration 0) decoded at frame 5 with
// bounds scale 1 and bias 0 where the codec has bounds.
TEST(TrackCursor, EachCodecDecodesItsEndKey) {
    const uint64_t c6 = (uint64_t(4096) << 42) | (uint64_t(4096) << 28) | (uint64_t(4096) << 14) | 4096;
    const uint64_t c6neg = (uint64_t(0x3FFF & -4096) << 42) | 4096;  // (-1, 0, 0, 1)
    // 7-bit codes: 120 is 1.0, 8 is 0.0.
    const uint32_t c7 = (8u << 21) | (120u << 14) | (8u << 7) | 8u;
    // 11-bit codes (2040 = 1.0) x = 8, y = 2040, z = 8, w = 8.
    const uint16_t h0 = uint16_t(8 | ((2040u >> 6) << 11)), h1 = uint16_t((2040u & 0x3F) | ((8u >> 1) << 6));
    const uint16_t h2 = uint16_t((8u & 1) | (8u << 1));
    // 9-bit codes (504 = 1.0) x = 8, y = 8, z = 504, w = 8.
    const Bytes c15 = {uint8_t(8 >> 1), uint8_t((8 & 1) | ((8 >> 2) << 1)), uint8_t((8 & 3) | ((504 >> 3) << 2)),
                       uint8_t((504 & 7) | ((8 >> 4) << 3)), uint8_t(8 & 0xF)};
    const struct {
        const char* what;
        lmttest::Track t;
        KzVector3 want;
    } rows[] = {
        {"0", track(0, {}), {0, 0, 0, 1}},
        {"3", track(3, lmttest::key3(1, 2, 3, 0)), {1, 2, 3, 0}},
        {"4", track(4, le16s({65528, 8, 0, 0}), true), {1, 0, -8.0f / 65520, 0}},
        {"5", track(5, Bytes{248, 8, 128, 0}, true), {1, 0, 120.0f / 240, 0}},
        {"6", track(6, le64(c6)), {0.5f, 0.5f, 0.5f, 0.5f}},
        {"6 negative", track(6, le64(c6neg)), {-0.70710677f, 0, 0, 0.70710677f}},
        {"7", track(7, le32s({c7}), true), {0, 1, 0, 0}},
        {"10", track(10, {}), {0, 0, 0, 1}},
        {"11", track(11, le32s({16376u | (8u << 14)}), true), {1, 0, 0, 0}},
        {"12", track(12, le32s({16376u | (8u << 14)}), true), {0, 1, 0, 0}},
        {"13", track(13, le32s({8u | (16376u << 14)}), true), {0, 0, 0, 1}},
        {"14", track(14, le16s({h0, h1, h2}), true), {0, 1, 0, 0}},
        {"15", track(15, c15, true), {0, 0, 1, 0}},
    };
    std::vector<lmttest::Track> tracks;
    for (const auto& r : rows) tracks.push_back(r.t);
    CursorFixture f(tracks);
    for (u32 i = 0; i < std::size(rows); ++i) {
        TrackCursor c = f.cursor(i);
        expectQuat(c.sample(5.0f), rows[i].want.x, rows[i].want.y, rows[i].want.z, rows[i].want.w, rows[i].what);
    }
}

TEST(TrackCursor, QuantisedCodesMapEightToBiasAndTopToBiasPlusScale) {
    lmttest::Track low = track(5, Bytes{8, 248, 0, 0}, true);
    low.scale[0] = low.scale[1] = low.scale[2] = 2.0f;
    low.bias[0] = low.bias[1] = low.bias[2] = 3.0f;
    CursorFixture f({low});
    TrackCursor c = f.cursor(0);
    const KzVector3 v = c.sample(0);
    EXPECT_FLOAT_EQ(v.x, 3.0f);
    EXPECT_FLOAT_EQ(v.y, 5.0f);
    EXPECT_LT(v.z, 3.0f);  // code 0: a fraction below 0
    EXPECT_EQ(v.w, 0.0f);
}

TEST(TrackCursor, ConstantsNoTrackAndPerFrameKeysAreReturnedAsStored) {
    lmttest::Track constant = track(2, {});
    constant.constant[0] = 2, constant.constant[1] = 0, constant.constant[2] = 0, constant.constant[3] = 2;
    Bytes perFrame;
    for (int i = 0; i < 4; ++i) perFrame = lmttest::join({perFrame, lmttest::key9(0, 0, 0, 2.0f + i)});
    CursorFixture f({constant, track(9, perFrame)}, 4);
    TrackCursor c = f.cursor(0);
    expectQuat(c.sample(3.0f), 2, 0, 0, 2, "constant, not normalised");
    TrackCursor none;
    none.init(&f.list, f.list.getMotion(0), nullptr);
    expectQuat(none.sample(1.0f), 0, 0, 0, 1, "no track");
    TrackCursor q = f.cursor(1);
    expectQuat(q.sample(1.0f), 0, 0, 0, 3, "codec 9 at a key");
    expectQuat(q.sample(1.5f), 0, 0, 0, 1, "codec 9 between keys");
    // Past the last frame the track holds its last key instead of reading on.
    expectQuat(q.sample(3.5f), 0, 0, 0, 5, "last key");
    expectQuat(q.sample(40.0f), 0, 0, 0, 5, "far past the end");
    expectQuat(q.sample(0.0f), 0, 0, 0, 2, "back to the start");
}

TEST(TrackCursor, OpposedQuaternionsMixThroughTheNearSide) {
    Bytes keys = lmttest::join({lmttest::key9(0, 0, 0, 1), lmttest::key9(0, 0, 0, -1), lmttest::key9(0, 0, 0, 1)});
    CursorFixture f({track(9, keys)}, 3);
    TrackCursor c = f.cursor(0);
    expectQuat(c.sample(0.5f), 0, 0, 0, 1, "sign flip");
}

// Keys: (0,0,0) for 10 frames, (10,0,0) for 20, (30,0,0) for 5, end (40,0,0).
TEST(TrackCursor, WalksKeysForwardBackwardAndFromTheStart) {
    Bytes keys = lmttest::join({lmttest::key3(0, 0, 0, 10), lmttest::key3(10, 0, 0, 20), lmttest::key3(30, 0, 0, 5),
                                lmttest::key3(40, 0, 0, 0)});
    CursorFixture f({track(3, keys)});
    TrackCursor c = f.cursor(0);
    EXPECT_FLOAT_EQ(c.sample(5.0f).x, 5.0f);
    EXPECT_FLOAT_EQ(c.sample(10.0f).x, 10.0f);  // the right end belongs to the next key
    EXPECT_EQ(c.getKeyIndex(), 1u);
    EXPECT_FLOAT_EQ(c.sample(31.0f).x, 32.0f);
    EXPECT_EQ(c.getTime(), 30.0f);
    // From the key at 30: frame 2 restarts from the first key (30 - 2 > 2) ...
    EXPECT_FLOAT_EQ(c.sample(2.0f).x, 2.0f);
    EXPECT_EQ(c.getKeyIndex(), 0u);
    c.sample(31.0f);
    // ... frame 20 walks back (30 - 20 is not greater than 20).
    EXPECT_FLOAT_EQ(c.sample(20.0f).x, 20.0f);
    EXPECT_EQ(c.getKeyIndex(), 1u);
    EXPECT_EQ(c.getTime(), 10.0f);
    // The end key holds from its start on; a negative time gives the first key.
    EXPECT_FLOAT_EQ(c.sample(35.0f).x, 40.0f);
    EXPECT_FLOAT_EQ(c.sample(1e6f).x, 40.0f);
    EXPECT_FLOAT_EQ(c.sample(-3.0f).x, 0.0f);
    EXPECT_EQ(c.sample(7.5f).w, 0.0f);
}

TEST(FloatTrackCursor, CodecsAndMixing) {
    Bytes k3;
    lmttest::putF(k3, 1.0f), lmttest::put32(k3, 4), lmttest::putF(k3, 3.0f), lmttest::put32(k3, 0);
    const Bytes k4 = le16s({8, 2, 65528, 0});
    const Bytes k5 = {8, 4, 248, 0};
    FloatTrack tracks[] = {
        {0, 0, 0, 0, nullptr}, {1, 0, 0, 0, k3.data()}, {2, 0, 7.5f, 0, nullptr},
        {3, 0, 0, 0, k3.data()}, {4, 0, 1.0f, 2.0f, k4.data()}, {5, 0, 1.0f, 2.0f, k5.data()},
        {0x106, 0, 0, 0, k3.data()},
    };
    const f32 want[][3] = {{0, 0, 0}, {0, 0, 0}, {7.5f, 7.5f, 7.5f}, {1.0f, 2.0f, 3.0f},
                           {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, {0, 0, 0}};
    for (u32 i = 0; i < std::size(tracks); ++i) {
        FloatTrackCursor c;
        c.init(&tracks[i]);
        // At the first key, halfway, and past the end key (4 for codecs 3 and 5, 2 for codec 4).
        const f32 half = tracks[i].mCodec == 4 ? 1.0f : 2.0f;
        EXPECT_FLOAT_EQ(c.sample(0.0f), want[i][0]) << i;
        EXPECT_FLOAT_EQ(c.sample(half), want[i][1]) << i;
        EXPECT_FLOAT_EQ(c.sample(50.0f), want[i][2]) << i;
        EXPECT_FLOAT_EQ(c.sample(-1.0f), want[i][0]) << i;
    }
    FloatTrackCursor none;
    none.init(nullptr);
    EXPECT_EQ(none.sample(3.0f), 0.0f);
}

}  // namespace
