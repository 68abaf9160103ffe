#pragma once
// The kinds without volume: ShapeInfoPoint (type 7), one position, and
// ShapeInfoLine (type 8), a segment. Their inside tests hit only within a
// squared distance of ZONE_POINT_TOLERANCE; they are mostly found through box
// and geometry queries and their contact, which reports the distance to them.
// Their decay rate is always 0.
#include "engine/zone/ShapeInfoBase.h"

namespace nZone {

class alignas(16) ShapeInfoPoint : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoPoint)
public:
    ShapeInfoPoint() = default;

    void createProperty(KzPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
    u32 getShapeType() const override { return SHAPE_POINT; }
    bool isHitPoint(const KzVector3& p) const override;
    bool isHitSegment(const KzLineSegment& seg) const override;
    bool isHitGeometry(const KzGeometry* geometry) const override;
    bool isHitAABB(const KzAABB& box) const override;
    bool calcContactPoint(const KzVector3& p, ClosestPointResult* out) const override;
    void read(KzBufferedReader* reader) override;
    void write(KzBufferedWriter* writer) const override;
    bool hasAABB() const override { return true; }
    KzAABB getAABB() const override;
    KzVector3 getCenterPos() const override { return mPos; }
    void setCenterPos(const KzVector3& pos) override;
    void translateTo(ShapeInfoBase* target, const KzVector3& v) const override;
    void translate(const KzVector3& v) override { translateTo(this, v); }
    void transformTo(ShapeInfoBase* target, const KzMatrix& m) const override;
    void transform(const KzMatrix& m) override { transformTo(this, m); }

    KzVector3 mPos = KzVector3(0.0f, 0.0f, 0.0f);
};

class alignas(16) ShapeInfoLine : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoLine)
public:
    ShapeInfoLine();

    void createProperty(KzPropertyList* list) override;
    bool copyFrom(const ShapeInfoBase* src) override;
    void shiftPosition(const KzVector3& v) override { translate(v); }
    u32 getShapeType() const override { return SHAPE_LINE; }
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

    KzLineSegment mSegment;
};

}  // namespace nZone
