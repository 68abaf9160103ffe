#include "prog/game/chara/cCharaStateManager.h"

#include "engine/core/KzFatalError.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/unit/sUnit.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/uCallThink.h"
#include "prog/game/chara/uCharaBase.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE(cCharaStateManager, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

namespace {
constexpr const char* kStateManagerFile = "prog/game/chara/cCharaStateManager";
constexpr const char* kScopedArrayFile = "prog/system/utility/scoped_array";
// The user unit group the think units of players and NPCs join.
constexpr u32 kThinkUnitGroup = 25;

// A copy of pointer arguments made through a bounded stream: null when the
// class cannot be made or when the arguments write more than the stream holds.
cCharaStateBase::PointerArgs* copyStateArgs(const cCharaStateBase::PointerArgs* args) {
    KzObject* made = args->getDTI()->newInstance();
    if (!made) return nullptr;
    if (!made->isKindOf(cCharaStateBase::PointerArgs::DTI)) {
        delete made;
        return nullptr;
    }
    auto* copy = static_cast<cCharaStateBase::PointerArgs*>(made);
    u8 buffer[cCharaStateManager::ARGS_COPY_SIZE];
    KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    args->write(&out);
    out.flush();
    if (out.isOverflow()) {
        delete copy;
        return nullptr;
    }
    KzMemoryStream in(buffer, out.tell(), KzMemoryStream::MODE_READ);
    copy->read(&in);
    return copy;
}
}  // namespace

// ---- holder --------------------------------------------------------------------------

cCharaStateHolder::~cCharaStateHolder() {
    if (mpNowState && mpOwner) mpNowState->end(mpOwner);
    if (mpNowState) mpNowState->setHolder(nullptr);
    mpNowState = nullptr;
}

void cCharaStateHolder::setState(cCharaStateBase* state, s32 argument, cCharaStateBase::PointerArgs* args) {
    if (mIsKilled || mIsForbidSetState) return;
    if (mpNowState) mpNowState->end(mpOwner);
    mpBeforeState = mpNowState;
    mBeforeProcess = mProcess;
    mBeforeBranch = mBranch;
    mProcess = 0;
    mBranch = -1;
    if (state) state->setHolder(this);
    mpNowState = state;
    mIsStateEnd = false;
    if (state) state->start(mpOwner, argument, args);
}

void cCharaStateHolder::createProperty(KzPropertyList* list, void* owner) {
    using P = KzProperty;
    list->add(P::objectField("owner", 0, owner, &mpOwner, &KzObject::DTI));
    list->add(P::group("nowState"));
    list->add(P::objectField("state", 0, owner, &mpNowState, &cCharaStateBase::DTI));
    list->add(P::field("process", 0, owner, &mProcess));
    list->add(P::field("branch", 0, owner, &mBranch));
    list->add(P::field("mIsStateEnd", 0, owner, &mIsStateEnd));
    list->add(P::groupEnd());
    list->add(P::group("beforeState"));
    list->add(P::objectField("state", P::ATTR_REFERENCE, owner, &mpBeforeState, &cCharaStateBase::DTI));
    list->add(P::field("process", 0, owner, &mBeforeProcess));
    list->add(P::field("branch", 0, owner, &mBeforeBranch));
    list->add(P::groupEnd());
    list->add(P::field("mIsKilled", 0, owner, &mIsKilled));
    list->add(P::field("mIsForbidSetState", 0, owner, &mIsForbidSetState));
}

// ---- manager ---------------------------------------------------------------------------

cCharaStateManager::~cCharaStateManager() {
    // Ends the running state (also while changes are forbidden) before the
    // states go.
    if (mStateHolder.mpNowState) mStateHolder.mpNowState->end(mStateHolder.mpOwner);
    mStateHolder.mpNowState = nullptr;
    mStateHolder.mpBeforeState = nullptr;
    // The think unit belongs to the unit system: it is told to go, and no
    // longer reaches this manager.
    if (mpThinkUnit) {
        mpThinkUnit->mpStateManager = nullptr;
        mpThinkUnit->kill();
        mpThinkUnit = nullptr;
    }
    mEntryWriter = nullptr;
    for (cCharaStateBase* s : mClassStates) delete s;
    mClassStates.clear();
    delete mpRequestArgs;
    mpRequestArgs = nullptr;
    deleteStates();
}

void cCharaStateManager::deleteStates() {
    for (cCharaStateBase* s : mStates) delete s;
    mStates.clear();
}

void cCharaStateManager::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::group("cCharaStateManager"));
    list->add(P::field("mIdentity", 0, this, &mIdentity));
    list->add(P::field("mNowStateID", 0, this, &mNowStateID));
    list->add(P::field("mBeforeStateID", 0, this, &mBeforeStateID));
    list->add(P::group("mStateHolder"));
    mStateHolder.createProperty(list, this);
    list->add(P::groupEnd());
    list->add(P::objectField("mThinkUnit", 0, this, reinterpret_cast<KzObject**>(&mpThinkUnit), &KzObject::DTI));
    list->add(P::groupEnd());
}

bool cCharaStateManager::createStates(KzDTI* const* descriptors, u32 count) {
    std::vector<cCharaStateBase*> table(count, nullptr);
    for (u32 i = 0; i < count; ++i) {
        KzDTI* dti = descriptors ? descriptors[i] : nullptr;
        if (!dti || !dti->isKindOf(&cCharaStateBase::DTI)) continue;
        KzObject* made = dti->newInstance();
        if (!made) {
            for (cCharaStateBase* s : table) delete s;
            return false;
        }
        table[i] = static_cast<cCharaStateBase*>(made);
    }
    // The running state goes with the old table: end it first.
    for (cCharaStateBase* s : mStates) {
        if (s && s == mStateHolder.mpNowState) {
            mStateHolder.mpNowState->end(mStateHolder.mpOwner);
            mStateHolder.mpNowState = nullptr;
        }
        if (s && s == mStateHolder.mpBeforeState) mStateHolder.mpBeforeState = nullptr;
    }
    deleteStates();
    mStates = std::move(table);
    return true;
}

void cCharaStateManager::attachThinkUnit(uCharaBase* owner, uCallThink* think, u32 moveLine) {
    mStateHolder.mpOwner = owner;
    if (mpThinkUnit) {
        mpThinkUnit->mpStateManager = nullptr;
        mpThinkUnit->kill();
    }
    mpThinkUnit = think;
    if (!think) return;
    think->mpStateManager = this;
    sUnit* units = sUnit::getInstance();
    if (!units) return;
    units->addUnit(moveLine, think, 0);
    if (owner && (owner->isPlayer() || owner->isNpc())) units->addUnitGroup(think, kThinkUnitGroup);
}

void cCharaStateManager::setThinkMode(s32 mode) {
    if (mpThinkUnit) mpThinkUnit->mThinkMode = mode;
}

s32 cCharaStateManager::getThinkMode() const { return mpThinkUnit ? mpThinkUnit->mThinkMode : 0; }

cCharaStateBase* cCharaStateManager::getState(s32 index) const {
    UTILITY_CHECK(kScopedArrayFile, 60, index >= 0, "index >= 0");
    UTILITY_CHECK(kScopedArrayFile, 61, mStates.empty() || index < static_cast<std::ptrdiff_t>(mStates.size()),
                  "size_ == 0 || index < static_cast<std::ptrdiff_t>(size_)");
    return mStates[static_cast<size_t>(index)];
}

bool cCharaStateManager::changeState(s32 index, s32 argument, cCharaStateBase::PointerArgs* args) {
    if (mStateHolder.mInNetThink || mStates.empty()) return false;
    cCharaStateBase* state = getState(index);
    mBeforeStateID = mNowStateID;
    mNowStateID = index;
    mStateHolder.setState(state, argument, args);
    onChanged(state, argument, args);
    return true;
}

bool cCharaStateManager::changeStateTo(cCharaStateBase* state, s32 argument, cCharaStateBase::PointerArgs* args) {
    if (mStateHolder.mInNetThink) return false;
    mBeforeStateID = mNowStateID;
    mNowStateID = mRequestKind == REQUEST_INDEX ? mRequestTarget : -1;
    mStateHolder.setState(state, argument, args);
    onChanged(state, argument, args);
    return true;
}

cCharaStateBase* cCharaStateManager::findRequested(s32 kind, s32 target) {
    if (kind == REQUEST_INDEX) {
        return target >= 0 && target < static_cast<s32>(mStates.size()) ? mStates[static_cast<size_t>(target)] : nullptr;
    }
    if (kind == REQUEST_CLASS) return getStateByClassId(static_cast<u32>(target));
    return nullptr;
}

bool cCharaStateManager::request(s32 kind, s32 target, cCharaStateBase* state, s32 argument,
                                 cCharaStateBase::PointerArgs* args) {
    if (mRequestKind != REQUEST_NONE) {
        cCharaStateBase* pending = findRequested(mRequestKind, mRequestTarget);
        if (state && pending && state->getPriority() < pending->getPriority()) return false;
    }
    cCharaStateBase::PointerArgs* copy = nullptr;
    if (args) {
        // Arguments that cannot be copied whole are refused rather than cut.
        copy = copyStateArgs(args);
        if (!copy) return false;
    }
    ++mRequestSerial;
    mRequestKind = kind;
    mRequestTarget = target;
    mRequestArgument = argument;
    delete mpRequestArgs;
    mpRequestArgs = copy;
    return true;
}

bool cCharaStateManager::requestState(s32 index, s32 argument, cCharaStateBase::PointerArgs* args) {
    if (mStateHolder.mInNetThink) return false;
    cCharaStateBase* state = findRequested(REQUEST_INDEX, index);
    return request(REQUEST_INDEX, index, state, argument, args);
}

bool cCharaStateManager::requestStateByDTI(const KzDTI* dti, s32 argument, cCharaStateBase::PointerArgs* args) {
    if (mStateHolder.mInNetThink || !dti) return false;
    const s32 id = static_cast<s32>(dti->getID());
    cCharaStateBase* state = getStateByClassId(dti->getID());
    return request(REQUEST_CLASS, id, state, argument, args);
}

bool cCharaStateManager::changeStateByEntry(s32 entryId, s32 argument, cCharaStateBase::PointerArgs* args) {
    if (mStateHolder.mInNetThink || entryId == -1) return false;
    if (static_cast<u32>(entryId) & 0x80000000u) {
        cCharaStateBase* state = getStateByClassId(static_cast<u32>(entryId) & 0x7FFFFFFFu);
        return changeStateTo(state, argument, args);
    }
    if (mStates.empty()) return false;
    return changeState(entryId, argument, args);
}

bool cCharaStateManager::apply() {
    if (mRequestKind == REQUEST_NONE) return false;
    cCharaStateBase* state = findRequested(mRequestKind, mRequestTarget);
    if (!state) return false;
    // The copy lives until the new state's start and the change hook are
    // done; a request made meanwhile (by that start) stays pending.
    cCharaStateBase::PointerArgs* args = mpRequestArgs;
    mpRequestArgs = nullptr;
    const u32 serial = mRequestSerial;
    changeStateTo(state, mRequestArgument, args);
    if (serial == mRequestSerial) mRequestKind = REQUEST_NONE;
    delete args;
    return true;
}

void cCharaStateManager::update() {
    apply();
    uCharaBase* owner = mStateHolder.mpOwner;
    if (!owner || owner->isPaused()) return;
    if (mStateHolder.mpNowState) mStateHolder.mpNowState->move(owner);
}

void cCharaStateManager::think(s32 mode) {
    uCharaBase* owner = mStateHolder.mpOwner;
    if (!owner || owner->isPaused()) return;
    if (!mStateHolder.mpNowState) return;
    switch (mode) {
        case 1: mStateHolder.mpNowState->thinkPad(owner); break;
        case 2: mStateHolder.mpNowState->thinkAi(owner); break;
        case 3:
            mStateHolder.mpNowState->thinkNet(owner);
            mStateHolder.mInNetThink = true;
            break;
        default: break;
    }
    if (mStateHolder.mpNowState) mStateHolder.mpNowState->thinkCommon(owner);
    mStateHolder.mInNetThink = false;
}

void cCharaStateManager::kill() {
    if (mStateHolder.mpNowState) mStateHolder.mpNowState->end(mStateHolder.mpOwner);
    mStateHolder.mpNowState = nullptr;
    mStateHolder.mIsKilled = true;
    mStateHolder.mIsForbidSetState = false;
    if (mpThinkUnit) {
        mpThinkUnit->mpStateManager = nullptr;
        mpThinkUnit->kill();
        mpThinkUnit = nullptr;
    }
}

s32 cCharaStateManager::getNowStateNo() const {
    return mStateHolder.mpNowState ? mStateHolder.mpNowState->getStateNo() : 0;
}

u32 cCharaStateManager::getNowStateClassID() const {
    return mStateHolder.mpNowState ? mStateHolder.mpNowState->getDTI()->getID() : cCharaStateBase::DTI.getID();
}

s32 cCharaStateManager::getStateNoOfIndex(s32 index) const {
    if (index < 0 || index >= static_cast<s32>(mStates.size())) return 0;
    const cCharaStateBase* s = mStates[static_cast<size_t>(index)];
    return s ? s->getStateNo() : 0;
}

cCharaStateBase* cCharaStateManager::getStateByClassId(u32 classId) {
    for (cCharaStateBase* s : mClassStates)
        if (s->getDTI()->getID() == classId) return s;
    KzDTI* dti = KzDTI::findById(classId);
    KZ_ASSERT_AT(kStateManagerFile, 600, dti != nullptr, "dti != nullptr");
    KzObject* obj = dti->newInstance();
    KZ_ASSERT_AT(kStateManagerFile, 602, obj != nullptr, "obj != nullptr");
    if (!obj->isKindOf(cCharaStateBase::DTI)) {
        delete obj;
        KZ_ASSERT_AT(kStateManagerFile, 604, false, "obj->getDTI() == cCharaStateBase::DTI");
        return nullptr;
    }
    if (mClassStates.size() == mClassStates.capacity()) mClassStates.reserve(mClassStates.size() + 16);
    mClassStates.push_back(static_cast<cCharaStateBase*>(obj));
    return mClassStates.back();
}

bool cCharaStateManager::storeStateEntry(KzObject* entry, s32 argument, cCharaStateBase::PointerArgs* args, s32* outId) {
    if (mEntryWriter) {
        mEntryWriter(entry, argument, args);
        return false;
    }
    s32 id = mNowStateID;
    if (id == -1 && mRequestKind == REQUEST_CLASS) id = static_cast<s32>(static_cast<u32>(mRequestTarget) | 0x80000000u);
    if (outId) *outId = id;
    // The arrangement entry itself belongs to the arrangement system; until
    // it is in the program the id is all that is written.
    return true;
}

void cCharaStateManager::onChanged(cCharaStateBase* state, s32 argument, cCharaStateBase::PointerArgs* args) {
    uCharaBase* owner = mStateHolder.mpOwner;
    if (!owner) return;
    // A machine with a record writer (a player's upper body) records every
    // change for its character's entry.
    if (mEntryWriter) mEntryWriter(nullptr, argument, args);
    // The arrangement system (absent so far) would record the new state and,
    // for a character driven here, send it to the peer with this option.
    u32 option = 16;
    if (owner->isNetOriginal() && !owner->isPlayer() && state && state->getStateNo() == 2 &&
        chara_net::getSelfMemberId() == owner->mNetOriginalHostPlayerSerialID)
        option = 0;
    (void)option;
    (void)argument;
    (void)args;
    if (!owner->isPlayer())
        owner->setThinkMode(chara_net::getSelfMemberId() == owner->mNetOriginalHostPlayerSerialID ? 2 : 3);
}
