// The player lower-body inputs of sGamePad: thin names over the layout
// queries, asked for the pad of a player slot.
#include "prog/game/pad/sGamePad.h"

#include "prog/game/keyboard/sGameKeyboard.h"

bool sGamePad::isAboutFaceTrigger(u32 slot) {
    (void)slot;
    if (!mPlayerPadEnabled) return false;
    return isQuickTurn();
}

void sGamePad::clearAboutFace(u32 slot) { ExPadData[slot < 2 ? slot : 0].mQuickTurnRequest = false; }

bool sGamePad::isAltTurnHeld(u32 slot) {
    (void)slot;
    return mPlayerPadEnabled && keyHeld(sGameKeyboard::QuickTurn);
}

bool sGamePad::isPartnerCommandTrigger(u32 slot, s32 direction) {
    (void)slot;
    if (!mPlayerPadEnabled) return false;
    switch (direction) {
        case 0: return isEmotionGo();
        case 1: return isEmotionWait();
        case 2: return isEmotionComeOn();
        case 3: return isEmotionThanks();
        default: return false;
    }
}

bool sGamePad::isRecoveryTrigger(u32 slot) {
    (void)slot;
    return mPlayerPadEnabled && isSalveTrigger();
}
