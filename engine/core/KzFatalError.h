#pragma once
// The fatal-error stop and the assertion stop.
//
// fatalError formats a message (at most 1,023 characters), hands it to the
// installed handler and ends the process with exit code 1. assertStop formats
// a failed check (at most 895 characters) and stops through fatalError with
// the file and line. A handler may throw (tests do), in which case the
// exception leaves fatalError/assertStop and the process goes on.

#include "engine/core/KzTypes.h"

using KzFatalErrorHandler = void (*)(const char* message, void* user);

static constexpr u32 FATAL_ERROR_BUFFER_SIZE = 1024;
static constexpr u32 ASSERT_BUFFER_SIZE = 896;
static constexpr int FATAL_ERROR_EXIT_CODE = 1;

// Installs the handler; null installs the one that does nothing (user value 0).
void setFatalErrorHandler(KzFatalErrorHandler handler, void* user);
KzFatalErrorHandler getFatalErrorHandler();
void* getFatalErrorUser();

[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void assertStop(const char* file, int line, const char* condition, ...)
    __attribute__((format(printf, 3, 4)));

// Checks that stop the program when their condition is false.
#define KZ_ASSERT(cond) ((cond) ? (void)0 : assertStop(__FILE__, __LINE__, "%s", #cond))
// With an explicit message format and arguments ("pManager is invalid pointer(%p)", p).
#define KZ_ASSERT_MSG(cond, ...) ((cond) ? (void)0 : assertStop(__FILE__, __LINE__, __VA_ARGS__))
// With an explicit file text and line (the utility templates name their checks so).
#define KZ_ASSERT_AT(file, line, cond, text) ((cond) ? (void)0 : assertStop((file), (line), "%s", (text)))
