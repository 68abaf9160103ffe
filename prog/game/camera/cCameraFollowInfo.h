#pragma once
// What the cameras ask of the followed player beyond its unit. The player
// answers these once it exists; until then a manager follows a plain unit
// and the player-only parts (the third-person camera's frame among them)
// wait for it.
#include "engine/core/KzTypes.h"

class cCameraFollowInfo {
public:
    virtual ~cCameraFollowInfo() = default;
    virtual bool isFemale() const = 0;
    // The lower-body status word (0 standing).
    virtual u32 getLowerStatus() const = 0;
    // The active status word (4 under water).
    virtual u32 getActiveStatus() const = 0;
    // The waist control in use is engaged (aiming turns the waist).
    virtual bool isWaistEngaged() const = 0;
};
