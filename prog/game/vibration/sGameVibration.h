#pragma once
// sGameVibration: the game's vibration system. It plays the game's own
// vibration resource by pattern number; each pattern has a priority, and a
// pattern played at a position loses priority in a band of distance from
// the camera.
//
//   sGameVibration::getInstance()->request(12);   // id, or -1
#include "engine/app/sVibration.h"

class rVibration;

class sGameVibration : public sVibration {
    KZ_DTI_DECLARE(sGameVibration)
public:
    static constexpr u32 PATTERN_NUM = 236;
    // The priority of a pattern (0 for a number past the table).
    static u32 getPriority(u32 pattern);
    static constexpr const char* RESOURCE_PATH = "game\\vib\\grequen";

    // Class-wide tunables.
    static f32 AttenuateDistMin;
    static f32 AttenuateDistMax;
    static u32 AttenuatePriority;

    sGameVibration();
    ~sGameVibration() override;

    static sGameVibration* getInstance();

    void createProperty(KzPropertyList* list) override;

    // One pass of the start-up loop: true once the game's resource is the
    // default one.
    bool loadResource();
    // Takes a loaded resource: its pad levels are scaled by the offset rate
    // (at most 1.0) and it becomes the default resource (the caller's
    // reference moves to the system).
    void applyResource(rVibration* resource);
    bool isLoaded() const { return mLoaded; }

    void setPadMask(u32 mask) { mVibPad = mask; }
    s32 request(u32 pattern);
    s32 requestAt(u32 pattern, const KzVector3& position);
    // The priority of a source at squared distance d2 from the camera.
    static u32 attenuatePriority(u32 priority, f32 d2);

    f32 getVibOffsetRate() const { return mVibOffsetRate; }
    void setVibOffsetRate(f32 rate) { mVibOffsetRate = rate; }

private:
    f32 mVibOffsetRate = 1.0f;
    rVibration* mpPending = nullptr;
    bool mLoaded = false;
};
