#include "engine/ai/cAIFSMData.h"

#include <new>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cAIFSMData, cAIObject, 0, 0);
KZ_DTI_DEFINE_NAMED(cAIFSMData::Core, "cAIFSMData::Core", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIFSMData::Cluster, "cAIFSMData::Cluster", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIFSMData::ClusterLog, "cAIFSMData::ClusterLog", KzObject, 0, 0, true);

namespace {

using FsmDataP = KzProperty;

// Destroys the old records, then n empty slots; above the limit or without
// memory the array is left empty and the resize fails.
template <class T>
bool fsmDataResize(T**& items, u32& count, u32 wanted) {
    for (u32 i = 0; i < count; ++i) delete items[i];
    delete[] items;
    items = nullptr;
    count = 0;
    if (wanted == 0) return true;
    if (wanted > cAIFSMData::MAX_ENTRIES) return false;
    items = new (std::nothrow) T*[wanted]();
    if (!items) return false;
    count = wanted;
    return true;
}

// Stores a record of class T at `index`; one of another class is refused.
template <class T>
void fsmDataStore(T** items, u32 count, KzObject* object, u32 index) {
    if (index >= count) return;
    T* value = object && object->isKindOf(T::DTI) ? static_cast<T*>(object) : nullptr;
    if (items[index] == value) return;
    delete items[index];
    items[index] = value;
}

}  // namespace

void cAIFSMData::Cluster::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(FsmDataP::field("mId", 0, this, &mId));
    list->add(FsmDataP::field("mNextId", 0, this, &mNextId));
    list->add(FsmDataP::field("mStatus", 0, this, &mStatus));
}

cAIFSMData::ClusterLog::~ClusterLog() { delete[] mpEntries; }

bool cAIFSMData::ClusterLog::resizeEntries(u32 count) {
    delete[] mpEntries;
    mpEntries = nullptr;
    mEntryCount = 0;
    if (count == 0) return true;
    if (count > MAX_ENTRIES) return false;
    mpEntries = new (std::nothrow) u32[count]();
    if (!mpEntries) return false;
    mEntryCount = count;
    return true;
}

void cAIFSMData::ClusterLog::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(FsmDataP::field("mClusterId", 0, this, &mClusterId));
    list->add(FsmDataP::accessorArray<FsmDataP::TYPE_U32, &ClusterLog::getEntry, &ClusterLog::setEntry,
                                      &ClusterLog::getEntryCount, &ClusterLog::resizeEntriesValue>(
        "mTransitionOnceStateList", 0, this));
}

cAIFSMData::Core::~Core() {
    resizeClusters(0);
    resizeLogs(0);
}

bool cAIFSMData::Core::resizeClusters(u32 count) { return fsmDataResize(mppClusters, mClusterCount, count); }
void cAIFSMData::Core::setCluster(KzObject* cluster, u32 index) {
    fsmDataStore(mppClusters, mClusterCount, cluster, index);
}
bool cAIFSMData::Core::resizeLogs(u32 count) { return fsmDataResize(mppLogs, mLogCount, count); }
void cAIFSMData::Core::setLog(KzObject* log, u32 index) { fsmDataStore(mppLogs, mLogCount, log, index); }

void cAIFSMData::Core::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(FsmDataP::field("mResourceId", 0, this, &mResourceId));
    list->add(FsmDataP::array("mIFree", 0, this, &mIFree[0], 8));
    list->add(FsmDataP::array("mFFree", 0, this, &mFFree[0], 8));
    KzProperty* clusters =
        list->add(FsmDataP::accessorArray<FsmDataP::TYPE_CLASSREF, &Core::getClusterObject, &Core::setCluster,
                                          &Core::getClusterCount, &Core::resizeClustersValue>("mpCluster", 0, this));
    if (clusters) clusters->mpClass = &Cluster::DTI;
    KzProperty* logs =
        list->add(FsmDataP::accessorArray<FsmDataP::TYPE_CLASSREF, &Core::getLogObject, &Core::setLog,
                                          &Core::getLogCount, &Core::resizeLogsValue>("mpClusterLog", 0, this));
    if (logs) logs->mpClass = &ClusterLog::DTI;
}

cAIFSMData::~cAIFSMData() {
    resizeCores(0);
    delete[] mpExtra;
    mpExtra = nullptr;
    mExtraCount = 0;
}

bool cAIFSMData::resizeCores(u32 count) { return fsmDataResize(mppCores, mCoreCount, count); }
void cAIFSMData::setCore(KzObject* core, u32 index) { fsmDataStore(mppCores, mCoreCount, core, index); }

void cAIFSMData::createProperty(KzPropertyList* list) {
    cAIObject::createProperty(list);
    list->add(FsmDataP::array("mIFree", 0, this, &mIFree[0], 8));
    list->add(FsmDataP::array("mFFree", 0, this, &mFFree[0], 8));
    KzProperty* cores =
        list->add(FsmDataP::accessorArray<FsmDataP::TYPE_CLASSREF, &cAIFSMData::getCoreObject, &cAIFSMData::setCore,
                                          &cAIFSMData::getCoreCount, &cAIFSMData::resizeCoresValue>("mpCore", 0,
                                                                                                     this));
    if (cores) cores->mpClass = &Core::DTI;
}
