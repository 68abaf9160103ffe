#pragma once
// uCallThink: runs a character's think step. It hangs on move line 7
// ("Intel"), so every think step of a frame runs in one place of the unit
// order, apart from the characters' own update; it kills itself once its
// character is gone or dying.
#include "engine/unit/cUnit.h"

class cCharaStateManager;

class uCallThink : public cUnit {
    KZ_DTI_DECLARE(uCallThink)
public:
    // The move line of the think units.
    static constexpr u32 MOVE_LINE = 7;

    uCallThink() = default;
    ~uCallThink() override;

    void createProperty(KzPropertyList* list) override;
    void init() override {}
    void move() override;

    cCharaStateManager* mpStateManager = nullptr;
    s32 mThinkMode = 0;
};
