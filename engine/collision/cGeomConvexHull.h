#pragma once
// Convex hulls: a shared point set with an adjacency graph (rConvexHull,
// "hul") placed in the world by a geometry object (cGeomConvexHull, type 10)
// that holds a transform. The convex solvers see a hull only through its
// support mapping, its box and its bounding sphere; it has no pair tests of
// its own.
//
//   auto* hull = new cGeomConvexHull;
//   hull->setResource(res);            // takes a reference
//   hull->setTransform(placement);     // inverse by cofactors
//   hull->getSupport(&p, direction);   // hill climbing over the neighbours
//
// "hul" file (little-endian): 'H' 'U' 'L' 0; u32 version (low byte 2); u32 n;
// n x (x, y, z); n x u32 neighbour count; u32 stride; each vertex's
// neighbour indices (its count of them); box maximum x y z; box minimum
// x y z; sphere centre x y z and radius. A file whose counts exceed the
// stride, whose indices are not below n or whose table size overflows is
// refused and the resource keeps what it held.
#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/resource/cResource.h"

class KzBufferedReader;
class KzBufferedWriter;

class rConvexHull : public cResource {
    KZ_DTI_DECLARE(rConvexHull)
public:
    static constexpr u32 MAGIC = 0x004C5548;  // "HUL\0"
    static constexpr u32 VERSION = 2;

    rConvexHull();
    ~rConvexHull() override;
    rConvexHull(const rConvexHull&) = delete;
    rConvexHull& operator=(const rConvexHull&) = delete;

    const char* getExtension() override { return "hul"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;
    bool loadFromReader(KzBufferedReader& reader);
    bool saveToWriter(KzBufferedWriter& writer) const;

    // Replaces the data (tools and tests); false when a count exceeds the
    // stride, an index is not below the vertex count or the table is too big.
    bool setData(const KzVector3* vertices, u32 count, const u32* neighbourCounts, u32 stride,
                 const u32* neighbours);
    // Recomputes the box and bounding sphere (centre of the box, farthest point).
    void computeBounds();

    u32 getVertexCount() const { return mVertexCount; }
    u32 getStride() const { return mStride; }
    const KzVector3* getVertices() const { return mpVertices; }
    const u32* getNeighbourCounts() const { return mpNeighbourCounts; }
    const u32* getNeighbours() const { return mpNeighbours; }
    const KzAABB& getBox() const { return mBox; }
    // Centre x, y, z and radius.
    const KzVector3& getSphere() const { return mSphere; }

private:
    void freeArrays();

    u32 mMagic = MAGIC;
    u8 mVersion = VERSION;
    u32 mVertexCount = 0;
    KzVector3* mpVertices = nullptr;
    u32* mpNeighbourCounts = nullptr;
    u32 mStride = 0;
    u32* mpNeighbours = nullptr;
    KzAABB mBox{KzVector3(0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f)};
    KzVector3 mSphere{0.0f, 0.0f, 0.0f, 0.0f};
};

class cGeomConvexHull : public KzGeomConvex {
    KZ_DTI_DECLARE(cGeomConvexHull)
public:
    cGeomConvexHull();
    ~cGeomConvexHull() override;
    cGeomConvexHull(const cGeomConvexHull&) = delete;
    cGeomConvexHull& operator=(const cGeomConvexHull&) = delete;

    void createProperty(KzPropertyList* list) override;

    // The stored body is the resource's; these read and write nothing.
    void load(KzBufferedReader*) override {}
    void save(KzBufferedWriter*) override {}
    // The resource box moved by the offset, its corners transformed; zero
    // without a resource.
    KzAABB* getAABB(KzAABB* out) const override;
    // Centre in x, y, z and radius in w; zero without a resource.
    KzVector3* getBoundingSphere(KzVector3* out) const override;
    bool isEmpty() const override { return false; }
    // This transform := source's transform x m; resource and offset stay.
    void transform(const KzGeometry* src, const KzMatrix& m) override;
    // Copies the transform and inverse only.
    void copy(const KzGeometry* src) override;
    KzVector3* getSupport(KzVector3* out, const KzVector3& d) const override;
    KzVector3* getCenter(KzVector3* out) const override;
    void scale(f32) override {}
    void translate(const KzVector3&) override {}

    void setResource(rConvexHull* resource);
    rConvexHull* getResource() const { return mpResource; }
    // Copies the matrix and its cofactor inverse (identity when singular).
    void setTransform(const KzMatrix& m);
    const KzMatrix& getTransform() const { return mTransform; }
    const KzMatrix& getInverse() const { return mInverse; }

    KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};

private:
    KzObject* getResourceObject() const { return mpResource; }
    void setResourceObject(KzObject* object);
    KzMatrix* getTransformValue(KzMatrix* scratch) const {
        *scratch = mTransform;
        return scratch;
    }
    void setTransformValue(const KzMatrix& m) { setTransform(m); }

    KzMatrix mTransform;
    KzMatrix mInverse;
    rConvexHull* mpResource = nullptr;
    // Both matrices have the last column (0, 0, 0, 1): no projective divide.
    bool mAffine = true;
};
