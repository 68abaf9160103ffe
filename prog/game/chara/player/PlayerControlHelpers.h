#pragma once
// Small objects a player owns or that other characters register with the
// player system:
//   cACChargeActionTech  offers the action technique's context command while
//                        a technique victim is in reach, and tells the charge
//                        state whether the button was held for the whole charge
//   cACFootInjury        the button-mashing command that frees the player from
//                        a foot injury (input-disabled, injury, press and
//                        revenge timers)
//   cBulletHitManage     per-shot bookkeeping of the bullets of one trigger pull
//                        for the rank system's shot and hit counts
//   cTechVictimNode      a character the action technique can target, with its
//                        reach (an art target of the player system)
//   cArgusControl        a scanner control record without behaviour
#include <mutex>

#include "engine/core/KzObject.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/system/utility/tiny_timer.h"

class cActionCommand;
class cUnit;
class uNpc;

class cACChargeActionTech : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cACChargeActionTech)
public:
    enum : u32 { FLAG_OFFERED = 0x1, FLAG_FIRED = 0x2, FLAG_DONE = 0x4, FLAG_FAILED = 0x8 };

    cACChargeActionTech() = default;
    ~cACChargeActionTech() override;

    void setup(uNpc* player);
    // Once a frame: offers or withdraws the command by the victim in reach,
    // and marks it fired while the button is held.
    void update();
    // The charge state's timing: the command now asks the button held for
    // `seconds`.
    void setTiming(f32 seconds);
    void withdraw();
    bool isAvailable() const;

    u32 mFlag = 0;
    cActionCommand* getCommand() const { return mActionCommand; }

private:
    void offer();
    s32 onSuccess(cActionCommand*);
    s32 onFailure(cActionCommand*);
    s32 activeAnswer(cActionCommand*);

    uNpc* mOwner = nullptr;
    cActionCommand* mActionCommand = nullptr;
};

class cACFootInjury : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cACFootInjury)
public:
    enum : u32 { FLAG_ACTIVE = 0x1, FLAG_PAUSED = 0x2, FLAG_FREED = 0x4, FLAG_FAILED = 0x8, FLAG_FROZEN = 0x10 };
    // Class-wide tuning (seconds; the stagger a multiplier).
    static f32 sInputDisableTime;
    static f32 sInjuryTime;
    static f32 sPressSubtractTime;
    static f32 sRevengeTime;
    static f32 sRevengeStaggerRate;
    static constexpr f32 PRESS_TIME = 0.5f;

    cACFootInjury() = default;
    ~cACFootInjury() override;

    void createProperty(KzPropertyList* list) override;
    void setup(uNpc* player);
    void start();
    void update();
    void finish();
    void pause();
    void resume();
    void freezeTimers(bool on);
    bool isActive() const { return (mFlag & FLAG_ACTIVE) != 0; }
    bool isPressTimerFinished() const { return mPressTimer.isFinished(); }
    f32 getInjuryRemaining() const { return mInjuryTimer.getRemaining(); }
    f32 getInputDisableRemaining() const { return mInputDisableTimer.getRemaining(); }
    f32 getRevengeRemaining() const { return mRevengeTimer.getRemaining(); }
    f32 getStaggerRate() const { return sRevengeStaggerRate; }
    cActionCommand* getCommand() const { return mActionCommand; }

    u32 mFlag = 0;

private:
    s32 onSuccess(cActionCommand*);
    s32 onFailure(cActionCommand*);
    s32 activeAnswer(cActionCommand*);
    s32 iconState(cActionCommand*);
    bool mayAct() const;

    uNpc* mOwner = nullptr;
    cActionCommand* mActionCommand = nullptr;
    cGameTimer mInputDisableTimer{};
    cGameTimer mInjuryTimer{};
    cGameTimer mPressTimer{};
    cGameTimer mRevengeTimer{};
};

class cBulletHitManage : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cBulletHitManage)
public:
    static constexpr u32 SHOT_NUM = 20;
    static constexpr u32 BULLET_NUM = 10;
    struct Shot {
        cUnit* bullets[BULLET_NUM] = {};
        u32 pending = 0;
        s32 count = -1;  // -1 free
        s32 hits = 0;
    };

    cBulletHitManage() = default;
    ~cBulletHitManage() override = default;

    // A free record for a new shot (counted as fired), or null when all 20 are busy.
    Shot* openShot();
    // A bullet of the shot; a record already holding ten bullets takes no
    // more (the bullet is not tracked), so nothing is written past it.
    bool addBullet(Shot* shot, cUnit* bullet);
    void bulletHit(cUnit* bullet);
    void bulletGone(cUnit* bullet);
    // The hits of the records still open, counted when the player goes away.
    void countAll();
    const Shot& getShot(u32 i) const { return mShots[i < SHOT_NUM ? i : 0]; }

protected:
    // The rank system's counters (nothing while it is absent).
    virtual void countShotFired() {}
    virtual void countShotHit() {}

private:
    void resolve(cUnit* bullet, bool hit);
    void close(Shot* shot);

    Shot mShots[SHOT_NUM];
    std::recursive_mutex mLock;
};

class cTechVictimNode : public KzObject_Game<KzMemoryAllocator::UNIT>, public cArtTarget {
    KZ_DTI_DECLARE(cTechVictimNode)
public:
    cTechVictimNode() : cArtTarget(nullptr, 3.4028235e38f) {}
    ~cTechVictimNode() override;
    // Stops on a null owner or one holding the uninitialised-memory pattern.
    void setOwner(uCharaBase* owner, f32 length);
    uCharaBase* getOwner() const { return mpOwner; }
    f32 getLength() const { return mRadius; }
};

class cArgusControl : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cArgusControl)
public:
    cArgusControl() = default;
    u32 mWord[11] = {};
};

// The shotguns whose pellets the motion choice treats apart.
bool isTriadOrWyvernShotgun(u32 classId);
