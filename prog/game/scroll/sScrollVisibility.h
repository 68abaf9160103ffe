#pragma once
// sScrollVisibility: once a frame (after the cameras, before the zones)
// finds the plane under the camera, turns the camera's horizontal view
// direction into a mask of eight sectors and switches every registered
// stage unit's Draw bit (and, with FLAG_SWITCH_MOVE, its Move bit) by the
// visibility data of the block it stands in. The block loader hands each
// loaded block's "svd" resource to the slot of the block.
//
//   sScrollVisibility::getInstance()->registerResource(svd, slot, stage, block);
//   sScrollVisibility::getInstance()->setEnable();
#include "engine/core/KzVector3.h"
#include "engine/system/cSystem.h"
#include "prog/system/utility/singleton.h"

class rScrollVisibility;

class sScrollVisibility : public cSystem, public utility::singleton<sScrollVisibility> {
    KZ_DTI_DECLARE(sScrollVisibility)
public:
    static constexpr u32 SLOT_NUM = 4;
    enum : u32 {
        FLAG_ENABLE = 1u << 0,       // the frame update runs
        FLAG_MODELS = 1u << 1,       // stage models (kind 1) follow the data too
        FLAG_SWITCH_MOVE = 1u << 2,  // hiding also stops moving
    };
    // Where the camera stands: stage, block and plane; block -1 for none.
    struct Location {
        s32 mStage = 0;
        s32 mBlock = -1;
        s32 mPlane = -1;
    };
    // Casts the segment from `from` to `to` against the stage collision's
    // visibility-plane polygons and answers the three attribute words of the
    // polygon hit. The game collision installs it; without one every cast
    // misses.
    using StageLineFn = bool (*)(const KzVector3& from, const KzVector3& to, u32 attributes[3]);
    static void setStageLineCheck(StageLineFn fn);

    sScrollVisibility();
    ~sScrollVisibility() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;

    // Slots are the loader slots of the blocks (0-3); others are refused.
    bool registerResource(rScrollVisibility* resource, u32 slot, s32 stage, s32 block);
    bool releaseSlot(u32 slot);
    rScrollVisibility* getSlot(u32 slot) const { return slot < SLOT_NUM ? mpSlots[slot] : nullptr; }
    void setEnable() { Flag |= FLAG_ENABLE; }
    void clear();
    void setAllVisible(bool visible, bool alsoMove);

    // The sectors within the view: bit k for the direction at k * 45 degrees
    // from +Z toward +X.
    static u32 sectorMask(const KzVector3& position, const KzVector3& target);

    const Location& getLocation() const { return mLocation; }
    u32 getDirectionMask() const { return mDirectionMask; }

    u32 Flag = 0;

private:
    void apply();

    Location mLocation;
    u32 mDirectionMask = 0;
    rScrollVisibility* mpSlots[SLOT_NUM] = {};
};
