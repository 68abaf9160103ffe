#pragma once
// rSoundPhysicsRigidBody ("sprr"): per target material, the sound requests
// of a rigid body's contacts: first contact, end of contact, sliding (by
// speed), rolling (by revolutions) and impacts (by force). Stored as an
// object file; after a load each list gets an index table by material
// (entries 0 to 63, entry 64 for the material -1, any): the contact lists
// map each material to its last request, the threshold lists are sorted by
// material descending, then threshold descending, and map each material to
// the first of its run. A material outside -1..63 stays in its list
// without a table entry.
#include "engine/core/KzArray.h"
#include "engine/resource/cResource.h"
#include "engine/sound/cSoundPhysicsRequest.h"

class rSoundPhysicsRigidBody : public cResource {
    KZ_DTI_DECLARE(rSoundPhysicsRigidBody)
public:
    enum : u32 { LIST_FIRST, LIST_FINISH, LIST_SLIDE, LIST_ROLL, LIST_PHYSICS, LIST_NUM };
    static constexpr u32 MATERIAL_MAX = 64;
    static constexpr u32 TABLE_SIZE = MATERIAL_MAX + 1;  // entry 64: any material

    // Base of the five request classes: the target material (-1 any) and
    // the list's threshold (0 for the contact lists).
    class cRigidRequestData : public cSoundPhysicsRequest {
        KZ_DTI_DECLARE(cRigidRequestData)
    public:
        virtual f32 getThreshold() const { return 0.0f; }

        s8 mTargetMaterialNo = 0;
    };
    class cSoundFirstRequestData : public cRigidRequestData {
        KZ_DTI_DECLARE(cSoundFirstRequestData)
    public:
        void createProperty(KzPropertyList* list) override;
    };
    class cSoundFinishRequestData : public cRigidRequestData {
        KZ_DTI_DECLARE(cSoundFinishRequestData)
    public:
        void createProperty(KzPropertyList* list) override;
    };
    class cSoundSlideRequestData : public cRigidRequestData {
        KZ_DTI_DECLARE(cSoundSlideRequestData)
    public:
        void createProperty(KzPropertyList* list) override;
        f32 getThreshold() const override { return mSpeed; }
        f32 mSpeed = 0.0f;
    };
    class cSoundRollRequestData : public cRigidRequestData {
        KZ_DTI_DECLARE(cSoundRollRequestData)
    public:
        void createProperty(KzPropertyList* list) override;
        f32 getThreshold() const override { return mRevolution; }
        // Revolutions in and out; held in radians.
        f32 getRevolution() const { return mRevolution * 0.15915494f; }
        void setRevolution(f32 turns) { mRevolution = turns * 6.2831855f; }
        f32 mRevolution = 0.0f;
    };
    class cSoundPhysicsRequestData : public cRigidRequestData {
        KZ_DTI_DECLARE(cSoundPhysicsRequestData)
    public:
        void createProperty(KzPropertyList* list) override;
        f32 getThreshold() const override { return mForce; }
        f32 mForce = 0.0f;
    };

    rSoundPhysicsRigidBody();
    ~rSoundPhysicsRigidBody() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "sprr"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    void postLoadSort();

    u32 getRequestNum(u32 list) const { return list < LIST_NUM ? mLists[list].mLength : 0; }
    cRigidRequestData* getRequest(u32 list, u32 index) const;
    // The table entry of a material (-1 any) in a list, or -1.
    s32 getIndex(u32 list, s32 material) const;
    // Adds a request the resource then owns; one of another list's class is
    // deleted instead.
    void addRequest(u32 list, cRigidRequestData* request);

    bool mIsUsingMaterialNo[LIST_NUM];
    bool mEnableRequestDuringContact[LIST_NUM];
    s8 mMaterialNoConvTbl[MATERIAL_MAX];

private:
    KzArray mLists[LIST_NUM];
    s32 mTables[LIST_NUM][TABLE_SIZE];
};
