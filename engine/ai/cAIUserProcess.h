#pragma once
// User processes: named callbacks that game code registers with the
// user-process service and the state machines invoke. A container groups a
// process under each key ("update", "state", "exit"); a reference names a
// container (and optionally its kind) and finds it at use.
//
//   auto* c = new cAIFSMProcessContainer("Walk", &cActor::DTI,
//       cAIUserProcessCallback::member<cActor, &cActor::walkUpdate>(), nullptr, nullptr,
//       &cWalkParam::DTI);
//   service->addContainer(c);
//   s32 r = c->findProcess("update")->invoke(actor, param, core, 1);
#include "engine/core/KzString.h"

#include "engine/ai/cAIObject.h"

class cAIUserProcess : public cAIObject {
    KZ_DTI_DECLARE(cAIUserProcess)
public:
    enum : s32 { TARGET_NONE = 0, TARGET_OWNER = 1, TARGET_CORE = 2 };

    ~cAIUserProcess() override;
    // Calls the process on `target`; the base calls nothing and returns 0.
    virtual s32 call(KzObject* target, KzObject* parameter, KzObject* core);
    // Whom the process runs on: 0 nobody (expectations not met), 1 the owner,
    // 2 the core (the owner class is the core's own class).
    virtual s32 selectTarget(KzObject* owner, KzObject* parameter, KzObject* core, s32 coreFlag);
    // Runs the process; the callback's result, or 0 when nothing was called.
    s32 invoke(KzObject* owner, KzObject* parameter, KzObject* core, s32 coreFlag);

    void createProperty(KzPropertyList* list) override;

    KzString mName;
    KzDTI* mpOwnerClass = nullptr;
    KzDTI* mpParameterClass = nullptr;

private:
    friend class cAIUserProcessContainer;
    friend class cAISvUserProcess;
    cAIUserProcess* mpPrev = nullptr;
    cAIUserProcess* mpNext = nullptr;
};

class cAIUserProcessCallback : public cAIUserProcess {
    KZ_DTI_DECLARE(cAIUserProcessCallback)
public:
    using Function = s32 (*)(KzObject* target, KzObject* parameter, KzObject* core);

    // A function that calls T::Member(parameter, core) on its target.
    template <class T, s32 (T::*Member)(KzObject*, KzObject*)>
    static Function member() {
        return [](KzObject* target, KzObject* parameter, KzObject* core) -> s32 {
            return (static_cast<T*>(target)->*Member)(parameter, core);
        };
    }

    s32 call(KzObject* target, KzObject* parameter, KzObject* core) override;

    Function mFunction = nullptr;
};

class cAIUserProcessContainer : public cAIObject {
    KZ_DTI_DECLARE(cAIUserProcessContainer)
public:
    cAIUserProcessContainer() = default;
    ~cAIUserProcessContainer() override;

    // Takes ownership; appends at the end. Null is ignored.
    void addProcess(cAIUserProcess* process);
    u32 getProcessCount() const;
    cAIUserProcess* getProcess(u32 index) const;
    // The first process whose name is `key` (exact, case-sensitive).
    cAIUserProcess* findProcess(const char* key) const;

    void createProperty(KzPropertyList* list) override;

    KzString mName;

private:
    friend class cAISvUserProcess;
    cAIUserProcess* mpFirst = nullptr;
    cAIUserProcess* mpLast = nullptr;
    cAIUserProcessContainer* mpPrevContainer = nullptr;
    cAIUserProcessContainer* mpNextContainer = nullptr;
};

// The containers the state machines' node processes look for.
class cAIFSMProcessContainer : public cAIUserProcessContainer {
    KZ_DTI_DECLARE(cAIFSMProcessContainer)
public:
    cAIFSMProcessContainer() = default;
    // A process for each function given, under "update", "state" and "exit".
    cAIFSMProcessContainer(const char* name, KzDTI* ownerClass, cAIUserProcessCallback::Function update,
                           cAIUserProcessCallback::Function state, cAIUserProcessCallback::Function exit,
                           KzDTI* parameterClass);
};

class cAIUserProcessReference : public cAIResource {
    KZ_DTI_DECLARE(cAIUserProcessReference)
public:
    // The container named by this reference in the user-process service; with
    // a category, only a container of that kind (or below it) counts.
    cAIUserProcessContainer* getContainer() const;
    void createProperty(KzPropertyList* list) override;

    KzString mContainerName;
    KzString mCategoryName;
};
