#include "platform/automation/OpenAutomate.h"

#include <cstdio>
#include <mutex>

namespace {

using automation::headless::Event;
using automation::headless::ScriptStep;

struct ClientState {
    std::mutex lock;
    bool initSucceeds = true;
    bool initialised = false;
    std::string initText;
    std::vector<ScriptStep> script;
    std::size_t next = 0;
    // The step whose options oaGetNextOption hands out (set-options only).
    const ScriptStep* optionStep = nullptr;
    std::size_t nextOption = 0;
    std::vector<Event> events;
};

ClientState& state() {
    static ClientState s;
    return s;
}

// Calls that need a started client report and do nothing without one
// (lock held).
bool ready(const ClientState& s) {
    if (s.initialised) return true;
    std::fprintf(stderr, "ERROR: %s\n", "OA not initialized.");
    return false;
}

void record(Event event) {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!ready(s)) return;
    s.events.push_back(std::move(event));
}

Event makeEvent(Event::Kind kind, const char* name = nullptr, oaOptionDataType type = OA_TYPE_INVALID,
                const oaValue& value = {}) {
    Event e;
    e.kind = kind;
    e.name = name ? name : "";
    e.type = type;
    e.value = value;
    return e;
}

}  // namespace

bool oaInit(const char* optionText) {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.initText = optionText ? optionText : "";
    s.initialised = s.initSucceeds;
    return s.initialised;
}

bool oaIsInitialized() {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initialised;
}

oaCommandType oaGetNextCommand(oaCommand* command) {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    oaCommand next;
    s.optionStep = nullptr;
    s.nextOption = 0;
    if (ready(s)) {
        if (s.next < s.script.size()) {
            const ScriptStep& step = s.script[s.next++];
            next = step.command;
            if (next.Type == OA_CMD_SET_OPTIONS) s.optionStep = &step;
        } else {
            // The driver has gone: the client shuts itself down.
            s.initialised = false;
        }
    }
    const oaCommandType type = next.Type;
    if (command) *command = std::move(next);
    return type;
}

const oaNamedOption* oaGetNextOption() {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!ready(s) || !s.optionStep || s.nextOption >= s.optionStep->options.size()) return nullptr;
    return &s.optionStep->options[s.nextOption++];
}

void oaAddOption(const oaNamedOption& option) {
    Event e = makeEvent(Event::OPTION, option.Name.c_str(), option.DataType, option.Value);
    e.hasRange = option.HasRange;
    e.minimum = option.Minimum;
    e.maximum = option.Maximum;
    record(std::move(e));
}

void oaAddOptionValue(const char* name, oaOptionDataType type, const oaValue& value) {
    record(makeEvent(Event::VALUE, name, type, value));
}

void oaAddBenchmark(const char* name) { record(makeEvent(Event::BENCHMARK, name)); }

void oaStartBenchmark() { record(makeEvent(Event::START)); }

void oaDisplayFrame(double time) {
    oaValue v;
    v.Float = time;
    record(makeEvent(Event::FRAME, nullptr, OA_TYPE_FLOAT, v));
}

void oaAddResultValue(const char* name, oaOptionDataType type, const oaValue& value) {
    record(makeEvent(Event::RESULT, name, type, value));
}

void oaEndBenchmark() { record(makeEvent(Event::END)); }

void oaSendSignal(oaSignalType signal, const char* message) {
    oaValue v;
    v.Int = signal;
    v.String = message ? message : "";
    record(makeEvent(Event::SIGNAL, nullptr, OA_TYPE_STRING, v));
}

namespace automation::headless {

void setScript(std::vector<ScriptStep> steps, bool initSucceeds) {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.script = std::move(steps);
    s.next = 0;
    s.optionStep = nullptr;
    s.nextOption = 0;
    s.events.clear();
    s.initSucceeds = initSucceeds;
    s.initialised = false;
    s.initText.clear();
}

void reset() { setScript({}, true); }

std::vector<Event> events() {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.events;
}

std::string initText() {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initText;
}

std::size_t stepsLeft() {
    ClientState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.script.size() - s.next;
}

}  // namespace automation::headless
