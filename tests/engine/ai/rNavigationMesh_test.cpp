#include "engine/ai/rNavigationMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

std::vector<u8> navSaved(cResource& r) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!r.save(&out)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool navLoaded(cResource& r, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return r.load(&in);
}

void navPut32(std::vector<u8>& b, size_t at, u32 v) { std::memcpy(&b[at], &v, 4); }

// Two areas (2 and 3 children, 0 and 1 links; the second without a name,
// with a sphere and an empty shape entry), three vertices, two nodes (the
// second with a removed link entry), one info and a depth-2 tree whose
// entries name both nodes and one index past them.
void navFill(rNavigationMesh& nav) {
    const KzVector3 vertices[] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
    ASSERT_TRUE(nav.setVertices(vertices, 3));
    ASSERT_TRUE(nav.resizeNodes(2));
    for (u32 i = 0; i < 2; ++i) {
        rNavigationMesh::nodeData* node = nav.getNode(i);
        node->mIndex = static_cast<s32>(i);
        node->mPos = {static_cast<f32>(i), 1, 2, 0};
        ASSERT_TRUE(node->setLists(1, 2, 1, i + 1));
        node->mpAttribute[0] = 0xA0 + i;
        node->mpWord[1] = 7;
        node->mpSigned[0] = -5;
        for (u32 l = 0; l <= i; ++l) node->mpLinkWords[l * 6] = static_cast<u32>(l == 1 ? -2 : 3);
    }
    ASSERT_TRUE(nav.resizeNodeInfos(1));
    nav.getNodeInfo(0)->mNodeOffset = 9;
    nav.resizeAreas(2);
    auto* a = new rAIPathBase::HierarchyArea;
    a->mName = "hall";
    a->mID = 4;
    a->resizeChildren(2);
    a->setChild(1, 0);
    a->setChild(2, 1);
    nav.setArea(a, 0);
    auto* b = new rAIPathBase::HierarchyArea;
    b->resizeGeometries(2);
    b->setGeometry(new KzGeomSphere(KzSphere{{1, 2, 3, 4}}), 0);
    b->resizeChildren(3);
    b->resizeLinks(1);
    b->setLink(0, 0);
    nav.setArea(b, 1);
    auto* tree = new cAIQuadTree;
    ASSERT_TRUE(tree->setup(KzAABB{{0, 0, 0, 0}, {10, 0, 10, 0}}, 2, 0));
    ASSERT_TRUE(tree->getNodeAt(1)->setEntryCount(3));
    tree->getNodeAt(1)->mpEntries[0] = {5, nav.getNode(0)};
    tree->getNodeAt(1)->mpEntries[1] = {6, nav.getNode(1)};
    tree->getNodeAt(1)->mpEntries[2] = {7, nullptr};
    nav.setTree(tree);
}

TEST(AINavigationMesh, SavesLiveEntriesAndLoadsBack) {
    rNavigationMesh nav;
    navFill(nav);
    const std::vector<u8> bytes = navSaved(nav);
    ASSERT_FALSE(bytes.empty());
    // 1 + 2 + 1 + 6 words, then 1 + 2 + 1 + 6 live words (the removed entry dropped).
    EXPECT_EQ(nav.getPoolSize(), 20u);
    EXPECT_EQ(nav.getTotalLinkEntryCount(), 2u);
    EXPECT_EQ(nav.getTotalChildCount(), 5u);
    EXPECT_EQ(nav.getTotalLinkCount(), 1u);

    rNavigationMesh back;
    ASSERT_TRUE(navLoaded(back, bytes));
    EXPECT_EQ(back.getVertexCount(), 3u);
    ASSERT_EQ(back.getNodeCount(), 2u);
    EXPECT_EQ(back.getNode(1)->mNumberOfLink, 1u);
    EXPECT_EQ(back.getNode(1)->mpSigned[0], -5);
    EXPECT_EQ(back.getNode(1)->mpWord[1], 7u);
    EXPECT_EQ(back.getNode(0)->mpAttribute[0], 0xA0u);
    EXPECT_EQ(back.getTotalChildCount(), 5u);
    EXPECT_EQ(back.getTotalLinkCount(), 1u);
    EXPECT_EQ(back.getTotalLinkEntryCount(), 2u);
    ASSERT_EQ(back.getAreaCount(), 2u);
    EXPECT_STREQ(back.getArea(0)->mName.c_str(), "hall");
    EXPECT_EQ(back.getArea(0)->getChild(1), 2u);
    EXPECT_EQ(back.getArea(1)->mParentID, -1);
    EXPECT_TRUE(back.getArea(1)->getGeometry(0)->isKindOf(KzGeomSphere::DTI));
    EXPECT_EQ(back.getArea(1)->getGeometry(1), nullptr);
    EXPECT_EQ(back.getNodeInfo(0)->mNodeOffset, 9u);
    // Tree bounds grow by a unit step along the half diagonal, at each load.
    KzAABB box{};
    back.getTree()->getAABB(&box);
    EXPECT_NEAR(box.maxpos.x, 10.0f + 0.70710678f, 1e-5f);
    const cAITreeBase::Node* cell = back.getTree()->getNodeAt(1);
    ASSERT_EQ(cell->mEntryCount, 3u);
    EXPECT_EQ(cell->mpEntries[1].object, back.getNode(1));
    EXPECT_EQ(cell->mpEntries[1].tag, 6u);
    EXPECT_EQ(cell->mpEntries[2].object, nullptr);  // an index past the nodes
    rNavigationMesh again;
    ASSERT_TRUE(navLoaded(again, navSaved(back)));
    again.getTree()->getAABB(&box);
    EXPECT_NEAR(box.maxpos.x, 10.0f + 2 * 0.70710678f, 1e-4f);

    // The vertex-extra flag makes vertices 15 bytes instead of 12.
    back.mVertexExtra = 1;
    EXPECT_EQ(navSaved(back).size(), bytes.size() + 3 * 3);
}

TEST(AINavigationMesh, RefusedFilesKeepTheContent) {
    rNavigationMesh nav;
    navFill(nav);
    const std::vector<u8> good = navSaved(nav);
    rNavigationMesh held;
    ASSERT_TRUE(navLoaded(held, good));
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<Case> cases;
    std::vector<u8> b = good;
    navPut32(b, 4, 0x20);
    cases.push_back({"version 0x20", b});
    b = good;
    navPut32(b, 12, 3);  // the lists need 20 words
    cases.push_back({"lists past the pool", b});
    b = good;
    navPut32(b, 16, 300);
    cases.push_back({"a name of 300 bytes", b});
    b = good;
    navPut32(b, 16 + 4 + 1, 0x7FFFFFFF);  // vertex count, after an empty name
    cases.push_back({"more vertices than bytes", b});
    b = good;
    b.resize(b.size() - 9);
    cases.push_back({"cut short", b});
    for (const Case& c : cases) {
        EXPECT_FALSE(navLoaded(held, c.bytes)) << c.what;
        EXPECT_EQ(held.getNodeCount(), 2u) << c.what;
        EXPECT_EQ(held.getAreaCount(), 2u) << c.what;
    }
    // A tree deeper than 16: the depth byte follows the infos.
    b = good;
    const size_t depthAt = b.size() - 1 - (4 + 32) - 5 * 4 - 3 * 8;
    ASSERT_EQ(b[depthAt], 2u);
    b[depthAt] = 17;
    EXPECT_FALSE(navLoaded(held, b));
    EXPECT_NE(held.getTree(), nullptr);
}

TEST(AIPathBase, AreaSectionShapesAndTheXmlForm) {
    rNavigationMesh nav;
    navFill(nav);
    std::vector<u8> b = navSaved(nav);
    // The second area's first shape kind (a sphere, 2) becomes 3: an empty
    // entry, and the fields after it still read at their places.
    const std::vector<u8> kindAt2 = {2, 0, 0, 0x80, 0x40};  // kind 2, radius 4.0
    auto at = std::search(b.begin(), b.end(), kindAt2.begin(), kindAt2.end());
    ASSERT_NE(at, b.end());
    // Dropping the sphere's 16 bytes keeps the rest of the file aligned.
    *at = 3;
    b.erase(at + 1, at + 17);
    rNavigationMesh back;
    ASSERT_TRUE(navLoaded(back, b));
    EXPECT_EQ(back.getArea(1)->getGeometry(0), nullptr);
    EXPECT_EQ(back.getArea(1)->mNumberOfLink, 1u);
    EXPECT_EQ(back.getTotalChildCount(), 5u);

    // A bare path base holds no areas; the XML form keeps them.
    rAIPathBase bare;
    std::vector<u8> none;
    EXPECT_TRUE(navLoaded(bare, none));
    EXPECT_EQ(bare.getAreaCount(), 0u);
    rAIPathBaseXml xml;
    xml.resizeAreas(1);
    auto* area = new rAIPathBase::HierarchyArea;
    area->mName = "yard";
    area->mFirstIndex = 3;
    area->resizeGeometries(1);
    area->setGeometry(new KzGeomAABB(KzVector3(1, 2, 3), KzVector3(4, 5, 6)), 0);
    area->resizeLinks(2);
    area->setLink(9, 1);
    xml.setArea(area, 0);
    const std::vector<u8> text = navSaved(xml);
    ASSERT_FALSE(text.empty());
    rAIPathBaseXml read;
    ASSERT_TRUE(navLoaded(read, text));
    ASSERT_EQ(read.getAreaCount(), 1u);
    EXPECT_STREQ(read.getArea(0)->mName.c_str(), "yard");
    EXPECT_EQ(read.getArea(0)->mFirstIndex, 3u);
    EXPECT_EQ(read.getArea(0)->getLink(1), 9u);
    ASSERT_NE(read.getArea(0)->getGeometry(0), nullptr);
    EXPECT_FLOAT_EQ(static_cast<KzGeomAABB*>(read.getArea(0)->getGeometry(0))->mAABB.maxpos.y, 5.0f);
}

}  // namespace
