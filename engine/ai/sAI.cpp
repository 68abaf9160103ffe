#include "engine/ai/sAI.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/ai/cAITask.h"
#include "engine/core/KzCrc.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cFrameClock.h"
#include "engine/system/cJobQueue.h"
#include "platform/win32/System.h"

KZ_DTI_DEFINE(sAI, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(nAI::TaskPerformanceInfo, "nAI::TaskPerformanceInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nAI::TaskPerformanceInfo::LOD, "nAI::TaskPerformanceInfo::LOD", KzObject, 0, 0, true);

namespace {
sAI* gpAI = nullptr;

template <class F>
void forEachConcreteTaskClass(const KzDTI* parent, F&& visit) {
    for (KzDTI* c = parent->getChild(); c; c = c->getNext()) {
        if (!c->isAbstract()) visit(c);
        forEachConcreteTaskClass(c, visit);
    }
}

bool aiNameEquals(const std::string& have, const char* want) { return have == want; }
}  // namespace

// ---- nAI::TaskPerformanceInfo ----

nAI::TaskPerformanceInfo::~TaskPerformanceInfo() {
    for (u32 i = 0; i < mLODCount; ++i) delete mppLOD[i];
    delete[] mppLOD;
}

const char* nAI::TaskPerformanceInfo::getName() const { return mpTaskClass ? mpTaskClass->getName() : ""; }

void nAI::TaskPerformanceInfo::addLOD(LOD* lod) {
    if (!lod) return;
    LOD** grown = new LOD*[mLODCount + 1];
    for (u32 i = 0; i < mLODCount; ++i) grown[i] = mppLOD[i];
    grown[mLODCount] = lod;
    delete[] mppLOD;
    mppLOD = grown;
    ++mLODCount;
}

void nAI::TaskPerformanceInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::accessor<P::TYPE_STRING, &TaskPerformanceInfo::getName>("mName", 0, this));
    list->add(KzProperty::field("mPerformanceIndicator", 0, this, &mPerformanceIndicator));
    list->add(KzProperty::field("mAllowTime", 0, this, &mAllowTime));
    list->add(KzProperty::field("mOverloadManageType", 0, this, &mOverloadManageType));
    list->add(P::group("LOD"));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &TaskPerformanceInfo::getLODEntry, nullptr,
                               &TaskPerformanceInfo::getLODCount, nullptr>("LODList", P::ATTR_NOSAVE, this));
    list->add(P::groupEnd());
}

void nAI::TaskPerformanceInfo::LOD::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mEnablePerformanceManage", 0, this, &mEnablePerformanceManage));
    list->add(KzProperty::field("mPerformanceIndicator", 0, this, &mPerformanceIndicator));
    list->add(KzProperty::field("mOverloadManageType", 0, this, &mOverloadManageType));
}

// ---- sAI ----

sAI* sAI::getInstance() { return gpAI; }

sAI::sAI() {
    gpAI = this;
    buildPerformanceInfo();
    readProcessorClock();
    // No dynamic-enumeration service class exists, so the first adds nothing.
    addService("cAISvDynamicEnum", "DynamicEnum");
    addService("cAISvUserProcess", "UserProcess");
}

sAI::~sAI() {
    cAIService* s = mpFirstService;
    while (s) {
        cAIService* next = s->mpNextService;
        delete s;
        s = next;
    }
    mpFirstService = mpLastService = nullptr;
    for (u32 i = 0; i < mPerformanceInfoCount; ++i) delete mppPerformanceInfo[i];
    delete[] mppPerformanceInfo;
    if (gpAI == this) gpAI = nullptr;
}

void sAI::buildPerformanceInfo() {
    u32 count = 0;
    forEachConcreteTaskClass(&cAITask::DTI, [&](KzDTI*) { ++count; });
    if (count == 0) return;
    mppPerformanceInfo = new nAI::TaskPerformanceInfo*[count];
    u32 n = 0;
    forEachConcreteTaskClass(&cAITask::DTI, [&](KzDTI* c) {
        if (n >= count) return;
        auto* info = new nAI::TaskPerformanceInfo;
        info->mpTaskClass = c;
        mppPerformanceInfo[n++] = info;
    });
    mPerformanceInfoCount = n;
}

void sAI::readProcessorClock() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    DWORD mhz = 0;
    DWORD type = 0;
    DWORD size = sizeof(mhz);
    if (RegQueryValueExA(key, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        mhz = 0;
    }
    RegCloseKey(key);
    mProcessorClock = static_cast<u64>(mhz) * 1'000'000ull;
}

void sAI::addService(const char* className, const char* serviceName) {
    KzDTI* dti = KzDTI::find(className, &KzObject::DTI);
    if (!dti) return;
    KzObject* object = dti->newInstance();
    if (!object) return;
    if (!object->getDTI()->isKindOf(&cAIService::DTI)) {
        delete object;
        return;
    }
    auto* service = static_cast<cAIService*>(object);
    if (!registerService(service, serviceName)) delete service;
}

bool sAI::registerService(cAIService* service, const char* name) {
    if (!service || service->mID != 0 || findService(service->getDTI(), name)) return false;
    const char* className = service->getDTI()->getName();
    service->mName = name ? name : className;
    service->mpPrevService = mpLastService;
    service->mpNextService = nullptr;
    if (mpLastService) {
        mpLastService->mpNextService = service;
    } else {
        mpFirstService = service;
    }
    mpLastService = service;
    std::string text = std::string(className) + "-" + service->mName;
    service->mID = crc32Text(text.c_str(), 0xFFFFFFFFu);
    return true;
}

cAIService* sAI::findService(const KzDTI* serviceClass, const char* name) const {
    if (!serviceClass) return nullptr;
    for (cAIService* s = mpFirstService; s; s = s->mpNextService) {
        if (!s->getDTI()->isKindOf(serviceClass)) continue;
        if (name && !aiNameEquals(s->mName, name)) continue;
        return s;
    }
    return nullptr;
}

cAIService* sAI::findServiceByName(const char* name) const {
    if (!name) return nullptr;
    for (cAIService* s = mpFirstService; s; s = s->mpNextService) {
        if (aiNameEquals(s->mName, name)) return s;
    }
    return nullptr;
}

u32 sAI::getServiceCount() const {
    u32 n = 0;
    for (cAIService* s = mpFirstService; s; s = s->mpNextService) ++n;
    return n;
}

cAIService* sAI::getService(u32 index) const {
    for (cAIService* s = mpFirstService; s; s = s->mpNextService) {
        if (index-- == 0) return s;
    }
    return nullptr;
}

void sAI::moveServices(bool late) {
    cFrameClock* clock = cFrameClock::getInstance();
    bool paused = clock && clock->isPaused();
    for (cAIService* s = mpFirstService; s; s = s->mpNextService) {
        bool isLate = (s->mFlags & cAIService::FLAG_LATE_MOVE) != 0;
        if (isLate != late) continue;
        if ((s->mFlags & cAIService::FLAG_PAUSE_HOLD) && paused) continue;
        s->move();
    }
}

void sAI::move() {
    moveServices(false);
    // The frame jobs unlink the tasks they finish, so the batch is taken from
    // a copy of the list.
    std::vector<cAITask*> tasks;
    {
        std::lock_guard<std::mutex> guard(mTaskMutex);
        for (cAITask* t = mpFirstTask; t; t = t->mpNextTask) tasks.push_back(t);
    }
    if (tasks.empty()) return;
    cJobQueue* jobs = cJobQueue::getInstance();
    if (!jobs) {
        for (cAITask* t : tasks) cAITask::frameJob(t);
        return;
    }
    for (cAITask* t : tasks) {
        if (!jobs->queueJob(t, &cAITask::frameJob)) {
            jobs->runJobs(cJobQueue::JOB_PLAIN);
            if (!jobs->queueJob(t, &cAITask::frameJob)) cAITask::frameJob(t);
        }
    }
    jobs->runJobs(cJobQueue::JOB_PLAIN);
}

void sAI::lateMove() { moveServices(true); }

void sAI::cleanup() {
    for (cAIService* s = mpFirstService; s; s = s->mpNextService) s->cleanup();
}

void sAI::shiftOrigin(const KzVector3& offset, const KzVector3& origin) {
    for (cAIService* s = mpFirstService; s; s = s->mpNextService) s->shiftOrigin(offset, origin);
}

void sAI::addTask(cAITask* task) {
    if (!task) return;
    std::lock_guard<std::mutex> guard(mTaskMutex);
    if (task->mLinked) return;
    task->mpPrevTask = mpLastTask;
    task->mpNextTask = nullptr;
    if (mpLastTask) {
        mpLastTask->mpNextTask = task;
    } else {
        mpFirstTask = task;
    }
    mpLastTask = task;
    task->mLinked = true;
}

void sAI::removeTask(cAITask* task) {
    if (!task) return;
    std::lock_guard<std::mutex> guard(mTaskMutex);
    if (!task->mLinked) return;
    if (task->mpPrevTask) {
        task->mpPrevTask->mpNextTask = task->mpNextTask;
    } else {
        mpFirstTask = task->mpNextTask;
    }
    if (task->mpNextTask) {
        task->mpNextTask->mpPrevTask = task->mpPrevTask;
    } else {
        mpLastTask = task->mpPrevTask;
    }
    task->mpPrevTask = task->mpNextTask = nullptr;
    task->mLinked = false;
}

bool sAI::isTaskPending(const cAITask* task) const {
    std::lock_guard<std::mutex> guard(mTaskMutex);
    return task && task->mLinked;
}

nAI::TaskPerformanceInfo* sAI::findPerformanceInfo(const KzDTI* taskClass) const {
    for (u32 i = 0; i < mPerformanceInfoCount; ++i) {
        if (mppPerformanceInfo[i]->mpTaskClass == taskClass) return mppPerformanceInfo[i];
    }
    return nullptr;
}

nAI::TaskPerformanceInfo* sAI::getPerformanceInfo(u32 index) const {
    return index < mPerformanceInfoCount ? mppPerformanceInfo[index] : nullptr;
}

void sAI::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSystem::createProperty(list);
    // The lists are shown, not saved.
    list->add(P::group("Service"));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &sAI::getServiceEntry, nullptr, &sAI::getServiceCount, nullptr>(
        "ServiceList", P::ATTR_NOSAVE, this));
    list->add(P::groupEnd());
    list->add(P::group("System Performance"));
    list->add(P::field("PerformanceIndicator", 0, this, &mPerformanceIndicator));
    list->add(P::groupEnd());
    list->add(P::group("Task Performance Setting"));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &sAI::getPerformanceInfoEntry, nullptr,
                               &sAI::getPerformanceInfoCount, nullptr>("TaskPerformanceInfoList", P::ATTR_NOSAVE,
                                                                       this));
    list->add(P::groupEnd());
}
