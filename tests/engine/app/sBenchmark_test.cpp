// The benchmark system: command-line start, closing during automation, the
// automation command loop against a scripted driver, and the measurement
// states with the main object's pacing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/sApp.h"
#include "engine/app/sBenchmark.h"
#include "engine/app/sMain.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/sArea.h"
#include "platform/automation/OpenAutomate.h"
#include "tests/engine/app/AppTestSupport.h"
#include "tests/engine/app/MainTestSupport.h"

namespace {

using automation::headless::Event;
using automation::headless::ScriptStep;

// A benchmark system whose area side is played by the test: jumps succeed
// (or not) as told and the area becomes ready when the test says so. The
// state machine itself is the real one.
class TestBenchmark : public sBenchmark {
public:
    bool jumpTo(BenchmarkInfo* entry) override {
        jumps.push_back(entry);
        return jumpSucceeds;
    }
    bool isReady(BenchmarkInfo*) override { return ready; }

    bool jumpSucceeds = true;
    bool ready = true;
    std::vector<BenchmarkInfo*> jumps;
};

ScriptStep step(oaCommandType type, const char* benchmark = "") {
    ScriptStep s;
    s.command.Type = type;
    s.command.BenchmarkName = benchmark;
    return s;
}

oaNamedOption option(const char* name, oaOptionDataType type) {
    oaNamedOption o;
    o.Name = name;
    o.DataType = type;
    return o;
}

std::vector<Event> eventsOf(Event::Kind kind) {
    std::vector<Event> out;
    for (const Event& e : automation::headless::events()) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

class BenchmarkTest : public apptest::AppFixture {
protected:
    void SetUp() override {
        apptest::AppFixture::SetUp();
        setFatalErrorHandler(&maintest::throwOnFatal, nullptr);
        maintest::installCpu(maintest::CpuModel{});
        win32::headless::setProcessorCount(4);
        win32::headless::setCommandLine("quenvar.exe");
        automation::headless::reset();
        mMain = new sMain();
    }
    void TearDown() override {
        delete mBench;
        delete mMain;
        automation::headless::reset();
        win32::headless::setCommandLine(nullptr);
        win32::headless::setCpuid(nullptr);
        win32::headless::setProcessorCount(0);
        setFatalErrorHandler(nullptr, nullptr);
        apptest::AppFixture::TearDown();
    }

    // The system as the program starts it, with the driver's script.
    TestBenchmark* start(const char* commandLine, std::vector<ScriptStep> script = {}, bool initSucceeds = true) {
        automation::headless::setScript(std::move(script), initSucceeds);
        win32::headless::setCommandLine(commandLine);
        delete mBench;
        mBench = nullptr;
        mBench = new TestBenchmark();
        return mBench;
    }
    TestBenchmark* startAutomated(std::vector<ScriptStep> script) {
        return start("quenvar.exe -openautomate \"driver\"", std::move(script));
    }

    sMain* mMain = nullptr;
    TestBenchmark* mBench = nullptr;
};

// ---- start-up and closing ---------------------------------------------------------

TEST_F(BenchmarkTest, WithoutAutomationStartsIdleAndTheWindowCloses) {
    sBenchmark* bench = start("quenvar.exe -w 1280");
    EXPECT_EQ(sBenchmark::getInstance(), bench);
    EXPECT_FALSE(bench->mOAEnable);
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
    EXPECT_EQ(bench->mBenchmarkNum, 0u);
    EXPECT_TRUE(mMain->canRun());
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
    bench->move();  // idle: nothing happens
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
    EXPECT_FALSE(mMain->isEnding());

    delete mBench;
    mBench = nullptr;
    EXPECT_EQ(sBenchmark::getInstance(), nullptr);
    EXPECT_TRUE(mMain->canRun());
}

TEST_F(BenchmarkTest, OptionTextFollowsTheSwitch) {
    struct Case {
        const char* line;
        bool automated;
        const char* text;
    } cases[] = {
        {"quenvar.exe -openautomate \"plugin.so -x 1\"", true, "plugin.so -x 1"},
        {"quenvar.exe -openautomate   plugin.so -x", true, "plugin.so -x"},
        {"quenvar.exe -openautomate \" \"a\"b", true, "a"},
        {"quenvar.exe -w 1 -openautomate", true, ""},
        {"quenvar.exe -OpenAutomate plugin", false, ""},  // exact case only
        // Whole arguments after the program's path only.
        {"/home/u/x-openautomate-y/quenvar", false, ""},
        {"/home/u/-openautomate/quenvar -w", false, ""},
        {"\"/home/u/a -openautomate b/quenvar\" -w", false, ""},
        {"quenvar.exe -openautomatex", false, ""},
        {"quenvar.exe \"-w -openautomate\"", false, ""},
        {"  quenvar.exe -openautomate p", true, "p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sBenchmark* bench = start(c.line);
        EXPECT_EQ(bench->mOAEnable, c.automated);
        EXPECT_EQ(bench->mBenchmarkState, c.automated ? sBenchmark::STATE_COMMAND : sBenchmark::STATE_IDLE);
        EXPECT_EQ(automation::headless::initText(), c.text);
        EXPECT_EQ(oaIsInitialized(), c.automated);
    }
}

TEST_F(BenchmarkTest, ClientThatCannotStartStopsWithItsTextAsTheMessage) {
    // Conversion marks in the driver's text are text, not a format.
    try {
        start("quenvar.exe -openautomate \"100%s %n %d\"", {}, /*initSucceeds=*/false);
        FAIL() << "no fatal stop";
    } catch (const maintest::FatalStop& stop) {
        EXPECT_STREQ(stop.what(), "100%s %n %d");
    }
    EXPECT_EQ(sBenchmark::getInstance(), nullptr);
}

TEST_F(BenchmarkTest, ClosingDuringAutomationReturnsToTheCommandLoop) {
    sBenchmark* bench = startAutomated({step(OA_CMD_RUN)});
    bench->move();  // run: normal play
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
    EXPECT_TRUE(bench->mOAEnable);

    EXPECT_FALSE(mMain->canRun());
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_COMMAND);
    EXPECT_FALSE(mMain->canRun());  // still refused, still in the loop
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_COMMAND);
    EXPECT_FALSE(mMain->isEnding());

    bench->move();  // the driver has gone: the program ends
    EXPECT_FALSE(bench->mOAEnable);
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
    EXPECT_TRUE(mMain->isEnding());
    EXPECT_TRUE(mMain->canRun());
}

TEST_F(BenchmarkTest, ExitOrNoCommandEndsTheProgram) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> script;
        size_t left;
    } cases[] = {
        {"exit", {step(OA_CMD_GET_BENCHMARKS), step(OA_CMD_EXIT), step(OA_CMD_RUN)}, 1},
        {"no command", {}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete mMain;
        mMain = new sMain();
        sBenchmark* bench = startAutomated(c.script);
        bench->move();
        EXPECT_FALSE(bench->mOAEnable);
        EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
        EXPECT_TRUE(mMain->isEnding());
        EXPECT_EQ(automation::headless::stepsLeft(), c.left);
    }
}

// ---- options ----------------------------------------------------------------------

struct Settings {
    s32 quality = 1;
    f32 gamma = 1.0f;
    s32 detail = 2;
    bool vsync = false;
    s32 threads = 4;
    s32 difficulty = 1;
};

const sApp::ValueEntry kQuality[] = {{"LOW", 0}, {"MIDDLE", 1}, {"HIGH", 2}, {nullptr, 0}};

void addSettings(sApp& app, Settings& s) {
    using P = KzProperty;
    ASSERT_TRUE(app.addEnumItem(sApp::SECTION_GRAPHICS, P::field("Quality", 0, &s, &s.quality), kQuality,
                                nullptr, nullptr));
    ASSERT_TRUE(app.addFloatItem(sApp::SECTION_DISPLAY, P::field("Gamma", 0, &s, &s.gamma), 0.5f, 2.0f,
                                 nullptr));
    ASSERT_TRUE(
        app.addIntItem(sApp::SECTION_GRAPHICS, P::field("Detail", 0, &s, &s.detail), 1, 4, nullptr));
    ASSERT_TRUE(app.addSwitchItem(sApp::SECTION_DISPLAY, P::field("VSync", 0, &s, &s.vsync), nullptr));
    ASSERT_TRUE(
        app.addIntItem(sApp::SECTION_CPU, P::field("Threads", 0, &s, &s.threads), 1, 8, nullptr));
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME, P::field("Difficulty", 0, &s, &s.difficulty), 0, 3,
                               nullptr));
}

TEST_F(BenchmarkTest, AllOptionsDescribeGraphicsAndDisplayItemsByKind) {
    sApp app;
    Settings s;
    addSettings(app, s);
    sBenchmark* bench = startAutomated({step(OA_CMD_GET_ALL_OPTIONS), step(OA_CMD_RUN)});
    bench->move();
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);

    const std::vector<Event> options = eventsOf(Event::OPTION);
    ASSERT_EQ(options.size(), 6u);  // three enumeration values, Gamma, Detail, VSync
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(options[i].name, "Quality");
        EXPECT_EQ(options[i].type, OA_TYPE_ENUM);
    }
    EXPECT_EQ(options[0].value.String, "LOW");
    EXPECT_EQ(options[1].value.String, "MIDDLE");
    EXPECT_EQ(options[2].value.String, "HIGH");
    EXPECT_EQ(options[3].name, "Gamma");
    EXPECT_EQ(options[3].type, OA_TYPE_FLOAT);
    EXPECT_TRUE(options[3].hasRange);
    EXPECT_DOUBLE_EQ(options[3].minimum.Float, 0.5);
    EXPECT_DOUBLE_EQ(options[3].maximum.Float, 2.0);
    EXPECT_EQ(options[4].name, "Detail");
    EXPECT_EQ(options[4].type, OA_TYPE_INT);
    EXPECT_TRUE(options[4].hasRange);
    EXPECT_EQ(options[4].minimum.Int, 1);
    EXPECT_EQ(options[4].maximum.Int, 4);
    EXPECT_EQ(options[5].name, "VSync");
    EXPECT_EQ(options[5].type, OA_TYPE_BOOL);
}

TEST_F(BenchmarkTest, CurrentOptionsAddCpuItems) {
    sApp app;
    Settings s;
    addSettings(app, s);
    s.vsync = true;
    s.gamma = 1.5f;
    sBenchmark* bench = startAutomated({step(OA_CMD_GET_CURRENT_OPTIONS), step(OA_CMD_RUN)});
    bench->move();

    std::vector<Event> values = eventsOf(Event::VALUE);
    ASSERT_EQ(values.size(), 5u);  // not Difficulty (GAME)
    EXPECT_EQ(values[0].name, "Quality");
    EXPECT_EQ(values[0].type, OA_TYPE_ENUM);
    EXPECT_EQ(values[0].value.String, "MIDDLE");
    EXPECT_EQ(values[1].name, "Gamma");
    EXPECT_DOUBLE_EQ(values[1].value.Float, 1.5);
    EXPECT_EQ(values[2].name, "Detail");
    EXPECT_EQ(values[2].value.Int, 2);
    EXPECT_EQ(values[3].name, "VSync");
    EXPECT_TRUE(values[3].value.Bool);
    EXPECT_EQ(values[4].name, "Threads");
    EXPECT_EQ(values[4].type, OA_TYPE_INT);
    EXPECT_EQ(values[4].value.Int, 4);

    // An enumeration whose value no row has reports nothing.
    s.quality = 7;
    bench = startAutomated({step(OA_CMD_GET_CURRENT_OPTIONS), step(OA_CMD_RUN)});
    bench->move();
    values = eventsOf(Event::VALUE);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].name, "Gamma");
}

TEST_F(BenchmarkTest, SetOptionsChangesOnlyExactKeysOfFittingType) {
    sApp app;
    Settings s;
    addSettings(app, s);
    ScriptStep set = step(OA_CMD_SET_OPTIONS);
    oaNamedOption o;
    o = option("Gamma", OA_TYPE_INT);  // an integer for a float item
    o.Value.Int = 1;
    o.Value.Float = 1.75;
    set.options.push_back(o);
    o = option("Detail", OA_TYPE_INT);
    o.Value.Int = 3;
    set.options.push_back(o);
    o = option("detail", OA_TYPE_INT);  // keys match in exact case only
    o.Value.Int = 4;
    set.options.push_back(o);
    o = option("Detail", OA_TYPE_FLOAT);
    o.Value.Float = 1.0;
    set.options.push_back(o);
    o = option("Quality", OA_TYPE_ENUM);
    o.Value.String = "HIGH";
    set.options.push_back(o);
    o = option("Quality", OA_TYPE_ENUM);  // no such row
    o.Value.String = "ULTRA";
    set.options.push_back(o);
    o = option("VSync", OA_TYPE_BOOL);
    o.Value.Bool = true;
    set.options.push_back(o);
    o = option("Difficulty", OA_TYPE_INT);  // any section may be set
    o.Value.Int = 3;
    set.options.push_back(o);
    o = option("Unknown", OA_TYPE_INT);
    o.Value.Int = 9;
    set.options.push_back(o);
    sBenchmark* bench = startAutomated({set, step(OA_CMD_RUN)});
    bench->move();

    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
    EXPECT_FLOAT_EQ(s.gamma, 1.0f);
    EXPECT_EQ(s.detail, 3);
    EXPECT_EQ(s.quality, 2);
    EXPECT_TRUE(s.vsync);
    EXPECT_EQ(s.difficulty, 3);
    EXPECT_EQ(s.threads, 4);
}

// ---- benchmarks -------------------------------------------------------------------

TEST_F(BenchmarkTest, BenchmarksAreListedAndRunByExactName) {
    struct Case {
        const char* name;
        u32 index;
        bool all;
    } cases[] = {{"Bridge", 1, false}, {"bridge", 0, true}, {"", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sBenchmark* bench = startAutomated({step(OA_CMD_GET_BENCHMARKS), step(OA_CMD_RUN_BENCHMARK, c.name)});
        bench->addBenchmark(nullptr, "Forest", 100);
        bench->addBenchmark(nullptr, "Bridge", 100);
        bench->addBenchmark(nullptr, "Tower", 100);
        bench->move();
        const std::vector<Event> listed = eventsOf(Event::BENCHMARK);
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed[0].name, "Forest");
        EXPECT_EQ(listed[1].name, "Bridge");
        EXPECT_EQ(listed[2].name, "Tower");
        EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_START);
        EXPECT_EQ(bench->mBenchmarkIndex, c.index);
        EXPECT_EQ(bench->mBenchmarkAll, c.all);
        EXPECT_EQ(automation::headless::stepsLeft(), 0u);  // the loop was left
    }
}

TEST_F(BenchmarkTest, FailedJumpTellsTheDriverAndGoesIdle) {
    // Without the area system no area can be started.
    automation::headless::setScript({step(OA_CMD_RUN_BENCHMARK, "Forest")});
    win32::headless::setCommandLine("quenvar.exe -openautomate x");
    sBenchmark plain;
    plain.addBenchmark(nullptr, "Forest", 100);
    plain.move();
    plain.move();
    std::vector<Event> signals = eventsOf(Event::SIGNAL);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0].value.Int, OA_SIGNAL_ERROR);
    EXPECT_EQ(signals[0].value.String, "Benchmark jump failed.");
    EXPECT_EQ(plain.mBenchmarkState, sBenchmark::STATE_IDLE);

    // An empty list: the run's first entry is missing, so its jump fails
    // without asking the area side.
    TestBenchmark* bench = startAutomated({step(OA_CMD_GET_BENCHMARKS), step(OA_CMD_RUN_BENCHMARK, "Forest")});
    bench->move();
    bench->move();
    EXPECT_TRUE(bench->jumps.empty());
    EXPECT_TRUE(eventsOf(Event::BENCHMARK).empty());
    EXPECT_EQ(eventsOf(Event::SIGNAL).size(), 1u);
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
}

TEST_F(BenchmarkTest, WithoutTheClientReportsPrintTheError) {
    TestBenchmark* bench = start("quenvar.exe");
    bench->addBenchmark(nullptr, "Forest", 100);
    bench->jumpSucceeds = false;
    bench->select(0);
    testing::internal::CaptureStderr();
    bench->move();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: OA not initialized.\n");
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
    EXPECT_EQ(bench->jumps.size(), 1u);
}

TEST_F(BenchmarkTest, MeasurementWarmsUpPausedThenMeasuresUnpaced) {
    TestBenchmark* bench = startAutomated({step(OA_CMD_RUN_BENCHMARK, "Forest")});
    bench->addBenchmark(nullptr, "Forest", 300);
    sBenchmark::BenchmarkInfo* entry = bench->getBenchmarkInfo(0);
    entry->mAvgFPS = 12.0f;
    mMain->mFps = 30.0f;
    mMain->setFrameWait(true);
    mMain->mMaxFps = 60.0f;

    bench->move();  // command: run "Forest"
    ASSERT_EQ(bench->mBenchmarkState, sBenchmark::STATE_START);
    bench->ready = false;
    bench->move();  // jump
    ASSERT_EQ(bench->jumps.size(), 1u);
    EXPECT_EQ(bench->jumps[0], entry);
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_WAIT);
    EXPECT_EQ(bench->mMaxFrameTime, 300u);
    EXPECT_FLOAT_EQ(entry->mPrevAvgFPS, 12.0f);
    bench->move();  // the area is not ready yet
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_WAIT);
    EXPECT_TRUE(mMain->getFrameWait());

    bench->ready = true;
    bench->move();
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_WARMUP);
    EXPECT_FALSE(mMain->getFrameWait());
    EXPECT_FLOAT_EQ(mMain->mMaxFps, sBenchmark::MEASURE_MAX_FPS);

    // Twenty paused frames, then the measurement starts.
    for (u32 i = 0; i < sBenchmark::WARMUP_FRAMES; ++i) {
        bench->move();
        ASSERT_EQ(bench->mBenchmarkState, sBenchmark::STATE_WARMUP) << i;
        ASSERT_TRUE(mMain->mPause);
    }
    EXPECT_TRUE(eventsOf(Event::START).empty());
    bench->move();
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_MEASURE);
    EXPECT_FALSE(mMain->mPause);
    EXPECT_EQ(eventsOf(Event::START).size(), 1u);

    // 600 frames of half a target frame each: 300 target frames.
    mMain->mDeltaTime = 0.5f;
    for (int i = 0; i < 599; ++i) bench->move();
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_MEASURE);
    bench->move();
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_REPORT);
    EXPECT_NEAR(entry->mAvgFPS, 60.0f, 1e-3f);
    const std::vector<Event> frames = eventsOf(Event::FRAME);
    ASSERT_EQ(frames.size(), 600u);
    EXPECT_DOUBLE_EQ(frames.front().value.Float, 0.0);  // time before the frame is added
    EXPECT_DOUBLE_EQ(frames.back().value.Float, 299.5);

    bench->move();  // report
    const std::vector<Event> results = eventsOf(Event::RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "AvgFPS");
    EXPECT_EQ(results[0].type, OA_TYPE_FLOAT);
    EXPECT_NEAR(results[0].value.Float, 60.0, 1e-3);
    EXPECT_EQ(automation::headless::events().back().kind, Event::END);
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_COMMAND);
    EXPECT_TRUE(mMain->getFrameWait());
    EXPECT_FLOAT_EQ(mMain->mMaxFps, 60.0f);
    EXPECT_FLOAT_EQ(entry->mPrevAvgFPS, 12.0f);
}

TEST_F(BenchmarkTest, FramesOfNoLengthLeaveTheResultAsItWas) {
    TestBenchmark* bench = startAutomated({step(OA_CMD_RUN_BENCHMARK, "Forest")});
    bench->addBenchmark(nullptr, "Forest", 10);
    sBenchmark::BenchmarkInfo* entry = bench->getBenchmarkInfo(0);
    entry->mAvgFPS = 12.0f;
    mMain->mFps = 30.0f;
    for (u32 i = 0; i < 3 + sBenchmark::WARMUP_FRAMES + 1; ++i) bench->move();
    ASSERT_EQ(bench->mBenchmarkState, sBenchmark::STATE_MEASURE);

    mMain->mDeltaTime = 0.0f;
    for (int i = 0; i < 3; ++i) bench->move();
    EXPECT_TRUE(std::isfinite(entry->mAvgFPS));
    EXPECT_FLOAT_EQ(entry->mAvgFPS, 12.0f);
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_MEASURE);

    mMain->mDeltaTime = 2.0f;  // 4 frames over 2 target frames at 30: 60
    bench->move();
    EXPECT_EQ(bench->mFrameCount, 4u);
    EXPECT_NEAR(entry->mAvgFPS, 60.0f, 1e-3f);
}

TEST_F(BenchmarkTest, MenuRunsOneEntryOrAllInTurn) {
    TestBenchmark* bench = start("quenvar.exe");
    {
        KzPropertyList list;
        bench->createMenu(&list);
        EXPECT_EQ(list.getCount(), 0u);  // no entries, no menu
    }
    bench->addBenchmark(nullptr, "Forest", 1);
    bench->addBenchmark(nullptr, "Bridge", 1);
    KzPropertyList list;
    bench->createMenu(&list);
    ASSERT_NE(list.findTyped(KzProperty::TYPE_GROUP, "Benchmark"), nullptr);
    KzProperty* all = list.findByName("All");
    KzProperty* bridge = list.findByName("Bridge");
    ASSERT_NE(all, nullptr);
    ASSERT_NE(bridge, nullptr);
    ASSERT_NE(list.findByName("Forest"), nullptr);

    bridge->fireEvent();
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_START);
    EXPECT_EQ(bench->mBenchmarkIndex, 1u);
    EXPECT_FALSE(bench->mBenchmarkAll);

    // "All" without automation: each entry in turn, then idle.
    all->fireEvent();
    EXPECT_EQ(bench->mBenchmarkIndex, 0u);
    EXPECT_TRUE(bench->mBenchmarkAll);
    mMain->mDeltaTime = 1.0f;
    testing::internal::CaptureStderr();  // reports go nowhere without a client
    for (int i = 0; i < 200 && bench->mBenchmarkState != sBenchmark::STATE_IDLE; ++i) bench->move();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_IDLE);
    ASSERT_EQ(bench->jumps.size(), 2u);
    EXPECT_EQ(bench->jumps[0], bench->getBenchmarkInfo(0));
    EXPECT_EQ(bench->jumps[1], bench->getBenchmarkInfo(1));
}

TEST_F(BenchmarkTest, ReselectingDuringAMeasurementKeepsThePacing) {
    TestBenchmark* bench = start("quenvar.exe");
    bench->addBenchmark(nullptr, "Forest", 100);
    mMain->setFrameWait(true);
    mMain->mMaxFps = 60.0f;
    bench->select(0);
    for (int i = 0; i < 4; ++i) bench->move();  // jump, ready, two warm-up frames
    ASSERT_EQ(bench->mBenchmarkState, sBenchmark::STATE_WARMUP);
    ASSERT_TRUE(mMain->mPause);
    bench->select(0);
    EXPECT_TRUE(mMain->getFrameWait());
    EXPECT_FLOAT_EQ(mMain->mMaxFps, 60.0f);
    EXPECT_FALSE(mMain->mPause);
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_START);
}

TEST_F(BenchmarkTest, EntryRemovedDuringAMeasurementEndsTheRunWithThePacingBack) {
    TestBenchmark* bench = startAutomated({step(OA_CMD_RUN_BENCHMARK, "Forest")});
    bench->addBenchmark(nullptr, "Forest", 100);
    mMain->setFrameWait(true);
    mMain->mMaxFps = 60.0f;
    for (u32 i = 0; i < 3 + sBenchmark::WARMUP_FRAMES + 1; ++i) bench->move();
    ASSERT_EQ(bench->mBenchmarkState, sBenchmark::STATE_MEASURE);
    bench->mBenchmarkNum = 0;  // a document emptied the list
    bench->move();
    EXPECT_EQ(bench->mBenchmarkState, sBenchmark::STATE_COMMAND);
    EXPECT_TRUE(mMain->getFrameWait());
    EXPECT_FLOAT_EQ(mMain->mMaxFps, 60.0f);
    EXPECT_TRUE(eventsOf(Event::FRAME).empty());
}

// ---- reflection -----------------------------------------------------------------------

TEST_F(BenchmarkTest, ReflectedListReachesTheEntriesWithinTheTable) {
    EXPECT_EQ(KzDTI::find("sBenchmark"), &sBenchmark::DTI);
    EXPECT_EQ(KzDTI::find("sBenchmark::BenchmarkInfo"), &sBenchmark::BenchmarkInfo::DTI);
    EXPECT_TRUE(sBenchmark::DTI.isKindOf(&cSystem::DTI));

    sBenchmark* bench = start("quenvar.exe");
    bench->addBenchmark(nullptr, "Forest", 300);
    KzPropertyList list;
    bench->createProperty(&list);
    for (const char* name : {"mBenchmarkNum", "mBenchmarkIndex", "mBenchmarkAll", "mOAEnable", "mBenchmarkState",
                             "mFrameTime", "mMaxFrameTime", "mFrameCount"}) {
        EXPECT_NE(list.findByName(name), nullptr) << name;
    }
    KzProperty* info = list.findByName("BenchmarkInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mType, KzProperty::TYPE_CLASS);
    EXPECT_TRUE(info->isArray());
    EXPECT_EQ(info->getCount(), 1u);
    info->setCount(5);  // the count is not the caller's to change
    EXPECT_EQ(info->getCount(), 1u);
    info->mIndex = 0;
    EXPECT_EQ(info->getObject(), bench->getBenchmarkInfo(0));

    // A document may grow the list through mBenchmarkNum, never past the table.
    list.findByName("mBenchmarkNum")->setU32(1000);
    EXPECT_EQ(info->getCount(), sBenchmark::BENCHMARK_MAX);
    EXPECT_EQ(bench->getBenchmarkNum(), sBenchmark::BENCHMARK_MAX);
    EXPECT_EQ(bench->addBenchmark(nullptr, "Extra", 1), -1);
    info->mIndex = sBenchmark::BENCHMARK_MAX - 1;
    EXPECT_NE(info->getObject(), nullptr);

    KzPropertyList entryList;
    bench->getBenchmarkInfo(0)->createProperty(&entryList);
    KzProperty* name = entryList.findByName("mName");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->getString(), "Forest");
    EXPECT_EQ(entryList.findByName("mMeasureFrame")->getU32(), 300u);
    EXPECT_NE(entryList.findByName("mAvgFPS"), nullptr);
    EXPECT_NE(entryList.findByName("mPrevAvgFPS"), nullptr);
}

// The area system's part: the jump goes through the area system, and the
// entry is ready once an area of its class has started.
class aBenchField : public cArea {
    KZ_DTI_DECLARE(aBenchField)
};
KZ_DTI_DEFINE(aBenchField, cArea, 0, 0);

TEST_F(BenchmarkTest, JumpsGoThroughTheAreaSystemAndWaitForTheAreasStart) {
    TestBenchmark* bench = start("quenvar.exe");
    bench->addBenchmark(&aBenchField::DTI, "Field", 10);
    bench->addBenchmark(&sMain::DTI, "NoArea", 10);
    sBenchmark::BenchmarkInfo* field = bench->getBenchmarkInfo(0);
    // No area system yet.
    EXPECT_FALSE(bench->sBenchmark::jumpTo(field));

    sArea areas;
    EXPECT_FALSE(bench->sBenchmark::jumpTo(bench->getBenchmarkInfo(1)));
    ASSERT_TRUE(bench->sBenchmark::jumpTo(field));
    EXPECT_EQ(areas.getJumpTarget(), &aBenchField::DTI);
    EXPECT_FALSE(bench->sBenchmark::isReady(field));
    areas.move();  // the jump
    EXPECT_FALSE(bench->sBenchmark::isReady(field));
    areas.move();  // the area starts
    EXPECT_TRUE(bench->sBenchmark::isReady(field));
}

}  // namespace
