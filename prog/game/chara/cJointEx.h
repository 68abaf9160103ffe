#pragma once
// cJointEx: drives a model's twist joints from its rJointEx entries. After
// the model's joints have their matrices for the frame, each entry measures
// how far its source joint is twisted about the entry's axis (from the
// source's local rotation) and rewrites the twist joint's world matrix with
// its local matrix turned by the entry's share of that angle.
//
// The previous angle of each entry keeps the twist continuous when the
// source turns through +-pi: a measured angle on the far side of pi from the
// stored one is used past pi (a - 2pi or 2pi - a) without being stored.
// gbNewTwistCheck0 (on by default) asks that the measured angle be past
// pi/2 as well before it is taken as wrapped.
#include "engine/core/KzObject.h"
#include "engine/model/uModel.h"
#include "prog/game/chara/rJointEx.h"

extern bool gbNewTwistCheck0;

class cJointEx : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cJointEx)
public:
    cJointEx() = default;
    ~cJointEx() override;
    cJointEx(const cJointEx&) = delete;
    cJointEx& operator=(const cJointEx&) = delete;

    void createProperty(KzPropertyList* list) override;
    void setResource(rJointEx* resource);
    rJointEx* getResource() const { return mpResource; }
    void setModel(uModel* model) { mpModel = model; }
    void reset();
    // The twist pass; false when asleep or without resource or model.
    bool update();
    f32 getPrevAngle(u32 index) const { return index < mPrevCount ? mpPrevAngles[index] : 0.0f; }
    u32 getPrevAngleCount() const { return mPrevCount; }

    bool Sleep = false;
    bool SleepTwist = false;
    bool UsePreUpdate = false;

private:
    KzObject* getResourceObject() const { return mpResource; }
    void setResourceObject(KzObject* object);
    void twist(const cJointTwist& entry, f32* prev);
    // The previous angles come from this class's own heap, tagged with its
    // class id like the object itself; none when the heap is exhausted.
    void allocPrevAngles(u32 count);
    void freePrevAngles();

    rJointEx* mpResource = nullptr;
    f32* mpPrevAngles = nullptr;
    u32 mPrevCount = 0;
    uModel* mpModel = nullptr;
};
