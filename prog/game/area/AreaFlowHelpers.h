#pragma once
// Small services the game's flow areas and their states share: the frame's
// seconds, the skip inputs, the Game flags, the game data's jump records,
// the camera reset of a screen area and the units an area owns.
//
//   elapsed += areaFrameSeconds();
//   if (areaSkipInput()) ...
//   if (cFlagsInterface* game = areaGameFlags()) game->on(4);
#include "engine/core/KzTypes.h"

class KzDTI;
class cFlagsInterface;
class cUnit;
template <class Scope>
class cSystemData;
namespace game_systems {
struct Game;
}

// One frame in seconds: the main object's delta over its frame rate (a
// 60th of a second without a main object).
f32 areaFrameSeconds();
// One frame in target frames: the main object's delta (1 without one).
f32 areaFrameDelta();
// The main object's delta limit (16 without one).
f32 areaDeltaLimit();

// The inputs that skip a movie, a wait or a logo: bit 3 of the active pad's
// pressed word, the keyboard's skip action (18), the keys of bits 0x8002000
// of the first pressed word and bit 0 of the second, and the left mouse
// button pressed this frame.
bool areaSkipInput();
// The buttons pressed this frame on the active pad (0 without a pad).
u32 areaPadPressed();
// The buttons held on the active pad (0 without a pad).
u32 areaPadHeld();

// The flag sets, or null while the flag system is absent.
cFlagsInterface* areaGameFlags();
cFlagsInterface* areaCommonFlags();
cFlagsInterface* areaEpisodeFlags();

// The game scope's data, or null while the in-game holder is absent.
cSystemData<game_systems::Game>* areaGameData();
// The cut ids of the jump records; the none cut without game data.
u32 areaCurrentCutId();
u32 areaNextCutId();
// The game mode; the campaign without game data.
bool areaIsCoop();

// Asks the game's area system for an area (dropped without one).
void areaRequestJump(KzDTI* area);

// The camera reset of a screen area: the viewports lose their cameras and
// the background turns opaque black.
void areaResetCameras();

// A unit an area or state made for itself: Fix set, put on a move line when
// there is a unit system. Released by clearing Fix and killing it; a unit
// that never got on a line is deleted.
void areaAddUnit(cUnit* unit, u32 line);
void areaReleaseUnit(cUnit*& unit);
// Whether a unit is alive on its move line (new or moving).
bool areaIsUnitAlive(const cUnit* unit);
