#include "engine/network/cRemoteProcedure.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/sNetwork.h"
#include "engine/network/sRemoteProcedure.h"

KZ_DTI_DEFINE_NO_FACTORY(cRemoteProcedure, KzObject, 0, 0);
KZ_DTI_DEFINE(cRemoteProcedureAsync, cRemoteProcedure, 0, 0);
KZ_DTI_DEFINE_NAMED(cRemoteProcedureAsync::MsgKZEN_Async, "cRemoteProcedureAsync::MsgKZEN_Async", cRemoteCall, 0, 0,
                    true);

namespace {

// The database of the current session, null without one.
nNetwork::SessionDatabase* sessionData() {
    sNetwork* network = sNetwork::getInstance();
    nNetwork::Session* session = network ? network->getSession(0) : nullptr;
    return session ? session->getDatabase() : nullptr;
}

}  // namespace

cRemoteProcedure::cRemoteProcedure() = default;

cRemoteProcedure::~cRemoteProcedure() { unregisterProcedure(); }

void cRemoteProcedure::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::group("RPC"));
    list->add(P::field("mID", 0, this, &mID));
    list->add(P::field("mGroup", 0, this, &mGroup));
    list->add(P::field("mValid", 0, this, &mValid));
    list->add(P::field("mKill", 0, this, &mKill));
    list->add(P::groupEnd());
}

bool cRemoteProcedure::callHandler(void* a, void* b) {
    if (!mpHandlerObject || !mHandler) return false;
    (mpHandlerObject->*mHandler)(a, b);
    return true;
}

bool cRemoteProcedure::receive(cRemoteCall* message, s32 sender) {
    bool handled = false;
    Filter* filter = getFilter();
    if (filter && filter->filter(message, 1)) {
        handled = true;
    } else {
        handled = onReceive(message, 1, sender);
    }
    filter = getFilter();
    if (filter && filter->filter(message, 0)) return true;
    return onReceive(message, 0, sender) || handled;
}

void cRemoteProcedure::registerProcedure(u32 id, const char* group) {
    if (sRemoteProcedure* system = sRemoteProcedure::getInstance()) system->registerProcedure(this, id, group);
    mGroup = group;
    mValid = true;
}

void cRemoteProcedure::unregisterProcedure() {
    if (sRemoteProcedure* system = sRemoteProcedure::getInstance()) system->unregisterProcedure(this);
}

void cRemoteProcedure::send(u32 id, cRemoteCall* message, u32 flags) {
    if (!mValid || id == 0) return;
    if (sRemoteProcedure* system = sRemoteProcedure::getInstance())
        system->send(message, nNetwork::Session::TARGET_OTHERS, flags, id);
}

void cRemoteProcedure::sendAndRunLocal(u32 id, cRemoteCall* message, u32 flags) {
    if (!mValid || id == 0) return;
    send(id, message, flags);
    runLocal(id, message);
}

bool cRemoteProcedure::runLocal(u32 id, cRemoteCall* message) {
    if (!mValid || id == 0) return false;
    sRemoteProcedure* system = sRemoteProcedure::getInstance();
    cRemoteProcedure* procedure = system ? system->findProcedure(id) : nullptr;
    if (!procedure) return false;
    const nNetwork::SessionDatabase* data = sessionData();
    const s32 self = data && data->getSelfIndex() >= 0 ? data->getSelfIndex() : -1;
    return procedure->receive(message, self);
}

void cRemoteProcedure::sendTo(u32 id, cRemoteCall* message, u32 flags, s32 member) {
    if (!mValid || id == 0 || member < 0) return;
    if (sRemoteProcedure* system = sRemoteProcedure::getInstance())
        system->send(message, static_cast<u32>(member), flags, id);
}

bool cRemoteProcedureAsync::onReceive(cRemoteCall* message, s32 phase, s32 sender) {
    if (phase == 1 && message && message->getDTI()->getID() == MsgKZEN_Async::DTI.getID()) {
        setAnswered(message, sender);
        return true;
    }
    return onMessage(message, phase, sender);
}

void cRemoteProcedureAsync::setAnswered(cRemoteCall*, s32 member) {
    mAnswered |= 1u << (static_cast<u32>(member) & 31);
    const nNetwork::SessionDatabase* data = sessionData();
    if (!data) return;
    const u32 n = data->getSessionRecord().mMemberCount;
    const u32 mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    if (n == 0 || (mAnswered & mask) == mask) mDone = true;
}
