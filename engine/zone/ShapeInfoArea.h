#pragma once
// nZone::ShapeInfoArea (type 1): a vertical prism over a four-corner outline
// on the ground, from mBottom up by mHeight. The outline may be convex,
// concave (one reflex corner) or self-crossing; setting a vertex analyses it
// and the tests work on the two triangles the analysis chooses. Rotations
// turn it about the vertical axis only.
#include "engine/geometry/KzTriangle.h"
#include "engine/zone/ShapeInfoBase.h"

namespace nZone {

class alignas(16) ShapeInfoArea : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoArea)
public:
    ShapeInfoArea();

    void createProperty(KzPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
    u32 getShapeType() const override { return SHAPE_AREA; }
    bool isHitPoint(const KzVector3& p) const override;
    bool isHitSegment(const KzLineSegment& seg) const override;
    bool isHitGeometry(const KzGeometry* geometry) const override;
    bool isHitAABB(const KzAABB& box) const override;
    bool calcContactPoint(const KzVector3& p, ClosestPointResult* out) const override;
    void read(KzBufferedReader* reader) override;
    void write(KzBufferedWriter* writer) const override;
    bool hasAABB() const override { return true; }
    KzAABB getAABB() const override;
    bool hasBoundingSphere() const override { return true; }
    KzSphere getBoundingSphere() const override;
    KzVector3 getCenterPos() const override;
    void setCenterPos(const KzVector3& pos) override;
    void translateTo(ShapeInfoBase* target, const KzVector3& v) const override;
    void translate(const KzVector3& v) override { translateTo(this, v); }
    void rotateTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void rotate(const KzMatrix& m) override { rotateTo(this, m); }
    void rotateEulerTo(ShapeInfoBase* target, const KzVector3& angles) const override;
    void rotateEuler(const KzVector3& angles) override;
    void transformTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void transform(const KzMatrix& m) override { transformTo(this, m); }
    void transformEulerTo(ShapeInfoBase* target, const KzVector3& angles, const KzVector3& translation) const override;
    void transformEuler(const KzVector3& angles, const KzVector3& translation) override;
    f32 getDecayRate(const KzVector3& p) const override;

    // Stores vertex i at the bottom level and analyses the outline again.
    void setVertex(const KzVector3* pos, u32 index);
    const KzVector3* getVertex(KzVector3* scratch, u32 index) const;
    // The bottom level of the prism and of every vertex.
    void setBottom(f32 bottom);
    f32 getBottom() const { return mBottom; }
    // Kept at 0.0625 or more.
    void setHeight(f32 height);
    f32 getHeight() const { return mHeight; }
    u32 getVertexCount() const { return 4; }
    void setVertexCount(u32) {}

    // Sets mFlgConvex, mConcaveStatus and mConcaveCrossPos from the vertices.
    void analyzeOutline();
    // Triangle A (0) or B (1) of the current split, wound so that its normal
    // points up. A concave outline with a status the analysis never gives
    // uses the convex split.
    KzTriangle getTriangle(u32 index) const;
    // Over x and z only, edges inside.
    bool isInsideOutline(const KzVector3& p) const;

    f32 mHeight = 100.0f;
    f32 mBottom = 0.0f;
    KzVector3 mVertex[4];
    KzVector3 mConcaveCrossPos = KzVector3(0.0f, 0.0f, 0.0f);
    u32 mConcaveStatus = 0;
    bool mFlgConvex = true;

private:
    void recomputeCrossing();
    void normalizeHeight();
};

}  // namespace nZone
