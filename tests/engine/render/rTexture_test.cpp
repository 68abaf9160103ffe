#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/rTexture.h"
#include "tests/engine/render/TextureFileSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using testsupport::makeTex;
using testsupport::TexSpec;

// A scene that answers a fixed texture detail and mip limit and notes the
// path it was asked for.
class DetailScene : public cSceneBase {
public:
    DetailScene(s32 detail, s32 mipLimit) {
        mTextureDetail = detail;
        mTextureMipLimit = mipLimit;
    }
    s32 getTextureDetail(const char* path) override {
        asked = path ? path : "";
        return cSceneBase::getTextureDetail(path);
    }
    std::string asked;
};

bool load(rTexture& texture, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return texture.load(&in);
}

// The first byte of a subresource of the loaded texture.
u8 firstByte(nDraw::Texture* texture, u32 subresource) {
    nDraw::Texture::LockInfo info{};
    if (!texture->lock(&info, subresource)) return 0;
    const u8 b = *static_cast<const u8*>(info.pBits);
    texture->unlock(subresource);
    return b;
}

TEST(rTextureTest, LevelChoiceFollowsDetailQualityShiftAndMipLimit) {
    struct Case {
        u32 width, height, levels;
        s32 detail, mipLimit;
        u32 quality, shift;
        u32 dropped, count;
    } cases[] = {
        {2048, 1024, 12, 1, 0, 2, 0, 1, 11},  // D = 1
        {2048, 1024, 12, 5, 0, 2, 0, 3, 9},   // exponents 11, 10, 9 go; 8 never
        {256, 256, 9, 5, 0, 0, 0, 0, 9},      // nothing of 256 or less drops
        {4096, 4096, 1, 5, 0, 0, 0, 0, 1},    // a single level always stays
        {256, 256, 9, 0, 2, 2, 0, 0, 7},      // mip limit 2: 256 down to 4
        {2048, 2048, 12, 2, 0, 2, 2, 0, 12},  // the shift counts as dropped already
        {2048, 2048, 12, 9, 0, 0, 0, 3, 9},   // D clamps to 5, the 256 rule stops at 3
        {1024, 1024, 2, 0, 0, 0, 0, 1, 1},    // drops while a level is left below
    };
    for (const Case& c : cases) {
        const rTexture::LevelChoice got =
            rTexture::chooseLevels(c.width, c.height, c.levels, c.detail, c.mipLimit, c.quality, c.shift);
        EXPECT_EQ(got.dropped, c.dropped) << c.width << "x" << c.height << " detail " << c.detail;
        EXPECT_EQ(got.count, c.count) << c.width << "x" << c.height << " detail " << c.detail;
    }
}

TEST(rTextureTest, LoadDropsTopLevelsByTheScenesDetail) {
    testsupport::RenderFixture fixture;
    DetailScene scene(1, 0);
    TexSpec spec;
    spec.width = 2048;
    spec.height = 1024;
    spec.levels = 12;
    spec.format = 19;  // DXT1 keeps the file small
    rTexture texture;
    texture.setPath("stage\\wall_BM");
    ASSERT_TRUE(load(texture, makeTex(spec)));
    EXPECT_EQ(scene.asked, "stage\\wall_BM");
    EXPECT_EQ(texture.getLevelOffset(), 1u);
    EXPECT_EQ(texture.getWidth(), 2048u);
    EXPECT_EQ(texture.getHeight(), 1024u);
    EXPECT_FLOAT_EQ(texture.getInverseWidth(), 1.0f / 2048.0f);
    nDraw::Texture* t = texture.getTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getWidth(), 1024u);
    EXPECT_EQ(t->getHeight(), 512u);
    EXPECT_EQ(t->getLevelCount(), 11u);
    // Level 0 of the texture is the file's level 1, and so on down.
    EXPECT_EQ(firstByte(t, 0), testsupport::levelFill(0, 1));
    EXPECT_EQ(firstByte(t, 10), testsupport::levelFill(0, 11));
    texture.unload();
    EXPECT_EQ(texture.getTexture(), nullptr);
}

TEST(rTextureTest, ShiftScalesTheFullSizeAndTheLevelOffset) {
    TexSpec spec;
    spec.width = 64;
    spec.height = 32;
    spec.levels = 7;
    spec.shift = 2;
    rTexture texture;
    ASSERT_TRUE(load(texture, makeTex(spec)));
    EXPECT_EQ(texture.getWidth(), 256u);
    EXPECT_EQ(texture.getHeight(), 128u);
    EXPECT_EQ(texture.getLevelOffset(), 2u);
    EXPECT_EQ(texture.getTexture()->getWidth(), 64u);
}

TEST(rTextureTest, CubeAndVolumeFilesLoad) {
    testsupport::RenderFixture fixture;
    TexSpec cube;
    cube.kind = rTexture::KIND_CUBE;
    cube.images = 6;
    cube.levels = 3;
    rTexture cubeTexture;
    ASSERT_TRUE(load(cubeTexture, makeTex(cube)));
    EXPECT_EQ(cubeTexture.getCubeData()[0], 0xC0BE0000u);
    EXPECT_EQ(cubeTexture.getCubeData()[26], 0xC0BE001Au);
    nDraw::Texture* t = cubeTexture.getTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getKind(), nDraw::Texture::KIND_CUBE);
    // Each face gets its own image's levels (subresource face * levels + level).
    for (u32 f = 0; f < 6; ++f) EXPECT_EQ(firstByte(t, f * 3 + 1), testsupport::levelFill(f, 1)) << f;

    TexSpec volume;
    volume.kind = rTexture::KIND_VOLUME;
    volume.depth = 8;
    volume.levels = 2;
    rTexture volumeTexture;
    ASSERT_TRUE(load(volumeTexture, makeTex(volume)));
    EXPECT_EQ(volumeTexture.getTexture()->getKind(), nDraw::Texture::KIND_VOLUME);
    EXPECT_EQ(volumeTexture.getTexture()->getDepth(), 8u);
    EXPECT_EQ(volumeTexture.getDepth(), 8u);
}

TEST(rTextureTest, FormatsCountedWiderThanTheDeviceStayInsideTheirRows) {
    // A4R4G4B4 (code 10): the size rules count 32 bits a texel, the device
    // row holds 16; the copy stops at the device row.
    testsupport::RenderFixture fixture;
    TexSpec spec;
    spec.format = 10;
    spec.levels = 3;
    rTexture texture;
    ASSERT_TRUE(load(texture, makeTex(spec)));
    EXPECT_EQ(firstByte(texture.getTexture(), 2), testsupport::levelFill(0, 2));
}

TEST(rTextureTest, VersionWordMustMatchTheSRGBMode) {
    // Without a render system textures are read with sRGB conversion.
    TexSpec spec;
    rTexture srgb;
    EXPECT_TRUE(load(srgb, makeTex(spec)));
    spec.version = rTexture::VERSION_LINEAR;
    rTexture linear;
    EXPECT_FALSE(load(linear, makeTex(spec)));
    EXPECT_EQ(linear.getTexture(), nullptr);
}

TEST(rTextureTest, MalformedFilesFailWithoutReadingOutside) {
    TexSpec cubeSpec;
    cubeSpec.kind = rTexture::KIND_CUBE;
    cubeSpec.images = 6;
    cubeSpec.levels = 2;
    TexSpec twoLevels;
    twoLevels.levels = 2;
    struct Case {
        const char* what;
        TexSpec spec;
        std::function<void(std::vector<u8>&)> damage;
    } cases[] = {
        {"wrong magic", {}, [](std::vector<u8>& b) { b[0] = 'X'; }},
        {"header cut short", {}, [](std::vector<u8>& b) { b.resize(10); }},
        {"kind 4", {}, [](std::vector<u8>& b) { b[7] = static_cast<u8>((b[7] & 0x0F) | 0x40); }},
        {"kind 5", {}, [](std::vector<u8>& b) { b[7] = static_cast<u8>((b[7] & 0x0F) | 0x50); }},
        {"no levels", {}, [](std::vector<u8>& b) { b[8] = static_cast<u8>(b[8] & 0xC0); }},
        {"two images in a 2D file", {}, [](std::vector<u8>& b) { b[12] = 2; }},
        {"cube with one image", cubeSpec, [](std::vector<u8>& b) { b[12] = 1; }},
        {"width 0", {}, [](std::vector<u8>& b) { testsupport::putU32(b, 8, 1u | 4u << 19); }},
        {"format outside the table", {}, [](std::vector<u8>& b) { b[13] = 200; }},
        {"depth-stencil format", {}, [](std::vector<u8>& b) { b[13] = 15; }},
        {"offset past the end", twoLevels, [](std::vector<u8>& b) { testsupport::putU32(b, 16, 0x7FFFFFF0u); }},
        {"offset inside the header", twoLevels, [](std::vector<u8>& b) { testsupport::putU32(b, 20, 4); }},
        {"level data cut short", twoLevels, [](std::vector<u8>& b) { b.resize(b.size() - 2); }},
        {"offset table cut short", twoLevels, [](std::vector<u8>& b) { b.resize(20); }},
        {"cube data cut short", cubeSpec, [](std::vector<u8>& b) { b.resize(60); }},
        {"cube face cut short", cubeSpec, [](std::vector<u8>& b) { b.resize(b.size() - 1); }},
        {"cube face offset past the end", cubeSpec,
         [](std::vector<u8>& b) { testsupport::putU32(b, 16 + 108 + 4 * 10, static_cast<u32>(b.size())); }},
        {"cube not square", cubeSpec, [](std::vector<u8>& b) { testsupport::putU32(b, 8, 2u | 4u << 6 | 8u << 19); }},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = makeTex(c.spec);
        {
            rTexture intact;
            ASSERT_TRUE(load(intact, bytes)) << c.what;
        }
        c.damage(bytes);
        rTexture texture;
        EXPECT_FALSE(load(texture, bytes)) << c.what;
        EXPECT_EQ(texture.getTexture(), nullptr) << c.what;
    }
}

}  // namespace
