#include "prog/game/chara/uCallThink.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/uCharaBase.h"

KZ_DTI_DEFINE(uCallThink, cUnit, 0, 0);

uCallThink::~uCallThink() {
    // A manager still pointing here forgets this unit.
    if (mpStateManager) mpStateManager->forgetThinkUnit(this);
}

void uCallThink::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::group("uCallThink"));
    list->add(P::objectField("stateManger", 0, this, &mpStateManager, &cCharaStateManager::DTI));
    list->add(P::field("mThinkMode", 0, this, &mThinkMode));
    list->add(P::groupEnd());
}

void uCallThink::move() {
    if (!mpStateManager) return;
    uCharaBase* owner = mpStateManager->getOwner();
    const u32 life = owner ? owner->getState() : STATE_OUT;
    if (!owner || (life != STATE_NEW && life != STATE_ACTIVE)) {
        kill();
        return;
    }
    if (life == STATE_ACTIVE && (owner->getFlags() & FLAG_MOVE)) mpStateManager->think(mThinkMode);
}
