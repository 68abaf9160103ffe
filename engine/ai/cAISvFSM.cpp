#include "engine/ai/cAISvFSM.h"

#include "engine/ai/cAIFSM.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cAISvFSM, cAIService, 0, 0);
KZ_DTI_DEFINE_NAMED(cAISvFSM::FSMInfo, "cAISvFSM::FSMInfo", KzObject, 0, 0, true);

KzObject* cAISvFSM::FSMInfo::getFSMObject() const { return mpFSM; }

void cAISvFSM::FSMInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::accessor<P::TYPE_U32, &FSMInfo::getInfoID>("mInfoID", 0, this));
    list->add(P::field("mpFSM", 0, this, &mpFSM));
}

cAISvFSM::~cAISvFSM() {
    lock();
    while (mpFirstInfo) {
        FSMInfo* next = mpFirstInfo->mpNextInfo;
        delete mpFirstInfo;
        mpFirstInfo = next;
    }
    mpLastInfo = nullptr;
    unlock();
}

void cAISvFSM::addFSM(cAIFSM* fsm) {
    if (!fsm) return;
    lock();
    if (auto* info = new FSMInfo) {
        info->mpFSM = fsm;
        info->mpService = this;
        info->mpPrevInfo = mpLastInfo;
        if (mpLastInfo) {
            mpLastInfo->mpNextInfo = info;
        } else {
            mpFirstInfo = info;
        }
        mpLastInfo = info;
    }
    unlock();
}

void cAISvFSM::removeFSM(cAIFSM* fsm) {
    lock();
    for (FSMInfo* info = mpFirstInfo; info; info = info->mpNextInfo) {
        if (info->mpFSM != fsm) continue;
        if (info->mpPrevInfo) {
            info->mpPrevInfo->mpNextInfo = info->mpNextInfo;
        } else {
            mpFirstInfo = info->mpNextInfo;
        }
        if (info->mpNextInfo) {
            info->mpNextInfo->mpPrevInfo = info->mpPrevInfo;
        } else {
            mpLastInfo = info->mpPrevInfo;
        }
        delete info;
        break;
    }
    unlock();
}

u32 cAISvFSM::getFSMCount() const {
    u32 n = 0;
    for (FSMInfo* info = mpFirstInfo; info; info = info->mpNextInfo) ++n;
    return n;
}

cAIFSM* cAISvFSM::getFSM(u32 index) const {
    for (FSMInfo* info = mpFirstInfo; info; info = info->mpNextInfo) {
        if (index-- == 0) return info->mpFSM;
    }
    return nullptr;
}

KzObject* cAISvFSM::getInfoObject(u32 index) const {
    for (FSMInfo* info = mpFirstInfo; info; info = info->mpNextInfo) {
        if (index-- == 0) return info;
    }
    return nullptr;
}

void cAISvFSM::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cAIService::createProperty(list);
    KzProperty* infos = list->add(P::accessorArray<P::TYPE_CLASSREF, &cAISvFSM::getInfoObject, nullptr,
                                                   &cAISvFSM::getFSMCount, nullptr>("mFSMList", P::ATTR_CONFIG_ALSO,
                                                                                    this));
    if (infos) infos->mpClass = &FSMInfo::DTI;
}
