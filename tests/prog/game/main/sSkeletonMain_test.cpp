#include "prog/game/sSkeletonMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/sKeyboard.h"
#include "engine/collision/sCollision.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzCodePage.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzRegistry.h"
#include "engine/network/sRemoteProcedure.h"
#include "platform/input/AsyncKeys.h"
#include "platform/input/DirectInput.h"
#include "platform/input/Wmi.h"
#include "platform/input/XInput.h"
#include "platform/store/Store.h"
#include "platform/win32/Desktop.h"
#include "engine/render/sOccluder.h"
#include "engine/render/sPrimitive.h"
#include "engine/unit/sUnit.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/pad/sGamePad.h"
#include "prog/game/scroll/sScrollVisibility.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "tests/engine/app/InputTestSupport.h"

namespace {

// Systems the program does not have yet, registered here under the game's
// class names so that the main object finds and drives them. Each one notes
// the origin it was last given.
template <int N>
class Probe : public cSystem {
    KZ_DTI_DECLARE(Probe)
public:
    void shiftOrigin(const KzVector3&, const KzVector3& origin) override { lastOrigin = origin; }
    KzVector3 lastOrigin{};
};

#define PROBE(N, NAME) \
    template <>        \
    KzDTIClass<Probe<N>> Probe<N>::DTI(NAME, &cSystem::DTI, static_cast<u32>(sizeof(Probe<N>)), 0, 0, true);
PROBE(3, "sNetworkManage")
PROBE(8, "sGreGUI")
PROBE(9, "sGreEffect")
PROBE(10, "sCollisionManage")
PROBE(12, "sGpuParticle")
PROBE(13, "nPhysics::System")
PROBE(15, "sSavedata")
PROBE(17, "sGrass")
PROBE(20, "sShadow")
PROBE(22, "sGQRServer")
#undef PROBE

using Names = std::vector<std::string>;

// Where the main object's calls on its systems go while a test watches.
Names* gTrace = nullptr;

}  // namespace

void traceSystemCall(const char* operation, const cSystem* system) {
    if (gTrace && system) gTrace->push_back(std::string(operation) + " " + system->getDTI()->getName());
}

namespace {

// "<operation> <name>" for each name whose class the program has (the
// benchmark system joins once its class is part of the program).
Names expected(const char* operation, const Names& names) {
    Names out;
    for (const std::string& name : names)
        if (KzDTI::find(name.c_str())) out.push_back(std::string(operation) + " " + name);
    return out;
}

Names only(const Names& trace, const std::string& operation) {
    Names out;
    for (const std::string& entry : trace)
        if (entry.rfind(operation + " ", 0) == 0) out.push_back(entry);
    return out;
}

class SkeletonMainTest : public maintest::MainFixture {
protected:
    void SetUp() override {
        MainFixture::SetUp();
        inputtest::resetStandIns();
        ASSERT_TRUE(mConfig.ok());
        useManualClock();
        gTrace = &trace;
    }
    void TearDown() override {
        gTrace = nullptr;
        delete game;
        game = nullptr;
        win32::headless::setSystemLibraryMissing("wmvcore.dll", false);
        win32::headless::setMessageBoxHook({});
        inputtest::resetStandIns();
        MainFixture::TearDown();
    }
    sSkeletonMain* create() {
        game = new sSkeletonMain();
        return game;
    }

    Names trace;
    sSkeletonMain* game = nullptr;
    inputtest::ConfigFolder mConfig;
};

const Names kCreationOrder = {
    "sGameResource", "sGameUnit",      "sGameRender",      "sNetworkManage", "sRemoteProcedure",
    "sGameCamera",   "sGamePad",       "sShader2",         "sGreTool",       "sGameMouse",
    "sGameKeyboard", "sGameScene",     "sGreGUI",          "sGreEffect",     "sCollisionManage",
    "sCapture",      "sGameArea",      "sGpuParticle",     "sSound",         "sGameVibration",
    "sBenchmark",    "nPhysics::System", "sAI",            "sSavedata",      "sZone",
    "sGrass",        "sPrimitive",     "sOccluder",        "sSyncPoint",     "sShadow",
    "sCoprocessor",  "sGQRServer",     "sGameSystemsHolder<Reravuda>",
};

TEST_F(SkeletonMainTest, CreatesEverySystemInOrderAndTearsThemDownInAnother) {
    create();
    EXPECT_EQ(only(trace, "create"), expected("create", kCreationOrder));
    // The network system runs once as soon as it exists.
    ASSERT_GE(trace.size(), 5u);
    EXPECT_EQ(trace[4], "move sNetworkManage");
    EXPECT_EQ(game->mFps, 30.0f);
    EXPECT_EQ(game->mMaxFps, 30.0f);
    EXPECT_FALSE(game->getFrameWait());
    EXPECT_EQ(getAllocator(21), getAllocator(12));
    EXPECT_NE(game->mpPad, nullptr);
    EXPECT_NE(game->mpSyncPoint, nullptr);
    EXPECT_NE(game->mpGameSystems, nullptr);
    // The game's procedure ids are reserved at start-up.
    auto* procedures = game->getSystem<sRemoteProcedure>(sSkeletonMain::SYS_RPC);
    ASSERT_NE(procedures, nullptr);
    EXPECT_EQ(procedures, sRemoteProcedure::getInstance());
    EXPECT_EQ(procedures->getIdLimit(), 0xFFFFFFFFu);
    EXPECT_EQ(procedures->getNextId(), 0xFFFFFFFFu);

    trace.clear();
    delete game;
    game = nullptr;
    const Names teardown = {"sGQRServer",   "sSyncPoint",       "sPrimitive", "sGameSystemsHolder<Reravuda>",
                            "sCoprocessor", "sBenchmark",       "sGameVibration", "sGameArea",
                            "sCapture",     "sCollisionManage", "sGamePad",   "sGameMouse",
                            "sGameKeyboard", "sGreTool",        "sGameCamera", "sGameUnit",
                            "sGrass",       "sOccluder",        "sGreGUI",    "sShadow",
                            "sGreEffect",   "sSound",           "sGpuParticle", "sShader2",
                            "sGameScene",   "sGameRender",      "nPhysics::System", "sAI",
                            "sSavedata",    "sZone",            "sRemoteProcedure", "sNetworkManage",
                            "sGameResource"};
    Names want = {"cleanup sGameRender", "cleanup sAI"};
    for (const std::string& entry : expected("delete", teardown)) want.push_back(entry);
    EXPECT_EQ(trace, want);
}

TEST_F(SkeletonMainTest, KeepsAnOccluderSystemThatExistsAndStartsWithOcclusionOff) {
    create();
    auto* made = static_cast<sOccluder*>(game->mpOccluder);
    ASSERT_EQ(made, sOccluder::getInstance());
    EXPECT_EQ(made->mDrawMode, 1u);
    EXPECT_FALSE(made->mUseOccluder);
    delete game;
    game = nullptr;
    EXPECT_EQ(sOccluder::getInstance(), nullptr);

    // One that is there already is taken as it is, with the same settings.
    auto* existing = new sOccluder();
    existing->mUseOccluder = true;
    trace.clear();
    create();
    EXPECT_EQ(game->mpOccluder, existing);
    EXPECT_EQ(existing->mDrawMode, 1u);
    EXPECT_FALSE(existing->mUseOccluder);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "create sOccluder"), 0);
}

TEST_F(SkeletonMainTest, ReplacesAPrimitiveSystemThatExistsWithTheGamesBudgets) {
    auto* existing = new sPrimitive(4096, 4800);
    create();
    auto* made = static_cast<sPrimitive*>(game->mpPrimitive);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, sPrimitive::getInstance());
    EXPECT_EQ(made->getState(), sPrimitive::STATE_READY);
    EXPECT_EQ(made->getBufferManager()->mTotalSize, 0x600000u);
    EXPECT_EQ(made->getTagManager()->getCount(), 87381u);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "create sPrimitive"), 1);
    (void)existing;  // deleted by the main object
    delete game;
    game = nullptr;
    EXPECT_EQ(sPrimitive::getInstance(), nullptr);
}

TEST_F(SkeletonMainTest, EverySystemOfTheProgramIsFoundByItsClassName) {
    create();
    const sSkeletonMain::SystemRow* table = sSkeletonMain::getSystemTable();
    for (u32 i = 0; i < sSkeletonMain::SYSTEM_NUM; ++i) {
        const sSkeletonMain::SystemRow& row = table[i];
        const cSystem* system = game->getSystem(row.id);
        EXPECT_EQ(system, game->*row.member) << row.className;
        // Every class the program has (the probes stand for the rest) is
        // created under its own name and lands in its member.
        ASSERT_NE(system, nullptr) << row.className << " was not found by its name";
        EXPECT_STREQ(system->getDTI()->getName(), row.className);
    }
    EXPECT_EQ(game->getSystem<sKeyboard>(sSkeletonMain::SYS_KEYBOARD), game->mpKeyboard);
    EXPECT_EQ(game->getSystem<sKeyboard>(sSkeletonMain::SYS_PAD), nullptr);  // not a keyboard
}

TEST_F(SkeletonMainTest, OneFrameMovesTheSystemsInTheFrameOrder) {
    create();
    trace.clear();
    game->move();
    // The resource system's pre-step comes first.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "preStep sGameResource");
    trace.erase(trace.begin());
    // Then the primitive budgets start over.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "beginFrame sPrimitive");
    trace.erase(trace.begin());
    // The render system's frame start comes before every move, and its frame
    // end right after the resident game systems.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "beginFrame sGameRender");
    trace.erase(trace.begin());
    auto end = std::find(trace.begin(), trace.end(), "endFrame sGameRender");
    ASSERT_NE(end, trace.end());
    ASSERT_NE(end, trace.begin());
    EXPECT_EQ(*(end - 1), "move sGameSystemsHolder<Reravuda>");
    // The primitive system's frame end follows the render system's.
    ASSERT_NE(end + 1, trace.end());
    EXPECT_EQ(*(end + 1), "endFrame sPrimitive");
    trace.erase(end, end + 2);
    Names moves = expected("move", {"sGameArea",     "sGameVibration", "sGameKeyboard", "sGameMouse",
                                    "sGamePad",      "sShader2",       "sAI",           "sGameUnit",
                                    "sCollisionManage", "sGreGUI",     "sGreEffect",    "sGpuParticle",
                                    "sGameCamera",   "sZone",          "sSound",        "sRemoteProcedure",
                                    "sNetworkManage", "sGQRServer",    "sBenchmark",    "sGameScene",
                                    "sShadow",       "sGreTool",       "sPrimitive",    "sCoprocessor",
                                    "sGameRender",   "sGameSystemsHolder<Reravuda>", "sCapture"});
    // The units' late and final passes right after the GUI's move, then the
    // AI system's late step.
    const auto gui = std::find(moves.begin(), moves.end(), "move sGreGUI");
    ASSERT_NE(gui, moves.end());
    moves.insert(gui + 1, {"lateMove sGameUnit", "finalMove sGameUnit", "lateMove sAI"});
    EXPECT_EQ(trace, moves);
}

// A cut's scroll visibility, while it exists, moves between the camera and
// the zones.
TEST_F(SkeletonMainTest, ScrollVisibilityMovesBetweenCameraAndZones) {
    create();
    sScrollVisibility visibility;
    trace.clear();
    game->move();
    Names moves = only(trace, "move");
    const auto camera = std::find(moves.begin(), moves.end(), "move sGameCamera");
    ASSERT_NE(camera, moves.end());
    ASSERT_NE(camera + 1, moves.end());
    EXPECT_EQ(*(camera + 1), "move sScrollVisibility");
    ASSERT_NE(camera + 2, moves.end());
    EXPECT_EQ(*(camera + 2), "move sZone");
}

// The episode's action-command system, while it exists, judges its
// commands after the AI system and before the units move.
TEST_F(SkeletonMainTest, ActionCommandsMoveBetweenTheAiAndTheUnits) {
    create();
    sActionCommand commands;
    trace.clear();
    game->move();
    Names moves = only(trace, "move");
    const auto ai = std::find(moves.begin(), moves.end(), "move sAI");
    ASSERT_NE(ai, moves.end());
    ASSERT_NE(ai + 1, moves.end());
    EXPECT_EQ(*(ai + 1), "move sActionCommand");
    ASSERT_NE(ai + 2, moves.end());
    EXPECT_EQ(*(ai + 2), "move sGameUnit");
}

// The frame is what the tables say: the steps before the moves, then each
// present system's move followed by the steps that come after it; a step
// over an absent system is skipped.
TEST_F(SkeletonMainTest, AFrameRunsTheTablesStepsAndMovesInOrder) {
    create();
    const sSkeletonMain::SystemRow* table = sSkeletonMain::getSystemTable();
    u32 stepCount = 0;
    const sSkeletonMain::FrameStep* steps = sSkeletonMain::getFrameSteps(&stepCount);
    ASSERT_GT(stepCount, 0u);
    // The unit system goes: its late and final passes are skipped.
    cSystem* units = game->mpUnit;
    game->mpUnit = nullptr;
    // The collision system's steps need the engine's system in its row.
    cSystem* stand = game->mpCollision;
    sCollision collision;
    game->mpCollision = &collision;
    const auto stepsAfter = [&](sSkeletonMain::SystemId after, Names* out) {
        for (u32 i = 0; i < stepCount; ++i) {
            cSystem* system = game->getSystem(steps[i].system);
            if (steps[i].after == after && system)
                out->push_back(std::string(steps[i].operation) + " " + system->getDTI()->getName());
        }
    };
    Names want;
    stepsAfter(sSkeletonMain::BEFORE_MOVES, &want);
    for (s32 place = 0;; ++place) {
        const sSkeletonMain::SystemRow* row = nullptr;
        for (u32 i = 0; i < sSkeletonMain::SYSTEM_NUM; ++i)
            if (table[i].frame == place) row = &table[i];
        if (!row) break;
        if (cSystem* system = game->*row->member) want.push_back(std::string("move ") + system->getDTI()->getName());
        stepsAfter(row->id, &want);
    }
    trace.clear();
    game->move();
    game->mpUnit = units;
    game->mpCollision = stand;
    EXPECT_EQ(trace, want);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "lateMove sGameUnit"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "endFrame sGameRender"), 1);
}

// Every upward hook the program needs is installed once the main object is
// made; a hook whose installer the program lacks is not needed.
TEST_F(SkeletonMainTest, EveryHookTheProgramNeedsIsInstalled) {
    create();
    u32 count = 0;
    const sSkeletonMain::HookRow* hooks = sSkeletonMain::getHookTable(&count);
    ASSERT_GT(count, 0u);
    u32 needed = 0;
    for (u32 i = 0; i < count; ++i) {
        if (!game->isHookNeeded(hooks[i])) continue;
        ++needed;
        EXPECT_TRUE(hooks[i].isInstalled()) << "the " << hooks[i].hook << " of " << hooks[i].caller
                                            << " is not installed";
    }
    EXPECT_GT(needed, 0u);
    // The game camera is a camera system: its viewport steps are needed, as
    // are the game pad's.
    for (u32 i = 0; i < count; ++i) {
        const std::string hook = hooks[i].hook;
        if (hook == "viewport drawing and screen clear") {
            EXPECT_TRUE(game->isHookNeeded(hooks[i]));
        }
        if (hook == "mouse-mode query" || hook == "lobby-data reader") {
            EXPECT_TRUE(game->isHookNeeded(hooks[i])) << hook;
        }
    }
}

// Notes its late and final passes in the trace of the main object's calls.
class uTraced : public cUnit {
    KZ_DTI_DECLARE(uTraced)
public:
    void lateMove() override {
        if (gTrace) gTrace->push_back("unit lateMove");
    }
    void finalMove() override {
        if (gTrace) gTrace->push_back("unit finalMove");
    }
};
KZ_DTI_DEFINE(uTraced, cUnit, 0, 0);

// The collision system opens its frame right before the unit update and
// closes it once every system has moved, before the frame is drawn.
TEST_F(SkeletonMainTest, CollisionFrameStepsSurroundTheUnitUpdate) {
    create();
    cSystem* stand = game->mpCollision;
    auto* collision = new sCollision;
    game->mpCollision = collision;
    trace.clear();
    game->move();
    game->mpCollision = stand;
    const auto at = [&](const char* entry) { return std::find(trace.begin(), trace.end(), entry) - trace.begin(); };
    ASSERT_LT(at("preUpdate sCollision"), static_cast<long>(trace.size()));
    EXPECT_EQ(at("preUpdate sCollision") + 1, at("move sGameUnit"));
    EXPECT_LT(at("move sGameUnit"), at("move sCollision"));
    ASSERT_LT(at("finishFrame sCollision"), static_cast<long>(trace.size()));
    EXPECT_LT(at("move sCoprocessor"), at("finishFrame sCollision"));
    EXPECT_EQ(at("finishFrame sCollision") + 1, at("move sGameRender"));
    EXPECT_TRUE(collision->isMoved());
    EXPECT_FALSE(collision->isPreUpdated());
    delete collision;
}

TEST_F(SkeletonMainTest, UnitLateAndFinalPassesFollowTheCollisionAndTheGui) {
    create();
    sUnit* units = game->getSystem<sUnit>(sSkeletonMain::SYS_UNIT);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->getLineNum(), 35u);
    ASSERT_TRUE(units->addUnit(34, new uTraced, 0));
    trace.clear();
    game->move();
    const auto at = [&](const char* entry) { return std::find(trace.begin(), trace.end(), entry) - trace.begin(); };
    EXPECT_LT(at("move sCollisionManage"), at("move sGreGUI"));
    EXPECT_EQ(at("move sGreGUI") + 1, at("lateMove sGameUnit"));
    EXPECT_EQ(at("lateMove sGameUnit") + 1, at("unit lateMove"));
    EXPECT_EQ(at("unit lateMove") + 1, at("finalMove sGameUnit"));
    EXPECT_EQ(at("finalMove sGameUnit") + 1, at("unit finalMove"));
    EXPECT_EQ(at("unit finalMove") + 1, at("lateMove sAI"));
    EXPECT_EQ(at("lateMove sAI") + 1, at("move sGreEffect"));
}

TEST_F(SkeletonMainTest, CleanupMenuAndOriginShiftFanOutInTheirOrders) {
    create();
    trace.clear();
    game->cleanup();
    EXPECT_EQ(trace, expected("cleanup", {"sGQRServer", "sGpuParticle", "sGameArea", "sCapture", "sGameRender",
                                          "sRemoteProcedure", "sNetworkManage", "sGreTool", "sGameCamera",
                                          "sGamePad", "sGameMouse", "sGameKeyboard", "sGreEffect",
                                          "sCollisionManage", "sGameResource", "sShader2", "sGameScene", "sSound",
                                          "sGreGUI", "sGrass", "sOccluder", "sGameVibration", "sBenchmark", "sAI",
                                          "sZone", "sGameUnit", "nPhysics::System",
                                          "sGameSystemsHolder<Reravuda>", "sShadow"}));

    trace.clear();
    KzPropertyList menu;
    game->createMenu(&menu);
    EXPECT_EQ(trace, expected("createMenu",
                              {"sGpuParticle", "sGreTool", "sGameArea", "sGameResource", "sGameRender", "sBenchmark",
                               "sGameUnit", "sGameCamera", "sGamePad", "sGameMouse", "sGameKeyboard", "sGreEffect",
                               "sCollisionManage", "sShader2", "sSound", "sCapture", "sGameVibration",
                               "nPhysics::System", "sAI", "sZone", "sRemoteProcedure", "sNetworkManage", "sPrimitive",
                               "sOccluder", "sSyncPoint", "sShadow", "sGameSystemsHolder<Reravuda>"}));

    trace.clear();
    const KzVector3 offset{100.0f, 0.0f, -50.0f};
    const KzVector3 origin{1.0f, 2.0f, 3.0f};
    game->shiftOrigin(offset, origin);
    EXPECT_EQ(trace, expected("shiftOrigin",
                              {"sGpuParticle", "sGameArea", "sCapture", "sGameRender", "sGreTool", "sGameCamera",
                               "sGamePad", "sGameMouse", "sGameKeyboard", "sGreEffect", "sCollisionManage",
                               "sGameResource", "sShader2", "sGameScene", "sSound", "sGreGUI", "sGrass", "sOccluder",
                               "sGameVibration", "sBenchmark", "sAI", "sZone", "sGameUnit", "nPhysics::System"}));
    // Grass, occluders and units take the new origin; the others a zero one.
    EXPECT_EQ(static_cast<Probe<17>*>(game->mpGrass)->lastOrigin.y, 2.0f);
    // The occluder system moves its quads by the offset itself.
    const KzMatrix& shift = static_cast<sOccluder*>(game->mpOccluder)->getOriginMatrix();
    EXPECT_EQ(shift.m[3][0], 100.0f);
    EXPECT_EQ(shift.m[3][2], -50.0f);
    EXPECT_TRUE(game->mpCamera && game->mpCamera->isKindOf(sGameCamera::DTI));
}

TEST_F(SkeletonMainTest, SystemReferencesFollowTheMainObjectsFields) {
    create();
    KzPropertyList list;
    game->createProperty(&list);
    const char* configRefs[] = {"mpRender", "mpShader2", "mpUnit",  "mpTool",   "mpArea",      "mpResource",
                                "mpCamera", "mpPad",     "mpMouse", "mpKeyboard", "mpEffect",  "mpCollision",
                                "mpSound",  "mpCapture", "mpZone",  "mpGUI"};
    const char* plainRefs[] = {"mpGpuParticle", "mpVibration", "mpBenchmark", "mpPhysics2", "mpAI",
                               "mpScene",       "mpRPC",       "mpNetwork",   "mpPrimitive", "mpGrass",
                               "mpOccluder",    "mpSyncPoint", "mpShadow",    "mpGameSystems", "mpGQRServer"};
    for (const char* name : configRefs) {
        const KzProperty* p = list.findByName(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->mType, KzProperty::TYPE_CLASSREF) << name;
        EXPECT_EQ(p->mAttr & 0x0500, 0x0500) << name;
    }
    for (const char* name : plainRefs) {
        const KzProperty* p = list.findByName(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->mAttr & 0x0500, 0) << name;
    }
    EXPECT_NE(list.findByName("mFps"), nullptr);  // the main object's own fields come first
}

TEST_F(SkeletonMainTest, AFrameAfterTheEndTouchesNoSystem) {
    create();
    game->sendDestroy();
    trace.clear();
    game->move();
    EXPECT_TRUE(trace.empty());
}

TEST_F(SkeletonMainTest, AltF4EndsTheProgramAfterTheFrame) {
    create();
    game->move();
    EXPECT_FALSE(game->isEnding());
    dinput::headless::setKey(0x3E, true);  // F4 alone does nothing
    game->move();
    EXPECT_FALSE(game->isEnding());
    dinput::headless::setKey(0xB8, true);  // right Alt
    game->move();
    EXPECT_TRUE(game->isEnding());
    EXPECT_FALSE(game->isQuitRequested());
}

TEST_F(SkeletonMainTest, StoreNoticesShowTheOverlayAndEndTheProgram) {
    ASSERT_TRUE(SteamAPI_Init());
    create();
    store::headless::raiseOverlay(true);
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(game->isOverlayActive());
    store::headless::raiseOverlay(false);
    store::headless::raiseShutdown();
    SteamAPI_RunCallbacks();
    EXPECT_FALSE(game->isOverlayActive());
    EXPECT_TRUE(game->isQuitRequested());
    game->move();
    EXPECT_TRUE(game->isEnding());
    delete game;
    game = nullptr;
    EXPECT_EQ(store::headless::registeredCount(StoreShutdownNotice::k_iCallback), 0);
    EXPECT_EQ(store::headless::registeredCount(StoreOverlayNotice::k_iCallback), 0);
    SteamAPI_Shutdown();
}

TEST_F(SkeletonMainTest, MissingMediaRuntimeIsReportedInTheUsersLanguageThenTheProgramCloses) {
    struct Box {
        std::string text, caption;
        int shown = 0;
    } box;
    win32::headless::setMessageBoxHook([&](HWND, const char* text, const char* caption, UINT) {
        box.text = text;
        box.caption = caption;
        ++box.shown;
        return IDOK;
    });

    // Present: nothing is shown.
    create();
    EXPECT_EQ(box.shown, 0);
    EXPECT_FALSE(game->isQuitRequested());
    delete game;
    game = nullptr;

    win32::headless::setSystemLibraryMissing("wmvcore.dll", true);
    ASSERT_TRUE(SteamAPI_Init());
    for (const char* country : {"JP", "FR"}) {
        store::headless::setCountry(country);
        box = {};
        create();
        EXPECT_EQ(box.shown, 1);
        EXPECT_EQ(box.caption, "error ");
        const bool japanese = std::string(country) == "JP";
        if (japanese) {
            // Shift-JIS: back in UTF-8 it reads as the Japanese message.
            char utf8[1024];
            const s32 n = shiftJisToUtf8(box.text.data(), static_cast<s32>(box.text.size()), utf8, sizeof(utf8));
            ASSERT_GT(n, 0);
            EXPECT_EQ(std::string(utf8, n).rfind("最新のWindows Media Playerを見つけることができませんでした。\n", 0), 0u);
        } else {
            EXPECT_EQ(box.text.rfind("The latest version of Windows Media Player could not be found.\n", 0), 0u);
        }
        // The program closes after its first frame.
        EXPECT_FALSE(game->isEnding());
        game->move();
        EXPECT_TRUE(game->isEnding());
        delete game;
        game = nullptr;
    }
    SteamAPI_Shutdown();
}

// The names of the input a pad slot and its PadData hold; empty when the game
// would see an idle pad.
Names busyInput(sGamePad& pad, u32 slot) {
    Names busy;
    auto note = [&](const char* name, bool set) {
        if (set) busy.push_back(name);
    };
    const sPad::Pad& p = pad.getPad(slot);
    note("state words", (p.On | p.Old | p.Trg | p.Rel | p.Chg | p.Rep) != 0);
    note("sticks", (p.Lx | p.Ly | p.Rx | p.Ry) != 0);
    note("triggers", (p.Lz | p.Rz) != 0);
    const sGamePad::PadData& d = pad.ExPadData[slot];
    auto nonZero = [](sGamePad::Vector2 v) { return v.x != 0.0f || v.y != 0.0f; };
    note("move", nonZero(d.mMoveAnalog));
    note("rotate", nonZero(d.mRotateAnalog));
    note("aim", nonZero(d.mAimAnalog));
    note("survey", nonZero(d.mSurveyAnalog));
    note("acceleration", d.mAccelTime != 0.0f);
    note("inertia", d.mPeak[0] != 0.0f || d.mPeak[1] != 0.0f);
    note("sway", d.mSwayPhase[0] != 0.0f || d.mSwayPhase[1] != 0.0f);
    note("quick turn", d.mQuickTurnRequest);
    note("scanner", d.mScannerToggle);
    note("swim rapid", d.mSwimRapidTimer != 0.0f || d.mSwimRapidCount != 0);
    return busy;
}

TEST_F(SkeletonMainTest, TheGamePadReadsIdleWhileTheStoreOverlayIsShown) {
    ASSERT_TRUE(SteamAPI_Init());
    xinput::headless::connect(0);
    xinput::headless::connect(1);
    create();
    auto* pad = static_cast<sGamePad*>(game->mpPad);
    ASSERT_NE(pad, nullptr);
    for (u32 slot = 0; slot < 2; ++slot) {
        pad->ExPadData[slot].mHandJiggleLevel = 1;
        pad->ExPadData[slot].mScannerToggle = true;
    }
    // Both players hold A and the left direction, pull the left stick fully
    // back (a quick turn), push the right stick and the triggers.
    const XINPUT_GAMEPAD held{XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT, 200, 100, 0, -32767, 20000, 20000};
    xinput::headless::setState(0, held);
    xinput::headless::setState(1, held);
    game->move();
    ASSERT_EQ(pad->getInputDevice(), sGamePad::DEVICE_PAD);
    const Names all = {"state words", "sticks", "triggers", "move",  "rotate",    "aim",     "survey",
                       "acceleration", "inertia", "sway",   "quick turn", "scanner", "swim rapid"};
    for (u32 slot = 0; slot < 2; ++slot) EXPECT_EQ(busyInput(*pad, slot), all) << slot;
    EXPECT_NE(pad->getDirectionRepeat(), 0u);
    EXPECT_TRUE(pad->isQuickTurn());

    store::headless::raiseOverlay(true);
    SteamAPI_RunCallbacks();
    for (int frame = 0; frame < 2; ++frame) {
        game->move();
        for (u32 slot = 0; slot < 2; ++slot) EXPECT_EQ(busyInput(*pad, slot), Names{}) << slot;
        EXPECT_EQ(pad->getDirectionRepeat(), 0u);
        const sGamePad::Vector2 move = pad->getMoveAnalog();
        EXPECT_EQ(move.x, 0.0f);
        EXPECT_EQ(move.y, 0.0f);
        EXPECT_FALSE(pad->isQuickTurn());
    }

    // The buttons still held count as pressed on the first frame after it.
    store::headless::raiseOverlay(false);
    SteamAPI_RunCallbacks();
    game->move();
    for (u32 slot = 0; slot < 2; ++slot) {
        const sPad::Pad& p = pad->getPad(slot);
        EXPECT_EQ(p.On & (sPad::PAD_RDOWN | sPad::PAD_LLEFT), sPad::PAD_RDOWN | sPad::PAD_LLEFT) << slot;
        EXPECT_EQ(p.Trg & sPad::PAD_RDOWN, sPad::PAD_RDOWN) << slot;
        EXPECT_EQ(p.Ly, -32767) << slot;
        EXPECT_LT(pad->ExPadData[slot].mMoveAnalog.y, 0.0f) << slot;
    }
    EXPECT_NE(pad->getDirectionRepeat(), 0u);
    EXPECT_TRUE(pad->isQuickTurn());
    game->move();
    EXPECT_EQ(pad->getPad(0).Trg & sPad::PAD_RDOWN, 0u);
    EXPECT_LT(pad->getMoveAnalog().y, 0.0f);
    SteamAPI_Shutdown();
}

}  // namespace
