#include "prog/game/chara/player/AboutFaceState.h"

#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE(AboutFaceState, LowerStateBase, 0, 0);

namespace {
// Control flag bit an about-face clears.
constexpr u32 kAboutFaceControlBit = 0x80;
constexpr u32 kAboutFaceMotionOnce = 4;
// Male characters holding the two pump shotguns turn with their own motion.
constexpr u32 kAboutFaceShotgunTriad = 0x80051320;
constexpr u32 kAboutFaceShotgunWyvern = 0x80051330;

bool aboutFaceLayerEnded(uNpc* player) {
    const uModel::Motion* m = player->getMotion(0);
    return m && m->isEnd();
}
}  // namespace

void AboutFaceState::start(uCharaBase* owner, s32, PointerArgs* args) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    const Args* record = args && args->isKindOf(Args::DTI) ? static_cast<const Args*>(args) : nullptr;
    player->setLowerStatus(8);
    // A reload in progress keeps the upper body.
    if (!record || !record->mIsUpperBusy) player->setUpperStatus(3, false);
    player->suspendNeckControl(0.1f);
    player->setEludeWindow(true);
    const u32 weapon = player->getHeldWeaponClassId();
    const bool pumpShotgun =
        !player->isFemale() && (weapon == kAboutFaceShotgunTriad || weapon == kAboutFaceShotgunWyvern);
    const u32 lower = player->getWeaponLowerMotionList() | ((player->mUpperStatus != 3 && pumpShotgun) ? 0x42 : 0x3F);
    player->setMotion(0, lower, 10.0f, 0.0f, 1.0f, kAboutFaceMotionOnce);
    if (player->mUpperStatus == 3) {
        player->setMotion(1, player->getWeaponUpperMotionList() | 0x3F, 10.0f, 0.0f, 1.0f, 5);
    } else if (player->getThinkMode() == uCharaBase::THINK_NET && record) {
        player->setMotion(1, record->mUpperMotionID, 0.0f, record->mUpperMotionFrame, record->mUpperMotionSpeed,
                          record->mUpperMotionAttr);
    }
}

void AboutFaceState::thinkNet(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (player && aboutFaceLayerEnded(player)) player->playIdleMotion();
}

void AboutFaceState::move(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    // The turn itself is in the motion's root rotation.
    if (player && aboutFaceLayerEnded(player)) setStateEnd();
}

void AboutFaceState::end(uCharaBase* owner) {
    uNpc* player = asPlayer(owner);
    if (!player) return;
    if (player->mUpperStatus == 3) player->setUpperStatus(0, false);
    player->setLowerStatus(0);
    player->resumeNeckControl(0.5f);
    player->setEludeWindow(false);
    player->mControlFlag &= ~kAboutFaceControlBit;
}

