#pragma once
// cGameSystemDouble: a table of N system pointers of one class, for the game
// systems that exist once for the campaign and once for co-op play. Which
// entry is "current" is the game mode's business; the table only holds them.
#include "engine/core/KzTypes.h"
#include "prog/system/utility/check.h"

inline constexpr const char* GAME_SYSTEM_DOUBLE_FILE = "prog/game/utility/cGameSystemDouble";

template <class T, u32 N = 2>
class cGameSystemDouble {
public:
    void set(u32 index, T* system) {
        UTILITY_CHECK(GAME_SYSTEM_DOUBLE_FILE, 95, index < N, "index < N");
        mSystems[index] = system;
    }
    T* get(u32 index) const {
        UTILITY_CHECK(GAME_SYSTEM_DOUBLE_FILE, 120, index < N, "index < N");
        return mSystems[index];
    }
    T* operator[](u32 index) const {
        UTILITY_CHECK(GAME_SYSTEM_DOUBLE_FILE, 133, index < N, "index < N");
        return mSystems[index];
    }

private:
    T* mSystems[N] = {};
};
