#pragma once
// The game's fixed sound tables: music indices, core sound-effect indices,
// event voices and their names, and the per-scene motion banks and reverb
// presets. Values that belong to game data not shipped yet are marked
// absent (NONE) and behave as a missing row or entry.
#include "engine/core/KzTypes.h"

namespace game_sound {

inline constexpr s32 NONE = -1;

inline constexpr u32 MUSIC_NUM = 130;
inline constexpr u32 SE_NUM = 57;
inline constexpr u32 EVENT_VOICE_NUM = 162;
inline constexpr u32 SCENE_MOTION_ROWS = 117;
inline constexpr u32 SCENE_REVERB_ROWS = 136;
inline constexpr u32 ALT_TRACK_REQUEST = 55;

// Music index -> request number in the music bank (NONE: not known yet).
s32 musicRequest(u32 index);
// Sound-effect index -> request number in the core bank (NONE above 56).
s32 seRequest(u32 index);
// Event voice index -> request number in the event voice bank.
s32 eventVoiceRequest(u32 index);
// Index of the first event name containing `text`; EVENT_VOICE_NUM when none.
u32 findEventName(const char* text);

// A packed scene id: 0x92 in the top byte, then A, B, C.
constexpr u32 sceneId(u32 a, u32 b, u32 c) { return 0x92000000u | a << 16 | b << 8 | c; }
// The first motion row of the scene: its bank mask, NONE when no row holds it.
s32 sceneMotionMask(u32 scene);
// The first reverb row of the scene: its preset, NONE when no row holds it.
s32 sceneReverbPreset(u32 scene);

}  // namespace game_sound
