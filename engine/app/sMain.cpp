#include "engine/app/sMain.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/app/sApp.h"
#include "engine/app/sBenchmark.h"
#include "engine/system/sSyncPoint.h"
#include "engine/unit/cUnitRef.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/System.h"

KZ_DTI_DEFINE(sMain, cSystem, 0, 0);

namespace {

sMain* gpMain = nullptr;

#ifdef NDEBUG
constexpr const char* kBuildConfiguration = "Release";
#else
constexpr const char* kBuildConfiguration = "Debug";
#endif

s64 readCounter() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

s64 readFrequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

// Copies the processor's name with leading blanks dropped and every run of
// blanks cut to one.
void copyProcessorName(char* out, size_t outSize, const char* in) {
    size_t n = 0;
    bool blank = true;  // drops leading blanks
    for (const char* p = in; *p && n + 1 < outSize; ++p) {
        if (*p == ' ') {
            if (blank) continue;
            blank = true;
        } else {
            blank = false;
        }
        out[n++] = *p;
    }
    out[n] = '\0';
}

}  // namespace

sMain* sMain::getInstance() { return gpMain; }

sMain::sMain() {
    // Set first, so that a fatal start-up message already has its main object.
    gpMain = this;
    setLockFlag(true);
    KzDTI::sortAll();
    readCpuInfo();
    if (!(mCPUCaps & CPU_SSE2)) {
        // fatalError ends the process; a handler that unwinds instead must not
        // leave the pointer at an object that was never built.
        struct ClearMain {
            sMain* self;
            ~ClearMain() {
                if (gpMain == self) gpMain = nullptr;
            }
        } clear{this};
        fatalError("ERR02 : Could not use SSE2 instructions.");
    }
    cFrameClock::install(this);
    cJobQueue::install(this);

    mBuildVersion.format("%s %s %s", kBuildConfiguration, __DATE__, __TIME__);
    mGameThreadId = GetCurrentThreadId();

    // Job threads: the logical processors, at most 16, one fewer from 4 on
    // (the game thread takes a share of every batch).
    u32 jobs = mCPULogicalProcessorNum < JOB_THREAD_MAX ? mCPULogicalProcessorNum : JOB_THREAD_MAX;
    if (jobs >= 4) --jobs;
    if (jobs < 1) jobs = 1;
    mConfiguredJobThreadNum = mJobThreadNum = jobs;
    mJobThread[0].mThreadId = mGameThreadId;

    createWorkerThreads(mCPULogicalProcessorNum);

    mFrequency = readFrequency();
    mFrameClock.reset();
    if (sApp* app = sApp::getInstance()) {
        app->addIntItem(sApp::SECTION_CPU,
                        KzProperty::accessor<KzProperty::TYPE_U32, &sMain::getJobThreadNum, &sMain::setJobThreadNumU32>(
                            "JobThread", 0, this),
                        1, static_cast<s32>(mCPULogicalProcessorNum), nullptr);
    }
    resetTimer();
}

sMain::~sMain() {
    stopThreads();
    cJobQueue::uninstall(this);
    cFrameClock::uninstall(this);
    if (gpMain == this) gpMain = nullptr;
}

// ---- Processor ---------------------------------------------------------------

void sMain::readCpuInfo() {
    mCPUCaps = 0;
    mCPUCoreNum = 1;
    mCPULogicalProcessorNum = 1;
    u32 logicalPerPackage = 1;
    u32 coresPerPackage = 1;
    mCpuName[0] = '\0';
    mHyperThreading = false;

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        char raw[256] = {};
        DWORD size = 255;
        DWORD type = 0;
        if (RegQueryValueExA(key, "ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(raw), &size) ==
            ERROR_SUCCESS) {
            raw[size < 255 ? size : 255] = '\0';
            copyProcessorName(mCpuName, sizeof(mCpuName), raw);
        }
        RegCloseKey(key);
    }

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    mCPULogicalProcessorNum = info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;

    if (!win32::cpuidAvailable()) return;

    const win32::CpuidResult leaf0 = win32::cpuid(0);
    char vendor[13] = {};
    std::memcpy(vendor + 0, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    const u32 highest = leaf0.eax;
    if (highest != 0) {
        const win32::CpuidResult leaf1 = win32::cpuid(1);
        if (leaf1.edx & (1u << 23)) mCPUCaps |= CPU_MMX;
        if (leaf1.edx & (1u << 25)) {
            mCPUCaps |= CPU_SSE;
            if (leaf1.edx & (1u << 26)) {
                mCPUCaps |= CPU_SSE2;
                if (leaf1.ecx & 1u) mCPUCaps |= CPU_SSE3;
            }
        }
        if (leaf1.edx & (1u << 28)) {
            mHyperThreading = true;
            logicalPerPackage = (leaf1.ebx >> 16) & 0xFF;
        }
    }
    if (std::strcmp(vendor, "GenuineIntel") == 0 && highest >= 4) {
        coresPerPackage = ((win32::cpuid(4, 0).eax >> 26) & 0x3F) + 1;
    }
    if (std::strcmp(vendor, "AuthenticAMD") == 0) {
        const u32 highestExt = win32::cpuid(0x80000000u).eax;
        if (highestExt != 0) {
            const win32::CpuidResult ext1 = win32::cpuid(0x80000001u);
            if (ext1.edx & (1u << 23)) mCPUCaps |= CPU_MMX;
            if (ext1.edx & (1u << 22)) mCPUCaps |= CPU_MMX_EXT;
            if (ext1.edx & (1u << 31)) {
                mCPUCaps |= CPU_3DNOW;
                if (ext1.edx & (1u << 30)) mCPUCaps |= CPU_3DNOW_EXT;
            }
            if (highestExt >= 0x80000008u) {
                coresPerPackage = (win32::cpuid(0x80000008u).ecx & 0xFF) + 1;
                if (ext1.ecx & 1u) logicalPerPackage = coresPerPackage;
            }
        }
    }

    if (logicalPerPackage == mCPULogicalProcessorNum) {
        mCPUCoreNum = coresPerPackage;
    } else if (logicalPerPackage != 0 && mCPULogicalProcessorNum % logicalPerPackage == 0) {
        mCPUCoreNum = (mCPULogicalProcessorNum / logicalPerPackage) * coresPerPackage;
    }
}

// ---- Frame pacing ----------------------------------------------------------

void sMain::resetFrame() {
    mFrameTarget = mFrameTime;
    mDeltaTime = 1.0f;
    mLastCount = 0;
    mDelayFrame = 0.0f;
}

void sMain::setFrameWait(bool on) {
    mFrameWait = on;
    resetFrame();
}

void sMain::resetTimer() {
    mFrameClock.update();
    mTimerBase = readCounter();
    mTimer = 0;
    mFrameTimer = 0;
}

s64 sMain::readFrameCounter() {
    const s64 now = readCounter();
    mFrameTime += static_cast<s64>(static_cast<f64>(now - mLastCount) * mFps);
    mLastCount = now;
    return now;
}

void sMain::move() {
    // The rates come from configuration documents: a rate that is not a
    // positive number would stall the pacing for good, so it falls back to
    // its start value.
    if (!(mFps > 0.0f && mFps < 1e9f)) mFps = 60.0f;
    if (!(mMaxFps > 0.0f && mMaxFps < 1e9f)) mMaxFps = 3000.0f;
    mJobThreadNum = mConfiguredJobThreadNum;
    if (mPause && mStepCount != 0) {
        --mStepCount;
    } else {
        mStepCount = 0;
    }

    const s64 F = readFrequency();
    mFrequency = F;
    s64 now = readCounter();
    mFrameClock.update();

    // Measured frame rate, refreshed about once a second.
    ++mFpsFrames;
    if (mFpsWindowStart == 0 || mFpsWindowStart > now) mFpsWindowStart = now;
    const f64 window = static_cast<f64>(now - mFpsWindowStart) / static_cast<f64>(F);
    if (window > 1.0) {
        mActualFps = static_cast<f32>(mFpsFrames / window);
        mFpsFrames = 0;
        mFpsWindowStart = now;
    }

    if (mLastCount == 0 || mLastCount > now) mLastCount = now;

    s64 timer = ((now - mTimerBase) * 1000) / F;
    if (timer > 0x00FFFFFFFFFFFFFFLL) timer -= 0x00FFFFFFFFFFFFFFLL;
    mTimer = static_cast<u64>(timer);
    mFrameTimer = static_cast<u32>(static_cast<u64>(static_cast<s64>(mFps)) * mTimer / 1000);

    mFrameTime += static_cast<s64>(static_cast<f64>(now - mLastCount) * mFps);
    mLastCount = now;

    if (mFrameWait) {
        // Sleeps to the counter value at which the target frame is reached,
        // as the variable step below does, rather than a millisecond at a time.
        while (mFrameTime < mFrameTarget) {
            const f64 missing = static_cast<f64>(mFrameTarget - mFrameTime) / static_cast<f64>(mFps);
            const f64 counts = std::ceil(missing < 60.0 * static_cast<f64>(F) ? missing : 60.0 * static_cast<f64>(F));
            win32::sleepUntilCounts(mLastCount + (counts > 1.0 ? static_cast<s64>(counts) : 1));
            readFrameCounter();
        }
        mFrameTarget += F;
        mDeltaTime = 1.0f;
        // A late frame catches up at most one frame.
        if (mFrameTime > mFrameTarget) mFrameTime = mFrameTarget;
    } else {
        const f64 frame = static_cast<f64>(F);
        f64 e = static_cast<f64>(mFrameTime - mFrameTarget) / frame;
        mDeltaTime = static_cast<f32>(e);
        const f64 shortest = static_cast<f64>(mFps) / static_cast<f64>(mMaxFps);
        // Sleeps to the counter value at which the shortest frame has
        // passed: an absolute deadline, so neither the sleep's granularity
        // nor its wake-up delay drifts the pacing, and nothing spins.
        while (shortest > e) {
            const f64 missing = (shortest * frame - static_cast<f64>(mFrameTime - mFrameTarget)) / static_cast<f64>(mFps);
            // (A wait beyond a minute only comes from a nonsensical rate.)
            const f64 counts = std::ceil(missing < 60.0 * frame ? missing : 60.0 * frame);
            win32::sleepUntilCounts(mLastCount + (counts > 1.0 ? static_cast<s64>(counts) : 1));
            readFrameCounter();
            e = static_cast<f64>(mFrameTime - mFrameTarget) / frame;
            mDeltaTime = static_cast<f32>(e);
        }
        if (e < 0.0) e = 0.0;
        if (e > mDeltaTimeBorder) {
            // A stall: counted as one frame, the rest is dropped.
            mDelayFrame += static_cast<f32>(e - 1.0);
            e = 1.0;
            mFrameTarget = mFrameTime;
        }
        if (e > mDeltaTimeLimite) e = mDeltaTimeLimite;
        mFrameTarget += static_cast<s64>(frame * e);
        mDeltaTime = static_cast<f32>(e);
    }
    mDeltaTime *= mGlobalSpeed;

    sSyncPoint::Scope frameStart(0);
    // Unit references let go of units that left the alive states.
    getUnitRefList().checkAll();
}

// ---- Ending ------------------------------------------------------------------

bool sMain::canRun() {
    // During benchmark automation only the driver may end the program.
    if (sBenchmark* benchmark = sBenchmark::getInstance()) return benchmark->allowClose();
    return true;
}

void sMain::sendDestroy() {
    mEnding = true;
    if (sApp* app = sApp::getInstance()) SendMessageA(app->getMainWindow(), WM_DESTROY, 0, 0);
}

// ---- Scene and configuration documents ------------------------------------

namespace {

constexpr const char* kSceneDocument = "Oxlund Scene 1.0";
constexpr const char* kConfigDocument = "Oxlund Config 1.0";
constexpr s32 kSceneMode = 0;   // everything but config-only values
constexpr s32 kConfigMode = 1;  // config values only

bool saveDocument(KzStream* stream, const char* name, KzObject* object, s32 mode) {
    if (!stream) return false;
    KzSerializer serializer;
    return serializer.saveXml(stream, name, object, mode, false);
}

bool loadDocument(KzStream* stream, const char* name, KzObject* object, s32 mode) {
    if (!stream || !stream->isReadable()) return false;
    KzDeserializer deserializer;
    return deserializer.loadXml(stream, name, object, mode, false) != nullptr;
}

}  // namespace

bool sMain::saveScene(KzStream* stream) { return saveDocument(stream, kSceneDocument, this, kSceneMode); }
bool sMain::loadScene(KzStream* stream) { return loadDocument(stream, kSceneDocument, this, kSceneMode); }
bool sMain::saveConfig(KzStream* stream) { return saveDocument(stream, kConfigDocument, this, kConfigMode); }
bool sMain::loadConfig(KzStream* stream) { return loadDocument(stream, kConfigDocument, this, kConfigMode); }

// ---- Reflected fields and the debug menu ----------------------------------

void sMain::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSystem::createProperty(list);
    list->add(P::group("Main"));

    list->add(P::group("FrameRate"));
    list->add(P::field("mFps", P::ATTR_CONFIG, this, &mFps));
    list->add(P::field("mActualFps", 0, this, &mActualFps));
    list->add(P::field("mMaxFps", P::ATTR_CONFIG, this, &mMaxFps));
    list->add(P::accessor<P::TYPE_BOOL, &sMain::getFrameWait, &sMain::setFrameWait>("mFrameWait", P::ATTR_CONFIG, this));
    list->add(P::groupEnd());

    list->add(P::group("Time"));
    list->add(P::field("mTimer", 0, this, &mTimer));
    list->add(P::field("mFrameTimer", 0, this, &mFrameTimer));
    list->add(P::field("mDeltaTime", 0, this, &mDeltaTime));
    list->add(P::field("mDeltaTimeLimite", 0, this, &mDeltaTimeLimite));
    list->add(P::field("mDeltaTimeBorder", 0, this, &mDeltaTimeBorder));
    list->add(P::field("mDelayFrame", 0, this, &mDelayFrame));
    list->add(P::field("mGlobalSpeed", 0, this, &mGlobalSpeed));
    list->add(P::field("mPause", 0, this, &mPause));
    list->add(P::event<&sMain::resetFrame>("ResetFrame", this));
    list->add(P::event<&sMain::resetTimer>("ResetTimer", this));
    list->add(P::groupEnd());

    list->add(P::group("System"));
    list->add(P::accessor<P::TYPE_U32, &sMain::getJobThreadNum, &sMain::setJobThreadNumU32>("mJobThreadNum", 0, this));
    list->add(P::field("mDelayJobThreadNum", 0, this, &mDelayJobThreadNum));
    // The ring counters of the live workers are shown, never set from a document.
    list->add(P::accessor<P::TYPE_U64, &sMain::getDelayJobWritePt>("mDelayJobWritePt", 0, this));
    list->add(P::accessor<P::TYPE_U64, &sMain::getDelayJobReadPt>("mDelayJobReadPt", 0, this));
    list->add(P::field("mBuildVersion", 0, this, &mBuildVersion));
    list->add(P::field("mCPUCaps", 0, this, &mCPUCaps));
    list->add(P::field("mCPUCoreNum", 0, this, &mCPUCoreNum));
    list->add(P::field("mCPULogicalProcessorNum", 0, this, &mCPULogicalProcessorNum));
    list->add(P::groupEnd());

    list->add(P::groupEnd());
}

void sMain::createMenu(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mPause", 0, this, &mPause));
    list->add(P::event<&sMain::skipFrame>("Skip", this));
    if (sApp* app = sApp::getInstance()) app->createMenu(list);
    list->add(P::group(""));  // separator
    list->add(P::groupEnd());
    list->add(P::event<&sMain::sendDestroy>("Exit", this));
}

void sMain::enableAllocatorLocks() {
    auto lockAlways = [](KzAllocator* allocator) {
        if (allocator) allocator->setAttr(allocator->getAttr() | KzAllocator::ATTR_LOCK);
    };
    // The heaps of classes whose objects are made and freed on several threads.
    for (const char* name : {"cResource", "cSystem", "KzArray"}) {
        if (KzDTI* dti = KzDTI::find(name)) lockAlways(dti->getAllocator());
    }
    lockAlways(getAllocator(KzMemoryAllocator::TEMPORARY));
    lockAlways(getAllocator(KzMemoryAllocator::GLOBAL));
    lockAlways(getStringAllocator());
}

// ---- Job batches -------------------------------------------------------------

void sMain::setJobThreadNum(s32 n) {
    if (n < 1) n = 1;
    u32 count = static_cast<u32>(n);
    if (count > mCPULogicalProcessorNum) count = mCPULogicalProcessorNum;
    if (count > JOB_THREAD_MAX) count = JOB_THREAD_MAX;
    mConfiguredJobThreadNum = count;
}

void sMain::setJobThreadNumU32(u32 n) { setJobThreadNum(n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<s32>(n)); }

void sMain::setJobUserValue(u32 index, uintptr_t value) {
    if (index < JOB_THREAD_MAX) mJobThread[index].mUserValue = value;
}

bool sMain::queue(s32 kind, void* argument, void* function, uintptr_t second) {
    if (mJobCount != 0 && mQueuedKind != kind) return false;
    const u32 capacity = (kind == JOB_PLAIN || kind == JOB_USER) ? JOB_CAPACITY_TWO_WORD : JOB_CAPACITY_THREE_WORD;
    // A full array refuses: queued jobs are never overwritten.
    if (static_cast<u32>(mJobCount) >= capacity) return false;
    mQueuedKind = kind;
    Job& job = mJob[mJobCount];
    job.mArgument = argument;
    job.mFunction = function;
    job.mSecond = second;
    ++mJobCount;
    return true;
}

bool sMain::queueJob(void* argument, JobFunction function) {
    return queue(JOB_PLAIN, argument, reinterpret_cast<void*>(function), 0);
}
bool sMain::queueJob(void* argument, JobFunctionUser function) {
    return queue(JOB_USER, argument, reinterpret_cast<void*>(function), 0);
}
bool sMain::queueJob(void* argument, JobFunctionSecond function, uintptr_t second) {
    return queue(JOB_SECOND, argument, reinterpret_cast<void*>(function), second);
}
bool sMain::queueJob(void* argument, JobFunctionUserSecond function, uintptr_t second) {
    return queue(JOB_USER_SECOND, argument, reinterpret_cast<void*>(function), second);
}

void sMain::helpRunJobs(ThreadRecord* record) {
    const s32 count = mJobCount;
    while (mJobClaim.load(std::memory_order_relaxed) < count) {
        const s32 n = mJobClaim.fetch_add(1) + 1;
        if (n > count) break;
        const Job& job = mJob[n - 1];
        if (!job.mFunction) continue;
        switch (mJobKind) {
            case JOB_PLAIN:
                reinterpret_cast<JobFunction>(job.mFunction)(job.mArgument);
                break;
            case JOB_USER:
                reinterpret_cast<JobFunctionUser>(job.mFunction)(job.mArgument, record->mUserValue);
                break;
            case JOB_SECOND:
                reinterpret_cast<JobFunctionSecond>(job.mFunction)(job.mArgument, job.mSecond);
                break;
            case JOB_USER_SECOND:
                reinterpret_cast<JobFunctionUserSecond>(job.mFunction)(job.mArgument, record->mUserValue, job.mSecond);
                break;
            default:
                break;
        }
    }
}

void sMain::runJobs(s32 kind) {
    if (mJobCount == 0) return;
    KZ_ASSERT_MSG(kind == mQueuedKind, "job kind %d does not match the queued kind %d", kind, mQueuedKind);
    if (!mThreadsCreated) createJobThreads();
    mJobClaim.store(0);
    mJobKind = kind;

    if (mJobCount == 1 || mJobThreadNum <= 1) {
        helpRunJobs(&mJobThread[0]);
        mJobCount = 0;
        return;
    }

    cSystem::setGlobalLock(true);
    HANDLE done[JOB_THREAD_MAX];
    DWORD started = 0;
    const u32 threads = mJobThreadNum < JOB_THREAD_MAX ? mJobThreadNum : JOB_THREAD_MAX;
    for (u32 i = 1; i < threads; ++i) {
        ThreadRecord& r = mJobThread[i];
        if (!r.mEnabled) continue;
        ResetEvent(r.mDoneEvent);
        SetEvent(r.mStartEvent);
        done[started++] = r.mDoneEvent;
    }
    helpRunJobs(&mJobThread[0]);
    if (started) WaitForMultipleObjects(started, done, TRUE, INFINITE);
    cSystem::setGlobalLock(false);
    mJobCount = 0;
}

DWORD sMain::jobThreadEntry(void* param) {
    auto* record = static_cast<ThreadRecord*>(param);
    return record->mpOwner->jobThreadMain(record);
}

DWORD sMain::workerThreadEntry(void* param) {
    auto* record = static_cast<ThreadRecord*>(param);
    sMain* owner = record->mpOwner;
    WaitForSingleObject(owner->mWorkerGate, INFINITE);
    if (record->mQuit.load()) return 0;
    return owner->workerThreadMain(record);
}

void sMain::createJobThreads() {
    mJobThread[0].mThreadId = GetCurrentThreadId();
    for (u32 i = 1; i < JOB_THREAD_MAX; ++i) {
        ThreadRecord& r = mJobThread[i];
        r.mIndex = i;
        r.mpOwner = this;
        r.mQuit = false;
        r.mStartEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        r.mDoneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        r.mThread = CreateThread(nullptr, 0, &sMain::jobThreadEntry, &r, CREATE_SUSPENDED, &r.mThreadId);
        // A thread that cannot be had stays disabled: batches run without it.
        r.mEnabled = r.mThread && r.mStartEvent && r.mDoneEvent;
        if (r.mThread) SetThreadIdealProcessor(r.mThread, i);
    }
    for (u32 i = 1; i < JOB_THREAD_MAX; ++i) {
        ThreadRecord& r = mJobThread[i];
        if (!r.mThread) continue;
        ResumeThread(r.mThread);
        if (r.mEnabled) WaitForSingleObject(r.mDoneEvent, INFINITE);
    }
    mThreadsCreated = true;
}

DWORD sMain::jobThreadMain(ThreadRecord* record) {
    for (;;) {
        SetEvent(record->mDoneEvent);
        for (;;) {
            if (record->mQuit.load()) return 0;
            if (WaitForSingleObject(record->mStartEvent, INFINITE) == WAIT_OBJECT_0) break;
        }
        // Woken to be stopped: the batch protocol never sets quit mid-batch.
        if (record->mQuit.load()) {
            SetEvent(record->mDoneEvent);
            return 0;
        }
        helpRunJobs(record);
    }
}

s32 sMain::getJobThreadIndex() const {
    const DWORD me = GetCurrentThreadId();
    if (me == mGameThreadId) return 0;
    for (u32 i = 1; i < JOB_THREAD_MAX; ++i) {
        if (mJobThread[i].mEnabled && mJobThread[i].mThreadId == me) return static_cast<s32>(i);
    }
    return -1;
}

s32 sMain::getWorkerIndex() const {
    const DWORD me = GetCurrentThreadId();
    if (me == mGameThreadId) return 0;
    for (u32 i = 0; i < mWorkerCount; ++i) {
        if (mWorker[i].mEnabled && mWorker[i].mThreadId == me) return static_cast<s32>(i);
    }
    return -1;
}

// ---- Background workers --------------------------------------------------

void sMain::createWorkerThreads(u32 count) {
    if (count > WORKER_MAX) count = WORKER_MAX;
    mDelayJobThreadNum = mWorkerCount = count;
    if (!mWorkerGate) mWorkerGate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (u32 i = 0; i < count; ++i) {
        ThreadRecord& r = mWorker[i];
        r.mIndex = i;
        r.mpOwner = this;
        r.mQuit = false;
        r.mThread = CreateThread(nullptr, 0, &sMain::workerThreadEntry, &r, CREATE_SUSPENDED, &r.mThreadId);
        r.mEnabled = r.mThread != nullptr;
        if (!r.mThread) continue;
        SetThreadPriority(r.mThread, THREAD_PRIORITY_BELOW_NORMAL);
        SetThreadIdealProcessor(r.mThread, i);
    }
    for (u32 i = 0; i < count; ++i) {
        if (mWorker[i].mThread) ResumeThread(mWorker[i].mThread);
    }
}

u64 sMain::postBackgroundJob(void* argument, BackgroundFunction function, uintptr_t second) {
    lock();
    const u64 previous = mDelayJobWritePt;
    // A full ring refuses: pending jobs are never overwritten.
    const bool full = mDelayJobWritePt - mDelayJobReadPt >= BACKGROUND_RING_SIZE;
    if (full || mWorkerCount == 0 || mStopped) {
        unlock();
        return 0;
    }
    Job& slot = mBackground[previous & BACKGROUND_RING_MASK];
    slot.mArgument = argument;
    slot.mFunction = reinterpret_cast<void*>(function);
    slot.mSecond = second;
    std::atomic_ref<u64>(mDelayJobWritePt).store(previous + 1);
    unlock();
    openWorkerGate();
    wakeWorkers(false);
    return previous;
}

void sMain::wakeWorkers(bool all) {
    // Passing through the lock orders this wake after a worker's last look
    // at the ring, so a worker about to sleep cannot miss it.
    { std::lock_guard<std::mutex> hold(mWorkerWaitLock); }
    if (all) {
        mWorkerWake.notify_all();
    } else {
        mWorkerWake.notify_one();
    }
}

void sMain::openWorkerGate() {
    if (!mWorkerGateOpen.load(std::memory_order_acquire) && !mWorkerGateOpen.exchange(true)) SetEvent(mWorkerGate);
}

DWORD sMain::workerThreadMain(ThreadRecord* record) {
    std::atomic_ref<u64> writePt(mDelayJobWritePt);
    std::atomic_ref<u64> readPt(mDelayJobReadPt);
    while (!record->mQuit.load()) {
        bool taken = false;
        Job job{};
        if (readPt.load() != writePt.load()) {
            lock();
            if (mDelayJobReadPt < mDelayJobWritePt) {
                // The job is copied under the lock: once the read counter has
                // moved on, a poster may reuse the slot.
                Job& slot = mBackground[mDelayJobReadPt & BACKGROUND_RING_MASK];
                job = slot;
                slot.mFunction = nullptr;
                slot.mArgument = nullptr;
                readPt.store(mDelayJobReadPt + 1);
                taken = true;
            }
            unlock();
        }
        if (taken) {
            if (job.mFunction) reinterpret_cast<BackgroundFunction>(job.mFunction)(job.mArgument, job.mSecond);
            continue;
        }
        // Idle: sleep until a job is posted or the worker is told to stop.
        // (This is not the frame clock's Sleep, so a worker never moves a
        // clock a test installs.)
        std::unique_lock<std::mutex> wait(mWorkerWaitLock);
        mWorkerWake.wait(wait, [&] { return record->mQuit.load() || readPt.load() != writePt.load(); });
    }
    return 0;
}

// ---- Stopping -------------------------------------------------------------

void sMain::stopThreads() {
    if (mStopped) return;
    lock();  // a poster on another thread reads it under the lock
    mStopped = true;
    unlock();
    for (u32 i = 0; i < mWorkerCount; ++i) mWorker[i].mQuit = true;
    openWorkerGate();
    wakeWorkers(true);
    for (u32 i = 0; i < mWorkerCount; ++i) {
        ThreadRecord& r = mWorker[i];
        if (!r.mThread) continue;
        WaitForSingleObject(r.mThread, INFINITE);
        CloseHandle(r.mThread);
        r.mThread = nullptr;
        r.mEnabled = false;
    }
    if (mWorkerGate) CloseHandle(mWorkerGate);
    mWorkerGate = nullptr;
    for (u32 i = 1; i < JOB_THREAD_MAX; ++i) {
        ThreadRecord& r = mJobThread[i];
        r.mQuit = true;
        if (r.mThread) {
            if (r.mDoneEvent) ResetEvent(r.mDoneEvent);
            if (r.mStartEvent) SetEvent(r.mStartEvent);
            WaitForSingleObject(r.mThread, INFINITE);
            CloseHandle(r.mThread);
        }
        if (r.mStartEvent) CloseHandle(r.mStartEvent);
        if (r.mDoneEvent) CloseHandle(r.mDoneEvent);
        r.mThread = r.mStartEvent = r.mDoneEvent = nullptr;
        r.mEnabled = false;
    }
}
