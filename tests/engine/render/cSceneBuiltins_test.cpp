#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/KzRandom.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawTexture.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/engine/render/TextureFileSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

class BuiltinScene : public cSceneBase {};

using Element = nDraw::InputLayout::Element;

// Texel (x, y) of a subresource as a 32-bit word.
u32 texel(nDraw::Texture* texture, u32 x, u32 y, u32 subresource = 0) {
    nDraw::Texture::LockInfo info{};
    if (!texture || !texture->lock(&info, subresource)) return 0xDEADBEEF;
    u32 value = 0;
    std::memcpy(&value, static_cast<const u8*>(info.pBits) + y * info.pitch + x * 4, 4);
    texture->unlock(subresource);
    return value;
}

std::vector<f32> floats(const std::vector<u8>& bytes) {
    std::vector<f32> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

TEST(SceneBuiltinsTest, GeneratedTexturesHoldTheirTables) {
    testsupport::RenderFixture fixture;
    BuiltinScene scene;
    EXPECT_EQ(texel(scene.getWhiteTexture(), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(scene.getGreyTexture(), 0, 0), 0xFF808080u);
    EXPECT_EQ(texel(scene.getBlackTexture(), 0, 0), 0u);
    // Dither: a 4 x 4 Bayer matrix, 16 B + 8 in every channel.
    EXPECT_EQ(texel(scene.getDitherTexture(), 1, 0), 0xC8C8C8C8u);
    EXPECT_EQ(texel(scene.getDitherTexture(), 0, 3), 0xA8A8A8A8u);
    EXPECT_EQ(texel(scene.getDitherTexture(), 3, 3), 0x58585858u);
    // Noise: the xorshift sequence of seed 12345 in row order.
    KzRandom random(12345);
    for (u32 i = 0; i < 40; ++i) {
        const u32 b = (random.next() >> 8) & 0xFF;
        EXPECT_EQ(texel(scene.getNoiseTexture(), i % 32, i / 32), b * 0x01010101u) << i;
    }
    // Face index cube: face 4 (+Z) holds (21845, 32767); face 2 (+Y) (43690, 0).
    EXPECT_EQ(texel(scene.getFaceIndexCube(), 0, 0, 4), 21845u | 32767u << 16);
    EXPECT_EQ(texel(scene.getFaceIndexCube(), 0, 0, 2), 43690u);
    EXPECT_EQ(texel(scene.getFaceIndexCube(), 0, 0, 0), 0u);
    // Face coordinate cube: (x / 63, y / 63) on every face.
    EXPECT_EQ(texel(scene.getFaceCoordCube(), 63, 0, 5), 65535u);
    EXPECT_EQ(texel(scene.getFaceCoordCube(), 0, 63, 1), 65535u << 16);
    // Axis colour cube: red on the X faces, blue on the Z faces, alpha 0.
    EXPECT_EQ(texel(scene.getAxisColorCube(), 0, 0, 1), 0x00FF0000u);
    EXPECT_EQ(texel(scene.getAxisColorCube(), 0, 0, 5), 0x000000FFu);
}

TEST(SceneBuiltinsTest, NormalDecodeInvertsTheSpheremapEncoding) {
    testsupport::RenderFixture fixture;
    BuiltinScene scene;
    nDraw::Texture* t = scene.getNormalDecodeTexture();
    // The centre decodes to about (0, 0, 1).
    const u32 centre = texel(t, 128, 127);
    EXPECT_GE(centre & 0xFF, 254u);
    EXPECT_NEAR(static_cast<f32>((centre >> 16) & 0xFF), 127.5f, 1.5f);
    EXPECT_NEAR(static_cast<f32>((centre >> 8) & 0xFF), 127.5f, 1.5f);
    EXPECT_EQ(centre >> 24, 0xFFu);
    // Column 191 (x = 1), centre row: s = 1, f = sqrt(3 / 4), normal
    // (0.866, 0, 0.5) -> red floor(0.933 * 255), blue floor(0.75 * 255).
    const u32 side = texel(t, 191, 127);
    const f32 x = 191.0f / 255.0f * 4.0f - 2.0f, y = 127.0f / 255.0f * 4.0f - 2.0f, s = x * x + y * y;
    const f32 f = std::sqrt(1.0f - s / 4.0f);
    EXPECT_EQ((side >> 16) & 0xFF, static_cast<u32>(std::floor((x * f * 0.5f + 0.5f) * 255.0f)));
    EXPECT_EQ(side & 0xFF, static_cast<u32>(std::floor(((1.0f - s / 2.0f) * 0.5f + 0.5f) * 255.0f)));
}

TEST(SceneBuiltinsTest, TheNoiseIsTheSameOnEveryStart) {
    testsupport::RenderFixture fixture;
    std::vector<u32> first;
    for (u32 run = 0; run < 2; ++run) {
        BuiltinScene scene;
        std::vector<u32> texels;
        for (u32 y = 0; y < 32; ++y)
            for (u32 x = 0; x < 32; x += 7) texels.push_back(texel(scene.getNoiseTexture(), x, y));
        if (run == 0) first = texels;
        else EXPECT_EQ(texels, first);
    }
}

TEST(SceneBuiltinsTest, MeshTriangleCounts) {
    const cSceneBase::MeshElement position[] = {{"Position", Element::pack(1, 3, 0, 0)}};
    auto triangles = [](const std::vector<u8>& bytes) { return bytes.size() / (3 * 12); };
    EXPECT_EQ(triangles(cSceneBase::buildSphereVertices(0, position, 1, 12)), 8u);
    EXPECT_EQ(triangles(cSceneBase::buildSphereVertices(2, position, 1, 12)), 128u);
    EXPECT_EQ(triangles(cSceneBase::buildSphereVertices(3, position, 1, 12)), 512u);
    EXPECT_EQ(triangles(cSceneBase::buildRoundedBoxVertices(4, position, 1, 12)), 12u * 256u);

    // A cone of 2 subdivisions: 16 sides up to the apex, 16 base triangles
    // flat at z = 0.
    const std::vector<f32> cone = floats(cSceneBase::buildConeVertices(2, position, 1, 12));
    ASSERT_EQ(cone.size(), 32u * 9u);
    u32 base = 0, side = 0;
    for (u32 t = 0; t < 32; ++t) {
        const f32* v = &cone[t * 9];
        if (v[2] == 0.0f && v[5] == 0.0f && v[8] == 0.0f) ++base;
        if (v[8] == 1.0f) ++side;
    }
    EXPECT_EQ(base, 16u);
    EXPECT_EQ(side, 16u);
}

TEST(SceneBuiltinsTest, MeshElementsComeFromTheirSemanticNames) {
    // Position, normal, texture coordinates and colour in 48 bytes, and an
    // element of no known name.
    const cSceneBase::MeshElement layout[] = {{"POSITION", Element::pack(1, 3, 0, 0)},
                                              {"normal", Element::pack(1, 3, 0, 12)},
                                              {"UV_Primary", Element::pack(1, 2, 0, 24)},
                                              {"Color", Element::pack(1, 4, 0, 32)}};
    const std::vector<f32> sphere = floats(cSceneBase::buildSphereVertices(1, layout, 4, 48));
    ASSERT_EQ(sphere.size(), 32u * 3u * 12u);
    for (size_t i = 0; i < sphere.size(); i += 12) {
        const f32* v = &sphere[i];
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(v[3], v[0]);  // the normal is the position on a unit sphere
        EXPECT_FLOAT_EQ(v[5], v[2]);
        EXPECT_GE(v[6], 0.0f);
        EXPECT_LE(v[6], 1.0f);
        EXPECT_FLOAT_EQ(v[8], std::max(v[4], 0.0f) * 0.5f);
        EXPECT_FLOAT_EQ(v[11], 1.0f);
    }

    const cSceneBase::MeshElement other[] = {{"Position", Element::pack(1, 3, 0, 0)},
                                             {"Weights", Element::pack(1, 1, 0, 12)}};
    const std::vector<f32> box = floats(cSceneBase::buildRoundedBoxVertices(0, other, 2, 16));
    ASSERT_EQ(box.size(), 36u * 4u);
    for (size_t i = 0; i < box.size(); i += 4) {
        // Inside the box of half-size 1 / sqrt 2, its corners rounded in.
        for (u32 c = 0; c < 3; ++c) EXPECT_LE(std::fabs(box[i + c]), 0.70710677f + 1e-6f);
        EXPECT_LT(box[i] * box[i] + box[i + 1] * box[i + 1] + box[i + 2] * box[i + 2], 1.4f);
        EXPECT_FLOAT_EQ(box[i + 3], 1.0f);
    }
    const std::vector<f32> cone = floats(cSceneBase::buildConeVertices(0, other, 2, 16));
    for (size_t i = 0; i < cone.size(); i += 4) EXPECT_FLOAT_EQ(cone[i + 3], 0.0f);
}

TEST(SceneBuiltinsTest, ElementsOutsideTheVertexOrTheValueAreLeftOut) {
    // An offset past the stride and a component count past a four-float
    // value: nothing is written outside the 12-byte vertices.
    const cSceneBase::MeshElement layout[] = {{"Position", Element::pack(1, 3, 0, 0)},
                                              {"Color", Element::pack(1, 4, 0, 500)},
                                              {"Normal", Element::pack(1, 100, 0, 0)},
                                              {"Tangent", Element::pack(1, 3, 3, 0)}};
    const std::vector<f32> sphere = floats(cSceneBase::buildSphereVertices(0, layout, 4, 12));
    ASSERT_EQ(sphere.size(), 24u * 3u);
    EXPECT_FLOAT_EQ(sphere[0] * sphere[0] + sphere[1] * sphere[1] + sphere[2] * sphere[2], 1.0f);
}

TEST(SceneBuiltinsTest, SceneMeshesAndScreenQuad) {
    testsupport::RenderFixture fixture;
    BuiltinScene scene;
    // Without a shader system the meshes hold positions alone.
    ASSERT_NE(scene.getSphereMesh(), nullptr);
    EXPECT_EQ(scene.getSphereMesh()->getSize(), 512u * 3u * 12u);
    EXPECT_EQ(scene.getCoarseSphereMesh()->getSize(), 128u * 3u * 12u);
    EXPECT_EQ(scene.getConeMesh()->getSize(), 32u * 3u * 12u);
    EXPECT_EQ(scene.getRoundedBoxMesh()->getSize(), 3072u * 3u * 12u);
    nDraw::VertexBuffer* quad = scene.getScreenQuad();
    ASSERT_EQ(quad->getSize(), 96u);
    const u8* bytes = static_cast<const u8*>(quad->lock());
    ASSERT_NE(bytes, nullptr);
    f32 v[6];
    std::memcpy(v, bytes + 24, 12);
    u32 colour = 0;
    std::memcpy(&colour, bytes + 36, 4);
    std::memcpy(v + 3, bytes + 40, 8);
    quad->unlock();
    EXPECT_EQ(std::vector<f32>(v, v + 3), (std::vector<f32>{-1.0f, -1.0f, 0.0f}));
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[4], 1.0f);
}

TEST(SceneBuiltinsTest, SystemTexturesComeThroughTheResourceManager) {
    testsupport::RenderFixture fixture;
    shadertest::ShaderRoot root;
    std::filesystem::create_directories(root.root + "/nativePC/system/texture");
    auto write = [&](const char* name, const testsupport::TexSpec& spec) {
        const std::vector<u8> bytes = testsupport::makeTex(spec);
        std::ofstream(root.root + "/nativePC/system/texture/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    testsupport::TexSpec cube;
    cube.kind = rTexture::KIND_CUBE;
    cube.images = 6;
    write("compare_BM_NOMIP.tex", {});
    write("DefaultCube_CM.tex", cube);
    // A font file that is no texture.
    std::ofstream(root.root + "/nativePC/system/texture/sysfont_AM_NOMIP.tex", std::ios::binary) << "not a texture";
    testing::internal::CaptureStderr();
    { BuiltinScene first; }
    {
        // The broken font leaves its slot empty, the rest is made.
        BuiltinScene scene;
        ASSERT_NE(scene.getCompareTexture(), nullptr);
        EXPECT_EQ(scene.getCompareTexture()->getRefCount(), 2);  // the resource's and the scene's
        ASSERT_NE(scene.getDefaultCubeTexture(), nullptr);
        EXPECT_EQ(scene.getDefaultCubeTexture()->getKind(), nDraw::Texture::KIND_CUBE);
        EXPECT_EQ(scene.getFontTexture(), nullptr);
        EXPECT_NE(scene.getDitherTexture(), nullptr);
        EXPECT_NE(scene.getFaceCoordCube(), nullptr);
    }
    // Said once, naming the file, however many scenes try it.
    const std::string log = testing::internal::GetCapturedStderr();
    const size_t said = log.find("sysfont_AM_NOMIP.tex is broken");
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find("sysfont_AM_NOMIP.tex is broken", said + 1), std::string::npos) << log;
    // The scene gave its resources back: cleaning frees them.
    root.manager->cleanup();
    EXPECT_EQ(root.manager->getResourceByKey(
                  cResource::makeKey(rTexture::DTI.getID(), "system\\texture\\compare_BM_NOMIP")),
              nullptr);
}

TEST(SceneBuiltinsTest, WithoutADeviceTheSceneHasNoBuiltins) {
    BuiltinScene scene;
    EXPECT_EQ(scene.getWhiteTexture(), nullptr);
    EXPECT_EQ(scene.getNormalDecodeTexture(), nullptr);
    EXPECT_EQ(scene.getSphereMesh(), nullptr);
    EXPECT_EQ(scene.getPaletteTexture(cSceneBase::PALETTE_CURRENT), nullptr);
    EXPECT_EQ(cSceneBase::get(), &scene);
}

}  // namespace
