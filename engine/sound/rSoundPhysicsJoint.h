#pragma once
// rSoundPhysicsJoint ("spjr"): per model joint, a sound request for each
// speed threshold of the joint's motion. Stored as an object file; after a
// load the requests are sorted by joint number descending, then speed
// descending, and each joint's run is found through a first-index table.
// A joint number of 500 or more stays in the list without a table entry.
#include "engine/core/KzArray.h"
#include "engine/resource/cResource.h"
#include "engine/sound/cSoundPhysicsRequest.h"

class rSoundPhysicsJoint : public cResource {
    KZ_DTI_DECLARE(rSoundPhysicsJoint)
public:
    static constexpr u32 JOINT_MAX = 500;

    class cSoundJointRequestData : public cSoundPhysicsRequest {
        KZ_DTI_DECLARE(cSoundJointRequestData)
    public:
        void createProperty(KzPropertyList* list) override;

        u32 mJointNo = 0;
        f32 mSpeed = 0.0f;
        s32 mSoundJointNo = -1;
    };

    rSoundPhysicsJoint();
    ~rSoundPhysicsJoint() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "spjr"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // Sorts the requests and builds the first-index table.
    void postLoadSort();

    u32 getRequestNum() const { return mSoundJointDataArray.mLength; }
    cSoundJointRequestData* getRequest(u32 index) const;
    // First index of the joint's run, or -1.
    s32 getFirstIndex(u32 jointNo) const { return jointNo < JOINT_MAX ? mFirstIndex[jointNo] : -1; }
    // "mJointNoConvTbl" entry, or -1.
    s32 getConvertedJointNo(u32 jointNo) const { return jointNo < JOINT_MAX ? mJointNoConvTbl[jointNo] : -1; }
    // Adds a request (the resource owns it); for building files.
    void addRequest(cSoundJointRequestData* request) { mSoundJointDataArray.add(request); }

private:
    KzArray mSoundJointDataArray;
    s32 mFirstIndex[JOINT_MAX];
    s32 mJointNoConvTbl[JOINT_MAX];
};
