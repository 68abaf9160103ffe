#include "engine/ai/cAIUserProcess.h"

#include <cstring>

#include "engine/ai/cAISvUserProcess.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cAIUserProcess, cAIObject, 0, 0);
KZ_DTI_DEFINE(cAIUserProcessCallback, cAIUserProcess, 0, 0);
KZ_DTI_DEFINE(cAIUserProcessContainer, cAIObject, 0, 0);
KZ_DTI_DEFINE(cAIFSMProcessContainer, cAIUserProcessContainer, 0, 0);
KZ_DTI_DEFINE(cAIUserProcessReference, cAIResource, 0, 0);

// ---- processes ----

cAIUserProcess::~cAIUserProcess() = default;

s32 cAIUserProcess::call(KzObject* /*target*/, KzObject* /*parameter*/, KzObject* /*core*/) { return 0; }

s32 cAIUserProcess::selectTarget(KzObject* owner, KzObject* parameter, KzObject* core, s32 coreFlag) {
    s32 target = TARGET_OWNER;
    if (!owner) {
        if (mpOwnerClass) return TARGET_NONE;
    } else if (coreFlag == 1 && core && mpOwnerClass && core->getDTI()->getID() == mpOwnerClass->getID()) {
        target = TARGET_CORE;
    }
    if (!parameter && mpParameterClass) return TARGET_NONE;
    if (parameter && !mpParameterClass) return TARGET_NONE;
    return target;
}

s32 cAIUserProcess::invoke(KzObject* owner, KzObject* parameter, KzObject* core, s32 coreFlag) {
    s32 target = selectTarget(owner, parameter, core, coreFlag);
    if (target == TARGET_NONE) return 0;
    if (target == TARGET_CORE) return call(core, parameter, core);
    return call(owner, parameter, core);
}

void cAIUserProcess::createProperty(KzPropertyList* list) {
    cAIObject::createProperty(list);
    list->add(KzProperty::field("mName", 0, this, &mName));
}

s32 cAIUserProcessCallback::call(KzObject* target, KzObject* parameter, KzObject* core) {
    if (!mFunction) return 0;
    return mFunction(target, parameter, core);
}

// ---- containers ----

cAIUserProcessContainer::~cAIUserProcessContainer() {
    cAIUserProcess* p = mpFirst;
    while (p) {
        cAIUserProcess* next = p->mpNext;
        delete p;
        p = next;
    }
    mpFirst = mpLast = nullptr;
}

void cAIUserProcessContainer::addProcess(cAIUserProcess* process) {
    if (!process) return;
    process->mpPrev = mpLast;
    process->mpNext = nullptr;
    if (mpLast) {
        mpLast->mpNext = process;
    } else {
        mpFirst = process;
    }
    mpLast = process;
}

u32 cAIUserProcessContainer::getProcessCount() const {
    u32 n = 0;
    for (cAIUserProcess* p = mpFirst; p; p = p->mpNext) ++n;
    return n;
}

cAIUserProcess* cAIUserProcessContainer::getProcess(u32 index) const {
    for (cAIUserProcess* p = mpFirst; p; p = p->mpNext) {
        if (index-- == 0) return p;
    }
    return nullptr;
}

cAIUserProcess* cAIUserProcessContainer::findProcess(const char* key) const {
    if (!key) return nullptr;
    for (cAIUserProcess* p = mpFirst; p; p = p->mpNext) {
        if (std::strcmp(p->mName.c_str(), key) == 0) return p;
    }
    return nullptr;
}

void cAIUserProcessContainer::createProperty(KzPropertyList* list) {
    cAIObject::createProperty(list);
    list->add(KzProperty::field("mName", 0, this, &mName));
}

cAIFSMProcessContainer::cAIFSMProcessContainer(const char* name, KzDTI* ownerClass,
                                               cAIUserProcessCallback::Function update,
                                               cAIUserProcessCallback::Function state,
                                               cAIUserProcessCallback::Function exit, KzDTI* parameterClass) {
    mName = name;
    const struct {
        const char* key;
        cAIUserProcessCallback::Function function;
    } keyed[] = {{"update", update}, {"state", state}, {"exit", exit}};
    for (const auto& k : keyed) {
        if (!k.function) continue;
        auto* process = new cAIUserProcessCallback;
        if (!process) continue;  // the class heap is exhausted: the key is left out
        process->mName = k.key;
        process->mpOwnerClass = ownerClass;
        process->mpParameterClass = parameterClass;
        process->mFunction = k.function;
        addProcess(process);
    }
}

// ---- references ----

cAIUserProcessContainer* cAIUserProcessReference::getContainer() const {
    sAI* ai = sAI::getInstance();
    auto* service = ai ? static_cast<cAISvUserProcess*>(ai->findService(&cAISvUserProcess::DTI, nullptr)) : nullptr;
    if (!service) return nullptr;
    if (mCategoryName.length() != 0) {
        KzDTI* category = cAIUserProcessContainer::DTI.findDescendant(mCategoryName.c_str());
        if (!category) return nullptr;
        return service->findContainerOfCategory(mContainerName.c_str(), category);
    }
    return service->findContainer(mContainerName.c_str());
}

void cAIUserProcessReference::createProperty(KzPropertyList* list) {
    cAIResource::createProperty(list);
    list->add(KzProperty::field("mContainerName", 0, this, &mContainerName));
    list->add(KzProperty::field("mCategoryName", 0, this, &mCategoryName));
}
