#pragma once
// Hit records: what a query hit, named by indices rather than copied, so
// that the vertices, normal and attribute word can be asked for afterwards.
//
//   SbcInfoBase   the compact form that result lists store
//   SbcInfo       with the mesh records and the placements resolved
//   TriangleInfo  with the contact (plane, position, normal, distances)
//   SbcLockInfo   three further vectors; made through its descriptor only
//
// Sources: a static collision mesh (slot, part, triangle) or a height field
// (index, cell, triangle within the cell). A record whose mesh was replaced
// since it was stored expands to a cleared record, never past the arrays.
#include "engine/collision/sCollision.h"
#include "engine/core/KzObject.h"

namespace nCollision {
class cScrCollisionMoveMatrix;
}
class uScrollCollisionGeometry;

class sCollision::SbcInfoBase : public KzObject {
    KZ_DTI_DECLARE(SbcInfoBase)
public:
    // The part of a record that result lists carry.
    struct ListRecord {
        s32 mSbcIndex;
        s32 mSbcIndex2;
        u32 mPart;
        u32 mWord3;
        u32 mTriangle;
        void* mSource;
        s32 mHeightIndex;
        u32 mCellX;
        u32 mCellZ;
        u32 mCellTriangle;
        // A scroll-geometry unit and its part.
        void* mGeometry;
        u32 mElement;
        u8 mIsGeometry;
    };

    SbcInfoBase() { SbcInfoBase::clear(); }
    virtual void clear();

    // The list form of the record, and back.
    ListRecord toList() const;
    void fromList(const ListRecord& record);
    // Resolves the stored indices into `target` (see SbcInfo).
    void expand(SbcInfo* target) const;

    s32 mSbcIndex = -1;
    s32 mSbcIndex2 = -1;
    u32 mPart = 0;
    u32 mWord3 = 0;
    u32 mTriangle = 0;
    void* mSource = nullptr;
    s32 mHeightIndex = -1;
    u32 mCellX = 0;
    u32 mCellZ = 0;
    u32 mCellTriangle = 0;
    void* mGeometry = nullptr;
    u16 mElement = 0;
    u8 mIsGeometry = 0;
};

class sCollision::SbcInfo : public sCollision::SbcInfoBase {
    KZ_DTI_DECLARE(SbcInfo)
public:
    SbcInfo() { SbcInfo::clear(); }
    ~SbcInfo() override { SbcInfo::clear(); }
    SbcInfo(const SbcInfo&) = default;
    SbcInfo& operator=(const SbcInfo&) = default;

    void clear() override;

    // Fillers (each clears first). Placement indices name move-matrix slots.
    void setStaticObject(u32 slot, u32 first, u32 second);
    void setPart(u32 part);
    void setTriangle(u32 slot, u32 part, u32 first, u32 second);
    void setHeightField(u32 index, u32 cellTriangle, u32 cellX, u32 cellZ);
    // A part of a scroll-geometry unit: its placement (when it has one) at
    // the two move-matrix slots.
    void setScrollGeometry(uScrollCollisionGeometry* unit, u32 part, u32 first, u32 second);
    uScrollCollisionGeometry* getScrollGeometry() const {
        return mIsGeometry ? static_cast<uScrollCollisionGeometry*>(mGeometry) : nullptr;
    }

    // 0x3FFFFFFF when the record names nothing with an attribute.
    u32 getAttribute() const;
    bool isGeometry() const { return mIsGeometry != 0; }
    // World corners (fourth components 0); nothing is written for a record
    // that names no triangle. False then.
    bool getTriangle(KzVector3* a, KzVector3* b, KzVector3* c) const;
    bool getTriangleLocal(KzVector3* a, KzVector3* b, KzVector3* c) const;
    bool getTriangleVertices(KzVector3* out) const { return getTriangle(&out[0], &out[1], &out[2]); }
    // The zero vector when the record names no triangle.
    KzVector3 getNormal() const;
    KzVector3 getNormalLocal() const;
    // The hit's object or part has a placement: its mesh values are in that
    // frame.
    bool isMovingPart() const { return mMoving != 0; }
    // Whether edge e (0: p0-p1, 1: p1-p2, 2: p2-p0) of a mesh triangle may
    // give an edge contact: bit 1 of its edge byte when that byte is set;
    // true for every other edge and source.
    bool isEdgeActive(u32 e) const;

    const void* mPartRecord = nullptr;
    const void* mTriangleRecord = nullptr;
    const KzVector3* mVertices = nullptr;
    const u32* mAttribute = nullptr;
    u32 mItem = 0;
    u8 mMoving = 0;
    u8 mNoPrevious = 1;
    const KzMatrix* mPlacement = nullptr;
    const KzMatrix* mPlacementInv = nullptr;
    const KzMatrix* mPlacement2 = nullptr;
    const KzMatrix* mPlacement2Inv = nullptr;

private:
    friend class SbcInfoBase;
    void takePlacements(u8 moving, u8 noPrevious, const nCollision::cScrCollisionMoveMatrix& move, u32 first,
                        u32 second);
    bool localCorners(KzVector3* out) const;
};

class sCollision::TriangleInfo : public sCollision::SbcInfo {
    KZ_DTI_DECLARE(TriangleInfo)
public:
    TriangleInfo() = default;

    f32 mPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mPosition{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mNormal{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mDistance = 0.0f;
    f32 mNegDepth = 0.0f;
};

class sCollision::SbcLockInfo : public sCollision::SbcInfo {
    KZ_DTI_DECLARE(SbcLockInfo)
public:
    SbcLockInfo() = default;

    KzVector3 mVectors[3] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
};
