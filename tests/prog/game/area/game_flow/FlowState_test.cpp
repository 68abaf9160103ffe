#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/sKeyboard.h"
#include "engine/app/sMain.h"
#include "prog/game/area/game_flow/cFlowManageArea.h"
#include "tests/support/Stops.h"

namespace {

// Every call a state gets, as "<state>.<operation>[@<current index>]".
std::vector<std::string> gFlowLog;

template <int N>
class tFlowState : public cFlowStateBase {
    KZ_DTI_DECLARE(tFlowState)
public:
    void note(const char* op, cFlowStateManager* m) {
        gFlowLog.push_back(std::to_string(N) + "." + op + "@" + std::to_string(m->getStateNo()));
    }
    void onCreate(cFlowStateManager* m) override { note("create", m); }
    void onStart(cFlowStateManager* m) override { note("start", m); }
    void enter(cFlowStateManager* m) override { note("enter", m); }
    void update(cFlowStateManager* m) override { note("update", m); }
    void exit(cFlowStateManager* m) override { note("exit", m); }
    void onDestroy(cFlowStateManager* m) override { note("destroy", m); }
    ~tFlowState() override { gFlowLog.push_back(std::to_string(N) + ".delete"); }
};
using tFlowState0 = tFlowState<0>;
using tFlowState1 = tFlowState<1>;
using tFlowState2 = tFlowState<2>;
template <> KZ_DTI_DEFINE_NAMED(tFlowState0, "tFlowState0", cFlowStateBase, 0, KzDTI::FLAG_HIDDEN, true);
template <> KZ_DTI_DEFINE_NAMED(tFlowState1, "tFlowState1", cFlowStateBase, 0, KzDTI::FLAG_HIDDEN, true);
template <> KZ_DTI_DEFINE_NAMED(tFlowState2, "tFlowState2", cFlowStateBase, 0, KzDTI::FLAG_HIDDEN, true);

class tFlowParam : public cFlowStateParam {
    KZ_DTI_DECLARE(tFlowParam)
};
KZ_DTI_DEFINE(tFlowParam, cFlowStateParam, 0, KzDTI::FLAG_HIDDEN);

// Something that is no flow state.
class tNotAState : public KzObject {
    KZ_DTI_DECLARE(tNotAState)
};
KZ_DTI_DEFINE(tNotAState, KzObject, 0, KzDTI::FLAG_HIDDEN);

KzDTI* const kThreeStates[] = {&tFlowState0::DTI, &tFlowState1::DTI, &tFlowState2::DTI};

// A flow area of three states sharing a parameter.
class tThreeStateArea : public cFlowManageArea {
    KZ_DTI_DECLARE(tThreeStateArea)
public:
    tThreeStateArea() {
        mStateManager.setStateTable(kThreeStates, 3);
        mStateManager.setParamDTI(&tFlowParam::DTI);
    }
    s32 guideChecks = 0;
    void checkInviteGuide() override { ++guideChecks; }
};
KZ_DTI_DEFINE(tThreeStateArea, cFlowManageArea, 0, KzDTI::FLAG_HIDDEN);

// A flow area that sets no table.
class tPlainFlowArea : public cFlowManageArea {
    KZ_DTI_DECLARE(tPlainFlowArea)
};
KZ_DTI_DEFINE(tPlainFlowArea, cFlowManageArea, 0, KzDTI::FLAG_HIDDEN);

// Loads and starts the area the way the area system does.
void startFlowArea(cArea& area) {
    ASSERT_TRUE(area.load());
    area.begin();
    area.mInit = true;
}

class FlowStateTest : public ::testing::Test {
protected:
    void SetUp() override { gFlowLog.clear(); }
};

TEST_F(FlowStateTest, LifeOfAThreeStateFlow) {
    {
        tThreeStateArea area;
        startFlowArea(area);
        cFlowStateManager& m = area.mStateManager;
        // Every onStart runs before state 0 is entered.
        EXPECT_EQ(gFlowLog, (std::vector<std::string>{"0.create@0", "1.create@0", "2.create@0", "0.start@0",
                                                      "1.start@0", "2.start@0", "0.enter@0"}));
        ASSERT_NE(m.getParam(), nullptr);
        EXPECT_TRUE(m.getParam()->isKindOf(tFlowParam::DTI));
        gFlowLog.clear();

        area.move();
        m.nextState();
        // The old state exits with the manager already naming the new one.
        m.changeState(1);  // the current index: entered again, no exit
        m.changeState(0);  // backwards
        EXPECT_EQ(m.getPrevStateNo(), 1);
        m.changeState(2);
        m.nextState();  // past the last: the flow ends without an exit
        EXPECT_TRUE(m.isEnd());
        m.nextState();
        area.move();  // an ended flow neither updates nor checks the guide
        EXPECT_EQ(gFlowLog, (std::vector<std::string>{"0.update@0", "0.exit@1", "1.enter@1", "1.enter@1", "1.exit@0",
                                                      "0.enter@0", "0.exit@2", "2.enter@2"}));
        EXPECT_EQ(area.guideChecks, 1);
        // changeState itself does not look at the end.
        gFlowLog.clear();
        m.changeState(1);
        EXPECT_EQ(gFlowLog, (std::vector<std::string>{"2.exit@1", "1.enter@1"}));

        // Unloading: every onDestroy in table order, deletion last first; the
        // index stays.
        gFlowLog.clear();
        area.unload();
        EXPECT_EQ(gFlowLog, (std::vector<std::string>{"0.destroy@1", "1.destroy@1", "2.destroy@1", "2.delete",
                                                      "1.delete", "0.delete"}));
        EXPECT_EQ(m.getStateNo(), 1);
        EXPECT_EQ(m.getStateNum(), 0u);
        EXPECT_EQ(m.getParam(), nullptr);
    }
    // The area gone after unloading deletes nothing twice.
    EXPECT_EQ(gFlowLog.size(), 6u);
}

TEST_F(FlowStateTest, ALockedStateRefusesEveryChange) {
    tThreeStateArea area;
    startFlowArea(area);
    cFlowStateManager& m = area.mStateManager;
    m.changeState(1);
    m.getActiveState()->mbLocked = true;
    gFlowLog.clear();
    m.changeState(2);
    m.changeState(1);
    m.nextState();
    EXPECT_TRUE(gFlowLog.empty());
    EXPECT_EQ(m.getStateNo(), 1);
    EXPECT_EQ(m.getPrevStateNo(), 0);
}

TEST_F(FlowStateTest, ManagerWithoutOwnerDoesNothing) {
    cFlowStateManager m;
    m.setStateTable(kThreeStates, 3);
    m.create();
    m.start();
    m.update();
    m.destroy();
    EXPECT_TRUE(gFlowLog.empty());
    EXPECT_EQ(m.getStateNum(), 0u);
    EXPECT_EQ(m.getActiveState(), nullptr);
}

TEST_F(FlowStateTest, AreaWithoutTableRunsTheDummyStateForever) {
    tPlainFlowArea area;
    startFlowArea(area);
    cFlowStateManager& m = area.mStateManager;
    ASSERT_EQ(m.getStateNum(), 1u);
    EXPECT_TRUE(m.getActiveState()->isKindOf(cDummyFlowState::DTI));
    for (int i = 0; i < 10; ++i) area.move();
    EXPECT_FALSE(m.isEnd());
    EXPECT_EQ(m.getStateNo(), 0);
}

TEST_F(FlowStateTest, ATableEntryThatIsNoStateLeavesTheAreaSilent) {
    for (KzDTI* bad : {static_cast<KzDTI*>(&tNotAState::DTI), static_cast<KzDTI*>(&cFlowStateBase::DTI)}) {
        SCOPED_TRACE(bad->getName());
        KzDTI* const table[] = {&tFlowState0::DTI, bad, &tFlowState2::DTI};
        tThreeStateArea area;
        area.mStateManager.setStateTable(table, bad == &tNotAState::DTI ? 3 : 2);
        gFlowLog.clear();
        startFlowArea(area);
        area.move();
        if (bad == &tNotAState::DTI) {
            // The states already made are deleted again, unused.
            EXPECT_EQ(gFlowLog, (std::vector<std::string>{"0.delete"}));
            EXPECT_EQ(area.mStateManager.getStateNum(), 0u);
        } else {
            // The plain base is a state: it runs and does nothing.
            EXPECT_EQ(area.mStateManager.getStateNum(), 2u);
        }
    }
}

TEST_F(FlowStateTest, WrongIndexAndEmptyEntryStopTheProgram) {
    tThreeStateArea area;
    startFlowArea(area);
    EXPECT_NE(testsupport::stopMessage([&] { area.mStateManager.changeState(3); }).find("index < static_cast"),
              std::string::npos);
    EXPECT_NE(testsupport::stopMessage([&] { area.mStateManager.changeState(-1); }).find("index >= 0"),
              std::string::npos);

    KzDTI* const holed[] = {&tFlowState0::DTI, nullptr};
    tThreeStateArea holedArea;
    holedArea.mStateManager.setStateTable(holed, 2);
    EXPECT_NE(testsupport::stopMessage([&] { holedArea.load(); }).find("ptr_ != nullptr"), std::string::npos);
}

// The loading wait: never on the frame it was entered, never before the
// area is initialised, then once a frame came in under the limit and the
// next did not drop; input is off meanwhile.
TEST_F(FlowStateTest, InitStateWaitsForTheAreaAndASettledFrameTime) {
    sMain main;
    sKeyboard keyboard;
    KzDTI* const table[] = {&cInitFlowStateBase::DTI, &tFlowState1::DTI};
    tThreeStateArea area;
    area.mStateManager.setStateTable(table, 2);
    ASSERT_TRUE(area.load());
    area.begin();
    cFlowStateManager& m = area.mStateManager;
    EXPECT_FALSE(keyboard.mActive);

    main.mDeltaTimeLimite = 16.0f;
    main.mDeltaTime = 1.0f;
    for (int i = 0; i < 3; ++i) area.move();  // not initialised yet
    EXPECT_EQ(m.getStateNo(), 0);
    area.mInit = true;
    area.move();  // the stored limit: no advance
    EXPECT_EQ(m.getStateNo(), 0);
    main.mDeltaTime = 0.5f;  // dropped below the last frame's
    area.move();
    EXPECT_EQ(m.getStateNo(), 0);
    area.move();  // the same again: settled
    EXPECT_EQ(m.getStateNo(), 1);
    EXPECT_TRUE(keyboard.mActive);
}

TEST_F(FlowStateTest, PausedWithoutAStepNothingUpdatesAndSkipRunsTwoFrames) {
    sMain main;
    tThreeStateArea area;
    startFlowArea(area);
    gFlowLog.clear();
    main.mPause = true;
    area.move();
    EXPECT_TRUE(gFlowLog.empty());
    main.skipFrame();
    for (int frame = 0; frame < 4; ++frame) {
        area.move();
        main.move();  // counts the step down
    }
    EXPECT_EQ(gFlowLog, (std::vector<std::string>{"0.update@0", "0.update@0"}));
}

}  // namespace
