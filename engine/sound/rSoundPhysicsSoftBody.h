#pragma once
// rSoundPhysicsSoftBody ("spsr"): per soft-body id, a sound request for
// each distance threshold. Stored as an object file; after a load the
// smallest distance is kept, the requests are sorted by id descending, then
// distance descending, and each id's run is found through a first-index
// table. An id of 64 or more stays in the list without a table entry.
#include "engine/core/KzArray.h"
#include "engine/resource/cResource.h"
#include "engine/sound/cSoundPhysicsRequest.h"

class rSoundPhysicsSoftBody : public cResource {
    KZ_DTI_DECLARE(rSoundPhysicsSoftBody)
public:
    static constexpr u32 ID_MAX = 64;

    class cSoundPhysicsRequestData : public cSoundPhysicsRequest {
        KZ_DTI_DECLARE(cSoundPhysicsRequestData)
    public:
        void createProperty(KzPropertyList* list) override;

        u32 mId = 0;
        f32 mDistance = 0.0f;
    };

    rSoundPhysicsSoftBody();
    ~rSoundPhysicsSoftBody() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "spsr"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    void postLoadSort();

    u32 getRequestNum() const { return mSoundPhysicsDataArray.mLength; }
    cSoundPhysicsRequestData* getRequest(u32 index) const;
    s32 getFirstIndex(u32 id) const { return id < ID_MAX ? mFirstIndex[id] : -1; }
    s32 getConvertedId(u32 id) const { return id < ID_MAX ? mIdConvTbl[id] : -1; }
    f32 getMinDistance() const { return mMinDistance; }
    void addRequest(cSoundPhysicsRequestData* request) { mSoundPhysicsDataArray.add(request); }

    // The request a contact of soft body `id` at distance `distance` plays:
    // in the run of the converted id, the first whose distance is not above
    // it (the largest threshold reached); null when there is none.
    const cSoundPhysicsRequestData* findRequest(u32 id, f32 distance) const;

private:
    KzArray mSoundPhysicsDataArray;
    s32 mFirstIndex[ID_MAX];
    s32 mIdConvTbl[ID_MAX];
    f32 mMinDistance = 100.0f;
};
