#pragma once
// nZone::ShapeInfoPanel (type 9): a flat four-corner panel in space, split
// along the diagonal V1-V3 into triangle A (V3, V0, V1) and triangle B
// (V2, V3, V1), whose winding gives the panel its front. Points on it,
// segments crossing it and geometry touching it hit; its contact tells on
// which side a point lies. Its decay rate is always 0.
#include "engine/geometry/KzTriangle.h"
#include "engine/zone/ShapeInfoBase.h"

namespace nZone {

class alignas(16) ShapeInfoPanel : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoPanel)
public:
    ShapeInfoPanel();

    void createProperty(KzPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
    u32 getShapeType() const override { return SHAPE_PANEL; }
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
    void transformTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void transform(const KzMatrix& m) override { transformTo(this, m); }

    // Index 0 triangle A, 1 triangle B, any other the triangle of the three
    // unit axis points.
    KzTriangle getTriangle(u32 index) const;
    // Exchanges V1 and V3: the panel faces the other way.
    void reverseDirection();
    // Moves every vertex one place up, so the panel splits along its other diagonal.
    void shiftDiagonal();

    KzVector3 mVertex[4];
};

}  // namespace nZone
