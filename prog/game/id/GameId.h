#pragma once
// The packed story ids: one 32-bit word naming an episode (0x90EE0000), a
// scene (0x91EESS00) or a cut (0x92EESSCC) by kind byte, episode, scene and
// cut number. Each kind has a none value (episode byte 0xFF) and an end
// marker (episode 0x11, one past the last episode) that ends every walk over
// the scenes; conversions between kinds keep none and end. A scene area's
// class id is its scene id, a cut area's its cut id.
//
// Scene-flag ids name one flag of one scene: episode in bits 12-19, scene in
// bits 8-11, flag in bits 0-7; -1 is none.
//
// Stateless free functions.
#include "engine/core/KzTypes.h"

namespace game_id {
inline constexpr u32 EPISODE_NONE = 0x90FF0000u;
inline constexpr u32 SCENE_NONE = 0x91FF0000u;
inline constexpr u32 CUT_NONE = 0x92FF0000u;
inline constexpr u32 EPISODE_END = 0x90110000u;
inline constexpr u32 SCENE_END = 0x91110000u;
inline constexpr u32 CUT_END = 0x92110000u;
inline constexpr u32 KIND_EPISODE = 0x90u;
inline constexpr u32 KIND_SCENE = 0x91u;
inline constexpr u32 KIND_CUT = 0x92u;
inline constexpr u32 EPISODE_NUM = 0x11;  // 0x00..0x10; 0x11 is the end marker
inline constexpr u16 SCENE_CODE_NONE = 0xFFFF;
inline constexpr s32 SCENE_FLAG_NONE = -1;
// The listed cuts, the end marker included (the terminator is not counted).
inline constexpr u32 LISTED_CUT_NUM = 138;
// The rows of the scene place-kind table.
inline constexpr u32 PLACE_KIND_ROW_NUM = 48;
}  // namespace game_id

// Episode and scene ids.
s32 getSceneCount(u32 episodeId);
u32 getFirstSceneID(u32 episodeId);
u32 getEndSceneID(u32 episodeId);
u32 sceneToEpisodeID(u32 sceneId);
s32 getSceneNo(u32 sceneId);
u32 makeSceneID(u32 episodeId, s32 sceneNo);
u32 makeSceneIDFromNo(u32 episodeNo, s32 sceneNo);
bool isSceneID(u32 id);
u16 sceneIDToCode(u32 sceneId);
u32 codeToSceneID(u16 code);
s32 getEpisodeNo(u32 id);
s32 getSceneEpisodeNo(u32 sceneId);
s32 getCutEpisodeNo(u32 cutId);
u32 makeEpisodeID(u32 episodeNo);

namespace SceneID {
// Steps `sceneId` to the next scene of the story and answers it: the last
// scene of an episode steps to scene 0 of the next one, the last scene of
// all to the end marker, the end marker to none and none to the first scene.
u32 next(u32& sceneId);
}  // namespace SceneID

// Cut ids. A cut id built from numbers is none unless its scene exists and
// the cut is listed.
u32 cutToEpisodeID(u32 cutId);
u32 cutToSceneID(u32 cutId);
s32 getCutSceneNo(u32 cutId);
s32 getCutNo(u32 cutId);
bool isCutID(u32 id);
bool isListedCutID(u32 cutId);
u32 makeCutID(u32 sceneId, s32 cutNo);
u32 makeCutIDFromNo(u32 episodeNo, s32 sceneNo, s32 cutNo);
// The listed cut at `index` (0..LISTED_CUT_NUM - 1), else the terminator.
u32 getListedCutID(u32 index);

// The kind of place a scene is set in (cameras, scanner filters, the map key
// on it); -1 for none and for scenes without a row.
s32 getScenePlaceKind(u32 sceneId);
s32 getCutPlaceKind(u32 cutId);

s32 makeSceneFlagID(u32 episodeNo, u32 sceneNo, u32 flagNo);
s32 getSceneFlagEpisodeNo(s32 flagId);
s32 getSceneFlagSceneNo(s32 flagId);
s32 getSceneFlagNo(s32 flagId);
