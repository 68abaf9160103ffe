#include "engine/render/sShader2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/KzCrc.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawState.h"
#include "engine/render/sRender.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/Stops.h"

namespace {

using mfx::Builder;
using shadertest::ShaderRoot;

u32 half(const char* name) { return crc32Text(name, 0xFFFFFFFFu) & 0xFFFFFu; }

// A description of options with the given names at indices 1.. (entry 0 empty).
std::vector<mfx::u8> options(const std::vector<std::string>& names, u32 version = 0) {
    Builder b(static_cast<u32>(names.size()) + 1, version);
    for (u32 i = 0; i < names.size(); ++i) b.object(i + 1, names[i], rShader2::KIND_OPTION, {});
    return b.finish();
}

std::vector<u32> functionTail(std::vector<u32> head, u32 children, u32 childList) {
    head.resize(15, 0);
    head[0] = children << 20;
    head[4] = childList;
    return head;
}

class ShaderSystemTest : public ::testing::Test {
protected:
    ShaderRoot root;
};

TEST_F(ShaderSystemTest, IdsCombineIndexAndCrcHalfAndSurviveStaleIndices) {
    // 1 and 2 objects are searched in order, 3 and more by binary search.
    // Entry 0 of a description never holds an object.
    for (u32 n : {1u, 2u, 3u, 4u, 9u, 40u}) {
        std::vector<std::string> names(1);
        Builder b(n, 5);
        for (u32 i = 1; i < n; ++i) {
            names.push_back("Object" + std::to_string(i * 7 + n));
            b.object(i, names.back(), rShader2::KIND_OPTION, {});
        }
        root.write(b.finish());
        sShader2 shaders;
        ASSERT_EQ(shaders.getObjectNum(), n);
        EXPECT_EQ(shaders.getShaderVersion(), 5u);
        EXPECT_EQ(sShader2::getInstance(), &shaders);
        for (u32 i = 1; i < n; ++i) {
            const u32 id = i | half(names[i].c_str()) << 12;
            EXPECT_EQ(shaders.getObjectId(i), id) << n;
            // A stale index half is replaced by the current one.
            EXPECT_EQ(shaders.findObjectById((id & ~0xFFFu) | 0xABC), id) << n << " " << i;
            // By name, with the full CRC in the high bits.
            EXPECT_EQ(shaders.findObjectByName(names[i].c_str()), i | crc32Text(names[i].c_str(), 0xFFFFFFFFu) << 12);
        }
        EXPECT_EQ(shaders.findObjectById(0), 0u);
        EXPECT_EQ(shaders.findObjectById(half("NoSuchObject") << 12), 0u);
        EXPECT_EQ(shaders.findObjectByName("object1"), 0u);
        root.manager->cleanup();
    }
    EXPECT_EQ(sShader2::getInstance(), nullptr);
}

TEST_F(ShaderSystemTest, EqualCrcHalvesStopNamingBothObjects) {
    const std::string twin = shadertest::nameWithHalf("Twin", half("Original"));
    root.write(options({"Other", "Original", "Third", twin}));
    const std::string message = testsupport::stopMessage([] { sShader2 shaders; });
    EXPECT_EQ(message, "Shader object id conflict. Original : " + twin);
    // The stop left the system half-built: the description it held is
    // released here (the program would have ended).
    cResource* held = root.manager->create(&rShader2::DTI, sShader2::DEFAULT_PATH, sResource::FLAG_LOOKUP);
    ASSERT_NE(held, nullptr);
    held->release();
    held->release();
}

TEST_F(ShaderSystemTest, AMissingOrBrokenDescriptionStops) {
    EXPECT_EQ(testsupport::stopMessage([] { sShader2 shaders; }),
              "Shader compile failed. system\\shader\\ShaderPackage");
    root.write({'M', 'F', 'X', 0, 1, 2}, "Broken");
    EXPECT_EQ(testsupport::stopMessage([] { sShader2 shaders("system\\shader\\Broken"); }),
              "Shader compile failed. system\\shader\\Broken");
}

TEST_F(ShaderSystemTest, RuntimeTableHoldsOneLiveObjectPerKind) {
    Builder b(10, 0);
    const u32 defaults = b.words({7, 8});
    b.object(1, "CB", rShader2::KIND_CONSTANT_BUFFER, Builder::bytes({2, 0, 0, defaults}));
    b.object(2, "Opt", rShader2::KIND_OPTION, {});
    b.object(3, "Fn", rShader2::KIND_FUNCTION, Builder::bytes(functionTail({}, 0, 0)));
    b.object(4, "Samp", rShader2::KIND_SAMPLER, Builder::bytes({8, 0, 0, 0, 0x3F800000, 0x3F000000, 0, 0x3F800000}));
    b.object(5, "Blend", rShader2::KIND_BLEND, Builder::bytes({2 | 11u << 9, 0, 0xF, 0}));
    b.object(6, "Depth", rShader2::KIND_DEPTH_STENCIL, Builder::bytes({3, 0}));
    b.object(7, "Raster", rShader2::KIND_RASTERIZER, Builder::bytes({1 | 1u << 3, 16, 0, 0}));
    b.object(8, "Tech", rShader2::KIND_TECHNIQUE, Builder::bytes({0, 0, 0, 0, 0, 0, 0, 0}));
    b.object(9, "Layout", rShader2::KIND_INPUT_LAYOUT,
             Builder::bytes({2, 0, b.string("POSITION"), nDraw::InputLayout::Element::pack(1, 3, 0, 0),
                             b.string("TEXCOORD"), nDraw::InputLayout::Element::pack(1, 2, 3, 12)}));
    root.write(b.finish());
    sShader2 shaders;
    const sShader2::RuntimeEntry* t = shaders.getObjectTable();
    u32 second;
    std::memcpy(&second, static_cast<const u8*>(t[1].object) + 4, 4);
    EXPECT_EQ(second, 8u);
    EXPECT_EQ(t[2].object, nullptr);
    EXPECT_EQ(t[3].object, shaders.getDescriptor(3));
    EXPECT_EQ(t[3].extra, 3u);
    auto* sampler = static_cast<const nDraw::SamplerState*>(t[4].object);
    EXPECT_EQ(sampler->getMinFilter(), 3u);
    EXPECT_EQ(sampler->getBorder(), 0xFFFF7F00u);
    EXPECT_EQ((static_cast<const nDraw::BlendState*>(t[5].object)->getWordA() >> 1) & 0x1F, 14u);
    EXPECT_EQ(static_cast<const nDraw::DepthStencilState*>(t[6].object)->getWordA() & 3, 3u);
    EXPECT_EQ(static_cast<const nDraw::RasterizerState*>(t[7].object)->getMirrored().cull(), 3u);
    EXPECT_EQ(t[8].object, shaders.getDescriptor(8));
    auto* layout = static_cast<const nDraw::InputLayout*>(t[9].object);
    EXPECT_EQ(layout->getElementCount(), 2u);
    EXPECT_EQ(layout->getStride(), 20u);
    // Lookups by id reach the same entries.
    EXPECT_EQ(shaders.getObject(shaders.getObjectId(4)).object, sampler);
}

TEST_F(ShaderSystemTest, FunctionChildrenAreListedFunctionsFirst) {
    Builder b(7, 0);
    b.object(1, "OptA", rShader2::KIND_OPTION, {});
    b.object(2, "FnB", rShader2::KIND_FUNCTION, Builder::bytes(functionTail({}, 0, 0)));
    b.object(3, "OptC", rShader2::KIND_OPTION, {});
    b.object(4, "FnD", rShader2::KIND_FUNCTION, Builder::bytes(functionTail({}, 0, 0)));
    const u16 kids[4] = {1, 2, 3, 4};
    b.object(5, "FnMain", rShader2::KIND_FUNCTION, Builder::bytes(functionTail({}, 4, b.block(kids, sizeof(kids)))));
    const u16 one[1] = {3};
    b.object(6, "FnSmall", rShader2::KIND_FUNCTION, Builder::bytes(functionTail({}, 1, b.block(one, sizeof(one)))));
    root.write(b.finish());
    sShader2 shaders;
    const sShader2::IdEntry& main = shaders.getIdTable()[5];
    EXPECT_EQ(main.id, half("FnMain") | 2u << 20 | 2u << 26);
    ASSERT_NE(main.children, nullptr);
    EXPECT_EQ(std::vector<u16>(main.children, main.children + 4), (std::vector<u16>{2, 4, 1, 3}));
    const sShader2::IdEntry& small = shaders.getIdTable()[6];
    EXPECT_EQ(small.id, half("FnSmall") | 1u << 26);
    EXPECT_EQ(small.children[0], 3u);
    EXPECT_EQ(shaders.getIdTable()[2].children, nullptr);
    EXPECT_EQ(shaders.getIdTable()[1].id, half("OptA"));
    // Ids carry only the CRC half, whatever the child counts.
    EXPECT_EQ(shaders.getObjectId(5), 5u | half("FnMain") << 12);
    EXPECT_EQ(shaders.findObjectById(shaders.getObjectId(5)), 5u | half("FnMain") << 12);
}

TEST_F(ShaderSystemTest, OutputEncodingsMatchFunctionNamesWithoutCase) {
    Builder b(6, 0);
    b.object(1, "foutputencodesrgb", rShader2::KIND_FUNCTION, Builder::bytes(functionTail({}, 0, 0)));
    b.object(2, "FOutputEncodeZero", rShader2::KIND_OPTION, {});  // not a function
    b.object(3, "FOutputEncodeNone", rShader2::KIND_FUNCTION, Builder::bytes(functionTail({}, 0, 0)));
    b.object(4, "FOUTPUTENCODENONEX", rShader2::KIND_FUNCTION, Builder::bytes(functionTail({}, 0, 0)));
    root.write(b.finish());
    sShader2 shaders;
    EXPECT_EQ(shaders.getOutputEncoding(5), 1u);
    EXPECT_EQ(shaders.getOutputEncoding(0), 3u);
    EXPECT_EQ(shaders.getOutputEncoding(13), 0u);
    EXPECT_EQ(shaders.getOutputEncoding(14), 0u);
}

TEST_F(ShaderSystemTest, PlatformNames) {
    root.write(options({}));
    sShader2 shaders;
    EXPECT_EQ(shaders.getPlatform(), 2u);
    const std::pair<s32, const char*> names[] = {{0, "DX9"},  {2, "DX9"},  {3, "DX10"},  {4, "DX101"},    {5, "DX11"},
                                                 {6, "X360"}, {7, "PS3"},  {8, "Undefined"}, {9, "VITA"}, {10, "CAFE"},
                                                 {11, "Undefined"}, {-1, "DX9"}};
    for (const auto& [p, name] : names) EXPECT_STREQ(shaders.getPlatformName(p), name) << p;
    EXPECT_STREQ(shaders.getCompilerName(), "rf");
    // With a render system its feature level is the platform.
    sRender render(nullptr);
    render.mFeatureLevel = 5;
    EXPECT_EQ(shaders.getPlatform(), 5u);
    EXPECT_STREQ(shaders.getPlatformName(-1), "DX11");
}

TEST_F(ShaderSystemTest, ClearShaderDeletesTheCacheFolderButNotWhereLinksPoint) {
    root.write(options({"A"}));
    const std::string sc = root.root + "/nativePC/sc";
    const std::string outside = root.root + "/outside";
    std::filesystem::create_directories(sc + "/DX9/root");
    std::filesystem::create_directories(outside);
    std::ofstream(sc + "/DX9/root/0000000100000002.sch") << "x";
    std::ofstream(outside + "/keep.txt") << "keep";
    std::filesystem::create_directory_symlink(outside, sc + "/DX9/link");

    sShader2 shaders;
    {
        // While frames are drawn on the render thread nothing changes.
        sRender render(nullptr);
        render.setParallelRendering(true);
        shaders.clearShader();
        EXPECT_TRUE(std::filesystem::exists(sc + "/DX9/root/0000000100000002.sch"));
        render.setParallelRendering(false);
        shaders.clearShader();
    }
    EXPECT_FALSE(std::filesystem::exists(sc));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep.txt"));
    EXPECT_EQ(shaders.getCacheNum(), 0u);
    EXPECT_EQ(shaders.getShaderNum(), 0u);
}

TEST(ShaderSystemWithoutResources, BuildsEmptyTablesWhenNoResourceManagerExists) {
    ASSERT_EQ(sResource::getInstance(), nullptr);
    sShader2 shaders(nullptr, true);
    EXPECT_EQ(shaders.getObjectNum(), 0u);
    EXPECT_EQ(shaders.getDescription(), nullptr);
    EXPECT_EQ(shaders.findObjectById(0x12345001), 0u);
    EXPECT_EQ(shaders.findObjectByName("A"), 0u);
}

}  // namespace
