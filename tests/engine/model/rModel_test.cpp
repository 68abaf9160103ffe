#include "engine/model/rModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/render/nDrawBuffers.h"
#include "tests/engine/model/ModFileWriter.h"
#include "tests/support/RenderFixture.h"

namespace {

using modtest::Model;

bool loadBytes(rModel& model, std::vector<uint8_t> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return model.load(&stream);
}

Model jointedModel() {
    Model m;
    m.joints.resize(3);
    m.joints[0].no = 10;
    m.joints[1].no = 20;
    m.joints[1].parent = 0;
    m.joints[1].symmetry = 2;
    m.joints[2].no = 30;
    m.joints[2].parent = 0;
    m.joints[2].symmetry = 1;
    m.jointMap[10] = 0;
    m.jointMap[20] = 1;
    m.jointMap[30] = 2;
    m.boxMin[0] = -1, m.boxMin[1] = -2, m.boxMin[2] = -3;
    m.boxMax[0] = 4, m.boxMax[1] = 5, m.boxMax[2] = 6;
    m.groupParts = {3, 70};
    m.primitives.resize(2);
    m.primitives[1].part = 7;
    m.primitives[1].bounds.resize(2);
    m.primitives[1].bounds[1].sphere[3] = 9.0f;
    m.deform = 24;
    m.deformWidth = 64;
    m.deformHeight = 8;
    m.deformOffsets = {0, 16};
    m.deformA = std::vector<uint8_t>(32, 1);
    m.deformB = std::vector<uint8_t>(16, 2);
    m.gap = 8;
    return m;
}

TEST(ModelResource, AJointedModelReadsEverySection) {
    rModel model;
    ASSERT_TRUE(loadBytes(model, modtest::write(jointedModel())));
    EXPECT_EQ(model.mJointNum, 3u);
    EXPECT_EQ(model.mpJoint[1].mNo, 20);
    EXPECT_EQ(model.mpJoint[1].mParent, 0);
    EXPECT_EQ(model.mpJoint[2].mSymmetry, 1);
    EXPECT_EQ(model.mJointMap[30], 2);
    EXPECT_EQ(model.mJointMap[31], 255);
    EXPECT_FLOAT_EQ(model.mpLocalMatrix[2].m[3][3], 1.0f);
    // Largest box maximum minus smallest box minimum.
    EXPECT_FLOAT_EQ(model.mVertexScale, 9.0f);
    EXPECT_FLOAT_EQ(model.mVertexOffset.y, -2.0f);
    EXPECT_FLOAT_EQ(model.mBoxMax.w, 0.0f);
    EXPECT_EQ(model.mLODMidDist, 3000);
    EXPECT_EQ(model.mLODLowDist, 1000);
    EXPECT_EQ(model.mHeaderReserve[7], 0xA7);
    EXPECT_EQ(model.mGroupNum, 2u);
    EXPECT_EQ(model.mpGroup[1].mPart, 70u);
    EXPECT_STREQ(model.getMaterialName(0), "Mat0");
    // The runs of bounding records follow the primitive order.
    ASSERT_EQ(model.mBoundsNum, 3u);
    EXPECT_EQ(model.mpPrimitive[0].mpBounds, &model.mpBounds[0]);
    EXPECT_EQ(model.mpPrimitive[1].mpBounds, &model.mpBounds[1]);
    EXPECT_FLOAT_EQ(model.mpPrimitive[1].mpBounds[1].mSphere.radius(), 9.0f);
    EXPECT_EQ(model.findPrimitiveByPart(7), 1u);
    EXPECT_EQ(model.findPrimitiveByPart(8), 0u);
    EXPECT_EQ(model.mDeformFlag, 24u);
    EXPECT_EQ(model.getDeformWidth(), 64);
    EXPECT_EQ(model.getDeformHeight(), 8);
    EXPECT_EQ(model.mpDeformOffsets[1], 16u);
    ASSERT_NE(model.mpDeformBufferA, nullptr);
    EXPECT_EQ(model.mpDeformBufferB->getSize(), 16u);
}

TEST(ModelResource, AModelWithoutJointsOrDeformKeepsTheDefaults) {
    Model m;
    m.vertices.clear();
    rModel model;
    ASSERT_TRUE(loadBytes(model, modtest::write(m)));
    EXPECT_EQ(model.mJointNum, 0u);
    EXPECT_FLOAT_EQ(model.mVertexScale, 1.0f);
    EXPECT_FLOAT_EQ(model.mVertexOffset.x, 0.0f);
    for (u8 entry : model.mJointMap) EXPECT_EQ(entry, 255);
    EXPECT_EQ(model.mpVertexBuffer, nullptr);
    EXPECT_EQ(model.mDeformFlag, 0u);
    EXPECT_EQ(model.mpDeformBufferA, nullptr);
    EXPECT_EQ(model.getDeformWidth(), 0);
}

TEST(ModelResource, BatchesFollowRunsOfSharedDrawState) {
    const struct {
        const char* what;
        std::function<void(modtest::Primitive&)> third;
        std::vector<u16> batches;
    } cases[] = {
        {"all shared", [](modtest::Primitive&) {}, {1, 1, 1}},
        {"stride", [](modtest::Primitive& p) { p.stride = 32; }, {1, 1, 2}},
        {"vertex offset", [](modtest::Primitive& p) { p.vertexOffset = 16; }, {1, 1, 2}},
        {"material", [](modtest::Primitive& p) { p.material = 1; }, {1, 1, 2}},
        {"kind", [](modtest::Primitive& p) { p.kind = 1; }, {1, 1, 2}},
        {"format key", [](modtest::Primitive& p) { p.formatKey = 0x1000; }, {1, 1, 2}},
        {"high kind bits only", [](modtest::Primitive& p) { p.kind = 2 | 0x40; }, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        Model m;
        m.materials = {"A", "B"};
        m.primitives.resize(3);
        c.third(m.primitives[2]);
        rModel model;
        ASSERT_TRUE(loadBytes(model, modtest::write(m))) << c.what;
        std::vector<u16> got;
        for (u32 i = 0; i < model.mPrimitiveNum; ++i) got.push_back(model.mpPrimitive[i].mBatch);
        EXPECT_EQ(got, c.batches) << c.what;
    }
}

TEST(ModelResource, MaterialsUseInlineSlotsUpToFour) {
    for (u32 count : {4u, 5u}) {
        Model m;
        m.materials.assign(count, "Mat");
        rModel model;
        ASSERT_TRUE(loadBytes(model, modtest::write(m)));
        model.createMaterials();
        EXPECT_EQ(model.mppMaterials == model.mInlineMaterials, count <= 4) << count;
        // Without a material resource or shader system every slot is empty.
        EXPECT_EQ(model.getMaterial(count - 1), nullptr);
        EXPECT_EQ(model.getMaterial(count), nullptr);
    }
}

TEST(ModelResource, VertexAndIndexDataReachTheDeviceBuffers) {
    testsupport::RenderFixture fixture;
    Model m;
    m.indices = {0, 1, 2, 2, 1, 3};
    m.primitives[0].indexCount = 6;
    m.vertices = std::vector<uint8_t>(64);
    for (size_t i = 0; i < m.vertices.size(); ++i) m.vertices[i] = static_cast<uint8_t>(i);
    rModel model;
    ASSERT_TRUE(loadBytes(model, modtest::write(m)));
    ASSERT_NE(model.mpIndexBuffer, nullptr);
    const auto* indices = static_cast<const u16*>(model.mpIndexBuffer->lock(0));
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices[3], 2);
    EXPECT_EQ(indices[5], 3);
    model.mpIndexBuffer->unlock();
    const auto* vertices = static_cast<const u8*>(model.mpVertexBuffer->lock(0));
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices[63], 63);
    model.mpVertexBuffer->unlock();
    model.unload();
    EXPECT_EQ(model.mpIndexBuffer, nullptr);
    EXPECT_EQ(model.mPrimitiveNum, 0u);
}

// Bad files: each fails the load and leaves nothing allocated (the leak
// checker sees what would stay).
TEST(ModelResource, MalformedFilesFailTheLoad) {
    using Edit = std::function<void(Model&)>;
    using Patch = std::function<void(std::vector<uint8_t>&)>;
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    };
    const struct {
        const char* what;
        Edit edit;
        Patch patch;
    } cases[] = {
        {"version 0xD3", [](Model& m) { m.version = 0xD3; }, nullptr},
        {"tag", nullptr, [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"part 512", [](Model& m) { m.primitives[0].part = 512; }, nullptr},
        {"material index at the count", [](Model& m) { m.primitives[0].material = 1; }, nullptr},
        {"parent past the joints", [](Model& m) { m.joints[1].parent = 3; }, nullptr},
        {"symmetry past the joints", [](Model& m) { m.joints[2].symmetry = 200; }, nullptr},
        {"map entry past the joints", [](Model& m) { m.jointMap[99] = 3; }, nullptr},
        {"256 joints", [](Model& m) { m.joints.resize(256); }, nullptr},
        {"bounding runs past the count", [](Model& m) { m.boundsCountOverride = 2; }, nullptr},
        {"index range past the data", [](Model& m) { m.primitives[0].firstIndex = 1; }, nullptr},
        {"vertex offset past the data", [](Model& m) { m.primitives[0].vertexOffset = 4096; }, nullptr},
        {"deform offset past buffer B", [](Model& m) { m.deformOffsets = {17, 0}; }, nullptr},
        {"deform size past the file", nullptr,
         [&](std::vector<uint8_t>& b) { put32(b, b.size() - 20, 1000); }},
        {"section before the read position", nullptr,
         [&](std::vector<uint8_t>& b) { put32(b, modtest::NAMES, get32(b, modtest::JOINTS)); }},
        {"section past the end", nullptr,
         [&](std::vector<uint8_t>& b) { put32(b, modtest::INDICES, static_cast<uint32_t>(b.size())); }},
        {"count the file cannot hold", nullptr, [&](std::vector<uint8_t>& b) { put32(b, 128, 0x10000000); }},
        {"short file", nullptr, [](std::vector<uint8_t>& b) { b.resize(100); }},
        {"truncated deform section", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
    };
    for (const auto& c : cases) {
        Model m = jointedModel();
        if (c.edit) c.edit(m);
        std::vector<uint8_t> bytes = modtest::write(m);
        if (c.patch) c.patch(bytes);
        rModel model;
        EXPECT_FALSE(loadBytes(model, bytes)) << c.what;
        EXPECT_EQ(model.mpPrimitive, nullptr) << c.what;
        EXPECT_EQ(model.mpDeformOffsets, nullptr) << c.what;
        EXPECT_EQ(model.mpDeformBufferA, nullptr) << c.what;
        EXPECT_EQ(model.mPrimitiveNum, 0u) << c.what;
    }
}

}  // namespace
