#pragma once
// cRemoteProcedure: an endpoint for remote calls. Registered in the
// remote-procedure system (sRemoteProcedure) under a 32-bit id and a group
// name, it sends messages addressed to its id to the other session members
// and receives those that arrive for its id. The game's procedures derive
// from it, register with ids of 1,000 and above and the empty group name,
// and dispatch incoming messages by their class in onReceive.
//
//   struct Sync : cRemoteProcedure {
//       bool onReceive(cRemoteCall* m, s32 phase, s32 sender) override { ... }
//   };
//   sync->registerProcedure(1500, "");
//   sync->send(sync->mID, &message, 0x10);   // to every member but oneself
//
// Every message passes two phases: 1, then 0. An optional filter may take a
// message in either; taken in phase 0 it ends there.
//
// cRemoteProcedureAsync counts the members that answered with its answer
// message (MsgKZEN_Async) and sets mDone once every member has.
#include <mutex>
#include <set>
#include <string>

#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/network/cRemoteCall.h"

class cRemoteProcedure : public KzObject {
    KZ_DTI_DECLARE(cRemoteProcedure)
public:
    // Takes (message, phase) and answers true when it consumed the message.
    class Filter {
    public:
        virtual ~Filter() = default;
        virtual bool filter(cRemoteCall* message, s32 phase) = 0;
    };
    // The handler that callHandler runs: a member function of a KzObject.
    using Handler = void (KzObject::*)(void* a, void* b);

    cRemoteProcedure();
    // Unregisters the procedure first.
    ~cRemoteProcedure() override;
    cRemoteProcedure(const cRemoteProcedure&) = delete;
    cRemoteProcedure& operator=(const cRemoteProcedure&) = delete;

    void createProperty(KzPropertyList* list) override;
    // Runs the handler with (a, b) when both its object and function are
    // set; false otherwise.
    virtual bool callHandler(void* a, void* b);
    // The generic handler dispatchers fall back to.
    virtual bool onMessage(cRemoteCall* message, s32 phase, s32 sender) { return false; }
    // The one entry point of an arriving message (sender: member index).
    virtual bool receive(cRemoteCall* message, s32 sender);
    // The subclass's dispatcher: phase 1 first, then phase 0.
    virtual bool onReceive(cRemoteCall* message, s32 phase, s32 sender) { return false; }
    virtual Filter* getFilter() { return nullptr; }

    // Registers in the system (id 0: the next automatic id). mValid is set
    // even when the system refused the id: mID then stays 0 and every send
    // stays silent.
    void registerProcedure(u32 id, const char* group);
    void unregisterProcedure();

    // To every member but oneself; nothing before registration or for id 0.
    void send(u32 id, cRemoteCall* message, u32 flags);
    // The same send, then the own procedure of the id handles the message.
    void sendAndRunLocal(u32 id, cRemoteCall* message, u32 flags);
    // The procedure of the id receives the message as from the own member
    // (-1 outside a session); false when no procedure has the id.
    bool runLocal(u32 id, cRemoteCall* message);
    // To one member index; nothing for a negative index.
    void sendTo(u32 id, cRemoteCall* message, u32 flags, s32 member);

    template <class T>
    void setHandler(T* object, void (T::*method)(void*, void*)) {
        mpHandlerObject = object;
        mHandler = static_cast<Handler>(method);
    }

    // The groups the system has this procedure in (kept by the system).
    std::set<std::string> mGroups;
    bool mValid = false;
    bool mKill = false;
    u32 mVisit = 0;
    u32 mID = 0;
    KzString mGroup;

protected:
    // For the subclasses' own use; the base never takes it.
    std::recursive_mutex mCriticalSection;

private:
    KzObject* mpHandlerObject = nullptr;
    Handler mHandler = nullptr;
};

class cRemoteProcedureAsync : public cRemoteProcedure {
    KZ_DTI_DECLARE(cRemoteProcedureAsync)
public:
    // The answer: no fields of its own, the delta form.
    class MsgKZEN_Async : public cRemoteCall {
        KZ_DTI_DECLARE(MsgKZEN_Async)
    public:
        MsgKZEN_Async() { mAttribute = ATTR_DELTA; }
    };

    bool onReceive(cRemoteCall* message, s32 phase, s32 sender) override;
    // Notes the member's answer; done once the low n bits of the mask are
    // set for the session's n members (or when n is 0). Without a session
    // only the mask changes. The user clears both to collect anew.
    virtual void setAnswered(cRemoteCall* message, s32 member);

    u32 mAnswered = 0;
    bool mDone = false;
};
