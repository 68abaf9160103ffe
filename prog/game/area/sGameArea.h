#pragma once
// sGameArea: the game's area system. Over the engine's area stack it adds
// the game's rules of a jump:
// - the requested area is remembered until the new top area has loaded and
//   started (getRequestedArea tells loading systems where the game heads);
// - Game flags 0 and 1 tell the new area how it relates to the old one: 0
//   another scene (or a story area reached from outside the story), 1
//   another cut of the same scene;
// - a cut or episode area that is unloaded asks (setWaitDying) that the
//   next area wait until the units it killed have gone;
// - System flag 0 is on exactly while the top area has loaded and started;
// - a reload of a cut replays the jump that started it;
// - while the viewer area runs, the area system keeps the scope holders of
//   the game systems that nobody else made.
//
//   sGameArea::getInstance()->requestJump(&aQuenvarTitle::DTI);
#include "engine/scene/sArea.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"

namespace game_area {
// The Game flags of a jump from the area of class id `fromId` to the one of
// `toId`, as a bit set: bit 0 for Game flag 0, bit 1 for Game flag 1. Story
// areas carry packed ids with 9 in their top four bits (scenes 0x91EESS00,
// cuts 0x92EESSCC); another area's id never has.
u32 jumpGameFlags(u32 fromId, u32 toId);
}  // namespace game_area

class sGameArea : public sArea {
    KZ_DTI_DECLARE(sGameArea)
public:
    enum : u32 {
        FLAG_RELOADING = 1u << 0,
        FLAG_WAIT_DYING = 1u << 1,
    };

    sGameArea();
    ~sGameArea() override;

    // The area system when it is the game's, else null.
    static sGameArea* getInstance();

    void move() override;
    void reload() override;
    void requestJump(KzDTI* area) override;

    KzDTI* getRequestedArea() const { return mpRequestedArea; }
    KzDTI* getCurrentAreaDTI() const;
    bool isReloading() const { return (mFlag & FLAG_RELOADING) != 0; }
    // Asked by a cut or episode area that is being unloaded.
    void setWaitDying() { mFlag |= FLAG_WAIT_DYING; }
    u32 getFlag() const { return mFlag; }

    // Gives up the viewer's game holder when the in-game area adopts it.
    void disownGameHolder(const sGameSystemsHolder<game_systems::Game>* holder) {
        if (mpGameHolder == holder) mpGameHolder = nullptr;
    }

    // True while some unit on any move line is being killed or dying and is
    // not one its creator marked Fix.
    static bool hasDyingUnits();

private:
    void moveViewerHolders();

    u32 mFlag = 0;
    KzDTI* mpRequestedArea = nullptr;
    sGameSystemsHolder<game_systems::Game>* mpGameHolder = nullptr;
    sGameSystemsHolder<game_systems::Episode>* mpEpisodeHolder = nullptr;
    sGameSystemsHolder<game_systems::Cut>* mpCutHolder = nullptr;
};
