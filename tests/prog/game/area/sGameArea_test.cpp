#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/unit/cUnit.h"
#include "engine/unit/sUnit.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/game_systems/sGameFlags.h"

namespace {

// A story of test areas below a root of their own:
//   tGameRoot - tEpisode21 (scene 0x910d0100) - tCut2100, tCut2101
//             - tEpisode11, tEpisode12 (scenes 0x910e0100, 0x910e0200)
//             - tPlainArea (an id made from its name)
// Each counts its operations and loads after `loadFrames` asks.
class tCountedArea : public cArea {
    KZ_DTI_DECLARE(tCountedArea)
public:
    // Areas made so far: a recreated area may reuse the old one's address.
    tCountedArea() : serial(++sMade) {}
    bool load() override {
        ++loads;
        return loads > loadFrames;
    }
    void begin() override { ++begins; }
    void move() override { ++moves; }
    void unload() override {
        const sGameArea* areas = sGameArea::getInstance();
        unloadedWhileReloading = areas && areas->isReloading();
        sLastUnloadReloading = unloadedWhileReloading;
    }
    s32 loads = 0, begins = 0, moves = 0;
    s32 loadFrames = 0;
    bool unloadedWhileReloading = false;
    const s32 serial;
    static inline bool sLastUnloadReloading = false;
    static inline s32 sMade = 0;
};
KZ_DTI_DEFINE(tCountedArea, cArea, 0, KzDTI::FLAG_ABSTRACT | KzDTI::FLAG_HIDDEN);

#define GAME_AREA_TEST_CLASS(Name, Parent, Id)                      \
    class Name : public tCountedArea {                              \
        KZ_DTI_DECLARE(Name)                                        \
    public:                                                         \
        KzDTI* getParentArea() override { return &Parent::DTI; }    \
    };                                                              \
    KZ_DTI_DEFINE(Name, tCountedArea, Id, KzDTI::FLAG_HIDDEN)

class tGameRoot : public tCountedArea {
    KZ_DTI_DECLARE(tGameRoot)
};
KZ_DTI_DEFINE(tGameRoot, tCountedArea, 0, KzDTI::FLAG_HIDDEN);
GAME_AREA_TEST_CLASS(tEpisode21, tGameRoot, 0x910d0100u);
GAME_AREA_TEST_CLASS(tEpisode11, tGameRoot, 0x910e0100u);
GAME_AREA_TEST_CLASS(tEpisode12, tGameRoot, 0x910e0200u);
GAME_AREA_TEST_CLASS(tPlainArea, tGameRoot, 0);
GAME_AREA_TEST_CLASS(tCut2100, tEpisode21, 0x920d0100u);
GAME_AREA_TEST_CLASS(tCut2101, tEpisode21, 0x920d0101u);
#undef GAME_AREA_TEST_CLASS

// Game flag 0 (another scene) and 1 (another cut of the same scene) of a
// jump, by the class ids of the two areas.
TEST(GameAreaJumpFlags, ByTheIdsOfBothAreas) {
    struct Case {
        u32 from, to, flags;
    };
    const Case cases[] = {
        {0x92020100u, 0x92020101u, 2},  // another cut of the scene
        {0x92020100u, 0x92020100u, 0},  // the same cut again
        {0x91010100u, 0x91010200u, 1},  // another scene
        {0x91020100u, 0x92020100u, 0},  // a scene to its cut with the same low byte
        {0x91020100u, 0x92020105u, 2},  // a scene to another of its cuts
        {0x92020100u, 0x92020200u, 1},  // a cut of another scene
        {0x92020100u, 0x92030100u, 1},  // of another episode
        {0x12345678u, 0x92020100u, 1},  // into the story from outside it
        {0x92020100u, 0x12345678u, 0},  // out of the story
        {0x92020100u, KzDTI::nameId("aEpisodeTitle"), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(game_area::jumpGameFlags(c.from, c.to), c.flags) << std::hex << c.from << " " << c.to;
    // An id made from a class name never looks like a story id.
    EXPECT_NE(KzDTI::nameId("aEpisodeTitle") >> 28, 9u);
}

class GameAreaTest : public ::testing::Test {
protected:
    // Runs frames until the top area is started (at most `limit`).
    void settle(int limit = 10) {
        for (int i = 0; i < limit; ++i) {
            areas.move();
            const cArea* top = areas.getCurrentArea();
            if (top && top->mInit && !areas.getJumpTarget()) return;
        }
    }
    cFlagsInterface* game() { return flags.getGameFlags(); }
    bool systemFlag0() { return flags.getSystemFlags()->check(game_flags::SYSTEM_AREA_READY); }

    sGameFlags flags;
    sGameArea areas;
};

TEST_F(GameAreaTest, RequestSetsTheGameFlagsOfTheJumpFromTheTopArea) {
    struct Step {
        KzDTI* to;
        bool flag0, flag1;
    };
    const Step steps[] = {
        {&tCut2100::DTI, false, false},  // from an empty stack: nothing compared
        {&tCut2101::DTI, false, true},
        {&tEpisode11::DTI, true, false},
        {&tEpisode12::DTI, true, false},
        {&tPlainArea::DTI, false, false},
    };
    game()->on(0);
    game()->on(1);
    bool first = true;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to->getName());
        areas.requestJump(s.to);
        EXPECT_EQ(areas.getRequestedArea(), s.to);
        if (first) {
            // An empty stack leaves the flags alone.
            EXPECT_TRUE(game()->check(0));
            game()->off(0);
            game()->off(1);
            first = false;
        } else {
            EXPECT_EQ(game()->check(0), s.flag0);
            EXPECT_EQ(game()->check(1), s.flag1);
        }
        settle();
        EXPECT_EQ(areas.getCurrentAreaDTI(), s.to);
        // Remembered until the new top area has started.
        EXPECT_EQ(areas.getRequestedArea(), nullptr);
    }
}

TEST_F(GameAreaTest, SystemFlag0IsOnOnlyWhileTheTopAreaHasStarted) {
    areas.requestJump(&tEpisode11::DTI);
    settle();
    EXPECT_TRUE(systemFlag0());
    areas.requestJump(&tEpisode12::DTI);
    areas.move();  // the jump: a new area that has not loaded yet
    ASSERT_EQ(areas.getCurrentAreaDTI(), &tEpisode12::DTI);
    auto* top = static_cast<tCountedArea*>(areas.getCurrentArea());
    top->loadFrames = 2;
    EXPECT_FALSE(systemFlag0());
    EXPECT_EQ(areas.getRequestedArea(), &tEpisode12::DTI);
    areas.move();
    areas.move();
    EXPECT_FALSE(systemFlag0());
    areas.move();
    EXPECT_TRUE(systemFlag0());
    EXPECT_EQ(areas.getRequestedArea(), nullptr);
    areas.cleanup();
    areas.move();
    EXPECT_FALSE(systemFlag0());
}

TEST_F(GameAreaTest, RequestForTheTopAreaRecreatesIt) {
    areas.requestJump(&tCut2100::DTI);
    settle();
    cArea* bottom = areas.getArea(0);
    areas.requestJump(&tCut2100::DTI);
    settle();
    auto* after = static_cast<tCountedArea*>(areas.getCurrentArea());
    EXPECT_EQ(areas.getArea(0), bottom);
    EXPECT_EQ(after->begins, 1);
    EXPECT_EQ(after->loads, 1);
}

// The jump after an unloaded cut waits for the units it killed; the areas
// keep stepping meanwhile, and Fix units hold nothing.
TEST_F(GameAreaTest, DyingUnitsHoldTheJumpWhileAreasKeepStepping) {
    sUnit units(35, 64);
    auto* dying = new cUnit;
    auto* fixed = new cUnit;
    ASSERT_TRUE(units.addUnit(30, dying, 0));
    ASSERT_TRUE(units.addUnit(3, fixed, 0));
    fixed->setFix(true);
    fixed->setState(cUnit::STATE_DYING);

    areas.requestJump(&tCut2100::DTI);
    settle();
    auto* cut = static_cast<tCountedArea*>(areas.getCurrentArea());
    auto* scene = static_cast<tCountedArea*>(areas.getArea(0));
    const s32 cutSerial = cut->serial;

    for (u32 state : {cUnit::STATE_KILL, cUnit::STATE_DYING}) {
        SCOPED_TRACE(state);
        dying->setState(state);
        areas.setWaitDying();
        areas.requestJump(&tCut2101::DTI);
        const s32 cutMoves = cut->moves, sceneMoves = scene->moves;
        for (int i = 0; i < 3; ++i) areas.move();
        EXPECT_EQ(areas.getCurrentArea(), cut);
        EXPECT_EQ(cut->moves, cutMoves + 3);
        EXPECT_EQ(scene->moves, sceneMoves + 3);
        EXPECT_NE(areas.getFlag() & sGameArea::FLAG_WAIT_DYING, 0u);
        areas.requestJump(&tCut2100::DTI);  // stays where it is once let go
    }
    // Once the units are gone the jump goes ahead, and the kept areas step
    // once in that frame, not twice.
    dying->setState(cUnit::STATE_ACTIVE);
    const s32 sceneMoves = scene->moves;
    areas.move();
    EXPECT_EQ(scene->moves, sceneMoves + 1);
    settle();
    EXPECT_EQ(areas.getFlag() & sGameArea::FLAG_WAIT_DYING, 0u);
    EXPECT_EQ(areas.getCurrentAreaDTI(), &tCut2100::DTI);
    EXPECT_NE(static_cast<tCountedArea*>(areas.getCurrentArea())->serial, cutSerial);  // recreated

    // Without the wait a dying unit holds nothing.
    dying->setState(cUnit::STATE_DYING);
    areas.requestJump(&tCut2101::DTI);
    settle();
    EXPECT_EQ(areas.getCurrentAreaDTI(), &tCut2101::DTI);
    dying->setState(cUnit::STATE_ACTIVE);
    fixed->setState(cUnit::STATE_ACTIVE);
}

// A reload of a cut: the next jump data becomes the current one, every area
// is made again and sees the reload while it is unloaded.
TEST(GameAreaReload, ReloadOfACutReplaysTheJumpThatStartedIt) {
    sGameSystemsHolder<game_systems::Game> holder;  // makes the flag system too
    sGameArea areas;
    areas.requestJump(&tCut2101::DTI);
    for (int i = 0; i < 4; ++i) areas.move();
    ASSERT_EQ(areas.getCurrentAreaDTI(), &tCut2101::DTI);
    cAreaJumpData* current = holder.getData().getCurrentJumpData();
    cAreaJumpData* next = holder.getData().getNextJumpData();
    ASSERT_TRUE(current && next);
    current->setCutId(static_cast<s32>(0x920d0101u));
    current->setStageNo(7);
    current->setPointNo(3);
    next->clear();
    tCountedArea::sLastUnloadReloading = false;
    areas.reload();
    EXPECT_TRUE(tCountedArea::sLastUnloadReloading);
    EXPECT_FALSE(areas.isReloading());
    EXPECT_EQ(next->getCutId(), static_cast<s32>(0x920d0101u));
    EXPECT_EQ(next->getStageNo(), 7);
    EXPECT_EQ(next->getPointNo(), 3);
    ASSERT_EQ(areas.getAreaNum(), 3u);  // root, scene, cut
    EXPECT_FALSE(areas.getCurrentArea()->mInit);
    areas.move();
    EXPECT_TRUE(areas.getCurrentArea()->mInit);

    // A reload of a scene leaves the jump data alone.
    areas.requestJump(&tEpisode11::DTI);
    for (int i = 0; i < 4; ++i) areas.move();
    next->clear();
    areas.reload();
    EXPECT_EQ(next->getCutId(), static_cast<s32>(0x92FF0000u));
}

// The in-game area keeps its game holder through a reload: the new one
// adopts it; leaving the game deletes it.
TEST(GameAreaReload, InGameAreaKeepsItsHolderThroughAReload) {
    sGameArea areas;
    areas.requestJump(&aGame::DTI);
    for (int i = 0; i < 4; ++i) areas.move();
    auto* game = static_cast<aGame*>(areas.getCurrentArea());
    ASSERT_TRUE(game && game->mInit);
    auto* holder = game->getGameHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(sGameSystemsHolder<game_systems::Game>::peekInstance(), holder);
    areas.reload();
    areas.move();
    auto* again = static_cast<aGame*>(areas.getCurrentArea());
    ASSERT_TRUE(again && again->mInit);
    EXPECT_EQ(again->getGameHolder(), holder);
    areas.requestJump(&tGameRoot::DTI);
    areas.move();
    EXPECT_EQ(sGameSystemsHolder<game_systems::Game>::peekInstance(), nullptr);
}

}  // namespace
