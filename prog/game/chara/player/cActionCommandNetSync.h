#pragma once
// The co-op parameters of action commands: what a contested command is
// about, so that two machines never perform the same action. A serial
// parameter names a character (door, object, enemy, item); a zone parameter
// names a region of space (a sphere around a ladder, a capsule, a box), and
// two commands conflict when their regions overlap.
//
// On the wire a parameter is its class id (u32) and then its reflected
// fields in list order (s32 and u32 4 bytes, u16 2, vector3 16, matrix 64).
// A received id is only made when it names a concrete net-sync parameter;
// a short body drops the whole message.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "prog/game/chara/player/cActionCommand.h"

class KzBufferedReader;
class KzBufferedWriter;

class cActionCommand::cNetSyncParam : public KzObject_Game<KzMemoryAllocator::GLOBAL> {
    KZ_DTI_DECLARE(cNetSyncParam)
public:
    cNetSyncParam();
    ~cNetSyncParam() override = default;
    void createProperty(KzPropertyList* list) override;
    virtual bool isSame(const cNetSyncParam* other) const = 0;

    // The reflected fields in list order.
    virtual void writeFields(KzBufferedWriter* writer) const;
    // False when the body ended early.
    virtual bool readFields(KzBufferedReader* reader);

    // Writes the class id and the fields.
    static void writeParam(KzStream* stream, const cNetSyncParam* param);
    // A new parameter, or null when the id names no concrete net-sync
    // parameter or the body is short (nothing is kept then).
    static cNetSyncParam* readParam(KzStream* stream);
    // A copy of the same class and reflected fields (null when it cannot be made).
    cNetSyncParam* clone() const;

    s32 mPlayerID = 0;
    u32 mID = 0;
    f32 mWaitSec = 0.0f;
    f32 mWaitTimer = 0.0f;
    u8 mHeld = 0;
};

class cActionCommand::cNetSyncParamSerial : public cActionCommand::cNetSyncParam {
    KZ_DTI_DECLARE(cNetSyncParamSerial)
public:
    void createProperty(KzPropertyList* list) override;
    bool isSame(const cNetSyncParam* other) const override;
    void writeFields(KzBufferedWriter* writer) const override;
    bool readFields(KzBufferedReader* reader) override;
    u16 mSerialID = 0;
};

class cActionCommand::cNetSyncParamZone : public cActionCommand::cNetSyncParam {
    KZ_DTI_DECLARE(cNetSyncParamZone)
public:
    void createProperty(KzPropertyList* list) override;
    // A zone of no known shape conflicts with nothing.
    bool isSame(const cNetSyncParam*) const override { return false; }
    void writeFields(KzBufferedWriter* writer) const override;
    bool readFields(KzBufferedReader* reader) override;
    s32 mZoneType = -1;
};

class cActionCommand::cNetSyncParamZoneSphere : public cActionCommand::cNetSyncParamZone {
    KZ_DTI_DECLARE(cNetSyncParamZoneSphere)
public:
    void createProperty(KzPropertyList* list) override;
    bool isSame(const cNetSyncParam* other) const override;
    void writeFields(KzBufferedWriter* writer) const override;
    bool readFields(KzBufferedReader* reader) override;
    KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mRadius = 0.0f;
};

class cActionCommand::cNetSyncParamZoneCapsule : public cActionCommand::cNetSyncParamZone {
    KZ_DTI_DECLARE(cNetSyncParamZoneCapsule)
public:
    void createProperty(KzPropertyList* list) override;
    bool isSame(const cNetSyncParam* other) const override;
    void writeFields(KzBufferedWriter* writer) const override;
    bool readFields(KzBufferedReader* reader) override;
    KzVector3 mSpos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mEpos{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mRadius = 0.0f;
};

class cActionCommand::cNetSyncParamZoneOBB : public cActionCommand::cNetSyncParamZone {
    KZ_DTI_DECLARE(cNetSyncParamZoneOBB)
public:
    cNetSyncParamZoneOBB();
    void createProperty(KzPropertyList* list) override;
    bool isSame(const cNetSyncParam* other) const override;
    void writeFields(KzBufferedWriter* writer) const override;
    bool readFields(KzBufferedReader* reader) override;
    KzMatrix mCoord;
    KzVector3 mExtent{0.0f, 0.0f, 0.0f, 0.0f};
};
