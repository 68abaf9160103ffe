#include "engine/ai/rAI.h"

#include <utility>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rAI, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rAI::TaskPerformanceInfo, "rAI::TaskPerformanceInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAI::TaskPerformanceInfo::LOD, "rAI::TaskPerformanceInfo::LOD", KzObject, 0, 0, true);

namespace {

// An owned array of records resized in place: new slots are null, dropped
// ones destroyed. Counts beyond `limit` are cut to it.
template <class T>
void aiSettingsResize(T**& items, u32& count, u32 wanted, u32 limit) {
    if (wanted > limit) wanted = limit;
    if (wanted == count) return;
    T** grown = wanted ? new T*[wanted] : nullptr;
    for (u32 i = 0; i < wanted; ++i) grown[i] = i < count ? items[i] : nullptr;
    for (u32 i = wanted; i < count; ++i) delete items[i];
    delete[] items;
    items = grown;
    count = wanted;
}

// Stores an object of class T (anything else is destroyed) at `index`.
template <class T>
void aiSettingsSet(T** items, u32 count, KzObject* object, u32 index) {
    T* value = object && object->isKindOf(T::DTI) ? static_cast<T*>(object) : nullptr;
    if (object && !value) delete object;
    if (index >= count) {
        delete value;
        return;
    }
    if (items[index] != value) delete items[index];
    items[index] = value;
}

}  // namespace

// ---- records ----

rAI::TaskPerformanceInfo::~TaskPerformanceInfo() { aiSettingsResize(mppLOD, mLODCount, 0, MAX_RECORDS); }

KzObject* rAI::TaskPerformanceInfo::getLOD(u32 index) const { return index < mLODCount ? mppLOD[index] : nullptr; }
void rAI::TaskPerformanceInfo::setLOD(KzObject* object, u32 index) { aiSettingsSet(mppLOD, mLODCount, object, index); }
void rAI::TaskPerformanceInfo::setLODCount(u32 count) { aiSettingsResize(mppLOD, mLODCount, count, MAX_RECORDS); }

void rAI::TaskPerformanceInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mDTIName", 0, this, &mDTIName));
    list->add(P::field("mPerformanceIndicator", 0, this, &mPerformanceIndicator));
    list->add(P::field("mAllowTime", 0, this, &mAllowTime));
    list->add(P::field("mOverloadManageType", 0, this, &mOverloadManageType));
    KzProperty* lods = list->add(P::accessorArray<P::TYPE_CLASSREF, &TaskPerformanceInfo::getLOD,
                                                  &TaskPerformanceInfo::setLOD, &TaskPerformanceInfo::getLODCount,
                                                  &TaskPerformanceInfo::setLODCount>("mpLODList", 0, this));
    if (lods) lods->mpClass = &LOD::DTI;
}

void rAI::TaskPerformanceInfo::LOD::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mEnablePerformanceManage", 0, this, &mEnablePerformanceManage));
    list->add(KzProperty::field("mPerformanceIndicator", 0, this, &mPerformanceIndicator));
    list->add(KzProperty::field("mOverloadManageType", 0, this, &mOverloadManageType));
}

// ---- resource ----

rAI::rAI() { setAttr(0x12); }

rAI::~rAI() { unload(); }

KzObject* rAI::getInfo(u32 index) const { return index < mInfoCount ? mppInfo[index] : nullptr; }
void rAI::setInfo(KzObject* object, u32 index) { aiSettingsSet(mppInfo, mInfoCount, object, index); }
void rAI::setInfoCount(u32 count) { aiSettingsResize(mppInfo, mInfoCount, count, MAX_RECORDS); }

void rAI::unload() { aiSettingsResize(mppInfo, mInfoCount, 0, MAX_RECORDS); }

bool rAI::load(KzStream* stream) {
    if (!stream) return false;
    // Read into a scratch object so that a refused file changes nothing here.
    rAI scratch;
    KzDeserializer reader;
    if (reader.load(stream, OBJECT_FORM_KIND, &scratch, &rAI::DTI) != &scratch) return false;
    unload();
    std::swap(mppInfo, scratch.mppInfo);
    std::swap(mInfoCount, scratch.mInfoCount);
    mTaskPerformanceIndicator = scratch.mTaskPerformanceIndicator;
    return true;
}

void rAI::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cResource::createProperty(list);
    list->add(P::field("mTaskPerformanceIndicator", 0, this, &mTaskPerformanceIndicator));
    KzProperty* infos = list->add(P::accessorArray<P::TYPE_CLASSREF, &rAI::getInfo, &rAI::setInfo, &rAI::getInfoCount,
                                                   &rAI::setInfoCount>("mpTaskPerformanceInfoList",
                                                                       P::ATTR_CONFIG_ALSO, this));
    if (infos) infos->mpClass = &TaskPerformanceInfo::DTI;
}
