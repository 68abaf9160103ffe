#include "engine/model/rDeformWeightMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/KzStream.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawTexture.h"
#include "tests/engine/model/DwmFileWriter.h"
#include "tests/support/RenderFixture.h"

namespace {

using dwmtest::Bytes;

bool loadDwm(rDeformWeightMap& map, Bytes bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return map.load(&stream);
}

// The bytes a save wrote: the stream's buffer up to its write position.
Bytes saved(rDeformWeightMap& map) {
    Bytes buffer(0x100000);
    KzMemoryStream out(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    EXPECT_TRUE(map.save(&out));
    buffer.resize(out.tell());
    return buffer;
}

dwmtest::File twoEntries() {
    dwmtest::File f;
    f.params[0] = 1;                      // parameter 1, a boolean
    f.params[3] = 0x42A00000;             // parameter 4: 80.0
    f.params[21] = 0xC4750000;            // parameter 21's y: -980.0
    f.entryCount = 2;
    f.entries = {dwmtest::Entry{}, dwmtest::Entry{7, 2, 9, 64}};
    return f;
}

TEST(DeformWeightMap, NewMapHoldsTheDefaults) {
    rDeformWeightMap map;
    EXPECT_STREQ(map.getExtension(), "dwm");
    EXPECT_EQ(map.getAttr(), 0x16u);
    EXPECT_EQ(map.getF32(4), 80.0f);
    EXPECT_EQ(map.getU32(11), 0x7FFFFFFFu);
    EXPECT_TRUE(map.getBool(17));
    EXPECT_FALSE(map.getBool(29));
    EXPECT_EQ(map.getVector().y, -980.0f);
    EXPECT_EQ(map.getF32(28), 100.0f);
    EXPECT_EQ(map.getU32(27), 0xFFFFFFFFu);
}

TEST(DeformWeightMap, LoadsTexturesBuffersAndListsAndSavesThemBack) {
    testsupport::RenderFixture fixture;
    rDeformWeightMap map;
    const Bytes file = dwmtest::write(twoEntries());
    ASSERT_TRUE(loadDwm(map, file));
    EXPECT_TRUE(map.getBool(1));
    EXPECT_EQ(map.mEntryNum, 2u);
    ASSERT_NE(map.mpEntries, nullptr);
    const rDeformWeightMap::Entry& second = map.mpEntries[1];
    EXPECT_EQ(second.mWord0, 7u);
    EXPECT_EQ(second.mRowNum, 2u);
    for (u32 t = 0; t < rDeformWeightMap::TEXTURE_NUM; ++t) {
        ASSERT_NE(second.mpTexture[t], nullptr) << t;
        EXPECT_EQ(second.mpTexture[t]->getGPUFormat(), t == 10 || t == 11 ? D3DFMT_A32B32G32R32F : D3DFMT_A16B16G16R16F);
    }
    ASSERT_NE(second.mpVertexBuffer, nullptr);
    EXPECT_EQ(second.mpVertexBuffer->getSize(), 64u);
    EXPECT_EQ(map.mWordD, 0xD0u);
    ASSERT_EQ(map.mListANum, 3u);
    EXPECT_EQ(map.mpListA[2], 3u);
    ASSERT_EQ(map.mListBNum, 2u);
    EXPECT_EQ(map.mpListB2[1], 7u);
    ASSERT_NE(map.mpQuad, nullptr);
    const f32* quad = static_cast<const f32*>(map.mpQuad->lock());
    ASSERT_NE(quad, nullptr);
    const f32 want[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
    EXPECT_EQ(std::memcmp(quad, want, sizeof(want)), 0);
    map.mpQuad->unlock();

    EXPECT_EQ(saved(map), file);

    map.unload();
    EXPECT_EQ(map.mEntryNum, 0u);
    EXPECT_EQ(map.mpEntries, nullptr);
    EXPECT_EQ(map.mListANum + map.mListBNum + map.mWordD, 0u);
    map.unload();
}

TEST(DeformWeightMap, EntryCountZeroAndTheVersionsLowByte) {
    testsupport::RenderFixture fixture;
    dwmtest::File zero;
    zero.entryCount = 0;
    zero.version = 0x135;
    rDeformWeightMap map;
    ASSERT_TRUE(loadDwm(map, dwmtest::write(zero)));
    EXPECT_EQ(map.mEntryNum, 0u);
    EXPECT_EQ(map.heldEntryNum(), 1u);
    zero.version = 0x35;
    EXPECT_EQ(saved(map), dwmtest::write(zero));  // count 0, one entry, version word 0x35

    zero.version = 0x36;
    EXPECT_FALSE(loadDwm(map, dwmtest::write(zero)));
    EXPECT_EQ(map.mpEntries, nullptr);
    // Booleans stored as other than 0 or 1 come back as 1.
    dwmtest::File loose;
    loose.params[1] = 5;
    ASSERT_TRUE(loadDwm(map, dwmtest::write(loose)));
    loose.params[1] = 1;
    EXPECT_EQ(saved(map), dwmtest::write(loose));
}

// Counts are checked against the bytes left before anything of their size
// is created; a failed load keeps nothing.
TEST(DeformWeightMap, CountsBeyondTheFileFailTheLoad) {
    testsupport::RenderFixture fixture;
    const Bytes good = dwmtest::write(twoEntries());
    const size_t entryCount = 8 + 31 * 4;
    const size_t firstRows = entryCount + 4 + 4;
    const size_t firstVertex = entryCount + 4 + 12 + 4096;
    const size_t lists = good.size() - (4 + 4 + 3 * 4 + 4 + 2 * 8);
    auto set = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    const struct {
        const char* what;
        std::function<void(Bytes&)> breakIt;
    } cases[] = {
        {"entry count", [&](Bytes& b) { set(b, entryCount, 0x40000000); }},
        {"row count", [&](Bytes& b) { set(b, firstRows, 0x00100000); }},
        {"vertex size", [&](Bytes& b) { set(b, firstVertex, 0x7FFFFFFF); }},
        {"list A count", [&](Bytes& b) { set(b, lists + 4, 0x20000000); }},
        {"list B count", [&](Bytes& b) { set(b, lists + 4 + 4 + 12, 0x20000000); }},
        {"cut inside the lists", [&](Bytes& b) { b.resize(b.size() - 4); }},
        {"cut inside a texture", [&](Bytes& b) { b.resize(firstRows + 2000); }},
        {"tag", [&](Bytes& b) { b[0] = 'X'; }},
    };
    rDeformWeightMap map;
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.breakIt(bytes);
        EXPECT_FALSE(loadDwm(map, bytes)) << c.what;
        EXPECT_EQ(map.mpEntries, nullptr) << c.what;
        EXPECT_EQ(map.mpQuad, nullptr) << c.what;
        EXPECT_EQ(map.mpListA, nullptr) << c.what;
    }
    EXPECT_TRUE(loadDwm(map, good));
}

}  // namespace
