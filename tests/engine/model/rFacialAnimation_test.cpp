#include "engine/model/rFacialAnimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "tests/engine/model/FcaFileWriter.h"

namespace {

using fcatest::Bytes;

bool loadFca(rFacialAnimation& fca, Bytes bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return fca.load(&stream);
}

Bytes savedFca(rFacialAnimation& fca) {
    Bytes buffer(0x10000);
    KzMemoryStream out(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    EXPECT_TRUE(fca.save(&out));
    buffer.resize(out.tell());
    return buffer;
}

fcatest::File threeKeys() {
    fcatest::File f;
    f.tracks.resize(2);
    f.tracks[0].defaultValue = 0.25f;
    f.tracks[0].keys = {fcatest::key(0, 2, 1.0f), fcatest::key(10, 2, 3.0f), fcatest::key(20, 1, 5.0f)};
    f.tracks[1].defaultValue = 7.0f;  // no keys
    return f;
}

TEST(FacialAnimation, NewInstanceAndProperties) {
    rFacialAnimation fca;
    EXPECT_EQ(fca.getFrameNum(), 100u);
    EXPECT_EQ(fca.getTrackNum(), 0u);
    EXPECT_EQ(fca.getAttr(), 0x12u);
    EXPECT_STREQ(fca.getExtension(), "fca");
    EXPECT_EQ(fca.evaluate(0, 1.0f, 0), 0.0f);
    KzPropertyList list;
    fca.createProperty(&list);
    // "フレーム数" and "目関節番号(右)" as code page 932 bytes.
    KzProperty* frames = list.findByName("\x83\x74\x83\x8C\x81\x5B\x83\x80\x90\x94");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(static_cast<const void*>(frames->elementAddress(0)), static_cast<const void*>(&fca.getHeaderWords()[3]));
    EXPECT_NE(list.findByName("\x96\xDA\x8A\xD6\x90\xDF\x94\xD4\x8D\x86\x28\x89\x45\x29"), nullptr);
    EXPECT_NE(list.findByName("HeaderInfo"), nullptr);
}

TEST(FacialAnimation, LoadsAndSavesTheSameBytes) {
    fcatest::File f = threeKeys();
    f.eyeRight = 41, f.eyeLeft = -1, f.eyeOff = 1;
    for (size_t i = 0; i < f.reserved.size(); ++i) f.reserved[i] = uint8_t(0x30 + i);
    f.tracks[0].keys[1].outFrame = 2.5f;
    const Bytes bytes = fcatest::write(f);
    rFacialAnimation fca;
    ASSERT_TRUE(loadFca(fca, bytes));
    EXPECT_EQ(fca.getTrackNum(), 2u);
    EXPECT_EQ(fca.getEyeJointNumRight(), 41);
    EXPECT_EQ(fca.getEyeJointNumLeft(), -1);
    EXPECT_EQ(fca.isEyeControlOff(), 1);
    ASSERT_NE(fca.getKey(0, 2), nullptr);
    EXPECT_EQ(fca.getKey(0, 2)->value, 5.0f);
    EXPECT_EQ(fca.getKey(0, 3), nullptr);
    EXPECT_EQ(fca.getKey(1, 0), nullptr);
    EXPECT_EQ(savedFca(fca), bytes);
}

TEST(FacialAnimation, FindKeyFromACursor) {
    rFacialAnimation fca;
    fcatest::File f = threeKeys();
    f.tracks[1].keys.clear();
    for (int i = 0; i < 10; ++i) f.tracks[1].keys.push_back(fcatest::key(10 * i, 2, 0.0f));
    ASSERT_TRUE(loadFca(fca, fcatest::write(f)));
    const struct {
        u32 track;
        f32 frame;
        u32 start, want;
    } rows[] = {
        {0, 15, 0, 1}, {0, 25, 0, 2}, {0, 5, 2, 1}, {0, -1, 0, 0}, {0, 10, 0, 1}, {0, 5, 3, 2}, {0, 5, 7, 6},
        {1, 55, 0, 5}, {1, 95, 0, 9}, {1, 35, 2, 3}, {1, 71, 1, 7}, {1, 0, 0, 0}, {1, 80, 4, 8},
    };
    for (const auto& r : rows) EXPECT_EQ(fca.findKey(r.track, r.frame, r.start), r.want) << r.track << " " << r.frame;
}

TEST(FacialAnimation, EvaluatesEachInterpolationMode) {
    fcatest::File f;
    auto segment = [&](uint32_t mode, fcatest::Key k0, fcatest::Key k1) {
        k0.mode = mode;
        fcatest::Track t;
        t.defaultValue = -4.0f;
        t.keys = {k0, k1};
        f.tracks.push_back(t);
    };
    segment(0, fcatest::key(0, 0, 1), fcatest::key(10, 0, 3));
    segment(1, fcatest::key(0, 0, 1), fcatest::key(10, 0, 3));
    segment(2, fcatest::key(0, 0, 1), fcatest::key(10, 0, 3));
    // Bezier handles a third of the way along: a straight line.
    fcatest::Key b0 = fcatest::key(0, 0, 0), b1 = fcatest::key(30, 0, 3);
    b0.outFrame = 10, b0.outTangent = 1, b1.inFrame = -10, b1.inTangent = -1;
    segment(3, b0, b1);
    // Hermite from 0 to 2 with flat tangents: the smooth step.
    fcatest::Key h0 = fcatest::key(0, 0, 0), h1 = fcatest::key(10, 0, 0);
    h0.hermiteStart = 0, h1.hermiteEnd = 2;
    segment(4, h0, h1);
    segment(9, fcatest::key(0, 0, 1), fcatest::key(10, 0, 3));
    segment(2, fcatest::key(5, 0, 1), fcatest::key(5, 0, 3));  // keys on one frame
    rFacialAnimation fca;
    ASSERT_TRUE(loadFca(fca, fcatest::write(f)));
    EXPECT_EQ(fca.evaluate(0, 5, 0), -4.0f);
    EXPECT_EQ(fca.evaluate(1, 5, 0), 1.0f);
    EXPECT_FLOAT_EQ(fca.evaluate(2, 5, 0), 2.0f);
    EXPECT_NEAR(fca.evaluate(3, 12, 0), 1.2f, 1e-4f);
    EXPECT_NEAR(fca.evaluate(3, 27, 0), 2.7f, 1e-4f);
    EXPECT_FLOAT_EQ(fca.evaluate(4, 5, 0), 1.0f);
    EXPECT_NEAR(fca.evaluate(4, 2.5f, 0), 2.0f * 0.15625f, 1e-6f);
    EXPECT_EQ(fca.evaluate(5, 5, 0), 0.0f);
    EXPECT_EQ(fca.evaluate(6, 5, 0), 1.0f);
    // From the last key on: the last key's value, whatever the frame.
    EXPECT_EQ(fca.evaluate(2, -100, 1), 3.0f);
    EXPECT_EQ(fca.evaluate(2, 100, 5), 3.0f);
}

TEST(FacialAnimation, ATrackWithoutKeysGivesItsDefault) {
    rFacialAnimation fca;
    ASSERT_TRUE(loadFca(fca, fcatest::write(threeKeys())));
    EXPECT_EQ(fca.evaluate(1, 3.0f, 0), 7.0f);
    EXPECT_EQ(fca.findKey(1, 3.0f, 0), 0u);
}

TEST(FacialAnimation, BadFilesFailAndZeroTheHeader) {
    rFacialAnimation fca;
    ASSERT_TRUE(loadFca(fca, fcatest::write(threeKeys())));
    fcatest::File wrong = threeKeys();
    wrong.version ^= 0x100;
    EXPECT_FALSE(loadFca(fca, fcatest::write(wrong)));
    EXPECT_EQ(fca.getTrackNum(), 0u);
    EXPECT_EQ(fca.getFrameNum(), 0u);
    EXPECT_NE(fca.getTrack(0), nullptr);  // the earlier tracks stay until the next load

    const Bytes good = fcatest::write(threeKeys());
    Bytes manyKeys = good;
    manyKeys[60] = 0xFF, manyKeys[61] = 0xFF, manyKeys[62] = 0xFF;  // track 0's key count
    Bytes manyTracks = good;
    manyTracks[8] = 0xFF, manyTracks[9] = 0xFF, manyTracks[10] = 0xFF;
    for (const Bytes& bad : {manyKeys, manyTracks, Bytes(good.begin(), good.end() - 1)}) {
        ASSERT_TRUE(loadFca(fca, good));
        EXPECT_FALSE(loadFca(fca, bad));
        EXPECT_EQ(fca.getTrackNum(), 0u);
        EXPECT_EQ(fca.getTrack(0), nullptr);
        EXPECT_EQ(fca.evaluate(0, 1.0f, 0), 0.0f);
    }
}

}  // namespace
