#include "engine/ai/cAISvUserProcess.h"

#include <cstring>

#include "engine/system/cSystem.h"

KZ_DTI_DEFINE(cAISvUserProcess, cAIService, 0, 0);
KZ_DTI_DEFINE_NAMED(cAISvUserProcess::UserObjectInfo, "cAISvUserProcess::UserObjectInfo", KzObject, 0, 0, true);

cAISvUserProcess::~cAISvUserProcess() {
    while (mpFirstContainer) removeContainer(mpFirstContainer);
    while (mpFirstInfo) removeUserObjectInfo(mpFirstInfo);
}

void cAISvUserProcess::addContainer(cAIUserProcessContainer* container) {
    if (!container) return;
    if (findContainer(container->mName.c_str())) {
        delete container;
        return;
    }
    container->mpPrevContainer = mpLastContainer;
    container->mpNextContainer = nullptr;
    if (mpLastContainer) {
        mpLastContainer->mpNextContainer = container;
    } else {
        mpFirstContainer = container;
    }
    mpLastContainer = container;
    for (cAIUserProcess* p = container->mpFirst; p; p = p->mpNext) registerUserClass(p->mpOwnerClass);
}

void cAISvUserProcess::removeContainer(cAIUserProcessContainer* container) {
    if (!container) return;
    if (container->mpPrevContainer) {
        container->mpPrevContainer->mpNextContainer = container->mpNextContainer;
    } else if (mpFirstContainer == container) {
        mpFirstContainer = container->mpNextContainer;
    }
    if (container->mpNextContainer) {
        container->mpNextContainer->mpPrevContainer = container->mpPrevContainer;
    } else if (mpLastContainer == container) {
        mpLastContainer = container->mpPrevContainer;
    }
    delete container;
}

cAIUserProcessContainer* cAISvUserProcess::findContainer(const char* name) const {
    if (!name) return nullptr;
    for (cAIUserProcessContainer* c = mpFirstContainer; c; c = c->mpNextContainer) {
        if (std::strcmp(c->mName.c_str(), name) == 0) return c;
    }
    return nullptr;
}

cAIUserProcessContainer* cAISvUserProcess::findContainerOfCategory(const char* name, const KzDTI* category) const {
    if (!name || !category) return nullptr;
    for (cAIUserProcessContainer* c = mpFirstContainer; c; c = c->mpNextContainer) {
        if (c->getDTI()->isKindOf(category) && std::strcmp(c->mName.c_str(), name) == 0) return c;
    }
    return nullptr;
}

u32 cAISvUserProcess::getContainerCount() const {
    u32 n = 0;
    for (cAIUserProcessContainer* c = mpFirstContainer; c; c = c->mpNextContainer) ++n;
    return n;
}

cAIUserProcessContainer* cAISvUserProcess::getContainer(u32 index) const {
    for (cAIUserProcessContainer* c = mpFirstContainer; c; c = c->mpNextContainer) {
        if (index-- == 0) return c;
    }
    return nullptr;
}

cAISvUserProcess::UserObjectInfo* cAISvUserProcess::appendInfo(KzDTI* userClass) {
    auto* info = new UserObjectInfo;
    if (!info) return nullptr;
    info->mpClass = userClass;
    info->mpPrevInfo = mpLastInfo;
    if (mpLastInfo) {
        mpLastInfo->mpNextInfo = info;
    } else {
        mpFirstInfo = info;
    }
    mpLastInfo = info;
    return info;
}

void cAISvUserProcess::registerUserObject(KzObject* object, s32 force) {
    if (!object) return;
    KzDTI* dti = object->getDTI();
    if (findUserObjectInfo(dti)) return;
    UserObjectInfo* info = appendInfo(dti);
    if (!info) return;
    if (dti->isKindOf(&cSystem::DTI) || force == 1) {
        info->mpObject = object;
        object->createProperty(&info->mProperties);
    }
}

void cAISvUserProcess::registerUserClass(KzDTI* userClass) {
    if (!userClass || findUserObjectInfo(userClass)) return;
    appendInfo(userClass);
}

void cAISvUserProcess::removeUserObjectInfo(UserObjectInfo* info) {
    if (!info) return;
    if (info->mpPrevInfo) {
        info->mpPrevInfo->mpNextInfo = info->mpNextInfo;
    } else if (mpFirstInfo == info) {
        mpFirstInfo = info->mpNextInfo;
    }
    if (info->mpNextInfo) {
        info->mpNextInfo->mpPrevInfo = info->mpPrevInfo;
    } else if (mpLastInfo == info) {
        mpLastInfo = info->mpPrevInfo;
    }
    delete info;
}

u32 cAISvUserProcess::getUserObjectCount() const {
    u32 n = 0;
    for (UserObjectInfo* i = mpFirstInfo; i; i = i->mpNextInfo) ++n;
    return n;
}

cAISvUserProcess::UserObjectInfo* cAISvUserProcess::getUserObjectInfo(u32 index) const {
    for (UserObjectInfo* i = mpFirstInfo; i; i = i->mpNextInfo) {
        if (index-- == 0) return i;
    }
    return nullptr;
}

cAISvUserProcess::UserObjectInfo* cAISvUserProcess::findUserObjectInfo(const KzDTI* userClass) const {
    for (UserObjectInfo* i = mpFirstInfo; i; i = i->mpNextInfo) {
        if (i->mpClass == userClass) return i;
    }
    return nullptr;
}

cAISvUserProcess::UserObjectInfo* cAISvUserProcess::findUserObjectInfoByName(const char* className) const {
    if (!className) return nullptr;
    for (UserObjectInfo* i = mpFirstInfo; i; i = i->mpNextInfo) {
        if (i->mpClass && std::strcmp(i->mpClass->getName(), className) == 0) return i;
    }
    return nullptr;
}
