#pragma once
// cAIFSMData: a reflected snapshot format for the state of a state machine:
// per core the bound resource's key, the free work words, one record per
// cluster and the transition-once logs. The object forms write and read it;
// arrays resize through their reflected accessors. Nothing fills it from a
// running machine.
#include "engine/ai/cAIObject.h"

class cAIFSMData : public cAIObject {
    KZ_DTI_DECLARE(cAIFSMData)
public:
    // Longest array a record accepts; a larger count fails as a failed allocation.
    static constexpr u32 MAX_ENTRIES = 0x10000;

    class Cluster : public KzObject {
        KZ_DTI_DECLARE(Cluster)
    public:
        void createProperty(KzPropertyList* list) override;
        u32 mId = 0;
        u32 mNextId = 0;
        u32 mStatus = 0;
    };

    class ClusterLog : public KzObject {
        KZ_DTI_DECLARE(ClusterLog)
    public:
        ClusterLog() = default;
        ~ClusterLog() override;
        ClusterLog(const ClusterLog&) = delete;
        ClusterLog& operator=(const ClusterLog&) = delete;
        void createProperty(KzPropertyList* list) override;

        u32 getEntryCount() const { return mEntryCount; }
        u32 getEntry(u32 index) const { return index < mEntryCount ? mpEntries[index] : 0; }
        void setEntry(u32 value, u32 index) {
            if (index < mEntryCount) mpEntries[index] = value;
        }
        // n zeroed entries; false (list left empty) when they cannot be had.
        bool resizeEntries(u32 count);

        u32 mClusterId = 0;

    private:
        void resizeEntriesValue(u32 count) { resizeEntries(count); }
        u32 mEntryCount = 0;
        u32* mpEntries = nullptr;
    };

    class Core : public KzObject {
        KZ_DTI_DECLARE(Core)
    public:
        Core() = default;
        ~Core() override;
        Core(const Core&) = delete;
        Core& operator=(const Core&) = delete;
        void createProperty(KzPropertyList* list) override;

        u32 getClusterCount() const { return mClusterCount; }
        Cluster* getCluster(u32 index) const { return index < mClusterCount ? mppClusters[index] : nullptr; }
        bool resizeClusters(u32 count);
        void setCluster(KzObject* cluster, u32 index);
        u32 getLogCount() const { return mLogCount; }
        ClusterLog* getLog(u32 index) const { return index < mLogCount ? mppLogs[index] : nullptr; }
        bool resizeLogs(u32 count);
        void setLog(KzObject* log, u32 index);

        u64 mResourceId = 0;
        s32 mIFree[8] = {};
        f32 mFFree[8] = {};

    private:
        KzObject* getClusterObject(u32 index) const { return getCluster(index); }
        void resizeClustersValue(u32 count) { resizeClusters(count); }
        KzObject* getLogObject(u32 index) const { return getLog(index); }
        void resizeLogsValue(u32 count) { resizeLogs(count); }
        u32 mClusterCount = 0;
        Cluster** mppClusters = nullptr;
        u32 mLogCount = 0;
        ClusterLog** mppLogs = nullptr;
    };

    cAIFSMData() = default;
    ~cAIFSMData() override;
    cAIFSMData(const cAIFSMData&) = delete;
    cAIFSMData& operator=(const cAIFSMData&) = delete;
    void createProperty(KzPropertyList* list) override;

    u32 getCoreCount() const { return mCoreCount; }
    Core* getCore(u32 index) const { return index < mCoreCount ? mppCores[index] : nullptr; }
    bool resizeCores(u32 count);
    void setCore(KzObject* core, u32 index);

    s32 mIFree[8] = {};
    f32 mFFree[8] = {};

private:
    KzObject* getCoreObject(u32 index) const { return getCore(index); }
    void resizeCoresValue(u32 count) { resizeCores(count); }
    u32 mCoreCount = 0;
    Core** mppCores = nullptr;
    // A second array that nothing reflects; freed with the record.
    u32 mExtraCount = 0;
    u32* mpExtra = nullptr;
};
