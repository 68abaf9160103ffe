#pragma once
// nZone::ShapeInfoBase: where a zone element lies in the world. A shape
// answers inside tests for points, segments, geometry objects and boxes,
// gives its contact with a point, its bounding volumes, moves and turns, and
// a decay rate: a weight that is 1 in the shape's core (the shape shrunk by
// mDecay) and falls linearly to 0 at its border. Every surface counts as
// inside. The base itself (type 0) is a shape without geometry; each kind
// derives directly from it and overrides the operations it supports.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzSphere.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzGeometry;

namespace nZone {

// Type numbers as getShapeType answers them and the zone file announces them.
enum ShapeType : u32 {
    SHAPE_BASE = 0,
    SHAPE_AREA = 1,
    SHAPE_AABB = 2,
    SHAPE_OBB = 3,
    SHAPE_SPHERE = 4,
    SHAPE_CAPSULE = 5,
    SHAPE_CYLINDER = 6,
    SHAPE_POINT = 7,
    SHAPE_LINE = 8,
    SHAPE_PANEL = 9,
    SHAPE_CONE = 10,
    SHAPE_GLOBAL = 11,
    SHAPE_TYPE_COUNT = 12,
};

// The squared distance within which the point and line kinds count a touch.
inline constexpr f32 ZONE_POINT_TOLERANCE = 1.1920929e-7f;

class alignas(16) ShapeInfoBase : public KzObject {
    KZ_DTI_DECLARE(ShapeInfoBase)
public:
    ShapeInfoBase() = default;
    ShapeInfoBase(const ShapeInfoBase&) = default;
    ShapeInfoBase& operator=(const ShapeInfoBase&) = default;
    ~ShapeInfoBase() override = default;

    void createProperty(KzPropertyList* list) override;

    // Copies mDecay and the geometric value of a shape of the same kind;
    // mIsNativeData stays as it was.
    virtual bool copyFrom(const ShapeInfoBase* src);
    virtual void shiftPosition(const KzVector3& v);
    virtual u32 getShapeType() const;
    virtual bool isHitPoint(const KzVector3& p) const;
    virtual bool isHitSegment(const KzLineSegment& seg) const;
    virtual bool isHitGeometry(const KzGeometry* geometry) const;
    virtual bool isHitAABB(const KzAABB& box) const;
    // Fills out only where the kind has a contact; the base leaves it untouched.
    virtual bool calcContactPoint(const KzVector3& p, ClosestPointResult* out) const;
    virtual void read(KzBufferedReader* reader);
    virtual void write(KzBufferedWriter* writer) const;
    virtual bool hasAABB() const;
    virtual KzAABB getAABB() const;
    virtual bool hasBoundingSphere() const;
    virtual KzSphere getBoundingSphere() const;
    virtual KzVector3 getCenterPos() const;
    virtual void setCenterPos(const KzVector3& pos);
    // A target is a shape of the same kind that receives the moved geometric
    // value (not its mDecay or flags) while this one stays as it is.
    virtual void translateTo(ShapeInfoBase* target, const KzVector3& v) const;
    virtual void translate(const KzVector3& v);
    virtual void rotateTo(ShapeInfoBase* target, const KzMatrix& m) const;
    virtual void rotate(const KzMatrix& m);
    virtual void rotateEulerTo(ShapeInfoBase* target, const KzVector3& angles) const;
    virtual void rotateEuler(const KzVector3& angles);
    virtual void transformTo(ShapeInfoBase* target, const KzMatrix& m) const;
    virtual void transform(const KzMatrix& m);
    virtual void transformEulerTo(ShapeInfoBase* target, const KzVector3& angles, const KzVector3& translation) const;
    virtual void transformEuler(const KzVector3& angles, const KzVector3& translation);
    virtual void transformQuaternionTo(ShapeInfoBase* target, const KzVector3& quaternion,
                                       const KzVector3& translation) const;
    virtual void transformQuaternion(const KzVector3& quaternion, const KzVector3& translation);
    virtual f32 getDecayRate(const KzVector3& p) const;

    // Rotation about x, then y, then z (row vectors), with the translation in row 3.
    static KzMatrix eulerMatrix(const KzVector3& angles, const KzVector3& translation);
    // The matrix of a unit quaternion (x, y, z, w), with the translation in row 3.
    static KzMatrix quaternionMatrix(const KzVector3& q, const KzVector3& translation);
    // The largest length of rows 0 to 2, each over its four components.
    static f32 transformScale(const KzMatrix& m);

    // Size and alignment of a kind's object; 0 for a number that names no kind.
    static u32 getShapeSize(u32 type);
    // Constructs a kind with its defaults in place (block of getShapeSize bytes,
    // 16-byte aligned); null for a number that names no kind.
    static ShapeInfoBase* createInPlace(u32 type, void* block);
    // A kind on the heap of its class; null for a number that names no kind.
    static ShapeInfoBase* create(u32 type);

    f32 mDecay = 1.0f;
    bool mIsNativeData = false;

protected:
    // The shared opening of every kind's decay rate: with no fade (mDecay of
    // 1.0 or more) the answer is the inside test alone. True when it answered.
    bool decayWithoutFade(const KzVector3& p, f32* rate) const;
    // Reads n bytes into dst, zeros where the record ends early.
    static void readBlock(KzBufferedReader* reader, void* dst, u32 n);
    static KzVector3 readVector(KzBufferedReader* reader);
    static void writeVector(KzBufferedWriter* writer, const KzVector3& v);

private:
    const KzVector3* getCenterPosProperty(KzVector3* scratch) const {
        *scratch = getCenterPos();
        return scratch;
    }
    void setCenterPosProperty(const KzVector3* pos) { setCenterPos(*pos); }
};

// Everywhere: every test hits, the decay rate is 0.
class alignas(16) ShapeInfoGlobal : public ShapeInfoBase {
    KZ_DTI_DECLARE(ShapeInfoGlobal)
public:
    ShapeInfoGlobal() = default;

    u32 getShapeType() const override { return SHAPE_GLOBAL; }
    bool isHitPoint(const KzVector3&) const override { return true; }
    bool isHitSegment(const KzLineSegment&) const override { return true; }
    bool isHitGeometry(const KzGeometry*) const override { return true; }
    bool isHitAABB(const KzAABB&) const override { return true; }
    bool calcContactPoint(const KzVector3& p, ClosestPointResult* out) const override;
    KzVector3 getCenterPos() const override { return KzVector3(0.0f, 0.0f, 0.0f, 0.0f); }
    f32 getDecayRate(const KzVector3&) const override { return 0.0f; }
};

}  // namespace nZone
