#pragma once
// uActionCommandTester: a tool unit that owns one action command so that
// the tools can edit it through its reflected fields and add it to the
// action-command system, remove it or restart it with three buttons. Once
// added, the command is run by the system; the unit's own passes do nothing.
#include "engine/core/KzString.h"
#include "engine/unit/cUnit.h"
#include "prog/game/chara/player/cActionCommand.h"

class uActionCommandTester : public cUnit {
    KZ_DTI_DECLARE(uActionCommandTester)
public:
    uActionCommandTester();
    ~uActionCommandTester() override;

    void createProperty(KzPropertyList* list) override;
    void init() override {}
    void move() override {}
    void finalMove() override {}
    void lateMove() override {}
    void draw(cDraw*) override {}

    // The "Operator" buttons.
    void add();
    void remove();
    void reset();

    KzString mName;
    s32 mPadNo = 0;
    // Bit 0: the command is active and its icon shown.
    u32 mFlag = 0xF;
    cActionCommand mObject;

private:
    s32 answerPadNo(cActionCommand*) { return mPadNo; }
    void answerNothing(cActionCommand*) {}
    s32 answerActive(cActionCommand*) { return static_cast<s32>(mFlag & 1); }
};
