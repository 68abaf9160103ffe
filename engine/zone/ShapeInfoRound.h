#pragma once
// The kinds whose extent is everything within a radius: ShapeInfoSphere
// (type 4, around a centre), ShapeInfoCapsule (type 5, around a segment, with
// round ends) and ShapeInfoCylinder (type 6, around a segment, with flat
// ends). Their core for the decay rate is the same shape with the radius
// scaled by mDecay; the cylinder's fade follows the distance to its axis
// segment, so near its flat ends it fades like a capsule.
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzCylinder.h"
#include "engine/zone/ShapeInfoBase.h"

namespace nZone {

class alignas(16) ShapeInfoSphere : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoSphere)
public:
    ShapeInfoSphere();
    ShapeInfoSphere(const ShapeInfoSphere&) = default;

    void createProperty(KzPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
    u32 getShapeType() const override { return SHAPE_SPHERE; }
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
    KzSphere getBoundingSphere() const override { return mSphere; }
    KzVector3 getCenterPos() const override;
    void setCenterPos(const KzVector3& pos) override;
    void translateTo(ShapeInfoBase* target, const KzVector3& v) const override;
    void translate(const KzVector3& v) override { translateTo(this, v); }
    void transformTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void transform(const KzMatrix& m) override { transformTo(this, m); }
    f32 getDecayRate(const KzVector3& p) const override;

    KzSphere mSphere;  // w of pos is the radius
};

// The shared body of the capsule and the cylinder: two points and a radius
// (Value is KzCapsule or KzCylinder). It has no descriptor of its own: both
// kinds name ShapeInfoBase as their parent class.
template <class Value>
class alignas(16) ShapeInfoSegmentRound : public ShapeInfoBase {
public:
    ShapeInfoSegmentRound(const KzVector3& p0, const KzVector3& p1, f32 r);
    ShapeInfoSegmentRound(const ShapeInfoSegmentRound&) = default;

    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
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
    f32 getDecayRate(const KzVector3& p) const override;

    Value mValue;

protected:
    void addShapeProperties(KzPropertyList* list, const char* dataName);
};

extern template class ShapeInfoSegmentRound<KzCapsule>;
extern template class ShapeInfoSegmentRound<KzCylinder>;

class alignas(16) ShapeInfoCapsule : public ShapeInfoSegmentRound<KzCapsule> {
    KZ_DTI_DECLARE(ShapeInfoCapsule)
public:
    ShapeInfoCapsule();
    ShapeInfoCapsule(const ShapeInfoCapsule&) = default;

    void createProperty(KzPropertyList* list) override;
    u32 getShapeType() const override { return SHAPE_CAPSULE; }
    bool isHitPoint(const KzVector3& p) const override;
    bool isHitSegment(const KzLineSegment& seg) const override;
    bool isHitGeometry(const KzGeometry* geometry) const override;
    bool isHitAABB(const KzAABB& box) const override;
    bool calcContactPoint(const KzVector3& p, ClosestPointResult* out) const override;
};

class alignas(16) ShapeInfoCylinder : public ShapeInfoSegmentRound<KzCylinder> {
    KZ_DTI_DECLARE(ShapeInfoCylinder)
public:
    ShapeInfoCylinder();
    ShapeInfoCylinder(const ShapeInfoCylinder&) = default;

    void createProperty(KzPropertyList* list) override;
    u32 getShapeType() const override { return SHAPE_CYLINDER; }
    bool isHitPoint(const KzVector3& p) const override;
    bool isHitSegment(const KzLineSegment& seg) const override;
    bool isHitGeometry(const KzGeometry* geometry) const override;
    bool isHitAABB(const KzAABB& box) const override;
    bool calcContactPoint(const KzVector3& p, ClosestPointResult* out) const override;
};

}  // namespace nZone
