#pragma once
// Benchmark-automation client stand-in. An outside driver controls the game
// through a loop of commands (report and set options, list and run
// benchmarks, run the game, exit); the game reports options, benchmarks,
// frame times and results back.
//
//   if (!oaInit(optionText)) ...             // the driver's option text
//   oaCommand command;
//   switch (oaGetNextCommand(&command)) { ... }
//
// Every call but oaInit needs a started client: without one it prints
// "ERROR: OA not initialized." to the standard error stream and does nothing
// (oaGetNextCommand then answers OA_CMD_NONE, oaGetNextOption null).
//
// Headless, the driver is a script that a test or the program installs with
// automation::headless::setScript; what the game reports is recorded in order
// and read back through automation::headless::events().
#include <cstdint>
#include <string>
#include <vector>

enum oaCommandType : int {
    OA_CMD_EXIT = 0,
    OA_CMD_RUN = 1,
    OA_CMD_GET_ALL_OPTIONS = 2,
    OA_CMD_GET_CURRENT_OPTIONS = 3,
    OA_CMD_SET_OPTIONS = 4,
    OA_CMD_GET_BENCHMARKS = 5,
    OA_CMD_RUN_BENCHMARK = 6,
    // No command: the client failed and shut itself down.
    OA_CMD_NONE = -1,
};

enum oaOptionDataType : int {
    OA_TYPE_INVALID = 0,
    OA_TYPE_STRING = 1,
    OA_TYPE_INT = 2,
    OA_TYPE_FLOAT = 3,
    OA_TYPE_ENUM = 4,
    OA_TYPE_BOOL = 5,
};

enum oaSignalType : int {
    OA_SIGNAL_ERROR = 1,
};

// A value; the member that counts follows the data type (enumeration values
// are their names in String).
struct oaValue {
    std::string String;
    std::int32_t Int = 0;
    double Float = 0.0;
    bool Bool = false;
};

struct oaNamedOption {
    std::string Name;
    oaOptionDataType DataType = OA_TYPE_INVALID;
    oaValue Value;
    // Range of a numeric option.
    bool HasRange = false;
    oaValue Minimum;
    oaValue Maximum;
};

struct oaCommand {
    oaCommandType Type = OA_CMD_NONE;
    std::string BenchmarkName;  // run benchmark
};

// Starts the client with the option text of the command line; false when it
// cannot start.
bool oaInit(const char* optionText);
bool oaIsInitialized();
// The driver's next command; OA_CMD_NONE once the driver has gone (the client
// then shuts itself down).
oaCommandType oaGetNextCommand(oaCommand* command);
// The options sent with the current set-options command, one after another;
// null after the last (and for any other command).
const oaNamedOption* oaGetNextOption();
// Describes one option the driver may set (an enumeration: one call a value).
void oaAddOption(const oaNamedOption& option);
// Reports an option's current value.
void oaAddOptionValue(const char* name, oaOptionDataType type, const oaValue& value);
void oaAddBenchmark(const char* name);
void oaStartBenchmark();
// The time of the frame about to be measured, counted from the start.
void oaDisplayFrame(double time);
void oaAddResultValue(const char* name, oaOptionDataType type, const oaValue& value);
void oaEndBenchmark();
void oaSendSignal(oaSignalType signal, const char* message);

namespace automation::headless {

// One command of the driver's script, with the options of a set-options
// command.
struct ScriptStep {
    oaCommand command;
    std::vector<oaNamedOption> options;
};

// What the game reported to the driver.
struct Event {
    enum Kind : int {
        OPTION,     // oaAddOption: name, type, value, range
        VALUE,      // oaAddOptionValue: name, type, value
        BENCHMARK,  // oaAddBenchmark: name
        START,      // oaStartBenchmark
        FRAME,      // oaDisplayFrame: value.Float
        RESULT,     // oaAddResultValue: name, type, value
        END,        // oaEndBenchmark
        SIGNAL,     // oaSendSignal: value.Int the signal, value.String the message
    };
    Kind kind = OPTION;
    std::string name;
    oaOptionDataType type = OA_TYPE_INVALID;
    oaValue value;
    bool hasRange = false;
    oaValue minimum;
    oaValue maximum;
};

// Installs the script, ends a started client and forgets what was recorded;
// the next oaInit fails when `initSucceeds` is false. The driver has gone
// after the last step.
void setScript(std::vector<ScriptStep> steps, bool initSucceeds = true);
// No script, no client, nothing recorded.
void reset();
// Everything reported since the script was installed, in order.
std::vector<Event> events();
// The option text of the last oaInit.
std::string initText();
// Commands of the script not yet taken.
std::size_t stepsLeft();

}  // namespace automation::headless
