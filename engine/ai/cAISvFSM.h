#pragma once
// cAISvFSM: a list of the live state machines, for tools. Machines enrol in
// their constructor when the service is registered with sAI, and withdraw in
// their destructor; nothing in the engine registers it, so a program that
// wants the list registers it before it creates machines.
#include "engine/ai/cAIService.h"

class cAIFSM;

class cAISvFSM : public cAIService {
    KZ_DTI_DECLARE(cAISvFSM)
public:
    class FSMInfo : public KzObject {
        KZ_DTI_DECLARE(FSMInfo)
    public:
        void createProperty(KzPropertyList* list) override;
        cAIFSM* mpFSM = nullptr;

    private:
        friend class cAISvFSM;
        u32 getInfoID() const { return static_cast<u32>(reinterpret_cast<uintptr_t>(this)); }
        KzObject* getFSMObject() const;
        FSMInfo* mpPrevInfo = nullptr;
        FSMInfo* mpNextInfo = nullptr;
        cAISvFSM* mpService = nullptr;
    };

    ~cAISvFSM() override;

    // Under the service's lock: a record for a non-null machine.
    void addFSM(cAIFSM* fsm);
    // Under the service's lock: removes the first record of the machine.
    void removeFSM(cAIFSM* fsm);
    u32 getFSMCount() const;
    cAIFSM* getFSM(u32 index) const;

    void createProperty(KzPropertyList* list) override;

private:
    KzObject* getInfoObject(u32 index) const;
    FSMInfo* mpFirstInfo = nullptr;
    FSMInfo* mpLastInfo = nullptr;
};
