#pragma once
// What the sound units share: the decibel law, counted resource slots with
// their reflected "resource" entries, the life-state test of the units they
// point at, and the one door to a model's joints and motion layers
// (cSoundModelAccess), so that every unit asks a model the same way.
#include <cmath>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/cResource.h"
#include "engine/resource/sResource.h"
#include "engine/unit/cUnit.h"

class uCoord;

namespace nSoundUnit {

// -96 dB or less is silence; otherwise 10^(dB / 20).
inline f32 decibelToLinear(f32 db) { return db <= -96.0f ? 0.0f : std::pow(10.0f, db * 0.05f); }

inline void releaseResource(cResource* resource) {
    if (resource == nullptr) return;
    if (sResource* manager = sResource::getInstance())
        manager->release(resource);
    else
        resource->release();
}

// Holds `resource` in `slot` (counted); the old one is released.
template <class T>
void hold(T*& slot, T* resource) {
    if (slot == resource) return;
    if (resource != nullptr) resource->addRef();
    T* old = slot;
    slot = resource;
    releaseResource(old);
}

// The object as a T when it is one, else null.
template <class T>
T* kindOf(KzObject* object) {
    return object != nullptr && object->isKindOf(T::DTI) ? static_cast<T*>(object) : nullptr;
}

// A reflected "resource" entry through an owner's getter and setter.
template <auto Get, auto Set, class Owner>
KzProperty resourceProperty(Owner* owner, const char* name, u16 attributes = 0) {
    KzProperty p{};
    p.initCustomAccessor(owner, name, "resource", KzProperty::getterOf<KzProperty::TYPE_CUSTOM, Get>(),
                         KzProperty::setterOf<KzProperty::TYPE_CUSTOM, Set>(), attributes, nullptr, nullptr);
    return p;
}

// A unit the sound units may still read: new or moving.
inline bool isAlive(const cUnit* unit) {
    return unit != nullptr && (unit->getState() == cUnit::STATE_NEW || unit->getState() == cUnit::STATE_ACTIVE);
}

// An owner word of the sound system's request keys.
inline intptr_t ownerOf(const void* object) { return reinterpret_cast<intptr_t>(object); }

}  // namespace nSoundUnit

// What the sound units read of a model: joints by number with their world
// matrices and mirror joints, and the sequence tracks of its eight motion
// layers. The model floor answers for its own models; a test installs its own.
class cSoundModelAccess {
public:
    virtual ~cSoundModelAccess() = default;
    // Whether the model has a joint of that number.
    virtual bool hasJoint(uCoord* model, s32 jointNo) = 0;
    // The joint's world matrix (a negative or unknown number: the model's).
    virtual KzMatrix getJointMatrix(uCoord* model, s32 jointNo) = 0;
    // The number of the joint's mirror joint, -1 for none.
    virtual s32 getMirrorJointNo(uCoord* model, s32 jointNo) = 0;
    // Whether motion layer `layer` plays mirrored.
    virtual bool isLayerMirrored(uCoord* model, u32 layer) = 0;
    // The sequence bits that the frame crossed on a layer's track (0 without).
    virtual u32 getSequenceBits(uCoord* model, u32 layer, u32 track) = 0;
    // The 16-bit value of bit `bit` of a layer's track (0 without).
    virtual u16 getSequenceValue(uCoord* model, u32 layer, u32 track, u32 bit) = 0;

    // The installed access; the engine's own when none is installed.
    static cSoundModelAccess* get();
    // Installs `access` (null: back to the engine's own).
    static void install(cSoundModelAccess* access);
};
