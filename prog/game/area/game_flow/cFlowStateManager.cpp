#include "prog/game/area/game_flow/cFlowStateManager.h"

#include <cstddef>

#include "engine/core/KzPropertyList.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE(cFlowStateManager, KzObject_Game<KzMemoryAllocator::AREA>, 0, 0);

namespace {

// The checks that stop the program on a wrong index or an empty slot.
constexpr const char* kFlowArrayFile = "prog/game/area/game_flow/cFlowStateManager";
KzDTI* const kFlowDefaultTable[] = {&cDummyFlowState::DTI};

}  // namespace

cFlowStateManager::cFlowStateManager() : mpStateTable(kFlowDefaultTable) {}

cFlowStateManager::~cFlowStateManager() {
    delete mpParam;
    mpParam = nullptr;
    cFlowStateBase** states = mpStates;
    const u32 count = mStateNum;
    mpStates = nullptr;
    mStateNum = 0;
    deleteStates(states, count);
}

void cFlowStateManager::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_CLASS, &cFlowStateManager::activeStateObject>("mActiveState", 0, this));
    list->add(P::accessor<P::TYPE_CLASS, &cFlowStateManager::paramObject>("mParam", 0, this));
    list->add(P::field("mbEnd", 0, this, &mbEnd));
    list->add(P::group("State"));
    list->add(P::field("mStateNo", 0, this, &mStateNo));
    list->add(P::accessorArray<P::TYPE_CLASS, &cFlowStateManager::arrayStateObject, nullptr,
                               &cFlowStateManager::stateCount, nullptr>("mArray", 0, this));
    list->add(P::groupEnd());
}

void cFlowStateManager::deleteStates(cFlowStateBase** states, u32 count) {
    if (!states) return;
    for (u32 i = count; i-- > 0;) delete states[i];
    delete[] states;
}

void cFlowStateManager::create() {
    if (!mpOwner || mpStates) return;
    const u32 count = mStateTableNum;
    auto** states = new cFlowStateBase*[count]();
    for (u32 i = 0; i < count; ++i) {
        KzDTI* dti = mpStateTable ? mpStateTable[i] : nullptr;
        if (!dti) continue;
        KzObject* object = dti->newInstance();
        if (!object || !object->isKindOf(cFlowStateBase::DTI)) {
            // One state that cannot be had leaves the flow without any.
            delete object;
            deleteStates(states, count);
            return;
        }
        states[i] = static_cast<cFlowStateBase*>(object);
    }
    mpStates = states;
    mStateNum = count;
    if (mpParamDTI) {
        KzObject* object = mpParamDTI->newInstance();
        UTILITY_CHECK(kFlowArrayFile, 60, object == nullptr || object != mpParam, "p == nullptr || p != ptr_");
        delete mpParam;
        mpParam = object && object->isKindOf(cFlowStateParam::DTI) ? static_cast<cFlowStateParam*>(object) : nullptr;
        if (object && !mpParam) delete object;
    }
    for (u32 i = 0; i < mStateNum; ++i) {
        UTILITY_CHECK(kFlowArrayFile, 70, mpStates[i] != nullptr, "ptr_ != nullptr");
        mpStates[i]->onCreate(this);
    }
}

void cFlowStateManager::start() {
    if (!mpOwner) return;
    for (u32 i = 0; i < mStateNum; ++i) {
        UTILITY_CHECK(kFlowArrayFile, 80, mpStates[i] != nullptr, "ptr_ != nullptr");
        mpStates[i]->onStart(this);
    }
    if (mStateNum == 0) return;
    mStateNo = mStartIndex;
    changeState(mStartIndex);
}

void cFlowStateManager::update() {
    if (!mpOwner || mbEnd) return;
    if (mStateNo < 0 || static_cast<u32>(mStateNo) >= mStateNum) return;
    if (cFlowStateBase* state = mpStates[mStateNo]) state->update(this);
}

void cFlowStateManager::destroy() {
    if (!mpOwner) return;
    for (u32 i = 0; i < mStateNum; ++i)
        if (mpStates[i]) mpStates[i]->onDestroy(this);
    cFlowStateBase** states = mpStates;
    const u32 count = mStateNum;
    mpStates = nullptr;
    mStateNum = 0;
    deleteStates(states, count);
    delete mpParam;
    mpParam = nullptr;
}

cFlowStateBase* cFlowStateManager::getState(s32 index) const {
    if (!mpStates) return nullptr;
    UTILITY_CHECK(kFlowArrayFile, 110, index >= 0, "index >= 0");
    UTILITY_CHECK(kFlowArrayFile, 111, mStateNum == 0 || index < static_cast<std::ptrdiff_t>(mStateNum),
                  "size_ == 0 || index < static_cast<std::ptrdiff_t>(size_)");
    return mpStates[index];
}

cFlowStateBase* cFlowStateManager::getActiveState() const {
    if (mStateNo < 0 || static_cast<u32>(mStateNo) >= mStateNum) return nullptr;
    return mpStates[mStateNo];
}

cFlowStateBase* cFlowStateManager::getArrayState(u32 index) const {
    return index < mStateNum ? mpStates[index] : nullptr;
}

void cFlowStateManager::changeState(s32 index) {
    if (const cFlowStateBase* current = getActiveState(); current && current->mbLocked) return;
    // A state asked for past the table is a fault of the flow: it stops here.
    getState(index);
    const s32 previous = mStateNo;
    mPrevStateNo = previous;
    mStateNo = index;
    if (!mpStates) return;
    if (index != previous && previous >= 0 && static_cast<u32>(previous) < mStateNum && mpStates[previous])
        mpStates[previous]->exit(this);
    if (cFlowStateBase* next = mpStates[index]) next->enter(this);
}

void cFlowStateManager::nextState() {
    if (mbEnd) return;
    if (static_cast<u32>(mStateNo + 1) < mStateNum && mStateNo + 1 >= 0) {
        changeState(mStateNo + 1);
        return;
    }
    mbEnd = true;
}
