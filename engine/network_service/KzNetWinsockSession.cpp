#include "engine/network_service/KzNetWinsockSession.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/KzNetWinsockP2p.h"
#include "engine/network_service/nNetworkPeerSet.h"

namespace {

using NetWinsockSessionLayout = KzNetSessionMessage::Layout;
// Field codes only name fields for the signatures.
enum : u16 { F_BYTE = 1, F_BOOL, F_U32, F_U64, F_ID, F_BYTES, F_KEY, F_ADDRESS, F_PORT, F_NAME, F_DATA };

constexpr u16 kAddress = 2 + KzNetWinsockSession::ADDRESS_SIZE;
constexpr u16 kPort = 2 + KzNetWinsockSession::PORT_SIZE;
constexpr u16 kKey = 2 + KzNetWinsockSession::KEY_SIZE;
constexpr u16 kName = 2 + KzNetWinsockSession::NAME_SIZE;
constexpr u16 kData = 2 + KzNetSessionRecord::DATA_SIZE;

const NetWinsockSessionLayout kSearchQuery{1, {{4, F_U32}, {1, F_BOOL}, {1, F_BYTE}, {kAddress, F_ADDRESS}, {kPort, F_PORT}, {4, F_U32}}};
const NetWinsockSessionLayout kSearchAnswer{2,
                           {{64, F_ID}, {4, F_U32}, {kKey, F_KEY}, {4, F_U32}, {4, F_U32}, {4, F_U32}, {4, F_U32},
                            {4, F_U32}, {4, F_U32}, {kName, F_NAME}, {4, F_U32}, {4, F_U32}, {4, F_U32}, {4, F_U32},
                            {4, F_U32}, {4, F_U32}, {4, F_U32}, {4, F_U32}, {4, F_U32}}};
const NetWinsockSessionLayout kWinsockJoinRequest{3,
                          {{1, F_BYTE}, {1, F_BOOL}, {kName, F_NAME}, {64, F_ID}, {kAddress, F_ADDRESS}, {kPort, F_PORT},
                           {4, F_U32}, {4, F_U32}}};
const NetWinsockSessionLayout kWinsockJoinAnswer{4,
                         {{4, F_U32}, {4, F_U32}, {4, F_U32}, {1, F_BOOL}, {4, F_U32}, {4, F_U32}, {1, F_BOOL},
                          {kName, F_NAME}, {64, F_ID}, {kAddress, F_ADDRESS}}};
const NetWinsockSessionLayout kWinsockMemberInfo{5,
                         {{1, F_BOOL}, {4, F_U32}, {4, F_U32}, {1, F_BOOL}, {kName, F_NAME}, {64, F_ID},
                          {kAddress, F_ADDRESS}}};
const NetWinsockSessionLayout kWinsockMemberLeft{6, {{4, F_U32}, {4, F_U32}, {64, F_ID}}};
const NetWinsockSessionLayout kWinsockSessionKey{7, {{1, F_BYTE}, {kKey, F_KEY}}};
const NetWinsockSessionLayout kWinsockIntroduced{8, {}};
const NetWinsockSessionLayout kWinsockClosed{9, {{1, F_BYTE}}};
const NetWinsockSessionLayout kDataQuery{10, {{4, F_U32}, {kAddress, F_ADDRESS}, {kPort, F_PORT}}};
const NetWinsockSessionLayout kDataAnswer{11, {{4, F_U32}, {kKey, F_KEY}, {4, F_U32}, {kData, F_DATA}}};
const NetWinsockSessionLayout kWinsockHostCapable{12, {{1, F_BYTE}}};
const NetWinsockSessionLayout* const kNetWinsockSessionLayouts[] = {&kSearchQuery, &kSearchAnswer, &kWinsockJoinRequest, &kWinsockJoinAnswer,
                                  &kWinsockMemberInfo,  &kWinsockMemberLeft,   &kWinsockSessionKey,  &kWinsockIntroduced,
                                  &kWinsockClosed,      &kDataQuery,    &kDataAnswer,  &kWinsockHostCapable};
constexpr u32 kNetWinsockSessionLayoutCount = sizeof(kNetWinsockSessionLayouts) / sizeof(kNetWinsockSessionLayouts[0]);
const KzNetSession::ControlMessages kNetWinsockSessionControl{&kWinsockMemberInfo, &kWinsockMemberLeft, &kWinsockSessionKey,
                                             &kWinsockIntroduced, &kWinsockClosed,     &kWinsockHostCapable};

// ---- byte strings as the sender holds its values ----

void putAddress(KzNetBuffer& out, u32 address, u16 port) {
    u8 bytes[KzNetWinsockSession::ADDRESS_SIZE];
    for (u32 i = 0; i < 4; ++i) bytes[i] = static_cast<u8>(address >> (8 * i));
    bytes[4] = static_cast<u8>(port);
    bytes[5] = static_cast<u8>(port >> 8);
    out.putBlob(bytes, sizeof(bytes));
}

void putPort(KzNetBuffer& out, u16 port) {
    const u8 bytes[2] = {static_cast<u8>(port), static_cast<u8>(port >> 8)};
    out.putBlob(bytes, sizeof(bytes));
}

void putKey(KzNetBuffer& out, const KzNetSessionKey& key) {
    u8 bytes[KzNetWinsockSession::KEY_SIZE] = {};
    for (u32 i = 0; i < 4; ++i) {
        bytes[i] = static_cast<u8>(key.mSocketKey >> (8 * i));
        bytes[4 + i] = static_cast<u8>(key.mSocketAddress >> (8 * i));
    }
    bytes[8] = static_cast<u8>(key.mSocketPort);
    bytes[9] = static_cast<u8>(key.mSocketPort >> 8);
    out.putBlob(bytes, sizeof(bytes));
}

void putName(KzNetBuffer& out, const char* name) {
    char bytes[KzNetWinsockSession::NAME_SIZE] = {};
    if (name) std::memcpy(bytes, name, strnlen(name, sizeof(bytes) - 1));
    out.putBlob(bytes, sizeof(bytes));
}

// ---- the same byte strings as they are read ----

using Reader = KzNetSessionMessage::Reader;

void readAddress(Reader& in, u32* address, u16* port) {
    u8 b[KzNetWinsockSession::ADDRESS_SIZE] = {};
    in.bytes(b, sizeof(b));
    *address = static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
               static_cast<u32>(b[3]) << 24;
    *port = static_cast<u16>(b[4] | b[5] << 8);
}

u16 readPort(Reader& in) {
    u8 b[2] = {};
    in.bytes(b, sizeof(b));
    return static_cast<u16>(b[0] | b[1] << 8);
}

void readKey(Reader& in, KzNetSessionKey* out) {
    u8 b[KzNetWinsockSession::KEY_SIZE] = {};
    in.bytes(b, sizeof(b));
    *out = KzNetSessionKey();
    for (u32 i = 0; i < 4; ++i) {
        out->mSocketKey |= static_cast<u32>(b[i]) << (8 * i);
        out->mSocketAddress |= static_cast<u32>(b[4 + i]) << (8 * i);
    }
    out->mSocketPort = static_cast<u16>(b[8] | b[9] << 8);
}

void readName(Reader& in, char* out) {
    u8 b[KzNetWinsockSession::NAME_SIZE] = {};
    in.bytes(b, sizeof(b));
    std::memcpy(out, b, sizeof(b));
    out[KzNetWinsockSession::NAME_SIZE - 1] = '\0';
}

u32 clampCount(u32 v, u32 limit) { return v > limit ? limit : v; }

bool compare(s32 op, u32 value, u32 against) {
    switch (op) {
        case 1: return value == against;
        case 2: return value != against;
        case 3: return value > against;
        case 4: return value >= against;
        case 5: return value < against;
        case 6: return value <= against;
        default: return true;  // other operators do not filter here
    }
}

}  // namespace

const KzNetSessionMessage::Layout* KzNetWinsockSession::messageLayout(u16 id) {
    for (const NetWinsockSessionLayout* layout : kNetWinsockSessionLayouts)
        if (layout->mId == id) return layout;
    return nullptr;
}

u32 KzNetWinsockSession::protocolSignature() { return KzNetSessionMessage::protocolSignature(kNetWinsockSessionLayouts, kNetWinsockSessionLayoutCount); }

KzNetWinsockSession::KzNetWinsockSession(KzNetContext* context) : KzNetSession(context) {
    mpControl = &kNetWinsockSessionControl;
    choosePorts();
    if (mpContext) mpContext->getAddress(mpContext->getSelectedAddress(), &mOwnAddress);
    mpSessionSocket = makeSocket(mPortPrivate);
    if (!isFatal()) mpSearchSocket = makeSocket(mPortPublic);
}

KzNetWinsockSession::~KzNetWinsockSession() {
    shutdown();
    deleteSockets();
}

void KzNetWinsockSession::createProperty(KzPropertyList* list) {
    KzNetObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mAddressPublic.mPort.mData", 0, this, &mPortPublic));
    list->add(P::field("mAddressPrivate.mPort.mData", 0, this, &mPortPrivate));
    list->add(P::field("mAddressP2p.mPort.mData", 0, this, &mPortP2p));
}

void KzNetWinsockSession::choosePorts() {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    const u32 k = (platform ? platform->getProcessId() : 0) & 0x67FFu;
    const u16 overrides[3] = {platform ? platform->getPortOverride(0) : u16{0},
                              platform ? platform->getPortOverride(1) : u16{0},
                              platform ? platform->getPortOverride(2) : u16{0}};
    mPortPublic = overrides[0] ? overrides[0] : PUBLIC_PORT;
    mPortPrivate = overrides[1] ? overrides[1] : static_cast<u16>(PRIVATE_PORT_BASE + 2 * k);
    mPortP2p = overrides[2] ? overrides[2] : static_cast<u16>(PRIVATE_PORT_BASE + 1 + 2 * k);
}

KzNetSocket* KzNetWinsockSession::makeSocket(u16 port) {
    KzNetRoot* root = mpSet->mpRoot;
    KzNetSocket* socket = root ? root->createSocket(2, mSocketKind, 0) : nullptr;
    if (!socket) {
        if (!isFatal()) setFatal(ERROR_NO_OBJECT, 0, KZ_NET_NO_NATIVE);
        return nullptr;
    }
    if (socket->isFatal()) {
        if (!isFatal()) copyFatalFrom(socket);
        return socket;
    }
    // A failing bind leaves the socket fatal: its receives answer its error
    // and nothing is read from it.
    KzNetSocketAddress any;
    socket->getAnyAddress(&any.mAddress);
    any.mPort = port;
    socket->bind(&any);
    return socket;
}

void KzNetWinsockSession::deleteSockets() {
    Lock guard(this);
    delete mpSessionSocket;
    delete mpSearchSocket;
    mpSessionSocket = mpSearchSocket = nullptr;
}

u32 KzNetWinsockSession::drawSessionKey() {
    u32 key;
    do key = mRandom.next() + static_cast<u32>(KzNetClock::currentTime());
    while (key == 0);
    return key;
}

void KzNetWinsockSession::writePeerRecord(Member* member, u32 address, u16 p2pPort) const {
    KzNetWinsockP2p::writePeerRecord(member->mPeerRecord, {address, p2pPort}, mPortP2p);
}

void KzNetWinsockSession::buildOwnRecord() {
    mOwn.reset();
    mOwn.mIsSelf = true;
    mOwn.mIsHostCapable = mIsHostCapable;
    if (mpContext) mpContext->getLocalId(&mOwn.mUser.mId);
    mOwn.mUser.mId.toText(mOwn.mUser.mName, sizeof(mOwn.mUser.mName));
    mOwn.mUser.mValid = 1;
    writePeerRecord(&mOwn, mOwnAddress, mPortP2p);
}

void KzNetWinsockSession::onDropped(const char* reason) {
    ++mDropped;
    mDropReason = reason;
}

// ---- sending ----

void KzNetWinsockSession::sendDatagram(const KzNetSocketAddress& to, KzNetSessionMessage& message) {
    if (mpSessionSocket && !mpSessionSocket->isFatal()) mpSessionSocket->send(&to, message.data(), message.size());
}

void KzNetWinsockSession::putMemberInfo(KzNetBuffer& out, const Member& about) {
    putName(out, about.mUser.mName);
    out.putBlock(about.mUser.mId);
    const KzNetWinsockP2p::PeerRecord peer = KzNetWinsockP2p::readPeerRecord(about.mPeerRecord);
    putAddress(out, peer.mPeer.mAddress, peer.mPeer.mPort);
}

void KzNetWinsockSession::getMemberInfo(Reader& in, Member* member) {
    readName(in, member->mUser.mName);
    in.id(&member->mUser.mId);
    u32 address = 0;
    u16 p2pPort = 0;
    readAddress(in, &address, &p2pPort);
    writePeerRecord(member, address, p2pPort);
}

void KzNetWinsockSession::putSessionKey(KzNetBuffer& out, const KzNetSessionKey& key) { putKey(out, key); }

void KzNetWinsockSession::getSessionKey(Reader& in, KzNetSessionKey* key) { readKey(in, key); }

bool KzNetWinsockSession::claimHost() {
    mClaimKey = drawSessionKey();
    return true;
}

void KzNetWinsockSession::makeHostKey(const Member* candidate, KzNetSessionKey* key) {
    if (candidate && candidate == mpSelf) {
        *key = KzNetSessionKey();
        key->mSocketKey = mClaimKey;
        key->mSocketAddress = mOwnAddress;
        key->mSocketPort = mPortPrivate;
        return;
    }
    *key = candidate ? candidate->mAnnouncedKey : mSessionKey;
}

// ---- requests ----

s32 KzNetWinsockSession::stepCreate(KzNetRequest* request) {
    const CreateArguments* arguments = createArguments(request);
    if (!arguments) return fail(request, ERROR_CREATE_ARGUMENT, 1, KZ_NET_NO_NATIVE);
    Lock guard(this);
    startHosting(*arguments);
    mSessionKey = KzNetSessionKey();
    mSessionKey.mSocketKey = drawSessionKey();
    mSessionKey.mSocketAddress = mOwnAddress;
    mSessionKey.mSocketPort = mPortPrivate;
    if (!enterAsHost()) return fail(request, ERROR_CREATE_ENTER, 0, KZ_NET_NO_NATIVE);
    reportHosting(request);
    return 1;
}

s32 KzNetWinsockSession::stepSearch(KzNetRequest* request) {
    Lock guard(this);
    switch (request->mPhase) {
        case 0: {
            const KzNetSearchFilterList* option = searchOption(request);
            if (!option) return 1;
            mSearchOption = *option;
            if (mSearchOption.mNum < 0) mSearchOption.mNum = 0;
            if (mSearchOption.mNum > KzNetSearchFilterList::FILTER_MAX) mSearchOption.mNum = KzNetSearchFilterList::FILTER_MAX;
            mSearchMax = static_cast<u32>(request->getArgument(1));
            mSearchFlags = static_cast<u32>(request->getArgument(2));
            mResults = KzNetSearchResultList();
            for (u32 i = 0; i < KzNetSearchResultList::RESULT_MAX; ++i) {
                mResultDelay[i] = 0;
                mResultData[i] = false;
            }
            mDataAnswers = 0;
            mSearchSequence = request->mSequence;
            mSearchStart = KzNetClock::currentTime();
            mSearching = true;
            mCollectingData = false;
            KzNetSessionMessage query;
            query.begin(kSearchQuery);
            KzNetBuffer& out = query.body();
            out.putU32(mSearchSequence);
            out.putBool(true);
            out.putU8(1);
            putAddress(out, mOwnAddress, mPortP2p);
            putPort(out, mPortPrivate);
            KzNetPlatformState* platform = mpSet->mpPlatformState;
            out.putU32(platform ? platform->getTitleHash() : 0);
            if (query.finish() && mpSessionSocket) {
                KzNetSocketAddress to;
                mpSessionSocket->getBroadcastAddress(&to.mAddress);
                to.mPort = mPortPublic;
                sendDatagram(to, query);
            }
            request->setTimeLimit(SEARCH_LIMIT_MS);
            request->mPhase = 1;
            return 0;
        }
        case 1: {
            if (!request->isTimedOut() && mResults.mCount < mSearchMax) return 0;
            mSearching = false;
            reportSearchResults();
            if ((mSearchFlags & 2) && mpListener && !isFatal())
                for (u32 i = 0; i < mResults.mCount; ++i) mpListener->onSearchResultQuality(i, mResultDelay[i]);
            if (!(mSearchFlags & 1) || mResults.mCount == 0) {
                reportDone(request);
                return 1;
            }
            for (u32 i = 0; i < mResults.mCount; ++i) {
                const KzNetSessionRecord& r = mResults.mResult[i].mRecord;
                KzNetSessionMessage query;
                query.begin(kDataQuery);
                query.body().putU32(mSearchSequence);
                putAddress(query.body(), mOwnAddress, mPortP2p);
                putPort(query.body(), mPortPrivate);
                if (query.finish()) sendDatagram({r.mSocketAddress, r.mSocketPort}, query);
            }
            mCollectingData = true;
            request->setTimeLimit(SEARCH_LIMIT_MS);
            request->mPhase = 2;
            return 0;
        }
        case 2: {
            if (mDataAnswers < mResults.mCount && !request->isTimedOut()) return 0;
            mCollectingData = false;
            reportDone(request);
            return 1;
        }
        default:
            return 1;
    }
}

s32 KzNetWinsockSession::stepJoin(KzNetRequest* request) {
    const KzNetSearchResult* result = joinArguments(request);
    Lock guard(this);
    switch (request->mPhase) {
        case 0: {
            if (!result) return fail(request, ERROR_JOIN_ARGUMENT, 1, KZ_NET_NO_NATIVE);
            // The own record joins in a public slot.
            startJoining(*result);
            mIsClosed = false;
            mSessionKey.fromRecord(mRecord);
            mJoinHost = {mRecord.mSocketAddress, mRecord.mSocketPort};
            KzNetSessionMessage message;
            message.begin(kWinsockJoinRequest);
            KzNetBuffer& out = message.body();
            out.putU8(1);
            out.putBool(false);
            putName(out, mOwn.mUser.mName);
            out.putBlock(mOwn.mUser.mId);
            putAddress(out, mOwnAddress, mPortP2p);
            putPort(out, mPortPrivate);
            out.putU32(mSessionKey.mSocketKey);
            out.putU32(protocolSignature());
            if (message.finish()) sendDatagram(mJoinHost, message);
            request->setTimeLimit(JOIN_LIMIT_MS);
            request->mPhase = 1;
            return 0;
        }
        case 1: {
            s32 step = 0;
            if (!joinEntered(request, &step)) return step;
            connect(mpHost);
            request->mPhase = 2;
            return 0;
        }
        case 2: {
            if (!mpHost || mpHost->mConnectState == CONNECT_NONE) return fail(request, ERROR_HOST_DROPPED, 0, KZ_NET_NO_NATIVE);
            bool all = mIsIntroduced && mpHost->mConnectState == CONNECT_CONNECTED;
            for (const Member& member : mMember)
                if (member.mInUse && member.mConnectState == CONNECT_CONNECTING) all = false;
            if (!all) return request->isTimedOut() ? fail(request, ERROR_NO_ROUTE, 0, KZ_NET_NO_NATIVE) : 0;
            mpSelf->mReported = true;
            reportDone(request);
            // The host is a member like any other: announced as joined (so
            // that the session's member table holds it) and then as the host.
            reportIfReady(mpHost);
            if (mpListener && !isFatal()) mpListener->onClosedChanged(mIsClosed);
            for (Member& member : mMember)
                if (member.mInUse && &member != mpSelf && &member != mpHost) reportIfReady(&member);
            return 1;
        }
        default:
            return 1;
    }
}

s32 KzNetWinsockSession::stepLeave(KzNetRequest* request) {
    Lock guard(this);
    if (mustLeaveWait()) return 0;
    leaveSession();
    mSearching = mCollectingData = false;
    // During the shutdown the destructor deletes the sockets.
    if (!mIsShuttingDown) deleteSockets();
    reportDone(request);
    return 1;
}

// ---- datagrams ----

void KzNetWinsockSession::updateService() {
    mIntakeUsed = 0;
    receiveFrom(mpSessionSocket);
    receiveFrom(mpSearchSocket);
    sendHostCapable();
}

void KzNetWinsockSession::receiveFrom(KzNetSocket* socket) {
    while (socket && !socket->isFatal()) {
        // The intake keeps each datagram with its sender: u32 length, u32
        // address, u16 port, the bytes. Without room for the largest one the
        // rest waits in the socket for the next update.
        if (INTAKE_SIZE - mIntakeUsed < INTAKE_ENTRY + RECEIVE_SIZE) return;
        KzNetSocketAddress from;
        const s32 got = socket->receive(&from, mReceive, RECEIVE_SIZE);
        if (got <= 0) return;
        const u32 length = static_cast<u32>(got);
        const u32 entry = INTAKE_ENTRY + length;
        u8* at = mIntake + mIntakeUsed;
        for (u32 i = 0; i < 4; ++i) {
            at[i] = static_cast<u8>(length >> (8 * i));
            at[4 + i] = static_cast<u8>(from.mAddress >> (8 * i));
        }
        at[8] = static_cast<u8>(from.mPort);
        at[9] = static_cast<u8>(from.mPort >> 8);
        std::memcpy(at + INTAKE_ENTRY, mReceive, length);
        mIntakeUsed += entry;
        onDatagram(from, at + INTAKE_ENTRY, length);
    }
}

void KzNetWinsockSession::onDatagram(const KzNetSocketAddress& from, const void* bytes, u32 length) {
    Lock guard(this);
    KzNetSessionMessage message;
    const NetWinsockSessionLayout* layout = message.open(kNetWinsockSessionLayouts, kNetWinsockSessionLayoutCount, bytes, length);
    if (!layout) {
        onDropped("malformed datagram (size, check, id or signature)");
        return;
    }
    switch (layout->mId) {
        case MESSAGE_SEARCH_QUERY:
            handleSearchQuery(message);
            break;
        case MESSAGE_SEARCH_ANSWER:
            handleSearchAnswer(message);
            break;
        case MESSAGE_JOIN_REQUEST:
            handleJoinRequest(from, message);
            break;
        case MESSAGE_JOIN_ANSWER:
            handleJoinAnswer(message);
            break;
        case MESSAGE_DATA_QUERY:
            handleDataQuery(message);
            break;
        case MESSAGE_DATA_ANSWER:
            handleDataAnswer(message);
            break;
        default:
            onDropped("member message outside a route");
            break;
    }
}

void KzNetWinsockSession::handleSearchQuery(KzNetSessionMessage& message) {
    Reader in{message.body()};
    const u32 sequence = in.u32v();
    in.boolean();
    const u8 slots = in.u8v();
    u32 address = 0;
    u16 p2pPort = 0;
    readAddress(in, &address, &p2pPort);
    const u16 privatePort = readPort(in);
    const u32 title = in.u32v();
    if (!in.ok) return onDropped("bad search query field");
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    if (title != (platform ? platform->getTitleHash() : 0u)) return;
    if (!mIsHosting || !mIsInSession || mIsClosed) return;
    if (mRecord.mPublicCount - mRecord.mPublicUsed < slots || mRecord.mPublicUsed > mRecord.mPublicCount) return;
    KzNetSessionMessage answer;
    answer.begin(kSearchAnswer);
    KzNetBuffer& out = answer.body();
    out.putBlock(mOwn.mUser.mId);
    out.putU32(sequence);
    putKey(out, mSessionKey);
    out.putU32(mRecord.mMemberCount);
    out.putU32(mRecord.mMemberLimit);
    out.putU32(mRecord.mPrivateUsed);
    out.putU32(mRecord.mPrivateCount);
    out.putU32(mRecord.mPublicUsed);
    out.putU32(mRecord.mPublicCount);
    putName(out, mName);
    const s32 keys = mRecord.mAttributes.mNum < 0 ? 0 : mRecord.mAttributes.mNum;
    out.putU32(static_cast<u32>(keys));
    for (s32 i = 0; i < KzNetSearchKeyList::KEY_MAX; ++i) out.putU32(i < keys ? mRecord.mAttributes.mKey[i].mValue : 0);
    if (answer.finish()) sendDatagram({address, privatePort}, answer);
}

bool KzNetWinsockSession::passesFilters(const KzNetSearchKeyList& keys) const {
    for (s32 i = 0; i < mSearchOption.mNum; ++i) {
        const KzNetSearchFilter& filter = mSearchOption.mFilter[i];
        if (filter.mOperator < 1 || filter.mOperator > 6) continue;
        if (filter.mTarget < 0 || filter.mTarget >= KzNetSearchKeyList::KEY_MAX) return false;
        if (!compare(filter.mOperator, keys.mKey[filter.mTarget].mValue, filter.mKey.mValue)) return false;
    }
    return true;
}

void KzNetWinsockSession::handleSearchAnswer(KzNetSessionMessage& message) {
    Reader in{message.body()};
    KzNetSearchResult result;
    in.id(&result.mId);
    const u32 sequence = in.u32v();
    KzNetSessionKey key;
    readKey(in, &key);
    KzNetSessionRecord& r = result.mRecord;
    r.mMemberCount = in.u32v();
    r.mMemberLimit = in.u32v();
    r.mPrivateUsed = in.u32v();
    r.mPrivateCount = in.u32v();
    r.mPublicUsed = in.u32v();
    r.mPublicCount = in.u32v();
    readName(in, result.mName);
    const u32 keyCount = in.u32v();
    for (s32 i = 0; i < KzNetSearchKeyList::KEY_MAX; ++i) r.mAttributes.mKey[i].mValue = in.u32v();
    if (!in.ok) return onDropped("bad search answer field");
    if (!mSearching || sequence != mSearchSequence || mResults.mCount >= mSearchMax) return;
    // Counts from another peer are clamped to a member table.
    r.mMemberLimit = clampCount(r.mMemberLimit, MEMBER_MAX);
    r.mMemberCount = clampCount(r.mMemberCount, r.mMemberLimit);
    r.mPrivateCount = clampCount(r.mPrivateCount, r.mMemberLimit);
    r.mPrivateUsed = clampCount(r.mPrivateUsed, r.mPrivateCount);
    r.mPublicCount = clampCount(r.mPublicCount, r.mMemberLimit);
    r.mPublicUsed = clampCount(r.mPublicUsed, r.mPublicCount);
    r.mAttributes.mNum = static_cast<s32>(clampCount(keyCount, KzNetSearchKeyList::KEY_MAX));
    for (s32 i = r.mAttributes.mNum; i < KzNetSearchKeyList::KEY_MAX; ++i) r.mAttributes.mKey[i].mValue = 0;
    key.toRecord(&r);
    if (!passesFilters(r.mAttributes)) return;
    const u64 delay = KzNetClock::currentTime() - mSearchStart;
    u32 index = mResults.mCount;
    for (u32 i = 0; i < mResults.mCount; ++i)
        if (sameResult(mResults.mResult[i], result)) index = i;
    if (index == mResults.mCount) ++mResults.mCount;
    mResults.mResult[index] = result;
    mResultDelay[index] = delay;
}

void KzNetWinsockSession::handleDataQuery(KzNetSessionMessage& message) {
    Reader in{message.body()};
    const u32 sequence = in.u32v();
    u32 address = 0;
    u16 p2pPort = 0;
    readAddress(in, &address, &p2pPort);
    const u16 privatePort = readPort(in);
    if (!in.ok) return onDropped("bad data query field");
    if (!mIsHosting || !mIsInSession) return;
    KzNetSessionMessage answer;
    answer.begin(kDataAnswer);
    answer.body().putU32(sequence);
    putKey(answer.body(), mSessionKey);
    answer.body().putU32(mRecord.mDataSize);
    answer.body().putBlob(mRecord.mData, KzNetSessionRecord::DATA_SIZE);
    if (answer.finish()) sendDatagram({address, privatePort}, answer);
}

void KzNetWinsockSession::handleDataAnswer(KzNetSessionMessage& message) {
    Reader in{message.body()};
    const u32 sequence = in.u32v();
    KzNetSessionKey key;
    readKey(in, &key);
    const u32 size = in.u32v();
    u8 data[KzNetSessionRecord::DATA_SIZE] = {};
    in.bytes(data, sizeof(data));
    if (!in.ok || size > KzNetSessionRecord::DATA_SIZE) return onDropped("bad data answer field");
    if (!mCollectingData || sequence != mSearchSequence) return;
    for (u32 i = 0; i < mResults.mCount; ++i) {
        KzNetSessionKey found;
        found.fromRecord(mResults.mResult[i].mRecord);
        if (!(found == key) || mResultData[i]) continue;
        KzNetSessionRecord& r = mResults.mResult[i].mRecord;
        std::memcpy(r.mData, data, sizeof(data));
        r.mDataSize = size;
        mResultData[i] = true;
        ++mDataAnswers;
        if (mpListener && !isFatal()) mpListener->onSearchResultData(i, r.mData, r.mDataSize);
    }
}

void KzNetWinsockSession::handleJoinRequest(const KzNetSocketAddress& from, KzNetSessionMessage& message) {
    Reader in{message.body()};
    in.u8v();
    const bool wantsPrivate = in.boolean();
    Member joiner;
    readName(in, joiner.mUser.mName);
    in.id(&joiner.mUser.mId);
    u32 address = 0;
    u16 p2pPort = 0;
    readAddress(in, &address, &p2pPort);
    const u16 privatePort = readPort(in);
    const u32 randomKey = in.u32v();
    const u32 signature = in.u32v();
    if (!in.ok) return onDropped("bad join request field");
    if (!takesJoinRequests() || randomKey != mSessionKey.mSocketKey) return;
    // The joiner is reached where its datagram came from.
    writePeerRecord(&joiner, from.mAddress, p2pPort);
    const s32 result = answerJoin(&joiner, wantsPrivate, signature == protocolSignature());
    KzNetSessionMessage answer;
    answer.begin(kWinsockJoinAnswer);
    KzNetBuffer& out = answer.body();
    putJoinAnswer(out, result, joiner);
    putName(out, mOwn.mUser.mName);
    out.putBlock(mOwn.mUser.mId);
    putAddress(out, mOwnAddress, mPortP2p);
    if (answer.finish()) sendDatagram({from.mAddress, privatePort}, answer);
    if (result != 0) return;
    Member* admitted = &mMember[joiner.mOrder];
    admitted->mAnnouncedKey = mSessionKey;
    connect(admitted);
}

void KzNetWinsockSession::handleJoinAnswer(KzNetSessionMessage& message) {
    Reader in{message.body()};
    JoinAnswer answer;
    Member host;
    getJoinAnswer(in, &answer, &host);
    readName(in, host.mUser.mName);
    in.id(&host.mUser.mId);
    u32 address = 0;
    u16 p2pPort = 0;
    readAddress(in, &address, &p2pPort);
    if (!in.ok) return onDropped("bad join answer field");
    host.mAnnouncedKey = mSessionKey;
    writePeerRecord(&host, mJoinHost.mAddress, p2pPort);
    if (enterJoinAnswer(answer, &host)) mpSelf->mAnnouncedKey = mSessionKey;
}

// ---- routes ----

void KzNetWinsockSession::onConnected(u32 handle, s32 route) {
    Lock guard(this);
    KzNetSession::onConnected(handle, route);
    if (!mIsHosting) return;
    Member* newcomer = findByRoute(route);
    if (!newcomer || newcomer->mIsSelf || newcomer->mOrder == FREE_ORDER) return;
    introduce(newcomer);
}

void KzNetWinsockSession::onReceive(s32 route, const void* bytes, u32 length) {
    Lock guard(this);
    KzNetSessionMessage message;
    const NetWinsockSessionLayout* layout = message.open(kNetWinsockSessionLayouts, kNetWinsockSessionLayoutCount, bytes, length);
    if (!layout) return onDropped("malformed member message (size, check, id or signature)");
    if (!handleControl(route, layout, message)) onDropped("datagram message on a member route");
}
