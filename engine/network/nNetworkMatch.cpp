#include "engine/network/nNetworkMatch.h"

#include "engine/network/nNetworkNetSystem.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"

KZ_DTI_DEFINE_NAMED(nNetwork::Match, "nNetwork::Match", KzObject, 0, 0, true);

namespace nNetwork {

void Match::attach(Session* session) { mpSession = session; }

void Match::reset() {
    mAnnounced = false;
    mMatchPending = false;
    mTerminatePending = false;
}

SessionDatabase* Match::activeDatabase() const {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    return db && (db->getState() & SessionDatabase::STATE_IN_SESSION) ? db : nullptr;
}

void Match::applyEntry(s32 member, bool entered) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db || member < 0 || member >= static_cast<s32>(SessionDatabase::MEMBER_MAX)) return;
    Member& m = db->getMember(static_cast<u32>(member));
    if (m.getFlag(Member::FLAG_ENTRY) == entered) return;
    m.setFlag(Member::FLAG_ENTRY, entered);
    mpSession->notify([&](SessionListener* l) { l->onMemberEntry(member, entered); });
}

bool Match::enter() {
    SessionDatabase* db = activeDatabase();
    const s32 self = db ? db->getSelfIndex() : -1;
    if (self < 0 || db->getMember(static_cast<u32>(self)).getFlag(Member::FLAG_ENTRY)) return false;
    applyEntry(self, true);
    return true;
}

bool Match::leave() {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    const s32 self = db ? db->getSelfIndex() : -1;
    if (self < 0 || !db->getMember(static_cast<u32>(self)).getFlag(Member::FLAG_ENTRY)) return false;
    applyEntry(self, false);
    return true;
}

bool Match::requestMatch() {
    SessionDatabase* db = activeDatabase();
    if (!db || db->getSelfIndex() < 0 || db->getHostIndex() != db->getSelfIndex()) return false;
    if ((db->getState() & SessionDatabase::STATE_MATCH) || mMatchPending) return false;
    mMatchPending = true;
    return true;
}

bool Match::requestTerminate() {
    SessionDatabase* db = activeDatabase();
    if (!db || db->getSelfIndex() < 0 || db->getHostIndex() != db->getSelfIndex()) return false;
    if (!(db->getState() & SessionDatabase::STATE_MATCH) || mTerminatePending) return false;
    mTerminatePending = true;
    return true;
}

void Match::update() {
    SessionDatabase* db = activeDatabase();
    if (!db) return;
    const s32 self = db->getSelfIndex();
    const bool entered = self >= 0 && db->getMember(static_cast<u32>(self)).getFlag(Member::FLAG_ENTRY);
    if (entered != mAnnounced) {
        RpcNetSystem_Entry entry;
        entry.mEntered = entered;
        mpSession->sendSystem(DEST_OTHERS, &entry);
        mAnnounced = entered;
    }
    if (!(db->getState() & SessionDatabase::STATE_MATCH) && mMatchPending) {
        mMatchPending = false;
        RpcNetSystem_Match match;
        match.fill(*db);
        match.mFlag = true;
        mpSession->sendSystem(DEST_ALL, &match);
    }
    if (!(db->getState() & SessionDatabase::STATE_TERMINATED) && mTerminatePending) {
        mTerminatePending = false;
        RpcNetSystem_Terminate terminate;
        terminate.fill(*db);
        terminate.mFlag = true;
        mpSession->sendSystem(DEST_ALL, &terminate);
    }
}

void Match::sendState(u32 target) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db) return;
    RpcNetSystem_Match match;
    match.fill(*db);
    mpSession->sendSystem(target, &match);
    RpcNetSystem_Terminate terminate;
    terminate.fill(*db);
    mpSession->sendSystem(target, &terminate);
}

void Match::onMemberJoined(s32 member) {
    SessionDatabase* db = activeDatabase();
    if (!db || member < 0 || member >= static_cast<s32>(SessionDatabase::MEMBER_MAX)) return;
    const s32 self = db->getSelfIndex();
    if (member == self || self < 0) return;
    if (db->getMember(static_cast<u32>(self)).getFlag(Member::FLAG_ENTRY)) {
        RpcNetSystem_Entry entry;
        entry.mEntered = true;
        mpSession->sendSystem(static_cast<u32>(member), &entry);
    }
    if (db->getHostIndex() == self) sendState(static_cast<u32>(member));
}

void Match::onHostChanged(s32 member) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (db && member >= 0 && member == db->getSelfIndex()) sendState(DEST_ALL);
}

void Match::breakAgreement(s32 member) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db || !db->isMemberValid(static_cast<u32>(member))) return;
    const s32 route = db->getMember(static_cast<u32>(member)).RouteIndex;
    if (route >= 0 && route < static_cast<s32>(SessionDatabase::ROUTE_MAX))
        db->getRoute(static_cast<u32>(route)).setError({ERROR_BROKEN, 0, KZ_NET_NO_NATIVE});
}

void Match::receiveMessage(s32 member, const NetSystemMessage* message) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db || !message || member < 0 || member >= static_cast<s32>(SessionDatabase::MEMBER_MAX)) return;
    if (message->is<RpcNetSystem_Entry>()) {
        applyEntry(member, static_cast<const RpcNetSystem_Entry*>(message)->mEntered);
        return;
    }
    const bool terminate = message->is<RpcNetSystem_Terminate>();
    if (!terminate && !message->is<RpcNetSystem_Match>()) return;
    const auto* state = static_cast<const RpcNetSystem_Match*>(message);
    const u32 bit = terminate ? SessionDatabase::STATE_TERMINATED : SessionDatabase::STATE_MATCH;
    const bool applied = (db->getState() & bit) != 0;
    if (!state->mFlag) {
        if (applied) breakAgreement(member);
        return;
    }
    if (applied) return;
    const u16 flag = terminate ? Member::FLAG_TERMINATE : Member::FLAG_MATCH;
    for (u32 i = 0; i < SessionDatabase::MEMBER_MAX; ++i)
        if (db->isMemberValid(i)) db->getMember(i).setFlag(flag, (state->mMask >> i) & 1);
    db->setStateBits(bit, true);
    db->setStateBits(terminate ? SessionDatabase::STATE_MATCH : SessionDatabase::STATE_TERMINATED, false);
    if (terminate) {
        mpSession->notify([](SessionListener* l) { l->onTerminate(); });
    } else {
        mpSession->notify([](SessionListener* l) { l->onMatch(); });
    }
}

}  // namespace nNetwork
