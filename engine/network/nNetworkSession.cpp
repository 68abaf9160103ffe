#include "engine/network/nNetworkSession.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetP2p.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network/nNetworkConnect.h"
#include "engine/network/nNetworkMatch.h"
#include "engine/network/nNetworkNetSystem.h"
#include "engine/network/nNetworkProtocol.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkTransport.h"
#include "engine/network/sNetwork.h"

KZ_DTI_DEFINE_NAMED(nNetwork::SessionListener, "nNetwork::SessionListener", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::Session, "nNetwork::Session", KzObject, 0, 0, true);

namespace nNetwork {

Session::Session() {
    mTagChecker.setSession(this);
    mSystemReceiver.set(this, &Session::receiveSystem);
    mCallback.registerEntry(CHANNEL_SYSTEM, &mSystemReceiver, false, false);
    mDriver.attach(this);
}

Session::~Session() {
    if (sNetwork* network = sNetwork::getInstance()) {
        network->clearReceiver(CHANNEL_DRIVER);
        network->clearReceiver(CHANNEL_SYSTEM);
    }
    mCallback.unregisterEntry(CHANNEL_DRIVER);
    mCallback.unregisterEntry(CHANNEL_SYSTEM);
    close();
    mTagChecker.release();
    if (mpTransport) mpTransport->setPeerLink(nullptr);
    delete mpConnect;
    mpConnect = nullptr;
    delete mpMatch;
    mpMatch = nullptr;
    delete mpTransport;
    mpTransport = nullptr;
    delete mpDatabase;
    mpDatabase = nullptr;
}

void Session::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mAttr", 0, this, &mAttr));
    list->add(P::field("mUserIndex", 0, this, &mUserIndex));
    list->add(P::field("mService", 0, this, &mService));
    list->add(P::objectField("mDriver", P::ATTR_NOSAVE, this, &mDriver, &SessionDriver::DTI));
}

void Session::init() {
    sNetwork* network = sNetwork::getInstance();
    mpPool = network ? &network->mBlockPool : nullptr;
    mCallback.setPool(mpPool);
    if (!mpDatabase) mpDatabase = new SessionDatabase();
    if (!mpConnect) {
        mpConnect = new Connect();
        mpConnect->attach(this);
    }
    if (!mpMatch) {
        mpMatch = new Match();
        mpMatch->attach(this);
    }
    if (!mpTransport) {
        mpTransport = new Transport();
        mpTransport->attach(this);
        // Ordinary traffic goes through slot 0; route and service messages
        // through slot 3, which also takes frames from routes not yet bound
        // to a member.
        auto* common = new ProtocolStandard("[P00]PROTOCOL_COMMON", false);
        common->mRedundancy = 1;
        auto* system = new ProtocolStandard("[P03]PROTOCOL_SYSTEM", true);
        system->mRedundancy = 0;
        mpTransport->setProtocol(0, common);
        mpTransport->setProtocol(3, system);
    }
}

bool Session::isInSession() const {
    return mpDatabase && (mpDatabase->getState() & SessionDatabase::STATE_IN_SESSION) != 0;
}

void Session::start() {
    sNetwork* network = sNetwork::getInstance();
    mUserIndex = network ? network->getActiveUserIndex() : 0;
    mService = 0;
    mDriver.start();
}

void Session::refreshOwnId() {
    sNetwork* network = sNetwork::getInstance();
    KzNetContext* context = network ? network->findContext(mUserIndex, static_cast<s32>(mService)) : nullptr;
    if (context) context->getLocalId(&mOwnId);
}

void Session::open() {
    if (mDriver.getState() != SessionDriver::STATE_NONE || mDriver.getService()) return;
    sNetwork* network = sNetwork::getInstance();
    if (!network || !mpDatabase) return;
    if (mService == 0) mService = static_cast<u32>(network->getService());
    const s32 service = static_cast<s32>(mService);
    if (!network->isUserSignedIn(mUserIndex, service)) return;
    KzNetContext* context = network->findContext(mUserIndex, service);
    KzNetRoot* root = network->getCore();
    if (!context || !root) return;
    KzNetSession* serviceSession = root->createSession(context, service);
    KzNetP2p* link = root->createPeerLink(context, service);
    if (!serviceSession || !link) {
        delete serviceSession;
        delete link;
        return;
    }
    // Connection upkeep owns the link; the transport sends through it.
    if (mpConnect) {
        mpConnect->setP2p(link);
        mpConnect->mTolerant = isTolerantService(mService);
        mpConnect->mDetours = isDetourService(mService);
    } else {
        delete link;
        link = nullptr;
    }
    if (mpTransport) mpTransport->setPeerLink(link);
    mDriver.setService(serviceSession);
    if (mAttr & ATTR_TAG_CHECK) mTagChecker.open();
    refreshOwnId();
    mRandom.init(static_cast<u32>(mOwnId.crc16(KzNetUniqueId::SIZE)) |
                 static_cast<u32>(KzNetClock::currentTime() << 16));
    std::memset(mpDatabase->mOwnAddress, 0, sizeof(mpDatabase->mOwnAddress));
    mLastError = {};
}

void Session::close() {
    if (mDriver.getState() == SessionDriver::STATE_NONE && !mDriver.getService()) return;
    mDriver.reset();
    if (mpTransport) mpTransport->setPeerLink(nullptr);
    if (mpConnect) {
        mpConnect->dropAllRoutes();
        mpConnect->setP2p(nullptr);
    }
    if (mpDatabase) mpDatabase->clear();
    mUserIndex = 0;
    mService = 0;
    mTagChecker.release();
    if (mpMatch) mpMatch->reset();
    notify([](SessionListener* l) { l->onSessionClose(); }, true);
}

bool Session::addListener(SessionListener* listener) {
    if (!listener) return true;
    for (SessionListener* placed : mpListener)
        if (placed == listener) return true;
    for (SessionListener*& place : mpListener) {
        if (!place) {
            place = listener;
            return true;
        }
    }
    return false;
}

void Session::removeListener(SessionListener* listener) {
    for (SessionListener*& place : mpListener)
        if (place == listener) place = nullptr;
}

bool Session::isTarget(u32 member, u32 target) const {
    if (!mpDatabase || member >= SessionDatabase::MEMBER_MAX || !mpDatabase->isMemberValid(member)) return false;
    const bool self = static_cast<s32>(member) == mpDatabase->getSelfIndex();
    if (target == TARGET_SELF) return self;
    if ((target & 0x40) && self) return false;
    const Member& m = const_cast<SessionDatabase*>(mpDatabase)->getMember(member);
    if ((target & TARGET_NO_MUTED) && m.getFlag(Member::FLAG_MUTE)) return false;
    if ((target & TARGET_NO_RESTRICTED) && m.getFlag(Member::FLAG_RESTRICT)) return false;
    if (target < TARGET_SELF) return member == target;
    if (target & TARGET_ALL) return true;
    return (m.GROUP & ((target & TARGET_GROUP_MASK) >> 8)) != 0;
}

void Session::deliverLocal(const void* data, u32 length, s32 tag, u32 channel) {
    mCallback.receive(channel, -1, tag, data, length);
}

void Session::sendRoute(s32 route, const void* data, u32 length, u32 flags, u32 channel, u32 number) {
    if (route < 0 || route >= static_cast<s32>(SessionDatabase::ROUTE_MAX)) return;
    if (mpTransport) mpTransport->send(data, length, route, flags, channel, number);
}

void Session::send(const void* data, u32 length, u32 target, u32 flags, u32 channel) {
    if (!mpDatabase) return;
    const bool inSession = isInSession();
    const s32 selfIndex = mpDatabase->getSelfIndex();
    u32 number = 0;
    if ((flags & SEND_NUMBERED) && (flags & SEND_RELIABLE) && inSession && selfIndex >= 0) {
        // The own member's message number is raised where other threads may
        // read it.
        std::atomic_ref<u32> tag(mpDatabase->getMember(static_cast<u32>(selfIndex)).Tag);
        number = tag.fetch_add(1) + 1;
    }
    if (flags & SEND_ROUTE) {
        if (target < SessionDatabase::ROUTE_MAX) sendRoute(static_cast<s32>(target), data, length, flags, channel, number);
        return;
    }
    if (!inSession) {
        if (target == TARGET_SELF || target == TARGET_ALL) deliverLocal(data, length, -1, channel);
        return;
    }
    if (target <= TARGET_SELF) {
        if (target == TARGET_SELF || static_cast<s32>(target) == selfIndex) {
            deliverLocal(data, length, selfIndex, channel);
            return;
        }
        if (!mpDatabase->isMemberValid(target)) return;
        const s32 route = mpDatabase->getMember(target).RouteIndex;
        if (route >= 0) sendRoute(route, data, length, flags, channel, number);
        return;
    }
    for (u32 i = 0; i < SessionDatabase::MEMBER_MAX; ++i) {
        if (static_cast<s32>(i) == selfIndex || !isTarget(i, target)) continue;
        const s32 route = mpDatabase->getMember(i).RouteIndex;
        if (route >= 0) sendRoute(route, data, length, flags, channel, number);
    }
    if (selfIndex >= 0 && isTarget(static_cast<u32>(selfIndex), target)) deliverLocal(data, length, selfIndex, channel);
}

bool Session::deliver(u32 channel, s32 route, const void* data, u32 length) {
    if (!mpDatabase) return false;
    s32 tag;
    if (route >= 0 && route < static_cast<s32>(SessionDatabase::ROUTE_MAX)) {
        tag = mpDatabase->getRoute(static_cast<u32>(route)).mMemberIndex;
    } else {
        route = -1;
        tag = isInSession() ? mpDatabase->getSelfIndex() : -1;
    }
    return mCallback.receive(channel, route, tag, data, length);
}

KzNetP2p* Session::getPeerLink() const { return mpConnect ? mpConnect->getP2p() : nullptr; }

void Session::sendSystem(u32 target, const NetSystemMessage* message) {
    u8 buffer[SYSTEM_MESSAGE_SIZE];
    const u32 length = NetSystemMessage::writeMessage(buffer, sizeof(buffer), message);
    if (length) send(buffer, length, target, SEND_RELIABLE, CHANNEL_SYSTEM);
}

void Session::receiveSystem(s32 sender, const void* data, u32 length) {
    const char* reason = nullptr;
    NetSystemMessage* message = NetSystemMessage::readMessage(data, length, &reason);
    if (!message) {
        ++mDropped;
        mDropReason = reason;
        return;
    }
    if (message->is<RpcNetSystem_Leave>() && mpDatabase && sender >= 0 &&
        mpDatabase->isMemberValid(static_cast<u32>(sender))) {
        const s32 route = mpDatabase->getMember(static_cast<u32>(sender)).RouteIndex;
        if (route >= 0 && route < static_cast<s32>(SessionDatabase::ROUTE_MAX))
            mpDatabase->getRoute(static_cast<u32>(route))
                .setError({ERROR_LEFT, 0, static_cast<s32>(0x80000000u)});
    }
    if (mpMatch) mpMatch->receiveMessage(sender, message);
    mTagChecker.receiveMessage(sender, message);
    delete message;
}

bool Session::selectSearchResult(u32 index) {
    if (!mpDatabase || index >= mpDatabase->getResultCount()) return false;
    mDriver.getJoinTarget() = mpDatabase->getResult(index).mResult;
    return true;
}

void Session::setJoinTarget(const KzNetSessionRecord* record) {
    KzNetSearchResult& target = mDriver.getJoinTarget();
    target = KzNetSearchResult();
    if (record) target.mRecord = *record;
}

void Session::update() {
    mDriver.update();
    if (mpMatch) mpMatch->update();
}

void Session::flush() {
    if (mpTransport) mpTransport->update();
}

void Session::dispatch() {
    mCallback.update();
    if (mpConnect) mpConnect->update();
    mCallback.updateRates();
}

void Session::noteResult(const KzNetErrorRecord* error) {
    mLastError = error ? *error : KzNetErrorRecord{};
    if (sNetwork* network = sNetwork::getInstance()) network->reportError(&mLastError);
}

void Session::onServiceFatal(const KzNetErrorRecord* error) {
    if (mDriver.getState() == SessionDriver::STATE_LEAVING) return;
    if (mAttr & ATTR_REPORT_FATAL) {
        switch (mDriver.getState()) {
            case SessionDriver::STATE_CREATING:
                notify([&](SessionListener* l) { l->onCreate(false, error); });
                break;
            case SessionDriver::STATE_SEARCHING:
                notify([&](SessionListener* l) { l->onSearch(false, error); });
                break;
            case SessionDriver::STATE_JOINING:
                notify([&](SessionListener* l) { l->onJoin(false, error); });
                break;
            case SessionDriver::STATE_CLOSING: {
                const bool closed = mpDatabase && (mpDatabase->getState() & SessionDatabase::STATE_CLOSED);
                notify([&](SessionListener* l) { l->onSetClosed(false, closed, error); });
                break;
            }
            default:
                break;
        }
    }
    noteResult(error);
    notify([&](SessionListener* l) { l->onSessionFatal(error); });
}

}  // namespace nNetwork
