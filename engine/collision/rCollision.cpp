#include "engine/collision/rCollision.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzGeometry.h"

KZ_DTI_DEFINE(rCollision, cResource, 0, 0);

namespace {

constexpr u64 sbcObjectSize(u64 size) { return (size + 15u) & ~u64{15}; }
constexpr u32 kSbcGridBlockMin = 46;

bool sbcIsTree(u32 kind) { return kind == rCollision::KIND_TREE0 || kind == rCollision::KIND_TREE1; }

}  // namespace

rCollision::rCollision() { mAttr = 0x16; }

rCollision::~rCollision() { unload(); }

u64 rCollision::blockSize(const Header& h, u32 extraBytes) {
    const u64 parts = h.mPartCount;
    u64 size = sbcObjectSize(sizeof(Part) * parts) + sbcObjectSize(32ull * h.mAttributeCount) +
               sbcObjectSize(32ull * h.mTriangleCount) + sbcObjectSize(16ull * h.mVertexCount) +
               sbcObjectSize(sizeof(Primitive) * static_cast<u64>(h.mPrimitiveCount)) + extraBytes;
    if (sbcIsTree(h.mPartKind)) {
        size += parts * sbcObjectSize(sizeof(cBVHCollision));
    } else if (h.mPartKind == KIND_GRID) {
        size += parts * sbcObjectSize(sizeof(cGridCollision)) +
                static_cast<u64>(h.mPrimitiveCount) * sizeof(cGridCollision::Element);
    }
    if (sbcIsTree(h.mRootKind)) {
        size += sbcObjectSize(sizeof(cBVHCollision));
    } else if (h.mRootKind == KIND_GRID) {
        size += sbcObjectSize(sizeof(cGridCollision)) + parts * sizeof(cGridCollision::Element);
    }
    // Every take rounds up to 16 bytes: room for that on each array.
    size += 16ull * (8 + 4 * parts);
    return size > BLOCK_MAX ? 0 : size;
}

bool rCollision::allocateBlock(const Header& header, u32 extraBytes) {
    if (mHeader.mPartCount || mHeader.mAttributeCount || mHeader.mPrimitiveCount || mHeader.mTriangleCount ||
        mHeader.mVertexCount || mBlock.mpBase) {
        return false;
    }
    const u64 size = blockSize(header, extraBytes);
    if (size == 0) return false;
    void* p = DTI.getAllocator()->alloc(static_cast<size_t>(size), 16);
    if (!p) return false;
    std::memset(p, 0, static_cast<size_t>(size));
    mBlock.mpBase = static_cast<u8*>(p);
    mBlock.mUsed = 0;
    mBlock.mSize = size;
    return true;
}

void rCollision::releasePartStructures() {
    for (u32 i = 0; mpParts && i < mHeader.mPartCount; ++i) {
        Part& part = mpParts[i];
        if (part.mpTree) part.mpTree->~cBVHCollision();
        if (part.mpGrid) part.mpGrid->~cGridCollision();
        part.mpTree = nullptr;
        part.mpGrid = nullptr;
        part.mpGridElements = nullptr;
    }
}

void rCollision::unload() {
    releasePartStructures();
    if (mpRootTree) mpRootTree->~cBVHCollision();
    if (mpRootGrid) mpRootGrid->~cGridCollision();
    mpRootTree = nullptr;
    mpRootGrid = nullptr;
    mpRootGridElements = nullptr;
    if (mBlock.mpBase) DTI.getAllocator()->free(mBlock.mpBase);
    mBlock = cCollisionLoadBlock();
    mpParts = nullptr;
    mpAttributes = nullptr;
    mpPrimitives = nullptr;
    mpTriangles = nullptr;
    mpVertices = nullptr;
    mHeader.mPartCount = 0;
    mHeader.mAttributeCount = 0;
    mHeader.mPrimitiveCount = 0;
    mHeader.mTriangleCount = 0;
    mHeader.mVertexCount = 0;
}

bool rCollision::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream, KzBufferedReader::DEFAULT_BUFFER_SIZE);
    return loadFromReader(reader);
}

bool rCollision::loadStructure(KzBufferedReader& reader, u32 kind, u32 elements, cBVHCollision** tree,
                               cGridCollision** grid, cGridCollision::Element** gridElements) {
    if (sbcIsTree(kind)) {
        void* at = mBlock.take(sizeof(cBVHCollision));
        if (!at) return false;
        *tree = new (at) cBVHCollision();
        return (*tree)->load(reader, &mBlock);
    }
    if (kind != KIND_GRID) return true;
    void* at = mBlock.take(sizeof(cGridCollision));
    if (!at) return false;
    *grid = new (at) cGridCollision();
    if (elements == 0) return true;
    auto* e = static_cast<cGridCollision::Element*>(mBlock.take(sizeof(cGridCollision::Element) * u64{elements}));
    if (!e) return false;
    for (u32 i = 0; i < elements; ++i) {
        new (&e[i]) cGridCollision::Element();
        if (!e[i].read(reader)) return false;
    }
    *gridElements = e;
    return true;
}

bool rCollision::loadFromReader(KzBufferedReader& reader) {
    using namespace nCollisionRead;
    unload();
    u8 h[HEADER_SIZE];
    if (!bytes(reader, h, HEADER_SIZE)) return false;
    if (h[0] != 'S' || h[1] != 'B' || h[2] != 'C' || le32(h + 4) != VERSION) return false;
    Header header{};
    std::memcpy(header.mTag, h, 4);
    header.mVersion = VERSION;
    header.mRootKind = le32(h + 8);
    header.mPartKind = le32(h + 12);
    header.mPartCount = le16(h + 16);
    header.mAttributeCount = le16(h + 18);
    header.mPrimitiveCount = le32(h + 20);
    header.mTriangleCount = le32(h + 24);
    header.mVertexCount = le32(h + 28);
    header.mWord32 = le32(h + 32);
    header.mMin = KzVector3(lef32(h + 48), lef32(h + 52), lef32(h + 56), 0.0f);
    header.mMax = KzVector3(lef32(h + 64), lef32(h + 68), lef32(h + 72), 0.0f);
    u32 extra = 0;
    if (!u32v(reader, extra)) return false;

    // The least the stream must still hold for these counts: refuse before
    // asking for a block.
    const u64 parts = header.mPartCount;
    u64 least = parts * PART_FILE_SIZE + 32ull * header.mTriangleCount + 16ull * header.mVertexCount +
                32ull * header.mAttributeCount + 10ull * header.mPrimitiveCount;
    if (sbcIsTree(header.mPartKind)) least += parts * cBVHCollision::HEADER_SIZE;
    if (header.mPartKind == KIND_GRID) {
        least += 28ull * header.mPrimitiveCount + parts * kSbcGridBlockMin;
    }
    if (sbcIsTree(header.mRootKind)) least += cBVHCollision::HEADER_SIZE;
    if (header.mRootKind == KIND_GRID) least += parts * 28ull + kSbcGridBlockMin;
    if (least > remaining(reader)) return false;

    if (!allocateBlock(header, extra)) return false;
    auto fail = [this]() {
        unload();
        return false;
    };

    // Parts.
    mpParts = static_cast<Part*>(mBlock.take(sizeof(Part) * parts));
    if (parts && !mpParts) return fail();
    mHeader.mPartCount = header.mPartCount;
    u8 raw[PART_FILE_SIZE];
    for (u32 i = 0; i < parts; ++i) {
        if (!bytes(reader, raw, PART_FILE_SIZE)) return fail();
        Part& p = mpParts[i];
        for (u32 k = 0; k < 4; ++k) {
            p.mMin[k] = lef32(raw + 4 * k);
            p.mMax[k] = lef32(raw + 16 + 4 * k);
        }
        p.mFileSlots[0] = p.mFileSlots[1] = p.mFileSlots[2] = 0;
        p.mFirstPrimitive = le32(raw + 44);
        p.mPrimitiveCount = le16(raw + 48);
        p.mWord50 = le16(raw + 50);
        p.mFirstTriangle = le32(raw + 52);
        p.mWord56 = le16(raw + 56);
        p.mWord58 = le16(raw + 58);
        p.mFirstVertex = le32(raw + 60);
        std::memcpy(p.mTail, raw + 64, 16);
        p.mpTree = nullptr;
        p.mpGrid = nullptr;
        p.mpGridElements = nullptr;
    }
    // Per-part structures, then the root.
    for (u32 i = 0; i < parts; ++i) {
        Part& p = mpParts[i];
        if (!loadStructure(reader, header.mPartKind, p.mPrimitiveCount, &p.mpTree, &p.mpGrid, &p.mpGridElements)) {
            return fail();
        }
    }
    if (!loadStructure(reader, header.mRootKind, header.mPartCount, &mpRootTree, &mpRootGrid, &mpRootGridElements)) {
        return fail();
    }
    // Triangles, vertices, attributes, primitives.
    mpTriangles = static_cast<Triangle*>(mBlock.take(32ull * header.mTriangleCount));
    if (header.mTriangleCount && !mpTriangles) return fail();
    for (u32 i = 0; i < header.mTriangleCount; ++i) {
        u8 t[32];
        if (!bytes(reader, t, 32)) return fail();
        Triangle& tri = mpTriangles[i];
        for (u32 k = 0; k < 3; ++k) tri.mNormal[k] = lef32(t + 4 * k);
        for (u32 k = 0; k < 3; ++k) tri.mVertex[k] = le16(t + 12 + 2 * k);
        tri.mAttribute = le16(t + 18);
        std::memcpy(tri.mTail, t + 20, 12);
    }
    mHeader.mTriangleCount = header.mTriangleCount;
    mpVertices = static_cast<KzVector3*>(mBlock.take(16ull * header.mVertexCount));
    if (header.mVertexCount && !mpVertices) return fail();
    for (u32 i = 0; i < header.mVertexCount; ++i) {
        f32 v[4];
        if (!f32n(reader, v, 4)) return fail();
        mpVertices[i] = KzVector3(v[0], v[1], v[2], v[3]);
    }
    mHeader.mVertexCount = header.mVertexCount;
    mpAttributes = static_cast<Attribute*>(mBlock.take(32ull * header.mAttributeCount));
    if (header.mAttributeCount && !mpAttributes) return fail();
    for (u32 i = 0; i < header.mAttributeCount; ++i) {
        u8 a[32];
        if (!bytes(reader, a, 32)) return fail();
        const u32 word = le32(a);
        // Stored words other than the default have bits 6-15 and 24 inverted.
        mpAttributes[i].mFlags = word == ATTRIBUTE_DEFAULT ? word : word ^ ATTRIBUTE_KEY;
        std::memcpy(mpAttributes[i].mRest, a + 4, 28);
    }
    mHeader.mAttributeCount = header.mAttributeCount;
    mpPrimitives = static_cast<Primitive*>(mBlock.take(sizeof(Primitive) * u64{header.mPrimitiveCount}));
    if (header.mPrimitiveCount && !mpPrimitives) return fail();
    for (u32 i = 0; i < header.mPrimitiveCount; ++i) {
        u8 q[10];
        if (!bytes(reader, q, 10)) return fail();
        Primitive& prim = mpPrimitives[i];
        prim.mTriangle[0] = le16(q);
        prim.mTriangle[1] = le16(q + 2);
        prim.mWord4 = le16(q + 4);
        prim.mWord6 = le16(q + 6);
        prim.mAttribute = le16(q + 8);
    }
    mHeader.mPrimitiveCount = header.mPrimitiveCount;
    // Grid blocks of the parts, then of the root.
    if (header.mPartKind == KIND_GRID) {
        for (u32 i = 0; i < parts; ++i) {
            if (!mpParts[i].mpGrid->load(reader, &mBlock)) return fail();
        }
    }
    if (header.mRootKind == KIND_GRID && !mpRootGrid->load(reader, &mBlock)) return fail();

    std::memcpy(mHeader.mTag, header.mTag, 4);
    mHeader.mVersion = header.mVersion;
    mHeader.mRootKind = header.mRootKind;
    mHeader.mPartKind = header.mPartKind;
    mHeader.mWord32 = header.mWord32;
    mHeader.mMin = header.mMin;
    mHeader.mMax = header.mMax;
    // The extra bytes must hold every node array and grid table.
    if (mBlock.mDataBytes > extra || !checkIndices()) return fail();
    return true;
}

// Every stored index stays inside its array: parts' runs of primitives,
// primitives' triangles and attributes, triangles' vertices and attributes,
// and the leaves of every tree and grid.
bool rCollision::checkIndices() const {
    const Header& h = mHeader;
    for (u32 i = 0; i < h.mPartCount; ++i) {
        const Part& p = mpParts[i];
        if (static_cast<u64>(p.mFirstPrimitive) + p.mPrimitiveCount > h.mPrimitiveCount) return false;
        for (u32 l = 0; l < p.mPrimitiveCount; ++l) {
            const Primitive& prim = mpPrimitives[p.mFirstPrimitive + l];
            if (prim.mAttribute >= h.mAttributeCount) return false;
            for (u32 k = 0; k < 2; ++k) {
                if (k == 1 && prim.mTriangle[1] == NO_TRIANGLE) continue;
                const u64 t = static_cast<u64>(p.mFirstTriangle) + prim.mTriangle[k];
                if (t >= h.mTriangleCount) return false;
                const Triangle& tri = mpTriangles[t];
                if (tri.mAttribute >= h.mAttributeCount) return false;
                for (u32 v = 0; v < 3; ++v) {
                    if (static_cast<u64>(p.mFirstVertex) + tri.mVertex[v] >= h.mVertexCount) return false;
                }
            }
        }
        if (p.mpTree && !p.mpTree->leavesBelow(p.mPrimitiveCount)) return false;
        if (p.mpGrid && !p.mpGrid->indicesBelow(p.mPrimitiveCount)) return false;
    }
    if (mpRootTree && !mpRootTree->leavesBelow(h.mPartCount)) return false;
    if (mpRootGrid && !mpRootGrid->indicesBelow(h.mPartCount)) return false;
    return true;
}

// ---- walks -----------------------------------------------------------------------------------------
template <bool First>
u32 rCollision::walkRoot(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 slot) {
    if (!geometry || !callback || !mpParts) return 0;
    if (mHeader.mPartCount == 1) {
        KzAABB box;
        box.minpos = KzVector3(mpParts[0].mMin[0], mpParts[0].mMin[1], mpParts[0].mMin[2], 0.0f);
        box.maxpos = KzVector3(mpParts[0].mMax[0], mpParts[0].mMax[1], mpParts[0].mMax[2], 0.0f);
        return geometry->isHitAABB(box) ? callback(owner, param, 0, nullptr) : 0;
    }
    if (mpRootTree) {
        return First ? mpRootTree->traverseFirst(geometry, owner, callback, param, slot)
                     : mpRootTree->traverse(geometry, owner, callback, param, slot);
    }
    if (mpRootGrid) return mpRootGrid->query(geometry, owner, callback, param, slot, First);
    return 0;
}

template <bool First>
u32 rCollision::walkPart(u32 part, KzGeometry* geometry, void* owner, Callback callback, void* param, u32 slot) {
    if (!geometry || !callback || !mpParts || part >= mHeader.mPartCount) return 0;
    Part& p = mpParts[part];
    if (p.mpTree) {
        return First ? p.mpTree->traverseFirst(geometry, owner, callback, param, slot)
                     : p.mpTree->traverse(geometry, owner, callback, param, slot);
    }
    if (p.mpGrid) return p.mpGrid->query(geometry, owner, callback, param, slot, First);
    return 0;
}

u32 rCollision::traversePartSegment(u32 part, const KzLineSegment& segment, f32 margin, void* owner,
                                    Callback callback, void* param, u32 slot, bool first) {
    if (!callback || !mpParts || part >= mHeader.mPartCount) return 0;
    Part& p = mpParts[part];
    if (p.mpTree) return p.mpTree->traverseSegment(segment, margin, owner, callback, param, slot, first);
    if (p.mpGrid) {
        // Grids take the segment's box grown by the margin.
        const KzVector3 m(margin, margin, margin, 0.0f);
        const KzVector3 lo(std::min(segment.p0.x, segment.p1.x), std::min(segment.p0.y, segment.p1.y),
                           std::min(segment.p0.z, segment.p1.z), 0.0f);
        const KzVector3 hi(std::max(segment.p0.x, segment.p1.x), std::max(segment.p0.y, segment.p1.y),
                           std::max(segment.p0.z, segment.p1.z), 0.0f);
        KzGeomAABB box(lo - m, hi + m);
        return p.mpGrid->query(&box, owner, callback, param, slot, first);
    }
    return 0;
}

u32 rCollision::traverseRoot(KzGeometry* g, void* owner, Callback cb, void* param, u32 slot) {
    return walkRoot<false>(g, owner, cb, param, slot);
}
u32 rCollision::traverseRootFirst(KzGeometry* g, void* owner, Callback cb, void* param, u32 slot) {
    return walkRoot<true>(g, owner, cb, param, slot);
}
u32 rCollision::traversePart(u32 part, KzGeometry* g, void* owner, Callback cb, void* param, u32 slot) {
    return walkPart<false>(part, g, owner, cb, param, slot);
}
u32 rCollision::traversePartFirst(u32 part, KzGeometry* g, void* owner, Callback cb, void* param, u32 slot) {
    return walkPart<true>(part, g, owner, cb, param, slot);
}
