#include "tools/gen_shader/RootPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/rShaderPackage.h"
#include "engine/render/sShader2.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/RenderFixture.h"
#include "tools/arctool/ArcTool.h"
#include "tools/gen_shader/ShaderPackage.h"

namespace {

// Ids the engine's own draws name.
constexpr u32 kScreenTechnique = 0xA583BA55, kAntiAliasTechnique = 0x47BF2A57, kFilterTechnique = 0x6D5D5063;
constexpr u32 kScreenLayout = 0xABEE5001, kQuadLayout = 0x7FA75002, kFilterLayout = 0x2E1F6004;
constexpr u32 kScreenTexture = 784, kFilterTexture = 0xA8B;

class RootPackageTest : public ::testing::Test {
protected:
    // The engine's description, and its root package made by the generator
    // where the resource manager looks for "sa\DX9\root".
    void writeEngineRootPackage() {
        root.write(mfx::buildShaderPackage());
        std::vector<u8> archive;
        std::string error;
        {
            sShader2 maker(nullptr, false);
            ASSERT_TRUE(rootpackage::buildArchive(maker, rootpackage::frameRequests(maker), &archive, &error)) << error;
        }
        std::filesystem::create_directories(root.root + "/nativePC/sa/DX9");
        ASSERT_TRUE(arctool::writeFile(root.root + "/nativePC/sa/DX9/root.arc", archive));
    }

    testsupport::RenderFixture render;
    shadertest::ShaderRoot root;
};

TEST_F(RootPackageTest, TheFramesRequestsFindShadersWithDeviceObjectsAndTheirTextureBinding) {
    ASSERT_NO_FATAL_FAILURE(writeEngineRootPackage());
    sShader2 shaders;
    ASSERT_NE(shaders.getRootPackage(), nullptr);
    const struct {
        u32 technique, pass, layout, encoding, texture;
    } cases[] = {
        // The display copy and the clears of the frame (one colour target
        // without an encoding), a filter quad, and a pass drawn with no
        // colour target and no stream.
        {kScreenTechnique, 0, kScreenLayout, 0, kScreenTexture},
        {kScreenTechnique, 1, kQuadLayout, 0, kScreenTexture},
        {kFilterTechnique, 0, kFilterLayout, 0, kFilterTexture},
        {kScreenTechnique, 3, 0, 13, kScreenTexture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.technique << " pass " << c.pass);
        sShader2::InputRecord input{};
        input.layouts[0] = c.layout;
        const sShader2::ShaderRecord* r = shaders.getShader(c.technique, c.pass, nullptr, &input, c.encoding, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r->vertexShader, nullptr);
        EXPECT_NE(r->pixelShader, nullptr);
        if (c.layout) {
            EXPECT_NE(r->declaration, nullptr);
        }
        EXPECT_EQ(r->outputMask & 1u, 1u);
        // The pixel stage's first sampler reads the pass's texture object.
        const u32 vertexWords = r->vertexSummary & 0xFF;
        ASSERT_GE((r->pixelSummary >> 8) & 0xF, 1u);
        const u32 sampler = r->bindings[vertexWords];
        EXPECT_EQ(sampler & 0xFFF, 0u);
        const u32 position = (sampler >> 12) & 0x3FF;
        ASSERT_LT(position, r->objectNum);
        EXPECT_EQ(r->objects[position] & 0xFFF, c.texture);
    }
    // A technique with the same stage functions has the same key: one record.
    sShader2::InputRecord screen{};
    screen.layouts[0] = kScreenLayout;
    EXPECT_EQ(shaders.getShader(kAntiAliasTechnique, 2, nullptr, &screen, 0, 0),
              shaders.getShader(kScreenTechnique, 0, nullptr, &screen, 0, 0));
    // An encoding the frame's targets do not make is not packaged.
    EXPECT_EQ(shaders.getShader(kScreenTechnique, 0, nullptr, &screen, 0x5, 0), nullptr);
}

TEST_F(RootPackageTest, APassWhoseTextureNamesNoObjectGivesNoPackage) {
    mfx::package::Package p;
    p.function(1, p.at(1, "VSOne"));
    p.function(2, p.at(2, "PSOne"));
    p.option(3, p.at(3, "tKnown"));
    p.technique(4, p.at(4, "TOne"), 1, p.id(1), p.id(2), {"tKnown"});
    p.technique(5, p.at(5, "TTwo"), 1, p.id(1), p.id(2), {"tUnknown"});
    root.write(p.finish());
    sShader2 shaders(nullptr, false);
    std::vector<u8> out;
    std::string error;
    const std::vector<rootpackage::Request> requests = rootpackage::frameRequests(shaders);
    EXPECT_FALSE(rootpackage::buildPackage(shaders, requests, &out, &error));
    EXPECT_NE(error.find("names no object"), std::string::npos) << error;
    // Without the second technique the same description gives a package.
    std::vector<rootpackage::Request> known;
    for (const rootpackage::Request& r : requests)
        if ((r.technique & 0xFFF) == 4) known.push_back(r);
    EXPECT_TRUE(rootpackage::buildPackage(shaders, known, &out, &error)) << error;
}

TEST_F(RootPackageTest, ARequestForNoTechniquePassIsRefused) {
    root.write(mfx::buildShaderPackage());
    sShader2 shaders(nullptr, false);
    std::vector<u8> out;
    std::string error;
    rootpackage::Request notTechnique;
    notTechnique.technique = shaders.getObjectId(kScreenTexture);
    rootpackage::Request pastThePasses;
    pastThePasses.technique = kScreenTechnique;
    pastThePasses.pass = 25;
    for (const rootpackage::Request& r : {notTechnique, pastThePasses}) {
        EXPECT_FALSE(rootpackage::buildPackage(shaders, {r}, &out, &error));
        EXPECT_NE(error.find("no such technique pass"), std::string::npos) << error;
    }
}

}  // namespace
