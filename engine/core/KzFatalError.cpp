#include "engine/core/KzFatalError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <mutex>

namespace {

void ignoreFatalError(const char*, void*) {}

std::atomic<KzFatalErrorHandler> gHandler{ignoreFatalError};
std::atomic<void*> gUser{nullptr};

// The first thread to stop ends the process; others wait on this lock. A
// handler that throws releases it on the way out.
std::recursive_mutex& stopLock() {
    static std::recursive_mutex* m = new std::recursive_mutex();
    return *m;
}
thread_local bool tStopping = false;

[[noreturn]] void stop(const char* message) {
    std::lock_guard<std::recursive_mutex> guard(stopLock());
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    if (!tStopping) {
        // A handler that stops again from inside itself does not run twice.
        tStopping = true;
        struct Reset {
            ~Reset() { tStopping = false; }
        } reset;
        gHandler.load()(message, gUser.load());
    }
    std::fflush(nullptr);
    std::_Exit(FATAL_ERROR_EXIT_CODE);
}

}  // namespace

void setFatalErrorHandler(KzFatalErrorHandler handler, void* user) {
    if (handler) {
        gHandler.store(handler);
        gUser.store(user);
    } else {
        gHandler.store(ignoreFatalError);
        gUser.store(nullptr);
    }
}

KzFatalErrorHandler getFatalErrorHandler() { return gHandler.load(); }
void* getFatalErrorUser() { return gUser.load(); }

void fatalError(const char* format, ...) {
    char message[FATAL_ERROR_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format ? format : "", args);
    va_end(args);
    stop(message);
}

void assertStop(const char* file, int line, const char* condition, ...) {
    char text[ASSERT_BUFFER_SIZE];
    va_list args;
    va_start(args, condition);
    std::vsnprintf(text, sizeof(text), condition ? condition : "", args);
    va_end(args);
    fatalError("%s(%d) : %s", file ? file : "", line, text);
}
