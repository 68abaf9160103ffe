// Dynamic collision mesh files ("dsc"): load, save, and the files that are
// refused because a count or an index leaves what the file holds.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/collision/rDynamicSbc.h"
#include "engine/core/KzStream.h"

namespace {

using DscBytes = std::vector<u8>;

DscBytes dscSave(rDynamicSbc& r) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    EXPECT_TRUE(r.save(&out));
    return DscBytes(out.getBuffer(), out.getBuffer() + out.tell());
}

bool dscLoad(rDynamicSbc& r, DscBytes bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return r.load(&in);
}

// Three vertices, one triangle, two joints (model joints 4 and 7), one part.
void dscFill(rDynamicSbc& r) {
    r.allocate(3, 1, 2, 1);
    for (u32 i = 0; i < 3; ++i) {
        r.mpVertexPos[i] = KzVector3(static_cast<f32>(i), 0, 0, 1);
        r.mpVertexWeight[i] = KzVector3(1, 0, 0, 0);
        r.mpVertexJoint[i] = i % 2;
    }
    r.mpTriangle[0].mVertex[0] = 0;
    r.mpTriangle[0].mVertex[1] = 1;
    r.mpTriangle[0].mVertex[2] = 2;
    for (u32 j = 0; j < 2; ++j) r.mpJoint[j].mInvBind = KzMatrix::identity();
    r.mJointMap[4] = 0;
    r.mJointMap[7] = 1;
    r.allocatePart(0, 3, 1);
}

TEST(DynamicSbcFile, EmptyMeshIsTheHeaderAndTheJointMap) {
    rDynamicSbc r;
    const DscBytes empty = dscSave(r);
    ASSERT_EQ(empty.size(), 284u);
    EXPECT_EQ(empty[0], 'd');
    EXPECT_EQ(empty[3], 'c');
    EXPECT_EQ(empty[283], 255);
    rDynamicSbc again;
    ASSERT_TRUE(dscLoad(again, empty));
    EXPECT_EQ(dscSave(again), empty);
}

TEST(DynamicSbcFile, MeshSurvivesARoundAndASecondLoadReplacesTheFirst) {
    rDynamicSbc src;
    dscFill(src);
    src.allocatePart(0, 3, 0);  // an empty index list
    const DscBytes bytes = dscSave(src);
    rDynamicSbc r;
    ASSERT_TRUE(dscLoad(r, bytes));
    EXPECT_EQ(r.mVertexNum, 3u);
    EXPECT_EQ(r.mpTriangle[0].mVertex[2], 2u);
    EXPECT_EQ(r.mJointMap[7], 1u);
    EXPECT_EQ(r.mJointMap[5], 255u);
    EXPECT_EQ(r.mpParts[0].mId, 3u);
    EXPECT_EQ(r.mpParts[0].mIndexNum, 0u);
    EXPECT_EQ(dscSave(r), bytes);

    rDynamicSbc empty;
    ASSERT_TRUE(dscLoad(r, dscSave(empty)));
    EXPECT_EQ(r.mVertexNum, 0u);
    EXPECT_EQ(r.mPartsNum, 0u);
    EXPECT_EQ(r.mJointMap[7], 255u);
}

TEST(DynamicSbcFile, IndicesAndCountsThatLeaveTheirArraysAreRefused) {
    struct Case {
        const char* name;
        std::function<void(rDynamicSbc&)> spoil;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"first joint byte past the joints", [](rDynamicSbc& r) { r.mpVertexJoint[1] = 2; }, false},
        {"second joint byte read through a non-zero weight",
         [](rDynamicSbc& r) {
             r.mpVertexJoint[0] = 0x0500;
             r.mpVertexWeight[0] = KzVector3(0.5f, 0.5f, 0, 0);
         },
         false},
        {"second joint byte behind a zero weight is never read",
         [](rDynamicSbc& r) {
             r.mpVertexJoint[0] = 0x05050500;
             r.mpVertexWeight[0] = KzVector3(1, 0, 1, 1);
         },
         true},
        {"triangle vertex past the vertices", [](rDynamicSbc& r) { r.mpTriangle[0].mVertex[1] = 3; }, false},
        {"part triangle past the triangles", [](rDynamicSbc& r) { r.mpParts[0].mpIndex[0] = 1; }, false},
        {"joint map entry past the joints", [](rDynamicSbc& r) { r.mJointMap[9] = 2; }, false},
    };
    for (const Case& c : cases) {
        rDynamicSbc src;
        dscFill(src);
        c.spoil(src);
        rDynamicSbc r;
        EXPECT_EQ(dscLoad(r, dscSave(src)), c.loads) << c.name;
        if (!c.loads) {
            EXPECT_EQ(r.mVertexNum + r.mTriangleNum + r.mJointNum + r.mPartsNum, 0u) << c.name;
        }
    }

    rDynamicSbc src;
    dscFill(src);
    const DscBytes good = dscSave(src);
    // Header words: magic, version, V, T, J, R, P; the part's count sits at the end.
    const std::vector<std::pair<const char*, std::function<void(DscBytes&)>>> byteCases = {
        {"wrong magic", [](DscBytes& b) { b[0] ^= 1; }},
        {"wrong version", [](DscBytes& b) { b[4] ^= 1; }},
        {"vertex count beyond the stream", [](DscBytes& b) { b[11] = 0x10; }},
        {"record count beyond the stream", [](DscBytes& b) { b[22] = 0x10; }},
        {"part index count beyond the stream", [](DscBytes& b) { b[b.size() - 5] = 0x10; }},
        {"truncated", [](DscBytes& b) { b.resize(b.size() - 1); }},
    };
    for (const auto& [name, spoil] : byteCases) {
        DscBytes b = good;
        spoil(b);
        rDynamicSbc r;
        EXPECT_FALSE(dscLoad(r, b)) << name;
        EXPECT_EQ(r.mVertexNum + r.mPartsNum, 0u) << name;
    }
}

}  // namespace
