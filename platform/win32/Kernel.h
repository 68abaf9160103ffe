#pragma once
// Kernel objects of the Win32 stand-in: threads (created suspended as a start
// gate), events, waits, a named mutex for single-instance checks, recursive
// critical sections and interlocked operations. Threads are real POSIX threads.
#include <atomic>
#include <mutex>

#include "platform/win32/Types.h"

// ---- Last error (per thread) ----
DWORD GetLastError();
void SetLastError(DWORD code);

// ---- Handles ----
// Closes a thread, event or mutex handle. FALSE with ERROR_INVALID_HANDLE for a
// handle that is not open.
BOOL CloseHandle(HANDLE handle);

// ---- Threads ----
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr DWORD MAXIMUM_PROCESSORS = 64;

// Starts a thread running routine(parameter). With CREATE_SUSPENDED the routine
// does not begin before ResumeThread. The stack size is a lower bound: the
// thread gets at least the system's default stack. Returns null (and sets the
// last error) when the thread cannot be created.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE routine,
                    void* parameter, DWORD creationFlags, DWORD* threadId);
// Lowers the suspend count by one; the thread starts when it reaches 0.
// Returns the previous count, or (DWORD)-1 for a bad handle.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread has not ended (also while suspended), else the
// routine's result. FALSE for a bad handle.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetCurrentThreadId();
DWORD GetThreadId(HANDLE thread);
// Priorities and the ideal processor are recorded: they are scheduling hints
// that this stand-in does not pass on to the system.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// Returns the previous ideal processor, or (DWORD)-1 on a bad handle or index.
DWORD SetThreadIdealProcessor(HANDLE thread, DWORD idealProcessor);

// ---- Events and waits ----
// Only unnamed events: a name gives null and ERROR_NOT_SUPPORTED.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Waits on events (an auto-reset event is reset by the wait that it ends),
// threads (signalled when they have ended) and mutexes (taken by the wait).
// Finite time-outs run on the installed clock: under a ManualClock they end
// when the clock is moved past them.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// ---- Mutexes ----
// A named mutex exists once per name on the machine: its name is held by a
// lock file in the runtime folder ($XDG_RUNTIME_DIR, else /tmp). When the name
// is already held, in this process or another, the function still returns a
// handle and the last error is ERROR_ALREADY_EXISTS (ownership is not taken).
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initialOwner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);

// ---- Critical sections (recursive, as the platform's are) ----
struct CRITICAL_SECTION {
    alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// ---- Interlocked operations on 32-bit words ----
inline LONG InterlockedIncrement(LONG volatile* target) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_add(1) + 1;
}
inline LONG InterlockedDecrement(LONG volatile* target) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_sub(1) - 1;
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).exchange(value);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_add(value);
}
// Stores exchange when *target equals comparand; returns the earlier value.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    std::atomic_ref<LONG>(*const_cast<LONG*>(target)).compare_exchange_strong(comparand, exchange);
    return comparand;
}

namespace win32 {

// Makes the next CreateThread fail (null handle, ERROR_NOT_ENOUGH_MEMORY), so
// callers' failure paths can be tested.
void failNextThreadCreation();
// Threads started by CreateThread whose routine has not returned yet
// (including suspended ones).
int liveThreadCount();
// The folder that holds the lock files of named mutexes: $XDG_RUNTIME_DIR,
// else the user's data folder, each only when it belongs to this user and no
// one else may write to it; empty when neither does (named mutexes then fail
// with ERROR_ACCESS_DENIED).
const char* runtimeFolder();

}  // namespace win32
