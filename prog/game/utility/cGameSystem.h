#pragma once
// cGameSystem: base of the game's systems. Each system class has a table of
// InstanceCount_ instance slots (1, or 2 for systems with a campaign and a
// co-op instance); the game's systems reach each other through getInstance.
// It has no descriptor of its own: getDTI answers cSystem's (or the concrete
// class's).
//
//   class sThing : public cGameSystem<sThing> { ... };
//   cGameSystem<sThing>::getInstance()->...
#include "engine/system/cSystem.h"
#include "engine/core/KzTypes.h"
#include "prog/system/utility/check.h"

inline constexpr const char* GAME_SYSTEM_FILE = "prog/game/utility/cGameSystem";

template <class T, u32 InstanceCount_ = 1>
class cGameSystem : public cSystem {
public:
    static T* getInstance(u32 index = 0) {
        checkIndex(index);
        UTILITY_CHECK(GAME_SYSTEM_FILE, 62, sInstances[index] != nullptr, "false");
        return sInstances[index];
    }
    // The slot's content without a check: null when empty or out of range.
    static T* peekInstance(u32 index = 0) { return index < InstanceCount_ ? sInstances[index] : nullptr; }
    u32 getSystemIndex() const { return mSystemIndex; }

protected:
    explicit cGameSystem(u32 index = 0) : mSystemIndex(index) {
        checkIndex(index);
        UTILITY_CHECK(GAME_SYSTEM_FILE, 46, sInstances[index] == nullptr, "false");
        sInstances[index] = static_cast<T*>(this);
    }
    ~cGameSystem() override {
        checkIndex(mSystemIndex);
        sInstances[mSystemIndex] = nullptr;
        mSystemIndex = InstanceCount_;  // refused by every later check
    }

private:
    static void checkIndex(u32 index) {
        UTILITY_CHECK(GAME_SYSTEM_FILE, 71, index < InstanceCount_, "index < InstanceCount_");
    }

    static inline T* sInstances[InstanceCount_] = {};
    u32 mSystemIndex;
};
