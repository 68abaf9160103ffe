#pragma once
// The box kinds: ShapeInfoAABB (type 2), a box along the world axes, and
// ShapeInfoOBB (type 3), a box with its own frame that alone can fade at a
// different rate along each of its axes (extended decay). Their decay rate
// falls linearly from an inner box (the box shrunk about its centre) out to
// the faces, measured along the line from the inner box's nearest point.
#include "engine/geometry/KzOBB.h"
#include "engine/zone/ShapeInfoBase.h"

namespace nZone {

class alignas(16) ShapeInfoAABB : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoAABB)
public:
    ShapeInfoAABB();
    ShapeInfoAABB(const ShapeInfoAABB&) = default;

    void createProperty(KzPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
    u32 getShapeType() const override { return SHAPE_AABB; }
    bool isHitPoint(const KzVector3& p) const override;
    bool isHitSegment(const KzLineSegment& seg) const override;
    bool isHitGeometry(const KzGeometry* geometry) const override;
    bool isHitAABB(const KzAABB& box) const override;
    bool calcContactPoint(const KzVector3& p, ClosestPointResult* out) const override;
    void read(KzBufferedReader* reader) override;
    void write(KzBufferedWriter* writer) const override;
    bool hasAABB() const override { return true; }
    KzAABB getAABB() const override { return mAABB; }
    bool hasBoundingSphere() const override { return true; }
    KzSphere getBoundingSphere() const override;
    KzVector3 getCenterPos() const override;
    void setCenterPos(const KzVector3& pos) override;
    void translateTo(ShapeInfoBase* target, const KzVector3& v) const override;
    void translate(const KzVector3& v) override;
    void transformTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void transform(const KzMatrix& m) override { transformTo(this, m); }
    f32 getDecayRate(const KzVector3& p) const override;

    // Corner setters: digit 0 writes the minimum's coordinate, 1 the
    // maximum's, each kept at least 0.001 on its side of the other.
    template <int X, int Y, int Z>
    const KzVector3* getCorner(KzVector3* scratch) const;
    template <int X, int Y, int Z>
    void setCorner(const KzVector3* pos);

    KzAABB mAABB;
};

class alignas(16) ShapeInfoOBB : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoOBB)
public:
    ShapeInfoOBB();
    ShapeInfoOBB(const ShapeInfoOBB&) = default;

    void createProperty(KzPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
    u32 getShapeType() const override { return SHAPE_OBB; }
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
    void translate(const KzVector3& v) override;
    void rotateTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void rotate(const KzMatrix& m) override { rotateTo(this, m); }
    void transformTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void transform(const KzMatrix& m) override { transformTo(this, m); }
    f32 getDecayRate(const KzVector3& p) const override;

    // Twice the second half size. Setting a negative height does nothing;
    // otherwise the face at the negative end of the second axis stays put.
    f32 getHeight() const { return 2.0f * mOBB.extent.y; }
    void setHeight(f32 h);

    KzOBB mOBB;
    f32 mDecayY = 1.0f;
    f32 mDecayZ = 1.0f;
    bool mIsEnableExtendedDecay = false;
};

// The decay rate of a box centred on the origin of its own frame: p the point
// in that frame, h the half sizes, k the inner box's half sizes.
f32 zoneBoxDecayRate(const f32 p[3], const f32 h[3], const f32 k[3]);

}  // namespace nZone
