#pragma once
// Test characters and states shared by the character tests.
#include <string>
#include <vector>

#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/chara/uCharaBase.h"
#include "prog/game/unit/sGameUnit.h"

namespace chara_test {

// What the test states and characters did, in order.
extern std::vector<std::string> gCharaLog;

// An enemy-class character (id 0x80030F01).
class tEnemy : public uCharaBase {
    KZ_DTI_DECLARE(tEnemy)
public:
    s32 acceptHit(const cFightHitInfo* hit) override { return mAccept; }
    void onGiveHit(const cFightHitInfo* hit, uCharaBase* victim) override { gCharaLog.push_back("giveHit"); }
    void onTakeHit(const cFightHitInfo* hit) override { gCharaLog.push_back("takeHit"); }
    void getInterpMotion(InterpMotion* out, u32 kind) override {
        *out = InterpMotion{};
        if (kind == 6 && mHasAboutTurn) out->motion = 0x10;
    }
    s32 mAccept = 2;
    bool mHasAboutTurn = false;
};

// A player-class character (id 0x80010F01) whose AI switch the tests set.
class tPlayer : public uCharaBase {
    KZ_DTI_DECLARE(tPlayer)
public:
    bool isAiControlled() const override { return mAi; }
    void recordGivenDamage(f32 amount) override { mGiven += amount; }
    bool mAi = false;
    f32 mGiven = 0.0f;
};

// The object-model class that takes a received position at once (id 0x80061705).
class tPositionTaker : public uCharaBase {
    KZ_DTI_DECLARE(tPositionTaker)
};

// A state that logs its steps with its name.
class tLogState : public cCharaStateBase {
    KZ_DTI_DECLARE(tLogState)
public:
    tLogState() : tLogState("s", 0, 0) {}
    tLogState(const char* name, s32 no, s32 priority) : cCharaStateBase(no, priority), mName(name) {}
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkPad(uCharaBase* owner) override;
    void thinkNet(uCharaBase* owner) override;
    void thinkCommon(uCharaBase* owner) override;
    void move(uCharaBase* owner) override { gCharaLog.push_back(mName + ".move"); }
    void end(uCharaBase* owner) override { gCharaLog.push_back(mName + ".end"); }
    std::string mName;
    // What the think steps try: a change to this index (-1 none).
    s32 mChangeInThink = -1;
    // A deferred request the start makes (-1 none).
    s32 mRequestInStart = -1;
    // The answer of the change the common step tried.
    s32 mCommonAnswer = -1;
};

// States by class with fixed priorities.
class tLowState : public tLogState {
    KZ_DTI_DECLARE(tLowState)
public:
    tLowState() : tLogState("low", 1, 0) {}
};
class tHighState : public tLogState {
    KZ_DTI_DECLARE(tHighState)
public:
    tHighState() : tLogState("high", 2, 100) {}
};

// A state class without a factory.
class tNoFactoryState : public cCharaStateBase {
    KZ_DTI_DECLARE(tNoFactoryState)
};

// Pointer arguments of a given size on the stream.
class tArgs : public cCharaStateBase::PointerArgs {
    KZ_DTI_DECLARE(tArgs)
public:
    void write(KzStream* stream) const override;
    void read(KzStream* stream) override;
    u32 mSize = 8;
    u32 mValue = 0;
    u32 mReadSize = 0;
};

// A unit system and a character system for the test's characters.
class CharaWorld {
public:
    sGameUnit mUnits;
    sCharaBase mCharas;
};

}  // namespace chara_test
