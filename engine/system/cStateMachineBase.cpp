#include "engine/system/cStateMachineBase.h"

#include "engine/system/cFrameClock.h"

KZ_DTI_DEFINE_NAMED(cStateMachineBase::StateBase, "cStateMachineBase::StateBase", KzObject, 0, 0, false);

namespace {

f32 frameDelta() {
    const cFrameClock* clock = cFrameClock::getInstance();
    return clock ? clock->getDeltaTime() : 1.0f;
}

}  // namespace

cStateMachineBase::StateBase* cStateMachineBase::StateBase::changeState(s32 id, f32 transition) {
    return mpMachine ? mpMachine->changeStateById(id, transition) : nullptr;
}

void cStateMachineBase::registerState(s32 id, StateBase* state) {
    auto it = mStates.find(id);
    if (it != mStates.end() && it->second != state) {
        for (StateBase*& active : mActive)
            if (active == it->second) active = nullptr;
        std::erase(mActive, nullptr);
        delete it->second;
    }
    mStates[id] = state;
}

cStateMachineBase::StateBase* cStateMachineBase::findState(s32 id) {
    auto it = mStates.find(id);
    if (it == mStates.end() || !it->second) return nullptr;
    it->second->mId = id;
    return it->second;
}

cStateMachineBase::StateBase* cStateMachineBase::changeState(StateBase* state, f32 transition) {
    mChanged = true;
    StateBase* previous = nullptr;
    if (!mActive.empty()) {
        StateBase* current = mActive.front();
        previous = current;
        if (state && current->getId() == state->getId()) return nullptr;
        mActive.erase(mActive.begin());
        if (transition <= 0.0f) {
            current->mpNext = state;
            current->exit();
            current->mpNext = nullptr;
            current->mWeight = 0.0f;
        }
    }
    if (!state) return nullptr;
    state->mOwner = mOwner;
    state->mpMachine = this;
    state->mTime = 0.0f;
    state->mWeight = transition <= 0.0f || !previous ? 1.0f : 0.0f;
    mActive.insert(mActive.begin(), state);
    state->mSuspended = false;
    state->mpPrevious = previous;
    if (state->enter() || !previous) {
        state->mpPrevious = nullptr;
        return state;
    }
    std::erase(mActive, state);
    mActive.insert(mActive.begin(), previous);
    return nullptr;
}

cStateMachineBase::StateBase* cStateMachineBase::changeStateById(s32 id, f32 transition) {
    StateBase* state = findState(id);
    return state ? changeState(state, transition) : nullptr;
}

void cStateMachineBase::update() {
    const f32 delta = frameDelta();
    mElapsed += delta;
    const cFrameClock* clock = cFrameClock::getInstance();
    // A state's update may change the state: walk a copy.
    const std::vector<StateBase*> active = mActive;
    for (StateBase* state : active) {
        if (!state || state->mSuspended) continue;
        if (!clock) {
            state->mTime += delta;
        } else if (state->mFrameStamp != clock->getFrameTimer()) {
            state->mTime += delta;
            state->mFrameStamp = clock->getFrameTimer();
        }
        state->update();
    }
}

bool cStateMachineBase::handleEvent(uintptr_t a, uintptr_t b) {
    mChanged = false;
    const std::vector<StateBase*> active = mActive;
    for (StateBase* state : active) {
        if (state->onEvent(a, b, 0)) return true;
        if (mChanged) return false;
    }
    return false;
}

void cStateMachineBase::deleteStates() {
    mActive.clear();
    for (auto& [id, state] : mStates) delete state;
    mStates.clear();
}
