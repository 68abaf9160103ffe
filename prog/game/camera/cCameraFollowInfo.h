#pragma once
// What the cameras ask of the followed player beyond its unit. The player
// answers these once it exists; until then a manager follows a plain unit
// and the player-only parts (the third-person camera's frame among them)
// wait for it.
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"

class cCameraControlInfo;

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
    // The laser sight's start and unit aim direction, updated for this
    // frame; false without a sight.
    virtual bool getAimLine(KzVector3* start, KzVector3* direction) {
        (void)start;
        (void)direction;
        return false;
    }
    // Hides the player and weapon and shows the scope display (on), with
    // the second switch of the full scope view.
    virtual void setScopeView(bool on, bool second) {
        (void)on;
        (void)second;
    }
    // The bend the waist control in use gives joint 1 or 2 (radians).
    virtual f32 getWaistJointAngle(u32 joint) const {
        (void)joint;
        return 0.0f;
    }
    // The first-person parts: the sequence, the element's parts entry (when
    // `withParts`) and the paired character's draw bit (hidden while on).
    virtual void switchFirstPersonParts(bool on, u32 sequenceId, bool withParts, u32 partsCrc) {
        (void)on;
        (void)sequenceId;
        (void)withParts;
        (void)partsCrc;
    }
    // The player holds a link to another character (carrying or leading one):
    // the adjuster's look point moves over the shoulder.
    virtual bool hasCharaLink() const { return false; }
    // The camera numbers of the weapon in the player's hand; null without a
    // weapon (or while weapons do not exist).
    virtual const cCameraControlInfo* getWeaponCameraInfo() const { return nullptr; }
    // The player's character id (its settings folder); 0 for none.
    virtual u32 getCharaId() const { return 0; }
    // The player's flag word (0x2000: idle for the survey view).
    virtual u32 getPlayerFlag() const { return 0; }
    // The model that stands in for the player's body, or null.
    virtual class uCoord* getBodyDouble() const { return nullptr; }
};
