#pragma once
// aGame: the in-game area, at the bottom of every game stack (every other
// game area runs above it). While it stands, the game-scope systems exist:
// it adopts or makes the game-scope holder and moves it every frame. It
// loads until everything play needs is at hand: the resident archive, the
// vibration data, the game-scope systems and the four episode lists. A
// reload of the area system keeps its holder for the recreated area.
#include "engine/scene/cArea.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"

class aGame : public cArea {
    KZ_DTI_DECLARE(aGame)
public:
    aGame() = default;
    ~aGame() override;

    bool load() override;
    void move() override;
    void unload() override;

    sGameSystemsHolder<game_systems::Game>* getGameHolder() const { return mpGameHolder; }
    // The load step that answered false last (1 to 8), 0 once loaded.
    s32 getLoadStep() const { return mLoadStep; }

private:
    sGameSystemsHolder<game_systems::Game>* mpGameHolder = nullptr;
    s32 mLoadStep = 1;
};
