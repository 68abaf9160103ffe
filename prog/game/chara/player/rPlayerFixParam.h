#pragma once
// rPlayerFixParam ("pfp"): a player character's fixed parameters: base
// heights by stance, the charge technique's times and speed curve, the move
// offsets of the charge and blow techniques, the attack push point and the
// emotion voices.
//
// File (little-endian): u32 magic "PFP\0", u32 version (written as 7), then
// the fields of each version in order; a field newer than the file keeps its
// default, a file that ends early reads zeros for the rest. A wrong magic
// fails and leaves the defaults.
//
// cPlayerFixParam: the unit's holder of one counted rPlayerFixParam; every
// accessor answers its own default while nothing is held.
#include "engine/core/KzCurve.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"
#include "prog/game/utility/cScopedResource.h"

class rPlayerFixParam : public cResource {
    KZ_DTI_DECLARE(rPlayerFixParam)
public:
    static constexpr u32 MAGIC = 0x00504650;  // "PFP" and a zero byte
    static constexpr u32 VERSION = 7;

    rPlayerFixParam();
    ~rPlayerFixParam() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "pfp"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    // Back to the defaults.
    void unload() override;

    KzVector3 mTechMoveOffset;
    f32 mSpare;
    f32 mBaseHeight;
    f32 mBaseHeightSurface;
    f32 mBaseHeightDive;
    KzHermiteCurve mTechSpeedCurve;
    f32 mChargeTime;
    s32 mEmotionVoice[4];
    KzVector3 mBlowMoveOffset;
    KzVector3 mAttackPushPoint;
    f32 mChargeTimeCoop;
};

class cPlayerFixParam : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cPlayerFixParam)
public:
    cPlayerFixParam() = default;
    cPlayerFixParam(const cPlayerFixParam&) = delete;
    cPlayerFixParam& operator=(const cPlayerFixParam&) = delete;

    // Holds the resource (a reference is taken, the old one released).
    void setResource(rPlayerFixParam* resource) { mResource.set(resource); }
    rPlayerFixParam* getResource() const { return mResource.get(); }

    KzVector3 getTechMoveOffset() const;
    KzVector3 getBlowMoveOffset() const;
    KzVector3 getAttackPushPoint() const;
    f32 evalTechSpeed(f32 x) const;
    f32 getBaseHeight() const { return mResource ? mResource->mBaseHeight : 0.0f; }
    f32 getBaseHeightSurface() const { return mResource ? mResource->mBaseHeightSurface : 0.0f; }
    f32 getBaseHeightDive() const { return mResource ? mResource->mBaseHeightDive : 0.0f; }
    f32 getChargeTime() const { return mResource ? mResource->mChargeTime : 0.0f; }
    f32 getChargeTimeCoop() const { return mResource ? mResource->mChargeTimeCoop : 0.0f; }
    // Voice of emotion 0..3; -1 none (also for another index).
    s32 getEmotionVoice(u32 i) const { return mResource && i < 4 ? mResource->mEmotionVoice[i] : -1; }

private:
    cScopedResource<rPlayerFixParam> mResource;
};
