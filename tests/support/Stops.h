#pragma once
// Observing the engine's stops in tests: the installed handler throws the
// message instead of ending the process.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KzFatalError.h"

namespace testsupport {

// A stop that a test can observe: the handler throws the message.
struct Stopped {
    std::string message;
};
inline void throwingHandler(const char* message, void*) { throw Stopped{message}; }

// Runs `f` and returns the message it stopped with ("" when it did not stop).
template <class F>
std::string stopMessage(F f) {
    setFatalErrorHandler(throwingHandler, nullptr);
    std::string message;
    try {
        f();
    } catch (const Stopped& s) {
        message = s.message;
    }
    setFatalErrorHandler(nullptr, nullptr);
    return message;
}

// The message names the file, the line and the condition.
inline ::testing::AssertionResult stoppedWith(const std::string& message, const char* file, int line, const char* condition) {
    std::string where = std::string(file) + "(" + std::to_string(line) + ")";
    if (message.find(where) != std::string::npos && message.find(condition) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "message \"" << message << "\" lacks " << where << " / " << condition;
}

}  // namespace testsupport
