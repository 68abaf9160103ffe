#include "prog/game/unit/sGameUnit.h"

KZ_DTI_DEFINE(sGameUnit, sUnit, 0, 0);

namespace {

const char* const kLineNames[sGameUnit::LINE_NUM] = {
    "PreProcess", "AlwaysScheduler", "Scheduler", "CockpitScheduler", "FSM", "Scroll", "Filter", "Intel",
    "CharaTop", "PrePlayer", "Player", "Navi", "Camera", "Enemy", "Skelth", "Weapon", "ObjModel", "Item",
    "Effect", "ActionCommand", "Light", "CoopDead", "Cockpit", "CockpitBlur", "CockpitUnit", "ScreenUnit",
    "ScreenLight", "ScreenSpace", "Message", "Fade", "KeyItem", "PostProcess", "DebugDraw", "Setup", "Guide",
};

constexpr u32 kFirstGameGroup = 16;
const char* const kGroupNames[] = {
    "Default", "Player", "Enemy", "ObjModel", "Scroll", "Block00",
    "Block01", "Block02", "Block03", "MoveCut", "MoveCutTmp", "SoundZone",
};

}  // namespace

sGameUnit::sGameUnit() : sUnit(LINE_NUM, GROUP_MAX) {
    // The player's units run in list order on the game thread.
    MoveLine* player = getLine(LINE_PLAYER);
    player->mFlags &= ~MoveLine::FLAG_PARALLEL;
}

sGameUnit::~sGameUnit() = default;

const char* getMoveLineName(u32 line) { return line < sGameUnit::LINE_NUM ? kLineNames[line] : "Undefined"; }

const char* getUnitGroupName(u32 group) {
    if (group < kFirstGameGroup) return "";
    const u32 i = group - kFirstGameGroup;
    return i < sizeof(kGroupNames) / sizeof(kGroupNames[0]) ? kGroupNames[i] : "Undefined";
}

const char* sGameUnit::getLineName(u32 n) { return getMoveLineName(n); }

const char* sGameUnit::getGroupName(u32 n) {
    if (n < kFirstGameGroup) return sUnit::getGroupName(n);
    return getUnitGroupName(n);
}

void sGameUnit::setupUnit(cUnit* unit) {
    if (!unit || unit->getMoveLine() != cUnit::NO_LINE) return;
    MoveLine* setup = getLine(LINE_SETUP);
    setup->mFlags &= ~(MoveLine::FLAG_PARALLEL | MoveLine::FLAG_PAUSE);
    if (!addUnit(LINE_SETUP, unit, 0)) return;
    const bool move = (unit->getFlags() & cUnit::FLAG_MOVE) != 0;
    unit->setFlagBits(cUnit::FLAG_MOVE, false);
    moveLine(LINE_SETUP);
    unit->setFlagBits(cUnit::FLAG_MOVE, move);
    removeUnit(unit);
}
