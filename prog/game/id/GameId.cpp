#include "prog/game/id/GameId.h"

#include <algorithm>


namespace {

constexpr s32 kGameIdSceneCounts[game_id::EPISODE_NUM] = {3, 4, 3, 3, 2, 4, 3, 3, 4, 3, 3, 3, 4, 1, 1, 2, 3};

// Every cut that exists, ascending; the last is the end marker, then the
// terminator that no look-up counts.
constexpr u32 kGameIdCutList[game_id::LISTED_CUT_NUM + 1] = {
    0x92000000, 0x92000100, 0x92000101, 0x92000200, 0x92000201, 0x92000202,
    0x92000203, 0x92000204, 0x92000205, 0x92000206, 0x92000207, 0x92010000,
    0x92010100, 0x92010200, 0x92010300, 0x92020000, 0x92020100, 0x92020101,
    0x92020204, 0x92020205, 0x92030000, 0x92030100, 0x92030101, 0x92030102,
    0x92030203, 0x92030204, 0x92030205, 0x92030206, 0x92030207, 0x92030208,
    0x92030209, 0x92040000, 0x92040100, 0x92040101, 0x92040103, 0x92040104,
    0x92040105, 0x92040106, 0x92040107, 0x92040108, 0x92040109, 0x92050000,
    0x92050100, 0x92050101, 0x92050102, 0x92050103, 0x92050104, 0x92050105,
    0x92050106, 0x92050107, 0x92050108, 0x92050109, 0x92050202, 0x92050300,
    0x92060000, 0x92060101, 0x92060102, 0x92060103, 0x92060106, 0x92060107,
    0x92060200, 0x92060201, 0x92060202, 0x92060203, 0x92060204, 0x92060205,
    0x92060206, 0x92060207, 0x92060208, 0x92060209, 0x9206020A, 0x92070000,
    0x92070101, 0x92070103, 0x92070104, 0x92070105, 0x92070106, 0x92070107,
    0x92070108, 0x92070109, 0x9207010A, 0x92070202, 0x92070207, 0x92070216,
    0x92080000, 0x92080100, 0x9208010B, 0x92080215, 0x92080300, 0x9208030B,
    0x9208030C, 0x92080312, 0x92090000, 0x92090102, 0x92090103, 0x9209020D,
    0x920A0000, 0x920A0103, 0x920A0104, 0x920A0105, 0x920A0106, 0x920A0107,
    0x920A0109, 0x920A020D, 0x920A020F, 0x920A0210, 0x920B0000, 0x920B0113,
    0x920B0114, 0x920B0200, 0x920B0201, 0x920B0202, 0x920C0000, 0x920C0101,
    0x920C0202, 0x920C0302, 0x920D0000, 0x920E0000, 0x920F0000, 0x920F0100,
    0x920F0103, 0x920F0104, 0x920F0105, 0x920F0106, 0x920F0107, 0x920F0109,
    0x920F010A, 0x920F010B, 0x920F010C, 0x920F010D, 0x920F010F, 0x920F0110,
    0x920F0112, 0x92100000, 0x92100100, 0x92100101, 0x92100200, 0x92110000,
    game_id::CUT_NONE,
};

constexpr bool gameIdCutListSorted() {
    for (u32 i = 1; i < game_id::LISTED_CUT_NUM; ++i)
        if (kGameIdCutList[i - 1] >= kGameIdCutList[i]) return false;
    return kGameIdCutList[game_id::LISTED_CUT_NUM - 1] == game_id::CUT_END;
}
static_assert(gameIdCutListSorted(), "the cut list is searched by halves");

struct GameIdPlaceKind {
    u32 sceneId;
    s32 kind;
};
// Scene 0 first within each episode; episode 0's scene 2 has no row.
constexpr GameIdPlaceKind kGameIdPlaceKinds[game_id::PLACE_KIND_ROW_NUM] = {
    {0x91000000, -1}, {0x91000100, 8},
    {0x91010000, -1}, {0x91010100, 0}, {0x91010200, 6}, {0x91010300, 0},
    {0x91020000, -1}, {0x91020100, 5}, {0x91020200, 0},
    {0x91030000, -1}, {0x91030100, 3}, {0x91030200, 0},
    {0x91040000, -1}, {0x91040100, 0},
    {0x91050000, -1}, {0x91050100, 0}, {0x91050200, 5}, {0x91050300, 5},
    {0x91060000, -1}, {0x91060100, 1}, {0x91060200, 0},
    {0x91070000, -1}, {0x91070100, 0}, {0x91070200, 0},
    {0x91080000, -1}, {0x91080100, 0}, {0x91080200, 0}, {0x91080300, 0},
    {0x91090000, -1}, {0x91090100, 5}, {0x91090200, 0},
    {0x910A0000, -1}, {0x910A0100, 0}, {0x910A0200, 0},
    {0x910B0000, -1}, {0x910B0100, 0}, {0x910B0200, 4},
    {0x910C0000, -1}, {0x910C0100, 2}, {0x910C0200, 2}, {0x910C0300, 2},
    {0x910D0000, -1},
    {0x910E0000, -1},
    {0x910F0000, -1}, {0x910F0100, 7},
    {0x91100000, -1}, {0x91100100, 0}, {0x91100200, 0},
};

constexpr u32 gameIdKind(u32 id) { return id >> 24; }
constexpr u32 gameIdEpisodeByte(u32 id) { return (id >> 16) & 0xFF; }

// The episode number 0..0x10 of a proper episode id, else -1.
s32 gameIdRealEpisode(u32 episodeId) {
    if (gameIdKind(episodeId) != game_id::KIND_EPISODE || (episodeId & 0xFFFF) != 0) return -1;
    const u32 n = gameIdEpisodeByte(episodeId);
    return n < game_id::EPISODE_NUM ? static_cast<s32>(n) : -1;
}

}  // namespace

s32 getSceneCount(u32 episodeId) {
    const s32 n = gameIdRealEpisode(episodeId);
    return n < 0 ? 0 : kGameIdSceneCounts[n];
}

u32 getFirstSceneID(u32 episodeId) {
    if (episodeId == game_id::EPISODE_END) return game_id::SCENE_END;
    const s32 n = gameIdRealEpisode(episodeId);
    return n < 0 ? game_id::SCENE_NONE : 0x91000000u | static_cast<u32>(n) << 16;
}

u32 getEndSceneID(u32 episodeId) {
    if (episodeId == game_id::EPISODE_END) return game_id::SCENE_END;
    const s32 n = gameIdRealEpisode(episodeId);
    if (n < 0) return game_id::SCENE_NONE;
    return getFirstSceneID(makeEpisodeID(static_cast<u32>(n) + 1));
}

u32 sceneToEpisodeID(u32 sceneId) {
    if (sceneId == game_id::SCENE_NONE) return game_id::EPISODE_NONE;
    if (sceneId == game_id::SCENE_END) return game_id::EPISODE_END;
    return 0x90000000u | (sceneId & 0x00FF0000u);
}

s32 getSceneNo(u32 sceneId) {
    if (sceneId == game_id::SCENE_NONE || sceneId == game_id::SCENE_END) return -1;
    return static_cast<s32>((sceneId >> 8) & 0xFF);
}

u32 makeSceneID(u32 episodeId, s32 sceneNo) {
    if (episodeId == game_id::EPISODE_NONE) return game_id::SCENE_NONE;
    if (episodeId == game_id::EPISODE_END) return game_id::SCENE_END;
    if (sceneNo < 0 || sceneNo >= getSceneCount(episodeId)) return game_id::SCENE_NONE;
    return 0x91000000u | (episodeId & 0x00FF0000u) | static_cast<u32>(sceneNo) << 8;
}

u32 makeSceneIDFromNo(u32 episodeNo, s32 sceneNo) {
    if (episodeNo == 0xFF) return game_id::SCENE_NONE;
    if (episodeNo == game_id::EPISODE_NUM) return game_id::SCENE_END;
    return makeSceneID(makeEpisodeID(episodeNo), sceneNo);
}

bool isSceneID(u32 id) { return gameIdKind(id) == game_id::KIND_SCENE && id != game_id::SCENE_NONE && id != game_id::SCENE_END; }

u16 sceneIDToCode(u32 sceneId) {
    return isSceneID(sceneId) ? static_cast<u16>(sceneId >> 8) : game_id::SCENE_CODE_NONE;
}

u32 codeToSceneID(u16 code) {
    return code == game_id::SCENE_CODE_NONE ? game_id::SCENE_NONE : 0x91000000u | static_cast<u32>(code) << 8;
}

s32 getEpisodeNo(u32 id) {
    const u32 n = gameIdEpisodeByte(id);
    return n > game_id::EPISODE_NUM ? -1 : static_cast<s32>(n);
}

s32 getSceneEpisodeNo(u32 sceneId) { return getEpisodeNo(sceneToEpisodeID(sceneId)); }

s32 getCutEpisodeNo(u32 cutId) { return getEpisodeNo(cutToEpisodeID(cutId)); }

u32 makeEpisodeID(u32 episodeNo) {
    return episodeNo > game_id::EPISODE_NUM ? game_id::EPISODE_NONE : 0x90000000u | episodeNo << 16;
}

u32 SceneID::next(u32& sceneId) {
    const u32 episode = sceneToEpisodeID(sceneId);
    const s32 scene = getSceneNo(sceneId);
    if (scene + 1 == getSceneCount(episode)) {
        // none gives -1 + 1 = episode 0; the end marker's successor is none
        const s32 n = episode == game_id::EPISODE_NONE ? -1 : getEpisodeNo(episode);
        sceneId = getFirstSceneID(makeEpisodeID(static_cast<u32>(n + 1)));
    } else {
        sceneId = makeSceneID(episode, scene + 1);
    }
    return sceneId;
}

u32 cutToEpisodeID(u32 cutId) {
    if (cutId == game_id::CUT_NONE) return game_id::EPISODE_NONE;
    if (cutId == game_id::CUT_END) return game_id::EPISODE_END;
    return 0x90000000u | (cutId & 0x00FF0000u);
}

u32 cutToSceneID(u32 cutId) {
    if (cutId == game_id::CUT_NONE) return game_id::SCENE_NONE;
    if (cutId == game_id::CUT_END) return game_id::SCENE_END;
    return 0x91000000u | (cutId & 0x00FFFF00u);
}

s32 getCutSceneNo(u32 cutId) {
    // A cut of the none or end episode has no scene, whatever its scene byte.
    const u32 episode = gameIdEpisodeByte(cutId);
    if (cutId == game_id::CUT_NONE || cutId == game_id::CUT_END || episode == 0xFF || episode == game_id::EPISODE_NUM)
        return -1;
    return static_cast<s32>((cutId >> 8) & 0xFF);
}

s32 getCutNo(u32 cutId) {
    if (cutId == game_id::CUT_NONE || cutId == game_id::CUT_END) return -1;
    return static_cast<s32>(cutId & 0xFF);
}

bool isCutID(u32 id) { return gameIdKind(id) == game_id::KIND_CUT && id != game_id::CUT_NONE && id != game_id::CUT_END; }

bool isListedCutID(u32 cutId) {
    return std::binary_search(kGameIdCutList, kGameIdCutList + game_id::LISTED_CUT_NUM, cutId);
}

u32 getListedCutID(u32 index) { return index < game_id::LISTED_CUT_NUM ? kGameIdCutList[index] : game_id::CUT_NONE; }

u32 makeCutID(u32 sceneId, s32 cutNo) {
    if (sceneId == game_id::SCENE_NONE) return game_id::CUT_NONE;
    if (sceneId == game_id::SCENE_END) return game_id::CUT_END;
    if (cutNo < 0 || cutNo > 0xFF) return game_id::CUT_NONE;
    const u32 candidate = 0x92000000u | (sceneId & 0x00FFFF00u) | static_cast<u32>(cutNo);
    return isListedCutID(candidate) ? candidate : game_id::CUT_NONE;
}

u32 makeCutIDFromNo(u32 episodeNo, s32 sceneNo, s32 cutNo) {
    if (episodeNo > game_id::EPISODE_NUM) return game_id::CUT_NONE;
    if (episodeNo == game_id::EPISODE_NUM) return game_id::CUT_END;
    const u32 episode = makeEpisodeID(episodeNo);
    if (sceneNo < 0 || sceneNo >= getSceneCount(episode)) return game_id::CUT_NONE;
    return makeCutID(makeSceneID(episode, sceneNo), cutNo);
}

s32 getScenePlaceKind(u32 sceneId) {
    if (sceneId == game_id::SCENE_NONE) return -1;
    for (const GameIdPlaceKind& row : kGameIdPlaceKinds)
        if (row.sceneId == sceneId) return row.kind;
    return -1;
}

s32 getCutPlaceKind(u32 cutId) { return getScenePlaceKind(cutToSceneID(cutId)); }

s32 makeSceneFlagID(u32 episodeNo, u32 sceneNo, u32 flagNo) {
    return static_cast<s32>((episodeNo & 0xFF) << 12 | (sceneNo & 0xF) << 8 | (flagNo & 0xFF));
}

s32 getSceneFlagEpisodeNo(s32 flagId) { return flagId == game_id::SCENE_FLAG_NONE ? -1 : (flagId >> 12) & 0xFF; }

s32 getSceneFlagSceneNo(s32 flagId) { return flagId == game_id::SCENE_FLAG_NONE ? -1 : (flagId >> 8) & 0xF; }

s32 getSceneFlagNo(s32 flagId) { return flagId == game_id::SCENE_FLAG_NONE ? -1 : flagId & 0xFF; }
