#pragma once
// rCollision ("sbc"): a static collision mesh. Triangles are grouped into
// parts; each part carries a tree or a grid over its primitives (a triangle
// or a pair of triangles), and one root tree or grid lies over the parts'
// boxes. The whole file lands in one 16-byte-aligned block: parts, tree and
// grid objects, node arrays, grid tables, triangles, vertices, attributes,
// primitives. Every count, offset and index of the file is checked against
// the stream and the arrays before the mesh is used; a file that does not
// hold together is refused and leaves the resource empty.
//
//   mesh->traverseRoot(&box, owner, onPart, &param, slot);   // parts touched
//   // inside onPart(owner, param, part, stamp):
//   mesh->traversePart(part, &box, owner, onPrimitive, &param, slot);
#include "engine/collision/cBVHCollision.h"
#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/collision/cGridCollision.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

class KzBufferedReader;
class KzGeometry;

class rCollision : public cResource {
    KZ_DTI_DECLARE(rCollision)
public:
    static constexpr u32 VERSION = 0x77DF43D8;
    static constexpr u32 HEADER_SIZE = 80;
    static constexpr u32 PART_FILE_SIZE = 80;
    static constexpr u32 ATTRIBUTE_DEFAULT = 0x3FFFFFFF;
    static constexpr u32 ATTRIBUTE_KEY = 0x7057CCA1;
    // Structure kinds of the root and of the parts.
    enum : u32 { KIND_TREE0 = 0, KIND_TREE1 = 1, KIND_GRID = 2 };
    // The largest block a file may ask for.
    static constexpr u64 BLOCK_MAX = 0x40000000ull;
    using Callback = cGridCollision::Callback;

    struct Header {
        u8 mTag[4];
        u32 mVersion;
        u32 mRootKind;
        u32 mPartKind;
        u16 mPartCount;
        u16 mAttributeCount;
        u32 mPrimitiveCount;
        u32 mTriangleCount;
        u32 mVertexCount;
        u32 mWord32;
        KzVector3 mMin;
        KzVector3 mMax;
    };

    struct alignas(16) Part {
        f32 mMin[4];
        f32 mMax[4];
        u32 mFileSlots[3];  // the file's run-time slots, cleared
        u32 mFirstPrimitive;
        u16 mPrimitiveCount;
        u16 mWord50;
        u32 mFirstTriangle;
        u16 mWord56;
        u16 mWord58;
        u32 mFirstVertex;
        u8 mTail[16];
        // Run-time: the part's structure and its grid elements.
        cBVHCollision* mpTree;
        cGridCollision* mpGrid;
        cGridCollision::Element* mpGridElements;
    };
    struct Primitive {
        u16 mTriangle[2];  // relative to the part's first triangle; 0xFFFF: none
        u16 mWord4;
        u16 mWord6;
        u16 mAttribute;
    };
    struct Triangle {
        f32 mNormal[3];
        u16 mVertex[3];  // relative to the part's first vertex
        u16 mAttribute;
        u8 mTail[12];
    };
    struct Attribute {
        u32 mFlags;
        u8 mRest[28];
    };
    static constexpr u16 NO_TRIANGLE = 0xFFFF;

    rCollision();
    ~rCollision() override;

    const char* getExtension() override { return "sbc"; }
    bool load(KzStream* stream) override;
    void unload() override;
    bool loadFromReader(KzBufferedReader& reader);

    // Root walks: with one part, that part's box; else the root tree or grid.
    u32 traverseRoot(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot);
    u32 traverseRootFirst(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot);
    // Part walks over the part's tree or grid; 0 for a bad part or no geometry.
    u32 traversePart(u32 part, KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot);
    u32 traversePartFirst(u32 part, KzGeometry* geometry, void* owner, Callback callback, void* param,
                          u32 threadSlot);
    // The part's primitives within `margin` of the segment (a grid: in the
    // segment's box grown by it).
    u32 traversePartSegment(u32 part, const KzLineSegment& segment, f32 margin, void* owner, Callback callback,
                            void* param, u32 threadSlot, bool first);

    // Accessors; null past their arrays.
    const Header& getHeader() const { return mHeader; }
    u32 getPartCount() const { return mHeader.mPartCount; }
    const Part* getPart(u32 part) const {
        return mpParts && part < mHeader.mPartCount ? &mpParts[part] : nullptr;
    }
    const Triangle* getTriangle(u32 part, u32 triangle) const {
        const Part* p = getPart(part);
        if (!p) return nullptr;
        const u64 t = static_cast<u64>(p->mFirstTriangle) + triangle;
        return t < mHeader.mTriangleCount ? &mpTriangles[t] : nullptr;
    }
    // The load checked every stored vertex index, so only the arguments are.
    const KzVector3* getVertex(u32 part, u32 triangle, u32 corner) const {
        const Triangle* t = getTriangle(part, triangle);
        if (!t || corner > 2) return nullptr;
        const u64 v = static_cast<u64>(mpParts[part].mFirstVertex) + t->mVertex[corner];
        return v < mHeader.mVertexCount ? &mpVertices[v] : nullptr;
    }
    const Attribute* getAttribute(u32 index) const {
        return mpAttributes && index < mHeader.mAttributeCount ? &mpAttributes[index] : nullptr;
    }
    const Attribute* getTriangleAttribute(u32 part, u32 triangle) const {
        const Triangle* t = getTriangle(part, triangle);
        return t ? getAttribute(t->mAttribute) : nullptr;
    }
    const Primitive* getPrimitive(u32 part, u32 leaf) const {
        const Part* p = getPart(part);
        return p && leaf < p->mPrimitiveCount ? &mpPrimitives[p->mFirstPrimitive + leaf] : nullptr;
    }
    const Attribute* getPrimitiveAttribute(u32 part, u32 leaf) const {
        const Primitive* prim = getPrimitive(part, leaf);
        return prim ? getAttribute(prim->mAttribute) : nullptr;
    }
    // A part's id: the first word of its trailing block (0 past the parts).
    u32 getPartId(u32 part) const {
        const Part* p = getPart(part);
        if (!p) return 0;
        return static_cast<u32>(p->mTail[0]) | static_cast<u32>(p->mTail[1]) << 8 |
               static_cast<u32>(p->mTail[2]) << 16 | static_cast<u32>(p->mTail[3]) << 24;
    }
    cBVHCollision* getRootTree() const { return mpRootTree; }
    cGridCollision* getRootGrid() const { return mpRootGrid; }
    cGridCollision::Element* getRootGridElements() const { return mpRootGridElements; }
    const cCollisionLoadBlock& getBlock() const { return mBlock; }

    // Bytes of the one block for a header and the file's extra bytes; 0
    // when it would pass BLOCK_MAX.
    static u64 blockSize(const Header& header, u32 extraBytes);

private:
    template <bool First>
    u32 walkRoot(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot);
    template <bool First>
    u32 walkPart(u32 part, KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot);
    bool allocateBlock(const Header& header, u32 extraBytes);
    void releasePartStructures();
    bool loadStructure(KzBufferedReader& reader, u32 kind, u32 elements, cBVHCollision** tree,
                       cGridCollision** grid, cGridCollision::Element** gridElements);
    bool checkIndices() const;

    Header mHeader{};
    cBVHCollision* mpRootTree = nullptr;
    cGridCollision* mpRootGrid = nullptr;
    cGridCollision::Element* mpRootGridElements = nullptr;
    Part* mpParts = nullptr;
    Attribute* mpAttributes = nullptr;
    Primitive* mpPrimitives = nullptr;
    Triangle* mpTriangles = nullptr;
    KzVector3* mpVertices = nullptr;
    cCollisionLoadBlock mBlock;
};
