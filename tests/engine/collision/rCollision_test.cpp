#include "engine/collision/rCollision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcOptions;
using testsupport::SbcTri;

bool loadSbc(rCollision& mesh, std::vector<unsigned char> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return mesh.load(&stream);
}

SbcTri tri(float x, float y, float z, float s, unsigned attribute = 0) {
    return SbcTri{{{x, y, z}, {x + s, y, z}, {x, y + s * 0.5f, z + s}}, attribute};
}

// Two parts of scattered small triangles, one left and one right of x = 50.
std::vector<std::vector<SbcTri>> twoParts(unsigned seed = 7, unsigned perPart = 40) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 45.0f), h(0.0f, 10.0f), s(0.5f, 3.0f);
    std::vector<std::vector<SbcTri>> parts(2);
    for (unsigned p = 0; p < 2; ++p) {
        for (unsigned i = 0; i < perPart; ++i) parts[p].push_back(tri(u(rng) + 55.0f * p, h(rng), u(rng), s(rng), i & 1));
    }
    return parts;
}

KzAABB triBox(const SbcTri& t) {
    const auto b = testsupport::sbcTriBox(t);
    KzAABB r;
    r.minpos = KzVector3(b.mn[0], b.mn[1], b.mn[2], 0.0f);
    r.maxpos = KzVector3(b.mx[0], b.mx[1], b.mx[2], 0.0f);
    return r;
}

// Collects (part, leaf) pairs through a root walk whose callback walks the part.
struct Collect {
    rCollision* mesh;
    KzGeometry* query;
    u32 slot;
    bool first;
    std::vector<std::pair<u32, u32>> hits;
    u32 answer = 1;
};

u32 onLeaf(void* owner, void* param, u32 leaf, const cGridCollision::QueryStamp* stamp) {
    auto* c = static_cast<Collect*>(owner);
    const u32 part = static_cast<u32>(reinterpret_cast<uintptr_t>(param));
    // Grid items can sit in several cells: report each once per query.
    if (stamp) {
        auto* elements = c->mesh->getPart(part)->mpGridElements;
        u32& s = elements[leaf].mStamps[stamp->mThreadSlot * 2 + stamp->mLevel];
        if (s == stamp->mStamp) return 0;
        s = stamp->mStamp;
    }
    c->hits.emplace_back(part, leaf);
    return c->answer;
}

u32 onPart(void* owner, void*, u32 part, const cGridCollision::QueryStamp* stamp) {
    auto* c = static_cast<Collect*>(owner);
    if (stamp) {
        u32& s = c->mesh->getRootGridElements()[part].mStamps[stamp->mThreadSlot * 2 + stamp->mLevel];
        if (s == stamp->mStamp) return 0;
        s = stamp->mStamp;
    }
    void* partParam = reinterpret_cast<void*>(static_cast<uintptr_t>(part));
    return c->first ? c->mesh->traversePartFirst(part, c->query, c, onLeaf, partParam, c->slot)
                    : c->mesh->traversePart(part, c->query, c, onLeaf, partParam, c->slot);
}

std::vector<std::pair<u32, u32>> walkAll(rCollision& mesh, KzGeometry* query, u32 slot, bool first = false) {
    Collect c{&mesh, query, slot, first, {}};
    if (first) mesh.traverseRootFirst(query, &c, onPart, nullptr, slot);
    else mesh.traverseRoot(query, &c, onPart, nullptr, slot);
    return c.hits;
}

struct Layout {
    unsigned root, part, form;
    bool packed;
    unsigned width;
};

class SbcLayouts : public ::testing::TestWithParam<Layout> {};

// Every structure layout loads, answers the accessors from part to vertex,
// and its walks find every primitive whose box the query touches: exactly
// (trees, box queries) or at least (grids, cell-wise).
TEST_P(SbcLayouts, LoadsAndWalksFindWhatTheBoxesTouch) {
    const Layout l = GetParam();
    SbcOptions o;
    o.rootKind = l.root, o.partKind = l.part, o.nodeForm = l.form, o.gridPacked = l.packed, o.gridWidth = l.width;
    o.attributes = {0x3FFFFFFF, 0x7057CCA1};
    const auto parts = twoParts();
    rCollision mesh;
    ASSERT_TRUE(loadSbc(mesh, testsupport::makeSbc(parts, o)));
    ASSERT_EQ(mesh.getPartCount(), 2u);
    EXPECT_EQ(mesh.getHeader().mMin.w, 0.0f);
    EXPECT_EQ(mesh.getHeader().mMax.w, 0.0f);
    // A stored 0 decodes to the key; the default word stays as it is.
    EXPECT_EQ(mesh.getAttribute(0)->mFlags, 0x3FFFFFFFu);
    EXPECT_EQ(mesh.getAttribute(1)->mFlags, 0x7057CCA1u);
    for (u32 p = 0; p < 2; ++p) {
        for (u32 i = 0; i < parts[p].size(); ++i) {
            const rCollision::Primitive* prim = mesh.getPrimitive(p, i);
            ASSERT_NE(prim, nullptr);
            for (u32 c = 0; c < 3; ++c) {
                const KzVector3* v = mesh.getVertex(p, prim->mTriangle[0], c);
                ASSERT_NE(v, nullptr);
                EXPECT_EQ(v->x, parts[p][i].v[c][0]);
                EXPECT_EQ(v->z, parts[p][i].v[c][2]);
            }
            EXPECT_EQ(mesh.getPrimitiveAttribute(p, i), mesh.getAttribute(parts[p][i].attribute));
        }
        EXPECT_EQ(mesh.getPrimitive(p, static_cast<u32>(parts[p].size())), nullptr);
    }
    EXPECT_EQ(mesh.getPart(2), nullptr);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-5.0f, 105.0f), h(-2.0f, 12.0f), e(0.5f, 20.0f);
    const bool exact = l.part < 2;
    for (int q = 0; q < 60; ++q) {
        KzAABB box;
        const float x = u(rng), y = h(rng), z = u(rng);
        box.minpos = KzVector3(x, y, z, 0.0f);
        box.maxpos = KzVector3(x + e(rng), y + e(rng), z + e(rng), 0.0f);
        KzGeomAABB query(box);
        KzGeomLineSegment seg;
        seg.mLineSegment.p0 = KzVector3(u(rng), h(rng), u(rng), 0.0f);
        seg.mLineSegment.p1 = KzVector3(u(rng), h(rng), u(rng), 0.0f);
        KzGeomRayY down;
        down.mRayY = KzRayY{{u(rng), 30.0f, u(rng)}, -1.0f};
        std::set<std::pair<u32, u32>> wantBox, wantSeg, wantDown;
        for (u32 p = 0; p < 2; ++p) {
            for (u32 i = 0; i < parts[p].size(); ++i) {
                const KzAABB b = triBox(parts[p][i]);
                if (query.isHitAABB(b)) wantBox.emplace(p, i);
                if (isHitAABBLineSegment(b, seg.mLineSegment)) wantSeg.emplace(p, i);
                if (isHitAABBRayY(down.mRayY, b)) wantDown.emplace(p, i);
            }
        }
        const auto gotBox = walkAll(mesh, &query, 2);
        const std::set<std::pair<u32, u32>> boxSet(gotBox.begin(), gotBox.end());
        EXPECT_EQ(boxSet.size(), gotBox.size()) << "a primitive reported twice";
        if (exact) {
            EXPECT_EQ(boxSet, wantBox);
        } else {
            EXPECT_TRUE(std::includes(boxSet.begin(), boxSet.end(), wantBox.begin(), wantBox.end()));
        }
        const auto gotSeg = walkAll(mesh, &seg, 2);
        const std::set<std::pair<u32, u32>> segSet(gotSeg.begin(), gotSeg.end());
        EXPECT_TRUE(std::includes(segSet.begin(), segSet.end(), wantSeg.begin(), wantSeg.end()));
        if (l.form == 1 || l.part == 2) {
            const auto gotDown = walkAll(mesh, &down, 2);
            const std::set<std::pair<u32, u32>> downSet(gotDown.begin(), gotDown.end());
            EXPECT_TRUE(std::includes(downSet.begin(), downSet.end(), wantDown.begin(), wantDown.end()));
        }
        // First hit: one report when anything is there, none otherwise.
        const auto first = walkAll(mesh, &query, 2, true);
        EXPECT_LE(first.size(), 1u);
        if (!wantBox.empty()) {
            EXPECT_EQ(first.size(), 1u);
        } else if (exact) {
            EXPECT_TRUE(first.empty());
        }
        EXPECT_EQ(cBVHCollision::getTraverseCounter(2), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(, SbcLayouts,
                         ::testing::Values(Layout{1, 1, 1, true, 0}, Layout{0, 0, 2, true, 0},
                                           Layout{2, 1, 1, true, 0}, Layout{1, 2, 1, true, 0},
                                           Layout{2, 2, 1, true, 1}, Layout{2, 2, 1, false, 0},
                                           Layout{2, 2, 2, false, 1}));

TEST(rCollision, OnePartIsWalkedByItsBoxWhateverTheRootKind) {
    for (unsigned root : {0u, 1u, 2u, 5u}) {
        SbcOptions o;
        o.rootKind = root;
        rCollision mesh;
        ASSERT_TRUE(loadSbc(mesh, testsupport::makeSbc({{tri(0, 0, 0, 1), tri(3, 0, 0, 1)}}, o))) << root;
        KzAABB box;
        box.minpos = KzVector3(3.5f, 0, 0, 0);
        box.maxpos = KzVector3(9, 9, 9, 0);
        KzGeomAABB query(box);
        std::vector<u32> parts;
        auto cb = [](void* owner, void*, u32 leaf, const cGridCollision::QueryStamp* stamp) -> u32 {
            EXPECT_EQ(stamp, nullptr);
            static_cast<std::vector<u32>*>(owner)->push_back(leaf);
            return 0;
        };
        mesh.traverseRoot(&query, &parts, cb, nullptr, 0);
        EXPECT_EQ(parts, std::vector<u32>{0}) << root;
        box.minpos.x = 5.0f;
        KzGeomAABB miss(box);
        EXPECT_EQ(mesh.traverseRootFirst(&miss, &parts, cb, nullptr, 0), 0u);
        EXPECT_EQ(parts.size(), 1u);
        // A part index past the parts, or no geometry, walks nothing.
        EXPECT_EQ(mesh.traversePart(1, &query, &parts, cb, nullptr, 0), 0u);
        EXPECT_EQ(mesh.traversePart(0, nullptr, &parts, cb, nullptr, 0), 0u);
    }
}

TEST(rCollision, LoadingTwiceGivesTheContentsOfOneAndUnloadEmpties) {
    SbcOptions o;
    o.attributes = {0x3FFFFFFF, 5};
    const auto bytes = testsupport::makeSbc(twoParts(), o);
    rCollision once, twice;
    ASSERT_TRUE(loadSbc(once, bytes));
    ASSERT_TRUE(loadSbc(twice, bytes));
    ASSERT_TRUE(loadSbc(twice, bytes));
    EXPECT_EQ(twice.getBlock().mUsed, once.getBlock().mUsed);
    EXPECT_EQ(twice.getHeader().mTriangleCount, once.getHeader().mTriangleCount);
    KzAABB box;
    box.minpos = KzVector3(-10, -10, -10, 0);
    box.maxpos = KzVector3(200, 200, 200, 0);
    KzGeomAABB all(box);
    EXPECT_EQ(walkAll(twice, &all, 0), walkAll(once, &all, 0));
    twice.unload();
    EXPECT_EQ(twice.getPartCount(), 0u);
    EXPECT_EQ(twice.getHeader().mVertexCount, 0u);
    EXPECT_EQ(twice.getBlock().mpBase, nullptr);
    EXPECT_TRUE(walkAll(twice, &all, 0).empty());
}

// Offsets in a file made by the writer with one part of two triangles and a
// four-wide part tree, no root structure.
struct OnePartFile {
    std::vector<unsigned char> bytes;
    size_t parts = 84, tree, triangles, vertices, attributes, primitives;
    OnePartFile() {
        SbcOptions o;
        o.rootKind = 3;
        bytes = testsupport::makeSbc({{tri(0, 0, 0, 1), tri(3, 0, 0, 1)}}, o);
        tree = parts + 80;
        triangles = tree + 64 + 112;  // two leaves fit one node
        vertices = triangles + 2 * 32;
        attributes = vertices + 6 * 16;
        primitives = attributes + 32;
    }
    void put16(size_t at, unsigned v) {
        bytes[at] = v & 0xFF;
        bytes[at + 1] = (v >> 8) & 0xFF;
    }
    void put32(size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = (v >> (8 * i)) & 0xFF;
    }
};

// A file that does not hold together is refused and leaves the resource
// empty, never read or written past its arrays.
TEST(rCollision, RefusesFilesWhoseCountsOrIndicesDoNotHold) {
    {
        OnePartFile f;
        rCollision mesh;
        ASSERT_TRUE(loadSbc(mesh, f.bytes));
        ASSERT_EQ(f.bytes.size(), f.primitives + 20);
    }
    struct Case {
        const char* what;
        void (*spoil)(OnePartFile&);
    };
    const Case cases[] = {
        {"tag", [](OnePartFile& f) { f.bytes[1] = 'X'; }},
        {"version", [](OnePartFile& f) { f.put32(4, 0x77DF43D9); }},
        {"tree check word", [](OnePartFile& f) { f.put32(f.tree + 4, 0); }},
        {"ends early", [](OnePartFile& f) { f.bytes.resize(f.bytes.size() - 1); }},
        {"ends in the tree", [](OnePartFile& f) { f.bytes.resize(f.tree + 100); }},
        {"huge counts", [](OnePartFile& f) { f.put32(28, 0xFFFFFFF0u); }},
        {"extra bytes too small", [](OnePartFile& f) { f.put32(80, 0); }},
        {"part's primitives past the array", [](OnePartFile& f) { f.put32(f.parts + 44, 1); }},
        {"primitive's triangle", [](OnePartFile& f) { f.put16(f.primitives + 10, 2); }},
        {"primitive's attribute", [](OnePartFile& f) { f.put16(f.primitives + 8, 1); }},
        {"triangle's vertex", [](OnePartFile& f) { f.put16(f.triangles + 32 + 16, 6); }},
        {"triangle's attribute", [](OnePartFile& f) { f.put16(f.triangles + 18, 9); }},
        {"part's first vertex", [](OnePartFile& f) { f.put32(f.parts + 60, 4); }},
        {"tree leaf", [](OnePartFile& f) { f.put16(f.tree + 64 + 4, 2); }},
        {"tree child", [](OnePartFile& f) {
             f.put32(f.tree + 64, 0x21212121u);
             f.put16(f.tree + 64 + 4, 5);
         }},
        {"node reached twice", [](OnePartFile& f) {
             // Child 0 a node: node 0 itself.
             f.put32(f.tree + 64, 0x21212121u);
             f.put16(f.tree + 64 + 4, 0);
         }},
    };
    for (const Case& c : cases) {
        OnePartFile f;
        c.spoil(f);
        rCollision mesh;
        EXPECT_FALSE(loadSbc(mesh, f.bytes)) << c.what;
        EXPECT_EQ(mesh.getPartCount(), 0u) << c.what;
        EXPECT_EQ(mesh.getHeader().mPrimitiveCount, 0u) << c.what;
        EXPECT_EQ(mesh.getBlock().mpBase, nullptr) << c.what;
        // A good file loads into the same resource afterwards.
        EXPECT_TRUE(loadSbc(mesh, OnePartFile().bytes)) << c.what;
    }
}

// A chain of two-wide nodes deeper than the walks' stacks is refused; one
// just within them loads and is walked to its last leaf.
TEST(rCollision, RefusesTreesTooDeepForTheStacks) {
    auto chain = [](unsigned depth) {
        // Node i: child 0 leaf i, child 1 node i + 1; the last node two leaves.
        testsupport::ByteSink tree;
        tree.u32(0x43485642), tree.u32(0x77B17B24), tree.u32(2), tree.u32(0);
        for (float v : {0.f, 0.f, 0.f, 0.f, 1000.f, 1.f, 1.f, 0.f}) tree.f32(v);
        tree.u32(depth + 1);
        tree.zeros(12);
        for (unsigned i = 0; i <= depth; ++i) {
            for (float v : {float(i), 0.f, 0.f, 0.f, float(i) + 1, 1.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1000.f, 1.f, 1.f,
                            0.f}) {
                tree.f32(v);
            }
            tree.u16(i % 2);
            tree.u16(i == depth ? 1 : i + 1);
            tree.u8(i == depth ? 4 | 8 : 4 | 2);
            tree.zeros(11);
        }
        OnePartFile f;
        f.bytes.erase(f.bytes.begin() + f.tree, f.bytes.begin() + f.triangles);
        f.bytes.insert(f.bytes.begin() + f.tree, tree.bytes.begin(), tree.bytes.end());
        f.put32(12, 0);  // part kind: tree
        f.put32(80, (depth + 1) * 80 + 16);
        return f.bytes;
    };
    rCollision mesh;
    EXPECT_FALSE(loadSbc(mesh, chain(255)));
    ASSERT_TRUE(loadSbc(mesh, chain(254)));
    KzGeomLineSegment seg;
    seg.mLineSegment.p0 = KzVector3(253.5f, 0.5f, 0.5f, 0);
    seg.mLineSegment.p1 = KzVector3(254.5f, 0.5f, 0.5f, 0);
    std::vector<u32> leaves;
    auto cb = [](void* owner, void*, u32 leaf, const cGridCollision::QueryStamp*) -> u32 {
        static_cast<std::vector<u32>*>(owner)->push_back(leaf);
        return 0;
    };
    mesh.traversePart(0, &seg, &leaves, cb, nullptr, 5);
    EXPECT_EQ(leaves.size(), 3u);
    EXPECT_EQ(cBVHCollision::getTraverseCounter(5), 0u);
}

}  // namespace
