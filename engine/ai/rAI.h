#pragma once
// rAI: the task settings resource ("ais"): the budget settings per task class,
// named by class name, in the engine's binary object form. Nothing copies
// them into the AI system's own records; a program that wants them applied
// matches mDTIName against the task classes itself.
#include <cfloat>

#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"

class rAI : public cResource {
    KZ_DTI_DECLARE(rAI)
public:
    // The form version the object reader expects in an "ais" file.
    static constexpr u16 OBJECT_FORM_KIND = 1;
    // More records than a file's object table can index are refused.
    static constexpr u32 MAX_RECORDS = 0x10000;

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
        KzObject* getLOD(u32 index) const;
        void setLOD(KzObject* object, u32 index);
        u32 getLODCount() const { return mLODCount; }
        void setLODCount(u32 count);

        KzString mDTIName;
        u32 mOverloadManageType = 0;
        f32 mPerformanceIndicator = 1.0f;
        f32 mAllowTime = FLT_MAX;

    private:
        LOD** mppLOD = nullptr;
        u32 mLODCount = 0;
    };

    rAI();
    ~rAI() override;

    const char* getExtension() override { return "ais"; }
    // Reads the records; a refused file leaves the records held before.
    bool load(KzStream* stream) override;
    void unload() override;
    void createProperty(KzPropertyList* list) override;

    KzObject* getInfo(u32 index) const;
    void setInfo(KzObject* object, u32 index);
    u32 getInfoCount() const { return mInfoCount; }
    void setInfoCount(u32 count);

    f32 mTaskPerformanceIndicator = 1.0f;

private:
    TaskPerformanceInfo** mppInfo = nullptr;
    u32 mInfoCount = 0;
};
