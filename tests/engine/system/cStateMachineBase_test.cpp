#include "engine/system/cStateMachineBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/system/cFrameClock.h"

namespace {

std::vector<std::string> gTrace;

struct Traced : cStateMachineBase::StateBase {
    std::string name;
    bool accept;
    explicit Traced(std::string n, bool a = true) : name(std::move(n)), accept(a) {}
    bool enter() override {
        gTrace.push_back("enter " + name + (getPrevious() ? " from " + static_cast<Traced*>(getPrevious())->name : ""));
        return accept;
    }
    void exit() override { gTrace.push_back("exit " + name); }
    void update() override { gTrace.push_back("update " + name); }
    bool onEvent(uintptr_t a, uintptr_t, uintptr_t) override {
        if (a == 9) changeState(1, 0.0f);
        return a == 1;
    }
};

}  // namespace

TEST(cStateMachineBase, ChangesExitEnterAndVeto) {
    gTrace.clear();
    cStateMachineBase machine;
    machine.registerState(0, new Traced("a"));
    machine.registerState(1, new Traced("b"));
    machine.registerState(2, new Traced("veto", false));
    EXPECT_EQ(machine.changeStateById(7, 0.0f), nullptr);  // nothing registered there
    ASSERT_NE(machine.changeStateById(0, 0.0f), nullptr);
    EXPECT_EQ(machine.changeStateById(0, 0.0f), nullptr);  // already current
    ASSERT_NE(machine.changeStateById(1, 0.0f), nullptr);
    // A refusing state puts the previous one back without entering it again.
    EXPECT_EQ(machine.changeStateById(2, 0.0f), nullptr);
    EXPECT_EQ(machine.getCurrent(), machine.findState(1));
    // A transition time above 0 skips the exit.
    ASSERT_NE(machine.changeStateById(0, 0.5f), nullptr);
    EXPECT_EQ(machine.getCurrent()->getWeight(), 0.0f);
    machine.update();
    EXPECT_EQ(gTrace, (std::vector<std::string>{"enter a", "exit a", "enter b from a", "exit b", "enter veto from b",
                                                "enter a from b", "update a"}));
    EXPECT_GT(machine.getCurrent()->getTime(), 0.0f);

    gTrace.clear();
    EXPECT_TRUE(machine.handleEvent(1, 0));
    // A handler that changes the state ends the offer.
    EXPECT_FALSE(machine.handleEvent(9, 0));
    EXPECT_EQ(machine.getCurrent(), machine.findState(1));
    machine.deleteStates();
    EXPECT_EQ(machine.getCurrent(), nullptr);
    EXPECT_EQ(machine.findState(0), nullptr);
}

namespace {

// A main object's clock whose frame counter the test moves.
class SteppedClock : public cFrameClock {
public:
    SteppedClock() { install(this); }
    ~SteppedClock() { uninstall(this); }
    f32 getDeltaTime() const override { return 0.5f; }
    bool isPaused() const override { return false; }
    bool isEnding() const override { return false; }
    u32 getFrameTimer() const override { return frame; }
    u32 frame = 1;
};

}  // namespace

TEST(cStateMachineBase, StateTimeAdvancesOncePerMainFrame) {
    gTrace.clear();
    SteppedClock clock;
    cStateMachineBase machine;
    machine.registerState(0, new Traced("a"));
    machine.registerState(1, new Traced("idle"));
    ASSERT_NE(machine.changeStateById(0, 0.0f), nullptr);
    machine.update();
    machine.update();  // the same main frame: updated again, time unchanged
    EXPECT_EQ(machine.getCurrent()->getTime(), 0.5f);
    EXPECT_EQ(machine.getCurrent()->getFrameStamp(), 1u);
    EXPECT_EQ(machine.getElapsed(), 1.0f);
    clock.frame = 2;
    machine.update();
    EXPECT_EQ(machine.getCurrent()->getTime(), 1.0f);
    // A suspended state is neither updated nor timed.
    machine.getCurrent()->mSuspended = true;
    clock.frame = 3;
    machine.update();
    EXPECT_EQ(machine.getCurrent()->getTime(), 1.0f);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"enter a", "update a", "update a", "update a"}));
    machine.deleteStates();
}
