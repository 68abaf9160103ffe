#include "prog/game/system/sGameScene.h"

KZ_DTI_DEFINE(sGameScene, sScene, 0, 0);

namespace {

// Bits 29 and 30 have no name.
const SceneGroupName kGameLightGroups[] = {
    {"Scroll", 1u << 0},         {"ObjPlayer", 1u << 1},      {"ObjActress", 1u << 2},
    {"ObjEnemy", 1u << 3},       {"ObjEtc", 1u << 4},         {"OMNoReaction", 1u << 5},
    {"OMReaction", 1u << 6},     {"Effect00", 1u << 7},       {"Effect01", 1u << 8},
    {"Effect02", 1u << 9},       {"Effect03", 1u << 10},      {"Item", 1u << 11},
    {"MuzzleScroll", 1u << 12},  {"MuzzlePlayer", 1u << 13},  {"MuzzleActress", 1u << 14},
    {"MuzzleEnemyEtc", 1u << 15}, {"ScrollEtc00", 1u << 16},  {"ScrollEtc01", 1u << 17},
    {"Demo00", 1u << 18},        {"Demo01", 1u << 19},        {"Demo02", 1u << 20},
    {"Demo03", 1u << 21},        {"ObjPlayerEtc", 1u << 22},  {"ScrollEtc02", 1u << 23},
    {"CockpitMap", 1u << 24},    {"OMEtc00", 1u << 25},       {"OMEtc01", 1u << 26},
    {"ObjEnemy01", 1u << 27},    {"ScreenSpace", 1u << 28},   {"Soft", 1u << 31},
    {nullptr, 0},
};

}  // namespace

sGameScene::sGameScene() : sScene(DEFAULT_CAPACITY) { setLockFlag(true); }

sGameScene::~sGameScene() = default;

const SceneGroupName* sGameScene::getLightGroupNames() { return kGameLightGroups; }

s32 sGameScene::getTextureDetail(const char* path) {
    const s32 detail = mTextureDetailEdit.getDetail(path);
    return detail == -1 ? sScene::getTextureDetail(path) : detail;
}
