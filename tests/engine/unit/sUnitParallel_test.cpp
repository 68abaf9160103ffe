// The unit system over the job threads: parallel move lines and the draw
// pass (eligibility, serial and parallel drawing inside a primitive layer).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/render/cDraw.h"
#include "engine/render/sPrimitive.h"
#include "engine/unit/sUnit.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/JobThreads.h"

namespace {

using testsupport::JobThreads;

std::mutex gMutex;
std::vector<std::string> gLog;

void note(const std::string& entry) {
    std::lock_guard<std::mutex> guard(gMutex);
    gLog.push_back(entry);
}

// Logs its calls; its draw pushes one primitive record at depth mDepth and
// notes the context it was given.
class uWorker : public cUnit {
    KZ_DTI_DECLARE(uWorker)
public:
    uWorker() {
        setFlagBits(FLAG_MOVE | FLAG_DRAW | FLAG_SHOW, true);
        setDrawView(0x3FF);
        mDrawMode = 1;
    }
    void init() override { note(mLabel + ":init"); }
    void move() override {
        note(mLabel + ":move");
        if (mSpawn) {
            auto* child = new uWorker;
            child->mLabel = mLabel + "+";
            sUnit::getInstance()->addUnit(getMoveLine(), child, 0);
            mSpawn = false;
        }
    }
    void lateMove() override { note(mLabel + ":late"); }
    void finalMove() override { note(mLabel + ":final"); }
    void draw(cDraw* context) override {
        {
            std::lock_guard<std::mutex> guard(gMutex);
            drawnInto.push_back(context);
        }
        note(mLabel + ":draw");
        if (sPrimitive* primitives = sPrimitive::getInstance()) {
            cPrim* prim = primitives->getCommand(context, 16, nullptr);
            cPrimRecord record{};
            record.key = mDepth << 12;
            record.word7 = mDepth;
            if (prim) prim->push(record);
        }
    }
    std::string mLabel = "u";
    bool mSpawn = false;
    u32 mDepth = 0;
    std::vector<cDraw*> drawnInto;
};
KZ_DTI_DEFINE(uWorker, cUnit, 0, 0);

class ListRecorder : public sPrimitive {
public:
    using sPrimitive::sPrimitive;
    void drawList(cDraw*, const List& list) override {
        std::lock_guard<std::mutex> guard(gMutex);
        portions.resize(std::max<size_t>(portions.size(), list.portion + 1));
        for (u32 i = 0; i < list.count; ++i) portions[list.portion].push_back(getRecord(list.pairs[i])->word7);
    }
    // Every portion's records, in portion order.
    std::vector<u32> all() const {
        std::vector<u32> out;
        for (const auto& p : portions) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    std::vector<std::vector<u32>> portions;
};

class ParallelUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        units = std::make_unique<sUnit>();
    }
    uWorker* add(u32 line, const char* label, u32 depth = 0) {
        auto* u = new uWorker;
        u->mLabel = label;
        u->mDepth = depth;
        units->addUnit(line, u, 0);
        return u;
    }
    std::multiset<std::string> logged() const { return {gLog.begin(), gLog.end()}; }
    std::unique_ptr<sUnit> units;
};

TEST_F(ParallelUnitTest, AParallelLineQueuesMoveAndFinalMoveAndRunsThemAfterTheWalk) {
    JobThreads jobs(3);
    uWorker* a = add(0, "a");
    add(0, "b");
    add(0, "c");
    a->mSpawn = true;  // appends "a+" to line 0 from a queued move
    units->move();
    // init on the walk, the moves as one batch; a+ waits for the next pass.
    EXPECT_EQ(jobs.batches, (std::vector<u32>{3}));
    EXPECT_EQ(logged(), (std::multiset<std::string>{"a:init", "b:init", "c:init", "a:move", "b:move", "c:move"}));
    gLog.clear();
    units->lateMove();
    EXPECT_EQ(jobs.batches, (std::vector<u32>{3}));  // lateMove always runs in place
    EXPECT_EQ(gLog, (std::vector<std::string>{"a:late", "b:late", "c:late", "a+:init", "a+:move", "a+:late"}));
    gLog.clear();
    units->finalMove();
    EXPECT_EQ(jobs.batches, (std::vector<u32>{3, 4}));
    EXPECT_EQ(logged().count("a+:final"), 1u);
}

TEST_F(ParallelUnitTest, SerialLinesAndOneJobThreadMoveInListOrder) {
    {
        // Line 1 is not parallel: every move in place, in list order.
        JobThreads jobs(3);
        units->getLine(1)->mFlags &= ~sUnit::MoveLine::FLAG_PARALLEL;
        add(1, "p");
        add(1, "q");
        units->move();
        units->move();
        EXPECT_TRUE(jobs.batches.empty());
        EXPECT_EQ(gLog, (std::vector<std::string>{"p:init", "p:move", "q:init", "q:move", "p:move", "q:move"}));
    }
    gLog.clear();
    // One job thread: a parallel line behaves as a serial one, a unit
    // appended by a move included.
    JobThreads one(1);
    uWorker* r = add(2, "r");
    r->mSpawn = true;
    units->getLine(1)->mFlags |= sUnit::MoveLine::FLAG_PARALLEL;
    units->move();
    EXPECT_TRUE(one.batches.empty());
    // r was the tail when it was handled: its child waits for the next pass.
    EXPECT_EQ(gLog, (std::vector<std::string>{"p:move", "q:move", "r:init", "r:move"}));
}

TEST_F(ParallelUnitTest, AFullBatchRunsEarlyAndTheWalkGoesOn) {
    JobThreads jobs(3, 2);
    for (const char* label : {"a", "b", "c", "d", "e"}) add(0, label);
    units->move();
    EXPECT_EQ(jobs.batches, (std::vector<u32>{2, 2, 1}));
    for (const char* label : {"a", "b", "c", "d", "e"}) EXPECT_EQ(logged().count(std::string(label) + ":move"), 1u);
}

TEST_F(ParallelUnitTest, OnlyEligibleUnitsAreDrawn) {
    cDraw context;
    context.state().viewNumber = 3;
    context.state().drawMode = 0x3;
    context.state().drawModeFilterMask = 0x10;
    context.state().drawModeFilterValue = 0;
    units->mDrawFilter = ~(1ull << 20);
    struct Case {
        const char* label;
        void (*set)(uWorker*);
        bool drawn;
    } cases[] = {
        {"plain", [](uWorker*) {}, true},
        {"new", [](uWorker* u) { u->setState(cUnit::STATE_NEW); }, false},
        {"killed", [](uWorker* u) { u->setState(cUnit::STATE_KILL); }, false},
        {"hidden", [](uWorker* u) { u->setFlagBits(cUnit::FLAG_SHOW, false); }, false},
        {"undrawn", [](uWorker* u) { u->setFlagBits(cUnit::FLAG_DRAW, false); }, false},
        {"mode 0", [](uWorker* u) { u->mDrawMode = 0; }, false},
        {"mode 4", [](uWorker* u) { u->mDrawMode = 4; }, false},
        {"mode 2", [](uWorker* u) { u->mDrawMode = 2; }, true},
        {"filtered", [](uWorker* u) { u->mDrawMode = 0x11; }, false},
        {"other view", [](uWorker* u) { u->setDrawView(1u << 4); }, false},
        {"its view", [](uWorker* u) { u->setDrawView(1u << 3); }, true},
        {"group off", [](uWorker* u) { sUnit::getInstance()->addUnitGroup(u, 20); }, false},
    };
    std::vector<uWorker*> made;
    for (const Case& c : cases) {
        uWorker* u = add(0, c.label);
        u->setState(cUnit::STATE_ACTIVE);
        c.set(u);
        made.push_back(u);
    }
    units->getLine(0)->setDraw(true);
    units->draw(&context);
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->drawnInto.size(), cases[i].drawn ? 1u : 0u) << cases[i].label;

    // Views from 10 up have no bit: nothing is drawn.
    context.state().viewNumber = 10;
    made[0]->drawnInto.clear();
    units->draw(&context);
    EXPECT_TRUE(made[0]->drawnInto.empty());
    // A line without its draw switch is not drawn.
    context.state().viewNumber = 3;
    units->getLine(0)->setDraw(false);
    units->draw(&context);
    EXPECT_TRUE(made[0]->drawnInto.empty());
}

// Draws ten units on two lines, serially (one job thread) or over three job
// threads, and returns the records the primitive layer handed to drawing.
std::vector<u32> drawTen(sUnit* units, u32 threads, std::vector<std::vector<u32>>* portions,
                         std::set<cDraw*>* contexts) {
    JobThreads jobs(threads);
    ListRecorder primitives(4096, 48 * 160);
    primitives.beginFrame();
    testsupport::DrawList list(64);
    cDraw context;
    list.begin(&context);
    context.state().viewNumber = 0;
    context.state().drawMode = 1;
    std::vector<uWorker*> made;
    for (u32 i = 0; i < 10; ++i) {
        auto* u = new uWorker;
        u->mDepth = (i * 7) % 10 + 1;
        u->setState(cUnit::STATE_ACTIVE);
        units->addUnit(i % 2, u, 0);
        made.push_back(u);
    }
    units->draw(&context);
    for (uWorker* u : made) {
        EXPECT_EQ(u->drawnInto.size(), 1u);
        contexts->insert(u->drawnInto.begin(), u->drawnInto.end());
        units->removeUnit(u);
        delete u;
    }
    // The layers were closed.
    for (u32 c = 0; c < sPrimitive::COMMAND_MAX; ++c) EXPECT_EQ(primitives.getCommandAt(c)->getLevelNum(), 0u);
    *portions = primitives.portions;
    return primitives.all();
}

TEST_F(ParallelUnitTest, ParallelDrawingHandsOnTheSameRecordsAsSerialDrawing) {
    std::vector<std::vector<u32>> serialPortions, parallelPortions;
    std::set<cDraw*> serialContexts, parallelContexts;
    const std::vector<u32> serial = drawTen(units.get(), 1, &serialPortions, &serialContexts);
    const std::vector<u32> parallel = drawTen(units.get(), 3, &parallelPortions, &parallelContexts);
    EXPECT_EQ(serial, (std::vector<u32>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(parallel, serial);
    EXPECT_EQ(serialPortions.size(), 1u);
    ASSERT_EQ(parallelPortions.size(), 3u);
    EXPECT_EQ(parallelPortions[2].size(), 4u);
    // Serial units draw into the pass's context, parallel ones into the
    // unit system's worker contexts.
    EXPECT_EQ(serialContexts.size(), 1u);
    for (cDraw* c : parallelContexts) {
        bool worker = false;
        for (u32 i = 0; i < 3; ++i) worker |= c == units->getWorkerContext(i);
        EXPECT_TRUE(worker);
    }
}

}  // namespace
