#pragma once
// uScrollCollisionSbc: places one static collision mesh in the collision
// world and keeps it where its owner is: a coordinate unit, or a joint of the
// owner's model. Each frame it compares the wanted placement with last
// frame's and, when anything changed, reserves a move (or a reset to rest)
// of the registered mesh, or of one part or the parts with one id; the
// collision system applies the reservations in its own update. It switches
// the mesh active with the owner's Move state and deletes itself when the
// owner goes away.
//
//   auto* u = new uScrollCollisionSbc();
//   u->setResource(mesh);                 // registers the mesh
//   u->setOwner(door);                    // the owner moves on an earlier line
//   sUnit::getInstance()->addUnit(u, line, 0);
#include "engine/collision/sCollision.h"
#include "engine/collision/uScrollCollision.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"

class rCollision;
class uCoord;
class uModel;

class uScrollCollisionSbc : public uScrollCollision {
    KZ_DTI_DECLARE(uScrollCollisionSbc)
public:
    static constexpr u32 NO_LINE = 127;
    static constexpr u32 NO_JOINT_INDEX = 255;
    enum : u32 { LIMIT_ALL = 0, LIMIT_PART_INDEX = 1, LIMIT_PART_ID = 2 };
    enum : u32 { OFFSET_NONE = 0, OFFSET_WORLD = 1, OFFSET_LOCAL = 2 };

    uScrollCollisionSbc();
    ~uScrollCollisionSbc() override;
    uScrollCollisionSbc(const uScrollCollisionSbc&) = delete;
    uScrollCollisionSbc& operator=(const uScrollCollisionSbc&) = delete;

    void createProperty(KzPropertyList* list) override;
    void move() override;

    void setResource(rCollision* resource);
    rCollision* getResource() const { return mpResource; }
    // Takes over a mesh someone else registered; this unit never unregisters it.
    void adoptSbcHandle(u32 handle);
    // Refused (owner stays null) unless the owner moves on an earlier line or on none.
    void setOwner(uCoord* owner);
    uCoord* getOwner() const { return mpOwner; }
    void setOffsetMode(u32 mode) { OffsetMode = mode; }
    void connectOn() { connectJointNo(0); }
    void connectJointNo(u32 no);
    void connectOff();
    void setUseJointNoFlag(bool on);
    void setUseJointIndexFlag(bool on);
    u32 getSbcType() const;
    void setSbcType(u32 type);
    u32 getSbcGroup() const;
    void setSbcGroup(u32 mask);
    bool isSbcActive() const;
    // False (nothing done) without a mesh or while the owner decides.
    bool setSbcActive(bool on);
    // The followed joint; null when none is asked for or the owner has no
    // model (the mesh then follows the owner itself).
    const void* getConnectJoint() const;

    uCoord* mpOwner = nullptr;
    rCollision* mpResource = nullptr;
    u32 SbcHandle = sCollision::NO_SBC;
    KzVector3 Offset{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 Pos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 Qt{0.0f, 0.0f, 0.0f, 1.0f};
    KzMatrix WMat = KzMatrix::identity();
    bool mBorrowedHandle = false;
    bool mAttached = false;
    bool Move = false;
    u8 mLastReset = 1;
    bool ConnectEnable = false;
    bool mUseJointIndex = false;
    u32 JointIndex = 0;
    u32 UseJointNo = 0;
    u32 OffsetMode = OFFSET_NONE;
    bool mUseJointNo = false;
    bool UseJointWorldMatrix = false;
    bool EraseWorldMatrixScale = false;
    bool OwnerMoveSyncEnable = true;
    u32 LimitMode = LIMIT_ALL;
    u32 TargetPartsIndex = 0;
    u32 TargetPartsID = 0;
    bool mFlgNextForceUpdate = false;
    bool mFlgNextForceResetset = true;

private:
    struct Followed {
        KzMatrix matrix;
        KzVector3 position;
        KzVector3 rotation;
    };
    Followed followed() const;
    KzVector3 targetPosition(const Followed& f) const;
    KzMatrix targetMatrix(const Followed& f) const;
    uModel* ownerModel() const;
    void setTargetActive(sCollision* col, bool on);
    void reserveReset(sCollision* col);
    void reserveMove(sCollision* col, const KzMatrix& m, bool still);
    void followMatrix(sCollision* col, bool ownerMoving);
    void followPosture(sCollision* col, bool ownerMoving);
    void unregister();

    KzObject* getOwnerObject() const;
    void setOwnerObject(KzObject* owner);
    KzObject* getResourceObject() const;
    void setResourceObject(KzObject* resource);
    bool getConnectEnable() const { return ConnectEnable; }
    void setConnectEnable(bool) {}
    bool getUseJointNoFlag() const { return mUseJointNo; }
    bool getUseJointIndexFlag() const { return mUseJointIndex; }
    bool getUseJointWorldMatrix() const { return UseJointWorldMatrix; }
    void setUseJointWorldMatrix(bool on) { UseJointWorldMatrix = on; }
    bool getOwnerMoveSyncEnable() const { return OwnerMoveSyncEnable; }
    void setOwnerMoveSyncEnable(bool on) { OwnerMoveSyncEnable = on; }
    bool getSbcActiveProperty() const { return isSbcActive(); }
    void setSbcActiveProperty(bool on) { setSbcActive(on); }
};
