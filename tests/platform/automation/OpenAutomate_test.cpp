#include <gtest/gtest.h>

#include <string>

#include "platform/automation/OpenAutomate.h"

namespace {

using automation::headless::Event;
using automation::headless::ScriptStep;

class AutomationTest : public ::testing::Test {
protected:
    void TearDown() override { automation::headless::reset(); }
};

ScriptStep step(oaCommandType type, const char* benchmark = "") {
    ScriptStep s;
    s.command.Type = type;
    s.command.BenchmarkName = benchmark;
    return s;
}

oaNamedOption intOption(const char* name, std::int32_t value) {
    oaNamedOption o;
    o.Name = name;
    o.DataType = OA_TYPE_INT;
    o.Value.Int = value;
    return o;
}

TEST_F(AutomationTest, ScriptIsHandedOutInOrderThenTheClientShutsDown) {
    ScriptStep set = step(OA_CMD_SET_OPTIONS);
    set.options = {intOption("A", 1), intOption("B", 2)};
    automation::headless::setScript({step(OA_CMD_GET_ALL_OPTIONS), set, step(OA_CMD_RUN_BENCHMARK, "Forest")});
    ASSERT_TRUE(oaInit("plugin -x"));
    EXPECT_EQ(automation::headless::initText(), "plugin -x");

    oaCommand command;
    EXPECT_EQ(oaGetNextCommand(&command), OA_CMD_GET_ALL_OPTIONS);
    EXPECT_EQ(oaGetNextOption(), nullptr);  // options belong to set-options only

    EXPECT_EQ(oaGetNextCommand(&command), OA_CMD_SET_OPTIONS);
    const oaNamedOption* a = oaGetNextOption();
    const oaNamedOption* b = oaGetNextOption();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Name, "A");
    EXPECT_EQ(b->Value.Int, 2);
    EXPECT_EQ(oaGetNextOption(), nullptr);

    EXPECT_EQ(oaGetNextCommand(&command), OA_CMD_RUN_BENCHMARK);
    EXPECT_EQ(command.BenchmarkName, "Forest");
    EXPECT_EQ(oaGetNextOption(), nullptr);  // the previous command's options are gone
    EXPECT_EQ(automation::headless::stepsLeft(), 0u);

    // The driver has gone: no command, and the client has shut itself down.
    EXPECT_EQ(oaGetNextCommand(&command), OA_CMD_NONE);
    EXPECT_EQ(command.Type, OA_CMD_NONE);
    EXPECT_FALSE(oaIsInitialized());
}

TEST_F(AutomationTest, ReportsAreRecordedInOrderWithRangesAndSignals) {
    automation::headless::setScript({});
    ASSERT_TRUE(oaInit(""));
    oaNamedOption range;
    range.Name = "Gamma";
    range.DataType = OA_TYPE_FLOAT;
    range.HasRange = true;
    range.Minimum.Float = 0.5;
    range.Maximum.Float = 2.0;
    oaAddOption(range);
    oaValue v;
    v.Bool = true;
    oaAddOptionValue("VSync", OA_TYPE_BOOL, v);
    oaAddBenchmark("Forest");
    oaStartBenchmark();
    oaDisplayFrame(1.5);
    v.Float = 60.0;
    oaAddResultValue("AvgFPS", OA_TYPE_FLOAT, v);
    oaEndBenchmark();
    oaSendSignal(OA_SIGNAL_ERROR, "broken");

    const std::vector<Event> events = automation::headless::events();
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].kind, Event::OPTION);
    EXPECT_TRUE(events[0].hasRange);
    EXPECT_DOUBLE_EQ(events[0].minimum.Float, 0.5);
    EXPECT_DOUBLE_EQ(events[0].maximum.Float, 2.0);
    EXPECT_EQ(events[1].kind, Event::VALUE);
    EXPECT_EQ(events[1].name, "VSync");
    EXPECT_TRUE(events[1].value.Bool);
    EXPECT_EQ(events[2].kind, Event::BENCHMARK);
    EXPECT_EQ(events[2].name, "Forest");
    EXPECT_EQ(events[3].kind, Event::START);
    EXPECT_EQ(events[4].kind, Event::FRAME);
    EXPECT_DOUBLE_EQ(events[4].value.Float, 1.5);
    EXPECT_EQ(events[5].kind, Event::RESULT);
    EXPECT_DOUBLE_EQ(events[5].value.Float, 60.0);
    EXPECT_EQ(events[6].kind, Event::END);
    EXPECT_EQ(events[7].kind, Event::SIGNAL);
    EXPECT_EQ(events[7].value.Int, OA_SIGNAL_ERROR);
    EXPECT_EQ(events[7].value.String, "broken");
}

TEST_F(AutomationTest, WithoutAStartedClientEveryCallPrintsTheErrorAndDoesNothing) {
    automation::headless::setScript({step(OA_CMD_RUN)}, /*initSucceeds=*/false);
    EXPECT_FALSE(oaInit("plugin"));
    EXPECT_EQ(automation::headless::initText(), "plugin");

    testing::internal::CaptureStderr();
    oaCommand command;
    EXPECT_EQ(oaGetNextCommand(&command), OA_CMD_NONE);
    EXPECT_EQ(oaGetNextOption(), nullptr);
    oaAddBenchmark("Forest");
    oaSendSignal(OA_SIGNAL_ERROR, "x");
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string line = "ERROR: OA not initialized.\n";
    EXPECT_EQ(err, line + line + line + line);
    EXPECT_TRUE(automation::headless::events().empty());
    EXPECT_EQ(automation::headless::stepsLeft(), 1u);  // the script was not consumed
}

}  // namespace
