#pragma once
// nZone::ShapeInfoCone (type 10): an upright truncated cone standing on mPos,
// with one radius at its bottom and another at its top. Its axis always runs
// along the world's y axis: rotations leave it alone. Segment and geometry
// tests never hit it; boxes are tested against its bounding box.
#include "engine/zone/ShapeInfoBase.h"

namespace nZone {

class alignas(16) ShapeInfoCone : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoCone)
public:
    ShapeInfoCone() = default;
    ShapeInfoCone(const ShapeInfoCone&) = default;

    void createProperty(KzPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
    u32 getShapeType() const override { return SHAPE_CONE; }
    bool isHitPoint(const KzVector3& p) const override;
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
    void transformTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void transform(const KzMatrix& m) override { transformTo(this, m); }
    f32 getDecayRate(const KzVector3& p) const override;

    // Each stores the value, or 0.001 when the value is not above that.
    void setHeight(f32 h);
    void setTopRadius(f32 r);
    void setBottomRadius(f32 r);
    f32 getHeight() const { return mHeight; }
    // The radius at height y (the slant continued beyond the discs).
    f32 radiusAt(f32 y) const;

    f32 mHeight = 100.0f;
    f32 mTopRadius = 100.0f;
    KzVector3 mPos = KzVector3(0.0f, 0.0f, 0.0f);
    f32 mBottomRadius = 50.0f;
};

}  // namespace nZone
