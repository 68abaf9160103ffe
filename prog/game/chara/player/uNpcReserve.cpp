// The reserve motion lists that the active status puts into the model's
// slots, the paired stance's lists, the waist control chosen by weapon and
// stance, and the run speed.
#include "engine/core/KzFatalError.h"
#include "engine/resource/sResource.h"
#include "engine/scene/rCameraList.h"
#include "prog/game/chara/uCnsWaistControl.h"
#include "prog/game/chara/player/uPlayer.h"

CSCOPED_RESOURCE_DEFINE(rMotionList);

namespace {
constexpr const char* kReserveFile = "prog/game/chara/player/uPlayer";

struct ReserveSlots {
    s32 slot4;      // reserve index for motion-list slot 4 (-1 none)
    s32 otherSlot;  // the other slot it fills (-1 none)
    s32 other;      // reserve index for it
};

ReserveSlots reserveSlotsOf(s32 status) {
    switch (status) {
        case 3: return {5, 5, 6};
        case 4: return {3, -1, -1};
        case 5: return {7, -1, -1};
        case 6: return {9, 5, 10};
        case 7: return {12, 5, 13};
        case 8: return {4, 8, 11};
        default: return {status >= 0 && status <= 8 ? 4 : -1, -1, -1};
    }
}

// The resource of the type at the path, with the loader's reference; null
// when it cannot be loaded (or without a resource manager).
cResource* reserveLoad(KzDTI* type, const char* path) {
    sResource* resources = sResource::getInstance();
    cResource* r = resources ? resources->create(type, path, 1) : nullptr;
    if (r && !r->isKindOf(type)) {
        r->release();
        return nullptr;
    }
    return r;
}
}  // namespace

void uNpc::setReserveMotionList(u32 index, rMotionList* list) {
    UTILITY_CHECK(kReserveFile, 3020, index < RESERVE_MOTION_LIST_NUM, "index < I");
    mResReserveMotionLists[index].set(list);
}

rMotionList* uNpc::getReserveMotionList(u32 index) const {
    return index < RESERVE_MOTION_LIST_NUM ? mResReserveMotionLists[index].get() : nullptr;
}

void uNpc::setWaistControlRes(u32 index, cResource* resource) {
    UTILITY_CHECK(kReserveFile, 3030, index < WAIST_CONTROL_RES_NUM, "index < I");
    mResWaistControl[index].set(resource);
}

cResource* uNpc::getWaistControlRes(u32 index) const {
    return index < WAIST_CONTROL_RES_NUM ? mResWaistControl[index].get() : nullptr;
}

void uNpc::applyReserveMotionLists(s32 status) {
    const ReserveSlots s = reserveSlotsOf(status);
    const auto put = [this](s32 reserve, u32 slot) {
        if (reserve < 0) return;
        rMotionList* list = mResReserveMotionLists[reserve].get();
        // Only a held list that differs: putting the same one again would
        // restart the motions that play from the slot.
        if (list && getMotionList(slot) != list) setMotionList(list, slot);
    };
    put(s.slot4, 4);
    if (s.otherSlot >= 0) put(s.other, static_cast<u32>(s.otherSlot));
}

void uNpc::loadPairStanceLists(bool entering) {
    if (!entering) {
        mResReserveMotionLists[9].set(nullptr);
        mResReserveMotionLists[10].set(nullptr);
        return;
    }
    const bool female = isFemale();
    const char* body = female ? "motion\\chara\\pl\\pl1010\\pl1010_BHF" : "motion\\chara\\pl\\pl1000\\pl1000_BHE";
    const char* help = female ? "motion\\chara\\pl\\pl1010\\pl1010_HF" : "motion\\chara\\pl\\pl1000\\pl1000_HE";
    const char* camera = female ? "motion\\camera\\pl1010\\pl1010_HF_Camera" : "motion\\camera\\pl1000\\pl1000_HE_Camera";
    // A newly loaded list replaces the held one; the loader's reference is
    // handed over to the holder.
    if (cResource* l = reserveLoad(&rMotionList::DTI, body)) {
        mResReserveMotionLists[9].set(l);
        l->release();
    }
    if (cResource* l = reserveLoad(&rMotionList::DTI, help)) {
        mResReserveMotionLists[10].set(l);
        l->release();
    }
    if (cResource* l = reserveLoad(&rCameraList::DTI, camera)) {
        mCameraList[5].set(l);
        l->release();
    }
}

u32 uNpc::getWaistControlChoice() const {
    if (mActiveStatus == 5) return 3;
    if (isFemale()) return 0;
    // The equipped weapon (0x80051320 and 0x80051330 take resource 2) comes
    // from the item pack; without one every character uses resource 0.
    return 0;
}

void uNpc::switchWaistControl() {
    cResource* chosen = mResWaistControl[getWaistControlChoice()].get();
    if (!chosen) return;
    const u32 active = mActiveWaistControlIndex & 1u;
    auto* inUse = static_cast<uCnsWaistControl*>(mOwned[OWN_WAIST0 + active]);
    auto* other = static_cast<uCnsWaistControl*>(mOwned[OWN_WAIST0 + (1u - active)]);
    if (!inUse || !other || chosen == inUse->getResource()) return;
    other->setResource(chosen);
    if (inUse->mBlendWeight > 0.0f) {
        inUse->setBlend(0.0f, 0.1f);
        other->setBlend(1.0f, 0.1f);
    } else {
        other->setBlend(1.0f, 0.1f);
        other->setBlendWeight(1.0f);
    }
    mActiveWaistControlIndex = 1u - active;
}

f32 uPlayer::getRunSpeed() const {
    if (mRunSpeedType == 1) return mCustomRunSpeed;
    // Scenes 0x91010200 and 0x91020100 run at the second rate; the scene id
    // comes from the event manager, and without it every scene is another.
    return getRunSpeedRate(0);
}
