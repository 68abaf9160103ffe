#include "engine/app/rVibration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "tests/engine/app/VibFileBuilder.h"

using vibtest::CameraShake;
using vibtest::PadRamp;
using vibtest::VibFile;

namespace {

std::vector<u8> sampleFile() {
    static const PadRamp pad{false, 0, 0, 0.25f, 0.75f, 500, 1.0f, 0.0f, 250};
    static const CameraShake cam{true, 100.0f, 200.0f, {1, 2, 3}, 0.5f, 100, 1000, 200};
    return VibFile(30).add({1, &pad, 0, nullptr}).add({0, nullptr, 1, &cam}).add({1, &pad, 1, &cam}).bytes();
}

bool loads(const std::vector<u8>& bytes) {
    rVibration* r = vibtest::loadVib(bytes);
    if (r) r->release();
    return r != nullptr;
}

}  // namespace

TEST(rVibrationTest, LoadsListsAndRecordsAndSavesTheSameBytes) {
    const std::vector<u8> file = sampleFile();
    rVibration* r = vibtest::loadVib(file);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->getExtension(), "vib");
    EXPECT_EQ(r->getAttr(), rVibration::ATTRIBUTES);
    EXPECT_EQ(r->getBaseFps(), 30.0f);
    EXPECT_EQ(r->getListNum(), 3u);
    EXPECT_EQ(r->getResourceSize(), file.size() - 16);
    EXPECT_EQ(r->getPadType(0), 1u);
    EXPECT_EQ(r->getCameraType(0), 0u);
    EXPECT_EQ(r->getCameraType(1), 1u);
    const u32 pad = r->getPadRecord(0);
    EXPECT_EQ(pad, 48u);  // right after the three list entries
    EXPECT_EQ(r->readF32(pad + rVibration::PAD_LOW_END), 0.75f);
    EXPECT_EQ(r->readU32(pad + rVibration::PAD_HIGH_TIME), 250u);
    EXPECT_EQ(r->readU32(r->getCameraRecord(1)) & rVibration::FLAG_DISTANCE, rVibration::FLAG_DISTANCE);
    EXPECT_EQ(r->getPadType(3), 0u);  // past the list count

    KzPropertyList list;
    r->createProperty(&list);
    ASSERT_NE(list.findByName("mResourceSize"), nullptr);
    EXPECT_EQ(list.findByName("mResourceSize")->getU32(), file.size() - 16);
    EXPECT_EQ(list.findByName("mListNum")->getU32(), 3u);

    KzMemoryStream out(1024, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(r->save(&out));
    ASSERT_EQ(out.tell(), file.size());
    EXPECT_EQ(std::memcmp(out.getBuffer(), file.data(), file.size()), 0);

    r->unload();
    EXPECT_EQ(r->getListNum(), 0u);
    EXPECT_EQ(r->readU32(0), 0u);
    EXPECT_FALSE(r->save(&out));
    r->release();
}

TEST(rVibrationTest, RefusesMalformedFiles) {
    const std::vector<u8> good = sampleFile();
    ASSERT_TRUE(loads(good));
    struct Case {
        const char* what;
        size_t at;  // byte to change, or SIZE_MAX to cut the file
        u32 value;
        size_t cut;
    };
    const u32 body = static_cast<u32>(good.size() - 16);
    const Case cases[] = {
        {"tag", 2, 'X', 0},
        {"version", 4, 0x20110825, 0},
        {"body size 0", 8, 0, 0},
        {"body larger than the file", 8, body + 1, 0},
        {"list table longer than the body", 14, 0xFFFF, 0},
        {"pad record past the body", 16 + 0, 1 | ((body - 43) << 8), 0},
        {"camera record past the body", 16 + 16 + 4, 1 | (0xFFFFFFu << 8), 0},
        {"short file", SIZE_MAX, 0, 20},
        {"no header", SIZE_MAX, 0, 10},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        if (c.at == SIZE_MAX) {
            bad.resize(c.cut);
        } else if (c.at == 2) {
            bad[2] = static_cast<u8>(c.value);
        } else if (c.at == 14) {
            bad[14] = bad[15] = 0xFF;
        } else {
            VibFile::put32(bad, c.at, c.value);
        }
        EXPECT_FALSE(loads(bad)) << c.what;
    }
    // A record that ends exactly at the end of the body is fine.
    std::vector<u8> edge = good;
    VibFile::put32(edge, 16, 1 | ((body - 44) << 8));
    EXPECT_TRUE(loads(edge));
}

TEST(rVibrationTest, ReadsAndWritesOutsideTheBodyAreHarmless) {
    rVibration* r = vibtest::loadVib(sampleFile());
    ASSERT_NE(r, nullptr);
    const u32 size = r->getResourceSize();
    EXPECT_EQ(r->readU32(size - 3), 0u);
    EXPECT_EQ(r->readU32(0xFFFFFFFEu), 0u);
    r->writeF32(size - 2, 1.0f);  // ignored
    r->writeF32(size - 4, 2.0f);
    EXPECT_EQ(r->readF32(size - 4), 2.0f);
    r->release();
}
