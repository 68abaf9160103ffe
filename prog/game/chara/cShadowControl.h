#pragma once
// cShadowControl: switches a character's shadow casting (bits 0x208 of its
// draw mode) off while the camera is below the plane of the ground the
// character stands on, so no shadow shows through the floor, and back on
// otherwise. A weapon held by someone other than the local player copies
// its holder's shadow bits instead. The local player's own character, and
// any character whose draw mode had no shadow bits at set-up, are never
// controlled.
//
// The camera is the one on viewport 0 of the camera system; the local
// player and the ground normal come through the queries below (the player
// system and the stage adjuster), which answer none and straight up while
// they are not installed.
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"

class uCharaBase;

class cShadowControl : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cShadowControl)
public:
    static constexpr u32 SHADOW_BITS = 0x208;
    enum : u32 {
        FLAG_SETUP = 0x1,
        FLAG_CONTROLLED = 0x2,
        FLAG_ON = 0x4,
        FLAG_ACTIVE = 0x8,
        FLAG_RESTORE = 0x10,
        FLAG_OTHER_PLAYER = 0x20,
        FLAG_NPC = 0x40,
        FLAG_ENEMY = 0x80,
        FLAG_OBJ_MODEL = 0x100,
        FLAG_HELD_WEAPON = 0x200,
    };
    using LocalPlayerQuery = uCharaBase* (*)();
    using GroundNormalQuery = bool (*)(uCharaBase* owner, KzVector3* normal);
    static void setQueries(LocalPlayerQuery player, GroundNormalQuery ground) {
        sLocalPlayer = player;
        sGroundNormal = ground;
    }

    void createProperty(KzPropertyList* list) override;
    void setOwner(uCharaBase* owner);
    void setup(bool keep);
    void setEnable(bool on);
    void update();

    u32 getFlags() const { return mFlags; }
    u32 getShadowBits() const { return mShadowBits; }
    uCharaBase* getParent() const { return mpParent; }

private:
    void turn(bool on);

    static LocalPlayerQuery sLocalPlayer;
    static GroundNormalQuery sGroundNormal;

    uCharaBase* mpOwner = nullptr;
    uCharaBase* mpPlayer = nullptr;
    uCharaBase* mpParent = nullptr;
    u32 mFlags = 0;
    u32 mShadowBits = 0;
};
