#pragma once
// cCharaStateManager: a character's state machine. States sit in a table by
// index (createStates) or are made on first use by class; one runs at a
// time in the manager's holder.
//
//   changeState(i, arg, args)    switch now (the old state's end, the new one's start)
//   requestState(i, arg, args)   switch at the start of the next update; a
//                                pending request of higher priority wins, an
//                                equal or lower one is replaced
//   think(mode)                  the think unit's step: thinkPad/Ai/Net, then thinkCommon
//   update()                     apply the pending request, then the state's move
//
// A deferred request keeps its own copy of the pointer arguments, made
// through a 4,096-byte stream; arguments that do not fit are refused (the
// request answers false and the pending one stays). While the common step
// after a network think runs (mode 3), every change answers false: a
// network copy changes state only by what the peer sends.
#include <functional>
#include <vector>

#include "engine/core/KzObject.h"
#include "prog/game/chara/cCharaStateBase.h"

class uCallThink;
class uCharaBase;

// The holder of the running state and its scratch words; part of the manager.
class cCharaStateHolder {
public:
    ~cCharaStateHolder();
    // Ends the current state and starts the new one (may be null); nothing
    // while stopped or forbidden.
    void setState(cCharaStateBase* state, s32 argument, cCharaStateBase::PointerArgs* args);
    void createProperty(KzPropertyList* list, void* owner);

    uCharaBase* mpOwner = nullptr;
    cCharaStateBase* mpNowState = nullptr;
    cCharaStateBase* mpBeforeState = nullptr;
    s32 mProcess = 0;
    s32 mBranch = -1;
    s32 mBeforeProcess = 0;
    s32 mBeforeBranch = -1;
    bool mIsStateEnd = false;
    bool mInNetThink = false;
    bool mIsKilled = false;
    bool mIsForbidSetState = false;
};

class cCharaStateManager : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cCharaStateManager)
public:
    // Room of the stream a deferred request copies its pointer arguments through.
    static constexpr u32 ARGS_COPY_SIZE = 4096;
    enum : s32 { REQUEST_NONE = 0, REQUEST_INDEX = 1, REQUEST_CLASS = 2 };
    // The writer that may replace storeStateEntry (the NPC code installs one).
    using EntryWriter = std::function<void(KzObject* entry, s32 argument, cCharaStateBase::PointerArgs* args)>;

    cCharaStateManager() = default;
    explicit cCharaStateManager(u32 identity) : mIdentity(identity) {}
    ~cCharaStateManager() override;
    cCharaStateManager(const cCharaStateManager&) = delete;
    cCharaStateManager& operator=(const cCharaStateManager&) = delete;

    void createProperty(KzPropertyList* list) override;

    // A new table of `count` entries, one state per descriptor of a state
    // class (other descriptors leave null). False, and the old table kept,
    // when a state cannot be made.
    bool createStates(KzDTI* const* descriptors, u32 count);
    // Sets the owner and the think unit: the one attached before is killed,
    // the new one goes on the move line (and, for players and NPCs, into
    // user group 25). A null think unit only detaches.
    void attachThinkUnit(uCharaBase* owner, uCallThink* think, u32 moveLine);
    // The think unit is going away: the manager stops pointing at it.
    void forgetThinkUnit(const uCallThink* think) {
        if (mpThinkUnit == think) mpThinkUnit = nullptr;
    }
    void setThinkMode(s32 mode);
    s32 getThinkMode() const;
    void setForbidSetState(bool on) { mStateHolder.mIsForbidSetState = on; }
    uCallThink* getThinkUnit() const { return mpThinkUnit; }
    uCharaBase* getOwner() const { return mStateHolder.mpOwner; }
    void setOwner(uCharaBase* owner) { mStateHolder.mpOwner = owner; }

    bool changeState(s32 index, s32 argument = 0, cCharaStateBase::PointerArgs* args = nullptr);
    bool changeStateTo(cCharaStateBase* state, s32 argument = 0, cCharaStateBase::PointerArgs* args = nullptr);
    bool requestState(s32 index, s32 argument = 0, cCharaStateBase::PointerArgs* args = nullptr);
    bool requestStateByDTI(const KzDTI* dti, s32 argument = 0, cCharaStateBase::PointerArgs* args = nullptr);
    // The arrangement system's form: -1 none, bit 31 a class id, else an index.
    bool changeStateByEntry(s32 entryId, s32 argument = 0, cCharaStateBase::PointerArgs* args = nullptr);
    bool apply();
    void update();
    void think(s32 mode);
    // Stops the machine for good and kills the think unit.
    void kill();

    s32 getNowStateNo() const;
    u32 getNowStateClassID() const;
    s32 getStateNoOfIndex(s32 index) const;
    cCharaStateBase* getStateByClassId(u32 classId);
    cCharaStateBase* getNowState() const { return mStateHolder.mpNowState; }
    cCharaStateBase* getState(s32 index) const;
    s32 getStateNum() const { return static_cast<s32>(mStates.size()); }
    // The state part of an arrangement entry: its id (the index, or a pending
    // class id with bit 31), the argument and the pointer arguments.
    bool storeStateEntry(KzObject* entry, s32 argument, cCharaStateBase::PointerArgs* args, s32* outId = nullptr);
    void setStateEntryWriter(EntryWriter writer) { mEntryWriter = std::move(writer); }

    bool hasRequest() const { return mRequestKind != REQUEST_NONE; }
    s32 getRequestKind() const { return mRequestKind; }
    s32 getRequestTarget() const { return mRequestTarget; }
    s32 getRequestArgument() const { return mRequestArgument; }
    const cCharaStateBase::PointerArgs* getRequestArgs() const { return mpRequestArgs; }
    const cCharaStateHolder& getHolder() const { return mStateHolder; }

    u32 mIdentity = 0;
    s32 mNowStateID = -1;
    s32 mBeforeStateID = -1;

private:
    cCharaStateBase* findRequested(s32 kind, s32 target);
    bool request(s32 kind, s32 target, cCharaStateBase* state, s32 argument, cCharaStateBase::PointerArgs* args);
    void onChanged(cCharaStateBase* state, s32 argument, cCharaStateBase::PointerArgs* args);
    void deleteStates();

    cCharaStateHolder mStateHolder;
    std::vector<cCharaStateBase*> mStates;
    uCallThink* mpThinkUnit = nullptr;
    s32 mRequestKind = REQUEST_NONE;
    s32 mRequestTarget = -1;
    s32 mRequestArgument = 0;
    cCharaStateBase::PointerArgs* mpRequestArgs = nullptr;
    u32 mRequestSerial = 0;
    std::vector<cCharaStateBase*> mClassStates;
    EntryWriter mEntryWriter;
};
