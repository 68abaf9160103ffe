#include <gtest/gtest.h>

#include "engine/app/sKeyboard.h"
#include "engine/app/sMouse.h"
#include "engine/unit/rScheduler.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"
#include "prog/game/area/aGame.h"
#include "prog/game/area/aQuenvarLogo.h"
#include "prog/game/area/aQuenvarTitle.h"
#include "prog/game/area/aTitle.h"
#include "prog/game/area/sGameArea.h"
#include "prog/game/game_systems/sGameFlags.h"

namespace {

// The tools' viewer area, as the area system knows it by name.
class aViewer : public cArea {
    KZ_DTI_DECLARE(aViewer)
};
KZ_DTI_DEFINE(aViewer, cArea, 0, KzDTI::FLAG_HIDDEN);

using TitleGameHolder = sGameSystemsHolder<game_systems::Game>;

cFlagsInterface* titleTestGameFlags() { return sGameFlags::getInstance()->getGameFlags(); }

// Frames until the top area is of the class and started; false after 10.
bool runUntilStarted(sGameArea& areas, const KzDTI& dti) {
    for (int i = 0; i < 10; ++i) {
        areas.move();
        const cArea* top = areas.getCurrentArea();
        if (top && top->mInit && top->getDTI() == &dti) return true;
    }
    return false;
}

TEST(TitleAreas, LogoGoesOnToTheTitleAboveTheGameArea) {
    sGameArea areas;
    areas.requestJump(&aGame::DTI);
    ASSERT_TRUE(runUntilStarted(areas, aGame::DTI));
    sGameFlags::getInstance()->getSystemFlags()->on(1);
    areas.requestJump(&aQuenvarLogo::DTI);
    ASSERT_TRUE(runUntilStarted(areas, aQuenvarLogo::DTI));
    EXPECT_FALSE(sGameFlags::getInstance()->getSystemFlags()->check(1));
    // Started, then waiting for the start screen, then running it; at its
    // end the title.
    ASSERT_TRUE(runUntilStarted(areas, aQuenvarTitle::DTI));
    EXPECT_EQ(areas.getArea(0)->getDTI(), &aGame::DTI);
    EXPECT_EQ(aQuenvarTitle::getCurrent(), areas.getCurrentArea());
}

TEST(TitleAreas, TitleOpensForAFirstStartOrAReturnFromAGame) {
    sKeyboard keyboard;
    sMouse mouse;
    sGameArea areas;
    areas.requestJump(&aGame::DTI);
    ASSERT_TRUE(runUntilStarted(areas, aGame::DTI));
    for (bool returning : {false, true}) {
        SCOPED_TRACE(returning);
        keyboard.mActive = false;
        mouse.mActive = false;
        cFlagsInterface* game = titleTestGameFlags();
        game->set(4, returning);
        game->on(5);
        game->on(11);
        areas.requestJump(&aQuenvarTitle::DTI);
        ASSERT_TRUE(runUntilStarted(areas, aQuenvarTitle::DTI));
        // A first start switches input on; a return leaves it to the menus.
        EXPECT_EQ(keyboard.mActive, !returning);
        EXPECT_EQ(mouse.mActive, !returning);
        EXPECT_FALSE(game->check(5));
        EXPECT_FALSE(game->check(11));
        EXPECT_EQ(game->check(4), returning);
    }
    areas.cleanup();
    EXPECT_EQ(aQuenvarTitle::getCurrent(), nullptr);
}

TEST(TitleAreas, LogoArchiveByRegion) {
    EXPECT_STREQ(aQuenvarTitle::getLogoArchivePath(1), "archive\\id_gqr\\20_title\\logo_JP");
    EXPECT_STREQ(aQuenvarTitle::getLogoArchivePath(3), "archive\\id_gqr\\20_title\\logo_EU");
    for (s32 other : {-1, 0, 2, 4})
        EXPECT_STREQ(aQuenvarTitle::getLogoArchivePath(other), "archive\\id_gqr\\20_title\\logo_US") << other;
}

// While the viewer runs, the area system keeps the scope holders nobody
// else made, moves them, and deletes them with itself.
TEST(TitleAreas, ViewerAreaGetsTheMissingScopeHolders) {
    {
        sGameArea areas;
        areas.requestJump(&aViewer::DTI);
        areas.move();
        EXPECT_EQ(TitleGameHolder::peekInstance(), nullptr);  // jumped, not yet started
        areas.move();
        EXPECT_NE(TitleGameHolder::peekInstance(), nullptr);
        EXPECT_NE(sGameSystemsHolder<game_systems::Episode>::peekInstance(), nullptr);
        EXPECT_NE(sGameSystemsHolder<game_systems::Cut>::peekInstance(), nullptr);
    }
    EXPECT_EQ(TitleGameHolder::peekInstance(), nullptr);
    EXPECT_EQ(sGameSystemsHolder<game_systems::Cut>::peekInstance(), nullptr);

    {
        // A holder that exists already is not made twice.
        TitleGameHolder own;
        sGameArea areas;
        areas.requestJump(&aViewer::DTI);
        areas.move();
        areas.move();
        EXPECT_EQ(TitleGameHolder::peekInstance(), &own);
    }

    // The in-game area adopts the viewer's game holder; the holder is
    // deleted once, with the area.
    sGameArea areas;
    areas.requestJump(&aViewer::DTI);
    areas.move();
    areas.move();
    TitleGameHolder* viewers = TitleGameHolder::peekInstance();
    ASSERT_NE(viewers, nullptr);
    areas.requestJump(&aGame::DTI);
    ASSERT_TRUE(runUntilStarted(areas, aGame::DTI));
    EXPECT_EQ(static_cast<aGame*>(areas.getCurrentArea())->getGameHolder(), viewers);
}

// A timeline of a given length.
class tTitleTimeline : public rScheduler {
    KZ_DTI_DECLARE(tTitleTimeline)
public:
    u32 getFrameNum() override { return 10; }
};
KZ_DTI_DEFINE(tTitleTimeline, rScheduler, 0, KzDTI::FLAG_HIDDEN);

// The sample title goes to the viewer two frames before its timeline ends,
// and forgets a timeline unit that was killed.
TEST(TitleAreas, SampleTitleGoesToTheViewerTwoFramesBeforeTheEnd) {
    sUnit units(35, 64);
    sGameArea areas;
    // Driven by hand: through the area system, a title without a timeline
    // would leave for the viewer in the frame it starts.
    aTitle own;
    aTitle* title = &own;
    ASSERT_TRUE(title->load());
    title->begin();
    auto* unit = static_cast<uScheduler*>(title->getTimelineUnit());
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(unit->mLoop);
    EXPECT_FALSE(unit->mPause);
    auto* timeline = new tTitleTimeline;
    unit->setScheduler(timeline);
    timeline->release();  // the unit holds it now
    for (f32 frame : {0.0f, 7.9f}) {
        unit->setFrame(frame);
        title->move();
        EXPECT_EQ(areas.getRequestedArea(), nullptr) << frame;
    }
    unit->setFrame(8.0f);
    title->move();
    EXPECT_EQ(areas.getRequestedArea(), &aViewer::DTI);

    areas.requestJump(nullptr);
    unit->setState(cUnit::STATE_KILL);
    title->move();
    EXPECT_EQ(title->getTimelineUnit(), nullptr);
    EXPECT_EQ(areas.getRequestedArea(), nullptr);
    unit->setState(cUnit::STATE_ACTIVE);
    title->unload();
}

}  // namespace
