#include "platform/win32/Kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Clock.h"
#include "platform/win32/Internal.h"

namespace win32::detail {
namespace {

thread_local DWORD tLastError = 0;
thread_local DWORD tThreadId = 0;
std::atomic<DWORD> gNextThreadId{0x1000};
std::atomic<ThreadExitHook> gWindowExitHook{nullptr};
std::atomic<bool> gFailNextThread{false};
std::atomic<int> gLiveThreads{0};

// A thread inside a wait: woken when one of the objects it waits on changes
// (or, on a manual clock, when the clock moves).
struct Waiter {
    std::condition_variable cv;
};

// Every waitable object's state is guarded by this one lock, so a wait on
// several objects sees them together. A change wakes only the threads that
// wait on the object that changed: an idle program has many threads parked
// on their own events, and waking them all at every signal costs more than
// the work they wait for. `changed` serves threads waiting to start.
struct Hub {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Waiter*> waiters;  // every thread inside a wait
};
Hub& hub() {
    static Hub* h = new Hub;
    return *h;
}

enum class Kind { Thread, Event, Mutex };

struct KernelObject {
    explicit KernelObject(Kind k) : kind(k) {}
    virtual ~KernelObject() = default;
    const Kind kind;
    // The threads waiting on this object; guarded by the hub lock.
    std::vector<Waiter*> waiters;
    // Called with the hub lock held.
    void wakeWaiters() {
        for (Waiter* w : waiters) w->cv.notify_one();
    }
    virtual bool signalledFor(DWORD) const { return false; }
    virtual void acquire(DWORD) {}
    virtual void lastHandleClosed() {}
};

struct ThreadObject final : KernelObject {
    static constexpr Kind kKind = Kind::Thread;
    ThreadObject() : KernelObject(kKind) {}
    DWORD id = 0;
    int suspendCount = 0;
    bool abandoned = false;  // every handle closed before it ever started
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    DWORD idealProcessor = 0;
    LPTHREAD_START_ROUTINE routine = nullptr;
    void* parameter = nullptr;
    std::shared_ptr<ThreadObject> self;  // kept by the running thread

    bool signalledFor(DWORD) const override { return finished; }
    void lastHandleClosed() override {
        std::lock_guard<std::mutex> lock(hub().lock);
        if (suspendCount > 0) {
            abandoned = true;
            hub().changed.notify_all();
        }
    }
};

struct EventObject final : KernelObject {
    static constexpr Kind kKind = Kind::Event;
    EventObject() : KernelObject(kKind) {}
    bool manualReset = false;
    bool state = false;
    bool signalledFor(DWORD) const override { return state; }
    void acquire(DWORD) override {
        if (!manualReset) state = false;
    }
};

struct MutexObject final : KernelObject {
    static constexpr Kind kKind = Kind::Mutex;
    MutexObject() : KernelObject(kKind) {}
    std::string name;
    int lockFile = -1;
    DWORD owner = 0;
    int recursion = 0;
    ~MutexObject() override {
        if (lockFile >= 0) close(lockFile);
    }
    bool signalledFor(DWORD tid) const override { return owner == 0 || owner == tid; }
    void acquire(DWORD tid) override {
        owner = tid;
        ++recursion;
    }
};

// Handle table: ids, never pointers, so a closed handle is recognised.
struct HandleTable {
    std::mutex lock;
    std::uintptr_t next = 0x100;
    std::map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::map<std::string, std::weak_ptr<MutexObject>> mutexNames;
};
HandleTable& handles() {
    static HandleTable* t = new HandleTable;
    return *t;
}

HANDLE addHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> lock(t.lock);
    std::uintptr_t id = t.next;
    t.next += 4;
    t.objects.emplace(id, std::move(object));
    return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> findHandle(HANDLE handle) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return nullptr;
    return it->second;
}

template <class T>
std::shared_ptr<T> findAs(HANDLE handle) {
    std::shared_ptr<KernelObject> object = findHandle(handle);
    if (!object) {
        tLastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (object->kind != T::kKind) {
        tLastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return std::shared_ptr<T>(object, static_cast<T*>(object.get()));
}

void* threadMain(void* arg) {
    auto* raw = static_cast<ThreadObject*>(arg);
    tThreadId = raw->id;
    std::shared_ptr<ThreadObject> self;
    bool run = false;
    {
        std::unique_lock<std::mutex> lock(hub().lock);
        hub().changed.wait(lock, [&] { return raw->suspendCount == 0 || raw->abandoned; });
        run = !raw->abandoned;
        self = std::move(raw->self);
    }
    DWORD code = 0;
    if (run) code = self->routine(self->parameter);
    runThreadExitHooks();
    {
        std::lock_guard<std::mutex> lock(hub().lock);
        self->exitCode = code;
        self->finished = true;
        gLiveThreads.fetch_sub(1);
        self->wakeWaiters();
    }
    return nullptr;
}

DWORD waitFor(DWORD count, const HANDLE* handleList, bool waitAll, DWORD ms) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handleList) {
        tLastError = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<KernelObject> object = findHandle(handleList[i]);
        if (!object) {
            tLastError = ERROR_INVALID_HANDLE;
            return WAIT_FAILED;
        }
        for (const auto& earlier : objects) {
            if (waitAll && earlier == object) {
                tLastError = ERROR_INVALID_PARAMETER;
                return WAIT_FAILED;
            }
        }
        objects.push_back(std::move(object));
    }
    const DWORD me = GetCurrentThreadId();
    const bool finite = ms != INFINITE;
    ManualClock* manual = finite ? manualClock() : nullptr;
    const std::int64_t manualDeadline = manual ? manual->counts() + static_cast<std::int64_t>(ms) * kCountsPerMs : 0;
    const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);

    std::unique_lock<std::mutex> lock(hub().lock);
    // Registered on every object (and with the hub, for clock moves) while
    // inside; left again on every way out, with the lock still held.
    Waiter waiter;
    struct Registration {
        const std::vector<std::shared_ptr<KernelObject>>& objects;
        Waiter* waiter;
        static void drop(std::vector<Waiter*>& list, Waiter* w) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i] == w) {
                    list[i] = list.back();
                    list.pop_back();
                    return;
                }
            }
        }
        ~Registration() {
            for (const auto& object : objects) drop(object->waiters, waiter);
            drop(hub().waiters, waiter);
        }
    } registration{objects, &waiter};
    for (const auto& object : objects) object->waiters.push_back(&waiter);
    hub().waiters.push_back(&waiter);
    bool timedOut = false;
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (const auto& object : objects) all = all && object->signalledFor(me);
            if (all) {
                for (const auto& object : objects) object->acquire(me);
                return WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->signalledFor(me)) {
                    objects[i]->acquire(me);
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (ms == 0 || timedOut) return WAIT_TIMEOUT;
        if (!finite) {
            waiter.cv.wait(lock);
        } else if (manual) {
            if (manualClock() != manual || manual->counts() >= manualDeadline) return WAIT_TIMEOUT;
            waiter.cv.wait(lock);
        } else if (waiter.cv.wait_until(lock, realDeadline) == std::cv_status::timeout) {
            timedOut = true;  // one more look at the objects, then give up
        }
    }
}

std::string sanitiseName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out;
}

std::recursive_mutex* sectionMutex(CRITICAL_SECTION* section) {
    return std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}

}  // namespace

void clockChanged() {
    std::lock_guard<std::mutex> lock(hub().lock);
    hub().changed.notify_all();
    for (Waiter* w : hub().waiters) w->cv.notify_one();
}

void setWindowThreadExitHook(ThreadExitHook hook) { gWindowExitHook.store(hook); }

void runThreadExitHooks() {
    if (ThreadExitHook hook = gWindowExitHook.load()) hook();
}

}  // namespace win32::detail

using namespace win32::detail;

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;
    {
        HandleTable& t = handles();
        std::lock_guard<std::mutex> lock(t.lock);
        auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == t.objects.end()) {
            tLastError = ERROR_INVALID_HANDLE;
            return FALSE;
        }
        object = std::move(it->second);
        t.objects.erase(it);
        // Other handles may still refer to the object (a named mutex opened twice).
        for (const auto& entry : t.objects) {
            if (entry.second == object) return TRUE;
        }
    }
    object->lastHandleClosed();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(4);
    return tThreadId;
}

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t stackSize, LPTHREAD_START_ROUTINE routine, void* parameter,
                    DWORD creationFlags, DWORD* threadId) {
    if (!routine) {
        tLastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (gFailNextThread.exchange(false)) {
        tLastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->id = gNextThreadId.fetch_add(4);
    thread->routine = routine;
    thread->parameter = parameter;
    thread->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
    thread->self = thread;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    std::size_t defaultSize = 0;
    pthread_attr_getstacksize(&attr, &defaultSize);
    if (stackSize > defaultSize) pthread_attr_setstacksize(&attr, stackSize);
    gLiveThreads.fetch_add(1);
    pthread_t pt;
    int rc = pthread_create(&pt, &attr, threadMain, thread.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        gLiveThreads.fetch_sub(1);
        thread->self.reset();
        tLastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    if (threadId) *threadId = thread->id;
    return addHandle(thread);
}

DWORD ResumeThread(HANDLE handle) {
    auto thread = findAs<ThreadObject>(handle);
    if (!thread) return static_cast<DWORD>(-1);
    std::lock_guard<std::mutex> lock(hub().lock);
    DWORD previous = static_cast<DWORD>(thread->suspendCount);
    if (thread->suspendCount > 0 && --thread->suspendCount == 0) hub().changed.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    auto thread = findAs<ThreadObject>(handle);
    if (!thread || !exitCode) return FALSE;
    std::lock_guard<std::mutex> lock(hub().lock);
    *exitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetThreadId(HANDLE handle) {
    auto thread = findAs<ThreadObject>(handle);
    return thread ? thread->id : 0;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
    auto thread = findAs<ThreadObject>(handle);
    if (!thread) return FALSE;
    bool valid = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
                 priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
    if (!valid) {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(hub().lock);
    thread->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    auto thread = findAs<ThreadObject>(handle);
    if (!thread) return 0x7FFFFFFF;  // THREAD_PRIORITY_ERROR_RETURN
    std::lock_guard<std::mutex> lock(hub().lock);
    return thread->priority;
}

DWORD SetThreadIdealProcessor(HANDLE handle, DWORD idealProcessor) {
    auto thread = findAs<ThreadObject>(handle);
    if (!thread) return static_cast<DWORD>(-1);
    if (idealProcessor >= MAXIMUM_PROCESSORS) {
        tLastError = ERROR_INVALID_PARAMETER;
        return static_cast<DWORD>(-1);
    }
    std::lock_guard<std::mutex> lock(hub().lock);
    DWORD previous = thread->idealProcessor;
    thread->idealProcessor = idealProcessor;
    return previous;
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const char* name) {
    if (name) {
        tLastError = ERROR_NOT_SUPPORTED;
        return nullptr;
    }
    auto event = std::make_shared<EventObject>();
    event->manualReset = manualReset != FALSE;
    event->state = initialState != FALSE;
    tLastError = ERROR_SUCCESS;
    return addHandle(event);
}

BOOL SetEvent(HANDLE handle) {
    auto event = findAs<EventObject>(handle);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> lock(hub().lock);
    event->state = true;
    event->wakeWaiters();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = findAs<EventObject>(handle);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> lock(hub().lock);
    event->state = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) { return waitFor(1, &handle, false, ms); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handleList, BOOL waitAll, DWORD ms) {
    return waitFor(count, handleList, waitAll != FALSE, ms);
}

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL initialOwner, const char* name) {
    const DWORD me = GetCurrentThreadId();
    if (!name || !*name) {
        auto mutex = std::make_shared<MutexObject>();
        if (initialOwner) mutex->acquire(me);
        tLastError = ERROR_SUCCESS;
        return addHandle(mutex);
    }
    std::string key = sanitiseName(name);
    HandleTable& t = handles();
    std::shared_ptr<MutexObject> mutex;
    {
        std::lock_guard<std::mutex> lock(t.lock);
        auto it = t.mutexNames.find(key);
        if (it != t.mutexNames.end()) mutex = it->second.lock();
    }
    if (mutex) {
        HANDLE handle = addHandle(mutex);
        tLastError = ERROR_ALREADY_EXISTS;
        return handle;
    }
    const std::string folder = win32::runtimeFolder();
    if (folder.empty()) {  // no folder of this user's own: no shared name either
        tLastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    std::string path = folder + "/win32-mutex-" + std::to_string(getuid()) + "-" + key + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        tLastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    mutex = std::make_shared<MutexObject>();
    mutex->name = key;
    bool existed = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        mutex->lockFile = fd;
        if (initialOwner) mutex->acquire(me);
    } else {
        // Another process holds the name.
        close(fd);
        existed = true;
    }
    {
        std::lock_guard<std::mutex> lock(t.lock);
        t.mutexNames[key] = mutex;
    }
    HANDLE handle = addHandle(mutex);
    tLastError = existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = findAs<MutexObject>(handle);
    if (!mutex) return FALSE;
    std::lock_guard<std::mutex> lock(hub().lock);
    if (mutex->owner != GetCurrentThreadId() || mutex->recursion == 0) {
        tLastError = ERROR_NOT_OWNER;
        return FALSE;
    }
    if (--mutex->recursion == 0) {
        mutex->owner = 0;
        mutex->wakeWaiters();
    }
    return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) { new (section->storage) std::recursive_mutex(); }
void DeleteCriticalSection(CRITICAL_SECTION* section) { sectionMutex(section)->~recursive_mutex(); }
void EnterCriticalSection(CRITICAL_SECTION* section) { sectionMutex(section)->lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) { return sectionMutex(section)->try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* section) { sectionMutex(section)->unlock(); }

namespace win32 {

void failNextThreadCreation() { gFailNextThread.store(true); }

int liveThreadCount() { return gLiveThreads.load(); }

namespace {

// A folder that only this user can write to: another user could otherwise
// take the lock's name first, or plant a file that blocks or fools it.
bool isPrivateFolder(const std::string& dir) {
    struct stat st{};
    return !dir.empty() && dir[0] == '/' && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), its missing
// folders created for this user alone.
std::string dataFolder() {
    std::string folder;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return std::string();
        folder = std::string(home) + "/.local/share";
    }
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        mkdir(folder.substr(0, at).c_str(), 0700);
        if (at == std::string::npos) break;
    }
    return folder;
}

}  // namespace

const char* runtimeFolder() {
    static thread_local std::string folder;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && isPrivateFolder(dir)) {
        folder = dir;
    } else {
        folder = dataFolder();
        if (!isPrivateFolder(folder)) folder.clear();
    }
    return folder.c_str();
}

}  // namespace win32
