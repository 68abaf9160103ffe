#pragma once
// sAI: the AI system. Owns the registered services (moved once per frame in
// registration order), the time-budget record of every concrete task class,
// and the tasks that continue over several frames, which its move runs as
// one job batch on the job threads.
//
//   sAI* ai = sAI::getInstance();
//   cAIService* sv = ai->findServiceByName("UserProcess");
//   const nAI::TaskPerformanceInfo* info = ai->findPerformanceInfo(&cMyTask::DTI);
#include <cfloat>
#include <mutex>

#include "engine/ai/cAIService.h"
#include "engine/system/cSystem.h"

class cAITask;

namespace nAI {

// The budget settings of one task class.
class TaskPerformanceInfo : public KzObject {
    KZ_DTI_DECLARE(TaskPerformanceInfo)
public:
    class LOD : public KzObject {
        KZ_DTI_DECLARE(LOD)
    public:
        void createProperty(KzPropertyList* list) override;
        bool mEnablePerformanceManage = true;
        f32 mPerformanceIndicator = 1.0f;
        u32 mOverloadManageType = 0;
    };

    ~TaskPerformanceInfo() override;
    void createProperty(KzPropertyList* list) override;

    const char* getName() const;
    // Record i, or null when i is not below the count.
    LOD* getLOD(u32 index) const { return index < mLODCount ? mppLOD[index] : nullptr; }
    u32 getLODCount() const { return mLODCount; }
    // Takes ownership of `lod` (tools fill the list; nothing in the engine does).
    void addLOD(LOD* lod);

    KzDTI* mpTaskClass = nullptr;
    u32 mOverloadManageType = 1;
    f32 mPerformanceIndicator = 1.0f;
    f32 mAllowTime = FLT_MAX;

private:
    KzObject* getLODEntry(u32 index) const { return getLOD(index); }
    LOD** mppLOD = nullptr;
    u32 mLODCount = 0;
};

}  // namespace nAI

class sAI : public cSystem {
    KZ_DTI_DECLARE(sAI)
public:
    sAI();
    ~sAI() override;

    static sAI* getInstance();

    void cleanup() override;
    void move() override;
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;
    // Moves the services marked to move late.
    void lateMove();

    // Creates a service by class name and registers it; nothing happens for an
    // unknown class, one that is not a service, or a refused registration.
    void addService(const char* className, const char* serviceName);
    // False (nothing registered) for a null service or when findService
    // (its class, name) already finds one. A null name means the class name.
    bool registerService(cAIService* service, const char* name);
    cAIService* findService(const KzDTI* serviceClass, const char* name) const;
    cAIService* findServiceByName(const char* name) const;
    u32 getServiceCount() const;
    cAIService* getService(u32 index) const;

    void addTask(cAITask* task);
    void removeTask(cAITask* task);
    bool isTaskPending(const cAITask* task) const;

    nAI::TaskPerformanceInfo* findPerformanceInfo(const KzDTI* taskClass) const;
    nAI::TaskPerformanceInfo* getPerformanceInfo(u32 index) const;
    u32 getPerformanceInfoCount() const { return mPerformanceInfoCount; }

    // Counts per second of the time-stamp counter; 0 when unknown.
    u64 getProcessorClock() const { return mProcessorClock; }
    f32 getPerformanceIndicator() const { return mPerformanceIndicator; }
    void setPerformanceIndicator(f32 value) { mPerformanceIndicator = value; }

    void createProperty(KzPropertyList* list) override;

private:
    KzObject* getServiceEntry(u32 index) const { return getService(index); }
    KzObject* getPerformanceInfoEntry(u32 index) const { return getPerformanceInfo(index); }
    void moveServices(bool late);
    void buildPerformanceInfo();
    void readProcessorClock();

    u64 mProcessorClock = 0;
    cAIService* mpFirstService = nullptr;
    cAIService* mpLastService = nullptr;
    cAITask* mpFirstTask = nullptr;
    cAITask* mpLastTask = nullptr;
    f32 mPerformanceIndicator = 1.0f;
    u32 mPerformanceInfoCount = 0;
    nAI::TaskPerformanceInfo** mppPerformanceInfo = nullptr;
    // Guards the pending-task list; frame jobs unlink their tasks in parallel.
    mutable std::mutex mTaskMutex;
};
