#include "prog/game/area/sGameArea.h"

#include "engine/unit/cUnit.h"
#include "engine/unit/sUnit.h"
#include "prog/game/game_systems/sGameFlags.h"

KZ_DTI_DEFINE(sGameArea, sArea, 0, 0);

namespace {

using GameAreaGameHolder = sGameSystemsHolder<game_systems::Game>;
using GameAreaEpisodeHolder = sGameSystemsHolder<game_systems::Episode>;
using GameAreaCutHolder = sGameSystemsHolder<game_systems::Cut>;

constexpr u32 kStoryIdTop = 9;
constexpr u32 kCutKind = 0x92;

bool isStoryId(u32 id) { return (id >> 28) == kStoryIdTop; }

u32 areaIdOf(const cArea* area) { return area ? area->getDTI()->getID() : 0; }

}  // namespace

namespace game_area {

u32 jumpGameFlags(u32 fromId, u32 toId) {
    if (!isStoryId(toId)) return 0;
    // The same episode and scene: another cut of it, or the very cut again.
    if (isStoryId(fromId) && ((fromId ^ toId) & 0x00FFFF00u) == 0) return (fromId & 0xFFu) != (toId & 0xFFu) ? 2u : 0u;
    return 1u;
}

}  // namespace game_area

sGameArea::sGameArea() = default;

sGameArea::~sGameArea() {
    delete mpCutHolder;
    mpCutHolder = nullptr;
    delete mpEpisodeHolder;
    mpEpisodeHolder = nullptr;
    delete mpGameHolder;
    mpGameHolder = nullptr;
}

sGameArea* sGameArea::getInstance() {
    sArea* area = sArea::getInstance();
    return area && area->isKindOf(DTI) ? static_cast<sGameArea*>(area) : nullptr;
}

KzDTI* sGameArea::getCurrentAreaDTI() const {
    const cArea* top = getCurrentArea();
    return top ? top->getDTI() : nullptr;
}

void sGameArea::requestJump(KzDTI* area) {
    // The invited-lobby guide that an invitation would hold is not part of
    // the program yet: no request is refused for it.
    mpRequestedArea = area;
    sGameFlags* flags = sGameFlags::peekInstance();
    cFlagsInterface* game = flags ? flags->getGameFlags() : nullptr;
    if (game && getAreaNum() != 0) {
        game->off(0);
        game->off(1);
        const u32 bits = game_area::jumpGameFlags(areaIdOf(getCurrentArea()), area ? area->getID() : 0);
        if (bits & 1u) game->on(0);
        if (bits & 2u) game->on(1);
    }
    sArea::requestJump(area);
}

bool sGameArea::hasDyingUnits() {
    sUnit* units = sUnit::getInstance();
    if (!units) return false;
    // Only whether some unit dies matters, not which: the lines are walked
    // eight at a time, so that the walks' loads overlap instead of waiting on
    // one chain of links. A dying camera offset holds the switch like any
    // other unit.
    constexpr u32 kWalks = 8;
    static_assert(sUnit::MOVE_LINE_MAX % kWalks == 0);
    bool found = false;
    units->lock();
    for (u32 first = 0; first < sUnit::MOVE_LINE_MAX && !found; first += kWalks) {
        const cUnit* walk[kWalks];
        for (u32 k = 0; k < kWalks; ++k) walk[k] = units->getLine(first + k)->mpHead;
        for (bool any = true; any && !found;) {
            any = false;
            for (const cUnit*& unit : walk) {
                if (!unit) continue;
                const u32 flags = unit->getFlags();
                const u32 state = flags & cUnit::FLAG_STATE_MASK;
                found |= (state == cUnit::STATE_KILL || state == cUnit::STATE_DYING) && !(flags & cUnit::FLAG_FIX);
                unit = unit->mpNext;
                any = true;
            }
        }
    }
    units->unlock();
    return found;
}

void sGameArea::move() {
    if (mpRequestedArea && (mFlag & FLAG_WAIT_DYING)) {
        if (hasDyingUnits()) {
            // The areas keep running; nothing loads, starts or switches.
            for (u32 i = 0; i < AREA_MAX; ++i) {
                cArea* area = getArea(i);
                if (!area) break;
                if (area->mInit) area->move();
            }
            return;
        }
    }
    mFlag &= ~FLAG_WAIT_DYING;
    sArea::move();

    const cArea* top = getCurrentArea();
    if (sGameFlags* flags = sGameFlags::peekInstance())
        if (cFlagsInterface* system = flags->getSystemFlags()) system->set(game_flags::SYSTEM_AREA_READY, top && top->mInit);

    moveViewerHolders();

    top = getCurrentArea();
    if (mpRequestedArea && !getJumpTarget() && (!top || top->mInit)) mpRequestedArea = nullptr;
}

void sGameArea::moveViewerHolders() {
    const KzDTI* viewer = KzDTI::find("aViewer");
    const cArea* top = getCurrentArea();
    if (!viewer || !top || !top->mInit || !top->isKindOf(viewer)) return;
    if (!mpGameHolder && !GameAreaGameHolder::peekInstance()) mpGameHolder = new GameAreaGameHolder;
    if (!mpEpisodeHolder && !GameAreaEpisodeHolder::peekInstance()) mpEpisodeHolder = new GameAreaEpisodeHolder;
    if (!mpCutHolder && !GameAreaCutHolder::peekInstance()) mpCutHolder = new GameAreaCutHolder;
    if (mpGameHolder) mpGameHolder->move();
    if (mpEpisodeHolder) mpEpisodeHolder->move();
    if (mpCutHolder) mpCutHolder->move();
}

void sGameArea::reload() {
    mFlag |= FLAG_RELOADING;
    const cArea* top = getCurrentArea();
    if (top && (areaIdOf(top) >> 24) == kCutKind) {
        // The reloaded cut starts where the current one started.
        if (GameAreaGameHolder* holder = GameAreaGameHolder::peekInstance()) {
            cSystemData<game_systems::Game>& data = holder->getData();
            const cAreaJumpData* current = data.getCurrentJumpData();
            cAreaJumpData* next = data.getNextJumpData();
            if (current && next) {
                next->setCutId(current->getCutId());
                next->setStageNo(current->getStageNo());
                next->setPointNo(current->getPointNo());
            }
        }
    }
    sArea::reload();
    mFlag &= ~FLAG_RELOADING;
}
