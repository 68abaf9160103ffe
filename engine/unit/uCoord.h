#pragma once
// uCoord: a unit with a place in the world. Position, rotation (a unit
// quaternion with w >= 0), scale and an optional parent (a coordinate unit,
// or one joint of a model unit) give the local and world matrices. The
// matrices are not refreshed by any pass of this class: a derived class calls
// updateLocalMatrix and then updateWorldMatrix from its own move.
//
// Row-vector convention: p' = p * M; rows 0-2 are the axes, row 3 the
// translation.
#include "engine/core/KzMatrix.h"
#include "engine/unit/cUnit.h"

class uCoord : public cUnit {
    KZ_DTI_DECLARE(uCoord)
public:
    // What the world matrix takes from the parent.
    enum : u16 {
        PARENT_POSITION = 0,     // position only; every rotation dropped
        PARENT_NO_SCALE = 1,     // position and rotation; axes normalised
        PARENT_NO_ROTATION = 2,  // position and scale; axes replaced by their lengths
        PARENT_ALL = 3,
    };

    uCoord();
    ~uCoord() override;

    void createProperty(KzPropertyList* list) override;
    void shiftPosition(const KzVector3* offset, u32 word) override;

    virtual void setParent(uCoord* parent, s32 jointNo);
    virtual void updateLocalMatrix();
    virtual void updateWorldMatrix();
    // The world matrix, whatever the number; model units answer their joints.
    virtual KzMatrix* getJointMatrix(s32 jointNo);

    // Euler angles of mQuat in the order mOrder; (0, 0, 0) for an unknown order.
    KzVector3 getAngle() const;
    void setAngle(const KzVector3& angles);
    void setAngleY(f32 y);
    KzVector3 getWorldPos() const;

    const KzMatrix& getLocalMatrix() const { return mLocalMatrix; }
    const KzMatrix& getWorldMatrix() const { return mWorldMatrix; }

    uCoord* mpParent = nullptr;
    s32 mParentNo = -1;
    u16 mOrder = KzMatrix::ORDER_ZXY;
    u16 mParentFlags = PARENT_ALL;
    KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mQuat{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    KzVector3 mScale{1.0f, 1.0f, 1.0f, 0.0f};

protected:
    KzMatrix mLocalMatrix;
    KzMatrix mWorldMatrix;

private:
    const KzVector3* getAngleProperty(KzVector3* scratch) const {
        *scratch = getAngle();
        return scratch;
    }
    void setAngleProperty(const KzVector3* angles) { setAngle(*angles); }
    u32 getParentFlagsProperty() const { return mParentFlags; }
    void setParentFlagsProperty(u32 v) { mParentFlags = static_cast<u16>(v); }
    u32 getOrderProperty() const { return mOrder; }
    void setOrderProperty(u32 v) { mOrder = static_cast<u16>(v); }
};

// Rotation matrix (rows 0-2; row 3 and column 3 of the identity) of a
// quaternion (x, y, z, w), and the unit quaternion (w >= 0) of the rotation
// part of a matrix.
KzMatrix quaternionToMatrix(const KzVector3& q);
KzVector3 matrixToQuaternion(const KzMatrix& m);
