#pragma once
// The systems a player-side test needs, and a test NPC class.
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/player/uPlInstances.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/unit/sGameUnit.h"

namespace player_test {

struct PlayerWorld {
    sGameUnit mUnits;
    sCharaBase mCharas;
    sPlayer mPlayers;
};

// Makes a character by class id; the caller deletes it.
template <class T>
T* makeChara(u32 id) {
    return static_cast<T*>(createCharaById(id));
}

}  // namespace player_test
