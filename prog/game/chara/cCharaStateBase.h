#pragma once
// cCharaStateBase: one state of a character's state machine. A state is
// made once (in its manager's table, or on first use by class) and entered
// again and again; start gets the change's argument and pointer arguments,
// the think steps run from the think unit (by who drives the character),
// move from the character's own update, end when another state replaces it.
//
// PointerArgs: arguments of a change that do not fit in one integer. A
// deferred request keeps a copy made through a stream: write puts every
// field, read takes them back in the same order.
#include "engine/core/KzObject.h"

class KzStream;
class uCharaBase;
class cCharaStateHolder;

class cCharaStateBase : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cCharaStateBase)
public:
    class PointerArgs : public KzObject_Game<KzMemoryAllocator::UNIT> {
        KZ_DTI_DECLARE(PointerArgs)
    public:
        virtual void write(KzStream* stream) const {}
        virtual void read(KzStream* stream) {}
    };

    cCharaStateBase() : cCharaStateBase(0, 0) {}
    cCharaStateBase(s32 stateNo, s32 priority) : mPriority(priority), mStateNo(stateNo) {}

    void createProperty(KzPropertyList* list) override;

    virtual void start(uCharaBase* owner, s32 argument, PointerArgs* args) {}
    virtual void thinkPad(uCharaBase* owner) {}
    virtual void thinkNet(uCharaBase* owner) {}
    virtual void thinkAi(uCharaBase* owner) {}
    virtual void thinkCommon(uCharaBase* owner) {}
    virtual void move(uCharaBase* owner) {}
    virtual void end(uCharaBase* owner) {}

    s32 getProcess() const;
    void setProcess(s32 n);
    s32 getBranch() const;
    void setBranch(s32 n);
    void setStateEnd();
    bool isStateEnd() const;

    s32 getPriority() const { return mPriority; }
    s32 getStateNo() const { return mStateNo; }
    cCharaStateHolder* getHolder() const { return mpHolder; }
    void setHolder(cCharaStateHolder* holder) { mpHolder = holder; }

protected:
    cCharaStateHolder* mpHolder = nullptr;
    s32 mPriority;
    s32 mStateNo;
};
