#include "engine/network_service/KzNetSteamSession.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/network_service/KzNetBase64.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetP2p.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/nNetworkPeerSet.h"

namespace {

using Layout = KzNetSessionMessage::Layout;
// Field codes only name fields for the signatures.
enum : u16 { F_BYTE = 1, F_BOOL, F_U32, F_U64, F_ID, F_BYTES, F_KEY };

const Layout kJoinRequest{1, {{1, F_BYTE}, {1, F_BOOL}, {64, F_ID}, {8, F_U64}, {4, F_U32}}};
const Layout kJoinAnswer{2,
                         {{4, F_U32}, {4, F_U32}, {4, F_U32}, {1, F_BOOL}, {4, F_U32}, {4, F_U32}, {1, F_BOOL},
                          {64, F_ID}, {2, F_BYTES}},
                         true};
const Layout kMemberInfo{3, {{1, F_BOOL}, {4, F_U32}, {4, F_U32}, {1, F_BOOL}, {64, F_ID}}};
const Layout kMemberLeft{4, {{4, F_U32}, {4, F_U32}, {64, F_ID}}};
const Layout kSessionKey{5, {{1, F_BYTE}, {18, F_KEY}}};
const Layout kIntroduced{6, {}};
const Layout kClosed{7, {{1, F_BYTE}}};
const Layout kHostCapable{8, {{1, F_BYTE}}};
const Layout kTicket{9, {{8, F_U64}, {2, F_BYTES}}, true};
const Layout* const kLayouts[] = {&kJoinRequest, &kJoinAnswer, &kMemberInfo, &kMemberLeft, &kSessionKey,
                                  &kIntroduced,  &kClosed,     &kHostCapable, &kTicket};
constexpr u32 kLayoutCount = sizeof(kLayouts) / sizeof(kLayouts[0]);
const KzNetSession::ControlMessages kControl{&kMemberInfo, &kMemberLeft, &kSessionKey,
                                             &kIntroduced, &kClosed,     &kHostCapable};
constexpr u16 kKeySize = 16;
// A member's peer record is the store peer link's.
static_assert(KzNetSession::PEER_RECORD_SIZE == KzNetP2p::PEER_RECORD_SIZE);

constexpr u8 kNetSteamSessionOpening[6] = {'S', 't', 'e', 'a', 'm', '\0'};
constexpr char kQosRequest[12] = "SteamQosReq";
constexpr char kQosAnswer[12] = "SteamQosAns";

// A "%d" value of a lobby key; false when it does not parse.
bool readInt(ISteamMatchmaking* mm, u64 lobby, const char* key, s32* out) {
    const char* text = mm->GetLobbyData(lobby, key);
    if (!text || !*text) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    *out = static_cast<s32>(v);
    return true;
}

u32 clampCount(s32 v, u32 limit) { return v < 0 ? 0 : static_cast<u32>(v) > limit ? limit : static_cast<u32>(v); }

}  // namespace

const KzNetSessionMessage::Layout* KzNetSteamSession::messageLayout(u16 id) {
    for (const Layout* layout : kLayouts)
        if (layout->mId == id) return layout;
    return nullptr;
}

u32 KzNetSteamSession::protocolSignature() { return KzNetSessionMessage::protocolSignature(kLayouts, kLayoutCount); }

KzNetSteamSession::KzNetSteamSession(KzNetContext* context) : KzNetSession(context) {
    mpControl = &kControl;
    SteamAPI_RegisterCallback(&mCreatedCall, StoreLobbyCreatedNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mEnterCall, StoreLobbyEnterNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mListCall, StoreLobbyMatchListNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mDataCallback, StoreLobbyDataNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mChatCallback, StoreLobbyChatUpdateNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mRequestCallback, StoreP2PSessionRequestNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mFailCallback, StoreP2PSessionConnectFailNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mAuthCallback, StoreValidateAuthTicketNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mPersonaCallback, StorePersonaChangeNotice::k_iCallback);
}

KzNetSteamSession::~KzNetSteamSession() {
    shutdown();
    for (StoreCallbackBase* callback :
         {static_cast<StoreCallbackBase*>(&mCreatedCall), static_cast<StoreCallbackBase*>(&mEnterCall),
          static_cast<StoreCallbackBase*>(&mListCall), static_cast<StoreCallbackBase*>(&mDataCallback),
          static_cast<StoreCallbackBase*>(&mChatCallback), static_cast<StoreCallbackBase*>(&mRequestCallback),
          static_cast<StoreCallbackBase*>(&mFailCallback), static_cast<StoreCallbackBase*>(&mAuthCallback),
          static_cast<StoreCallbackBase*>(&mPersonaCallback)})
        SteamAPI_UnregisterCallback(callback);
}

// ---- store callbacks (the UI thread: store outcomes only) ----

void KzNetSteamSession::onLobbyCreated(StoreLobbyCreatedNotice* notice) {
    Lock guard(this);
    mCallResult = notice->m_eResult == store::kResultOK ? 1 : (notice->m_eResult ? notice->m_eResult : 2);
    mCallLobby = notice->m_ulSteamIDLobby;
}

void KzNetSteamSession::onLobbyEnter(StoreLobbyEnterNotice* notice) {
    Lock guard(this);
    mCallResult = static_cast<s32>(notice->m_EChatRoomEnterResponse);
    mCallLobby = notice->m_ulSteamIDLobby;
}

void KzNetSteamSession::onLobbyMatchList(StoreLobbyMatchListNotice* notice) {
    Lock guard(this);
    mCallResult = 1;
    mMatchCount = notice->m_nLobbiesMatching;
}

void KzNetSteamSession::onLobbyChatUpdate(StoreLobbyChatUpdateNotice* notice) {
    Lock guard(this);
    if (notice->m_ulSteamIDLobby != mLobbyId || !mIsHosting || !mIsInSession) return;
    const u64 user = notice->m_ulSteamIDUserChanged;
    KzNetUniqueId id;
    id.setStoreId(user);
    if (notice->m_rgfChatMemberStateChange & StoreLobbyChatUpdateNotice::kEntered) {
        if (findById(id)) return;
        const u32 limit = mRecord.mMemberLimit < MEMBER_MAX ? mRecord.mMemberLimit : MEMBER_MAX;
        for (u32 i = 0; i < limit; ++i) {
            Member& slot = mMember[i];
            if (slot.mInUse) continue;
            slot.reset();
            slot.mInUse = true;  // reserved until its join request is admitted
            slot.mUser.mId = id;
            KzNetSteamP2p::writePeerRecord(slot.mPeerRecord, user);
            mAuth[i] = Auth();
            connect(&slot);
            return;
        }
    } else {
        // A user that left the lobby before it was admitted gives its record back.
        Member* member = findById(id);
        if (member && member->mOrder == FREE_ORDER) {
            if (member->mConnectState == CONNECT_CONNECTED && mpListener) mpListener->closeRoute(member->mRoute);
            member->reset();
        }
    }
}

void KzNetSteamSession::onP2PSessionRequest(StoreP2PSessionRequestNotice* notice) {
    if (ISteamNetworking* net = SteamNetworking()) net->AcceptP2PSessionWithUser(notice->m_steamIDRemote);
}

void KzNetSteamSession::onP2PSessionConnectFail(StoreP2PSessionConnectFailNotice* notice) {
    if (ISteamNetworking* net = SteamNetworking()) net->CloseP2PChannelWithUser(notice->m_steamIDRemote, PROBE_CHANNEL);
}

void KzNetSteamSession::onValidateAuthTicket(StoreValidateAuthTicketNotice* notice) {
    Lock guard(this);
    for (Member& member : mMember) {
        if (!member.mInUse || userOf(member) != notice->m_SteamID) continue;
        Auth& auth = authOf(&member);
        auth.mValidated = true;
        auth.mResponse = notice->m_eAuthSessionResponse;
    }
}

void KzNetSteamSession::onPersonaStateChange(StorePersonaChangeNotice* notice) {
    if (notice->m_nChangeFlags != StorePersonaChangeNotice::kNameChanged) return;
    ISteamFriends* friends = SteamFriends();
    if (!friends) return;
    Lock guard(this);
    for (Member& member : mMember) {
        if (!member.mInUse || userOf(member) != notice->m_ulSteamID) continue;
        std::snprintf(member.mUser.mName, sizeof(member.mUser.mName), "%s", friends->GetFriendPersonaName(notice->m_ulSteamID));
    }
}

// ---- helpers ----

void KzNetSteamSession::buildOwnRecord() {
    mOwn.reset();
    mOwn.mIsSelf = true;
    mOwn.mIsHostCapable = mIsHostCapable;
    if (mpContext) mpContext->getLocalId(&mOwn.mUser.mId);
    if (ISteamUser* user = SteamUser()) {
        if (!mOwn.mUser.mId.isSet()) mOwn.mUser.mId.setStoreId(user->GetSteamID());
    }
    const char* name = SteamFriends() ? SteamFriends()->GetPersonaName() : "";
    std::snprintf(mOwn.mUser.mName, sizeof(mOwn.mUser.mName), "%s", name ? name : "");
    mOwn.mUser.mValid = 1;
}

void KzNetSteamSession::writeLobbyCount(const char* key, u32 value) {
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!mm || !kzNetIsValidStoreId(mLobbyId)) return;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<s32>(value));
    mm->SetLobbyData(mLobbyId, key, text);
}

void KzNetSteamSession::publishLobbyData() {
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!mm) return;
    char text[32];
    std::snprintf(text, sizeof(text), "%016" PRIX64, mOwnerId);
    mm->SetLobbyData(mLobbyId, "OwnerId", text);
    mm->SetLobbyData(mLobbyId, "Name", mName);
    writeLobbyCount("SlotPublicMax", mRecord.mPublicCount);
    writeLobbyCount("SlotPublicOpen", mRecord.mPublicCount - mRecord.mPublicUsed);
    writeLobbyCount("SlotPrivateMax", mRecord.mPrivateCount);
    writeLobbyCount("SlotPrivateOpen", mRecord.mPrivateCount - mRecord.mPrivateUsed);
    const s32 keys = mRecord.mAttributes.mNum;
    for (s32 i = 0; i < keys; ++i) {
        char key[24];
        std::snprintf(key, sizeof(key), "SearchKey%d", i);
        writeLobbyCount(key, mRecord.mAttributes.mKey[i].mValue);
    }
    writeLobbyCount("SearchKeyNum", static_cast<u32>(keys));
    setSessionData(mRecord.mData, mRecord.mDataSize);
}

void KzNetSteamSession::setSessionData(const void* data, u32 size) {
    Lock guard(this);
    if (data != mRecord.mData) KzNetSession::setSessionData(data, static_cast<s32>(size) < 0 ? 0 : size);
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!mm || !kzNetIsValidStoreId(mLobbyId) || !mIsHosting) return;
    char text[KzNetSessionRecord::DATA_SIZE / 3 * 4 + 8] = {};
    if (mRecord.mDataSize) base64Encode(mRecord.mData, mRecord.mDataSize, text, sizeof(text) - 1);
    mm->SetLobbyData(mLobbyId, "BinaryData", text);
    writeLobbyCount("BinarySize", mRecord.mDataSize);
}

void KzNetSteamSession::applyLobbyType() {
    mLobbyType = mIsClosed ? 3 : mRecord.mPublicUsed >= mRecord.mPublicCount ? 0 : 2;
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!mm || !mIsHosting || !mIsInSession || !kzNetIsValidStoreId(mLobbyId)) return;
    mm->SetLobbyType(mLobbyId, mLobbyType);
    mm->SetLobbyJoinable(mLobbyId, mLobbyType != 3);
}

void KzNetSteamSession::publishCounts() {
    if (!mIsHosting) return;
    writeLobbyCount("SlotPublicOpen", mRecord.mPublicCount - mRecord.mPublicUsed);
    writeLobbyCount("SlotPrivateOpen", mRecord.mPrivateCount - mRecord.mPrivateUsed);
    applyLobbyType();
}

void KzNetSteamSession::onMemberRemoved(Member* member) {
    Auth& auth = authOf(member);
    if (ISteamUser* user = SteamUser()) {
        if (auth.mBegun) user->EndAuthSession(userOf(*member));
        if (auth.mTicketHandle) user->CancelAuthTicket(auth.mTicketHandle);
    }
    auth = Auth();
}

void KzNetSteamSession::sendOnRoute(s32 route, KzNetSessionMessage& message) {
    if (route < 0 || !mpListener || isFatal()) return;
    mpListener->send(route, message.data(), message.size());
}

void KzNetSteamSession::putMemberInfo(KzNetBuffer& out, const Member& about) { out.putBlock(about.mUser.mId); }

void KzNetSteamSession::getMemberInfo(KzNetSessionMessage::Reader& in, Member* member) {
    in.id(&member->mUser.mId);
    const u64 user = member->mUser.mId.getStoreId();
    KzNetSteamP2p::writePeerRecord(member->mPeerRecord, user);
}

void KzNetSteamSession::sendTicket(Member* to) {
    Auth& auth = authOf(to);
    ISteamUser* user = SteamUser();
    if (!user || auth.mTicketSent) return;
    u32 length = 0;
    if (!auth.mTicketHandle) auth.mTicketHandle = user->GetAuthSessionTicket(auth.mTicket, TICKET_MAX, &length);
    if (length) auth.mTicketLength = length;
    KzNetSessionMessage message;
    message.begin(kTicket);
    message.body().putU64(user->GetSteamID());
    message.body().putBlob(auth.mTicket, static_cast<u16>(auth.mTicketLength));
    if (!message.finish()) return;
    sendControl(to, message);
    auth.mTicketSent = true;
    auth.mTicketTime = KzNetClock::currentTime();
}

void KzNetSteamSession::beginAuth(Member* from, const u8* ticket, u32 length) {
    if (!from) return;
    Auth& auth = authOf(from);
    auth.mReceived = true;
    ISteamUser* user = SteamUser();
    if (!user || auth.mBegun) return;
    auth.mBeginResult = user->BeginAuthSession(ticket, static_cast<int>(length), userOf(*from));
    auth.mBegun = auth.mBeginResult == k_EBeginAuthSessionResultOK;
}

// ---- requests ----

s32 KzNetSteamSession::stepCreate(KzNetRequest* request) {
    const CreateArguments* arguments = createArguments(request);
    ISteamMatchmaking* mm = SteamMatchmaking();
    switch (request->mPhase) {
        case 0: {
            if (!arguments) return fail(request, ERROR_CREATE_ARGUMENT, 1, KZ_NET_NO_NATIVE);
            if (!mm) return fail(request, ERROR_NO_HOST, 0, KZ_NET_NO_NATIVE);
            Lock guard(this);
            startHosting(*arguments);
            const u32 limit = mRecord.mMemberLimit;
            mLobbyType = 2;
            mCallResult = 0;
            request->setTimeLimit(CREATE_LIMIT_MS);
            mm->CreateLobby(2, static_cast<int>(limit ? limit : 1));
            request->mPhase = 1;
            return 0;
        }
        case 1: {
            Lock guard(this);
            if (mCallResult == 0) {
                return request->isTimedOut() ? fail(request, ERROR_CREATE_TIMEOUT, 0, KZ_NET_NO_NATIVE) : 0;
            }
            if (mCallResult != 1) return fail(request, ERROR_CREATE_FAILED, 0, mCallResult);
            mLobbyId = mCallLobby;
            mOwnerId = mm ? mm->GetLobbyOwner(mLobbyId) : 0;
            if (!mOwnerId && SteamUser()) mOwnerId = SteamUser()->GetSteamID();
            publishLobbyData();
            mSessionKey.mLobbyId = mLobbyId;
            mSessionKey.mOwnerId = mOwnerId;
            if (!enterAsHost()) return fail(request, ERROR_CREATE_ENTER, 0, KZ_NET_NO_NATIVE);
            reportHosting(request);
            return 1;
        }
        default:
            return 1;
    }
}

bool KzNetSteamSession::readLobbyData(u64 lobby, KzNetSearchResult* out) {
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!out || !mm) return false;
    *out = KzNetSearchResult();
    KzNetSessionRecord& r = out->mRecord;
    r.mLobbyId = lobby;
    r.mMemberCount = clampCount(mm->GetNumLobbyMembers(lobby), MEMBER_MAX);
    r.mMemberLimit = clampCount(mm->GetLobbyMemberLimit(lobby), MEMBER_MAX);
    const char* owner = mm->GetLobbyData(lobby, "OwnerId");
    unsigned long long ownerId = 0;
    if (!owner || std::sscanf(owner, "%016llX", &ownerId) != 1 || !kzNetIsValidStoreId(ownerId)) return false;
    r.mOwnerId = ownerId;
    s32 v = 0;
    // Counts from another peer are outside input: each is clamped to a
    // member table.
    if (readInt(mm, lobby, "SlotPublicMax", &v)) r.mPublicCount = clampCount(v, MEMBER_MAX);
    if (readInt(mm, lobby, "SlotPublicOpen", &v)) r.mPublicUsed = r.mPublicCount - clampCount(v, r.mPublicCount);
    if (readInt(mm, lobby, "SlotPrivateMax", &v)) r.mPrivateCount = clampCount(v, MEMBER_MAX);
    if (readInt(mm, lobby, "SlotPrivateOpen", &v)) r.mPrivateUsed = r.mPrivateCount - clampCount(v, r.mPrivateCount);
    if (readInt(mm, lobby, "SearchKeyNum", &v)) {
        r.mAttributes.mNum = static_cast<s32>(clampCount(v, KzNetSearchKeyList::KEY_MAX));
        for (s32 i = 0; i < r.mAttributes.mNum; ++i) {
            char key[24];
            std::snprintf(key, sizeof(key), "SearchKey%d", i);
            s32 value = 0;
            if (readInt(mm, lobby, key, &value)) r.mAttributes.mKey[i].mValue = static_cast<u32>(value);
        }
    }
    if (readInt(mm, lobby, "BinarySize", &v)) {
        r.mDataSize = clampCount(v, KzNetSessionRecord::DATA_SIZE);
        const char* text = mm->GetLobbyData(lobby, "BinaryData");
        if (text && *text) base64Decode(text, static_cast<u32>(std::strlen(text)), r.mData, KzNetSessionRecord::DATA_SIZE);
    }
    const char* name = mm->GetLobbyData(lobby, "Name");
    std::snprintf(out->mName, sizeof(out->mName), "%s", name ? name : "");
    out->mId.setStoreId(ownerId);
    return true;
}

bool KzNetSteamSession::readLobbyRecord(u64 lobby, KzNetSessionRecord* record) {
    KzNetSearchResult result;
    if (!record || !readLobbyData(lobby, &result)) return false;
    *record = result.mRecord;
    return true;
}

s32 KzNetSteamSession::stepSearch(KzNetRequest* request) {
    ISteamMatchmaking* mm = SteamMatchmaking();
    switch (request->mPhase) {
        case 0: {
            const KzNetSearchFilterList* option = searchOption(request);
            if (!option) return 1;
            const u32 maxResults = static_cast<u32>(request->getArgument(1));
            if (!mm) return fail(request, ERROR_NO_HOST, 0, KZ_NET_NO_NATIVE);
            Lock guard(this);
            mSearchOption = *option;
            mSearchMax = maxResults;
            mSearchFlags = static_cast<u32>(request->getArgument(2));
            mResults = KzNetSearchResultList();
            for (Probe& p : mProbe) p = Probe();
            mCallResult = 0;
            mm->AddRequestLobbyListResultCountFilter(static_cast<int>(maxResults + (mIsInSession ? 1 : 0)));
            const bool byUsers = (mSearchOption.mAttribute & KzNetSearchFilterList::ATTRIBUTE_NUM_USERS) != 0;
            mm->AddRequestLobbyListNumericalFilter("SlotPublicOpen", byUsers ? mSearchOption.mNumUsers : 1, 2);
            mm->AddRequestLobbyListDistanceFilter(2);
            static const int kComparison[7] = {0, 0, 3, 1, 2, -1, -2};
            const s32 filters = static_cast<s32>(clampCount(mSearchOption.mNum, KzNetSearchFilterList::FILTER_MAX));
            for (s32 i = 0; i < filters; ++i) {
                const KzNetSearchFilter& f = mSearchOption.mFilter[i];
                if (f.mOperator < 0 || f.mOperator > 6) continue;
                char key[24];
                std::snprintf(key, sizeof(key), "SearchKey%d", f.mTarget);
                mm->AddRequestLobbyListNumericalFilter(key, static_cast<int>(f.mKey.mValue), kComparison[f.mOperator]);
            }
            mm->RequestLobbyList();
            request->setTimeLimit(SEARCH_LIMIT_MS);
            request->mPhase = 1;
            return 0;
        }
        case 1: {
            Lock guard(this);
            if (mCallResult == 0) {
                return request->isTimedOut() ? fail(request, ERROR_SEARCH_TIMEOUT, 0, KZ_NET_NO_NATIVE) : 0;
            }
            ISteamNetworking* net = SteamNetworking();
            for (u32 i = 0; i < mMatchCount && mResults.mCount < mSearchMax; ++i) {
                const u64 lobby = mm ? mm->GetLobbyByIndex(static_cast<int>(i)) : 0;
                if (!lobby || (mIsInSession && lobby == mLobbyId)) continue;
                KzNetSearchResult& result = mResults.mResult[mResults.mCount];
                if (!readLobbyData(lobby, &result)) continue;
                result.mRecord.mPrivateJoin = 0;
                const u32 index = mResults.mCount++;
                if ((mSearchFlags & 1) && result.mRecord.mDataSize > 0 && mpListener && !isFatal())
                    mpListener->onSearchResultData(index, result.mRecord.mData, result.mRecord.mDataSize);
                if ((mSearchFlags & 2) && net) {
                    mProbe[index] = Probe{1, lobby, result.mRecord.mOwnerId, 0, 0};
                    net->SendP2PPacket(result.mRecord.mOwnerId, kNetSteamSessionOpening, sizeof(kNetSteamSessionOpening), k_EP2PSendUnreliable,
                                       PROBE_CHANNEL);
                }
            }
            reportSearchResults();
            request->mPhase = 2;
            return 0;
        }
        case 2: {
            bool waiting = false;
            for (u32 i = 0; i < mResults.mCount; ++i) waiting = waiting || mProbe[i].mState == 1 || mProbe[i].mState == 2;
            if (waiting && !request->isTimedOut()) return 0;
            reportDone(request);
            return 1;
        }
        default:
            return 1;
    }
}

s32 KzNetSteamSession::stepJoin(KzNetRequest* request) {
    const KzNetSearchResult* result = joinArguments(request);
    ISteamMatchmaking* mm = SteamMatchmaking();
    Lock guard(this);
    switch (request->mPhase) {
        case 0: {
            if (!result) return fail(request, ERROR_JOIN_ARGUMENT, 1, KZ_NET_NO_NATIVE);
            if (!mm) return fail(request, ERROR_NO_HOST, 0, KZ_NET_NO_NATIVE);
            startJoining(*result);
            mOwn.mIsPrivate = mRecord.mPrivateJoin != 0;
            mLobbyId = mRecord.mLobbyId;
            mJoinHandle = 0;
            mJoinRoute = -1;
            mJoinConnect = CONNECT_NONE;
            mJoinConnectFailed = false;
            mCallResult = 0;
            request->setTimeLimit(JOIN_LIMIT_MS);
            mm->JoinLobby(mLobbyId);
            request->mPhase = 1;
            return 0;
        }
        case 1: {
            if (mCallResult == 0) return request->isTimedOut() ? fail(request, ERROR_NO_ANSWER, 0, KZ_NET_NO_NATIVE) : 0;
            if (mCallResult != 1) return fail(request, ERROR_ENTER_FAILED, 0, 2);
            mJoinHostUser = mm->GetLobbyOwner(mLobbyId);
            mOwnerId = mJoinHostUser;
            KzNetUniqueId hostId;
            hostId.setStoreId(mJoinHostUser);
            u8 peer[PEER_RECORD_SIZE] = {};
            KzNetSteamP2p::writePeerRecord(peer, mJoinHostUser);
            if (mpListener && !isFatal()) mpListener->connectMember(&mJoinHandle, &hostId, peer);
            mJoinConnect = mJoinHandle ? CONNECT_CONNECTING : CONNECT_NONE;
            mJoinConnectFailed = mJoinHandle == 0;
            request->mPhase = 2;
            return 0;
        }
        case 2: {
            if (mJoinConnect == CONNECT_CONNECTING) {
                return request->isTimedOut() ? fail(request, ERROR_NO_ROUTE, 0, KZ_NET_NO_NATIVE) : 0;
            }
            if (mJoinConnectFailed || mJoinRoute < 0) return fail(request, ERROR_NO_ROUTE, 0, KZ_NET_NO_NATIVE);
            KzNetSessionMessage message;
            message.begin(kJoinRequest);
            message.body().putU8(1);
            message.body().putBool(mOwn.mIsPrivate);
            message.body().putBlock(mOwn.mUser.mId);
            message.body().putU64(mJoinHostUser);
            message.body().putU32(protocolSignature());
            if (message.finish()) sendOnRoute(mJoinRoute, message);
            mAnswerReceived = false;
            mAnswerCode = 0;
            request->mPhase = 3;
            return 0;
        }
        case 3: {
            s32 step = 0;
            if (!joinEntered(request, &step)) return step;
            request->mPhase = 4;
            return 0;
        }
        case 4: {
            if (!mpHost || mpHost->mConnectState != CONNECT_CONNECTED)
                return fail(request, ERROR_HOST_DROPPED, 0, KZ_NET_NO_NATIVE);
            bool all = mIsIntroduced;
            for (const Member& member : mMember)
                if (member.mInUse && !member.mIsSelf && member.mConnectState != CONNECT_CONNECTED) all = false;
            if (!all) return request->isTimedOut() ? fail(request, ERROR_NO_ROUTE, 0, KZ_NET_NO_NATIVE) : 0;
            reportDone(request);
            if (mpListener && !isFatal()) mpListener->onClosedChanged(mIsClosed);
            mpSelf->mReported = true;
            for (Member& member : mMember) {
                if (!member.mInUse || member.mIsSelf || member.mConnectState != CONNECT_CONNECTED) continue;
                reportIfReady(&member);
                sendTicket(&member);
            }
            return 1;
        }
        default:
            return 1;
    }
}

s32 KzNetSteamSession::stepLeave(KzNetRequest* request) {
    Lock guard(this);
    if (request->mPhase == 0) {
        if (mustLeaveWait()) return 0;
        ISteamMatchmaking* mm = SteamMatchmaking();
        if (mIsHosting && mIsInSession && mm && kzNetIsValidStoreId(mLobbyId)) {
            const Member* heir = nullptr;
            for (const Member& member : mMember)
                if (member.mInUse && !member.mIsSelf && member.mReported && member.mIsHostCapable &&
                    (!heir || member.mOrder < heir->mOrder))
                    heir = &member;
            if (heir) mm->SetLobbyOwner(mLobbyId, userOf(*heir));
        }
        leaveSession();
        if (mJoinRoute >= 0 && mpListener) mpListener->closeRoute(mJoinRoute);
        mJoinRoute = -1;
        if (!mIsShuttingDown && mm && kzNetIsValidStoreId(mLobbyId)) mm->LeaveLobby(mLobbyId);
        mLobbyId = mOwnerId = 0;
        reportDone(request);
    }
    return 1;
}

s32 KzNetSteamSession::stepShowInvite(KzNetRequest* request) {
    if (ISteamFriends* friends = SteamFriends()) friends->ActivateGameOverlayInviteDialog(mLobbyId);
    return KzNetSession::stepShowInvite(request);
}

// ---- routes and messages ----

void KzNetSteamSession::onConnected(u32 handle, s32 route) {
    Lock guard(this);
    if (handle != 0 && handle == mJoinHandle && mJoinConnect == CONNECT_CONNECTING) {
        mJoinRoute = route;
        mJoinConnect = CONNECT_CONNECTED;
        return;
    }
    KzNetSession::onConnected(handle, route);
    if (mIsHosting) return;
    for (Member& member : mMember)
        if (member.mInUse && member.mRoute == route && member.mConnectState == CONNECT_CONNECTED && mpSelf &&
            mpSelf->mReported)
            sendTicket(&member);
}

void KzNetSteamSession::onConnectFailed(u32 handle) {
    Lock guard(this);
    if (handle != 0 && handle == mJoinHandle && mJoinConnect == CONNECT_CONNECTING) {
        mJoinConnect = CONNECT_NONE;
        mJoinConnectFailed = true;
        return;
    }
    KzNetSession::onConnectFailed(handle);
}

void KzNetSteamSession::onDisconnected(s32 route, const KzNetErrorRecord* error) {
    Lock guard(this);
    if (route >= 0 && route == mJoinRoute && (!mpHost || mpHost->mRoute != route)) {
        mJoinRoute = -1;
        mJoinConnect = CONNECT_NONE;
        mJoinConnectFailed = true;
        return;
    }
    KzNetSession::onDisconnected(route, error);
}

bool KzNetSteamSession::claimHost() {
    ISteamMatchmaking* mm = SteamMatchmaking();
    ISteamUser* user = SteamUser();
    if (!mm || !user || !kzNetIsValidStoreId(mLobbyId)) return false;
    char text[32];
    std::snprintf(text, sizeof(text), "%016" PRIX64, user->GetSteamID());
    return mm->SetLobbyData(mLobbyId, "OwnerId", text);
}

void KzNetSteamSession::makeHostKey(const Member* candidate, KzNetSessionKey* key) {
    *key = KzNetSessionKey();
    key->mLobbyId = mLobbyId;
    key->mOwnerId = candidate ? userOf(*candidate) : 0;
    mOwnerId = key->mOwnerId;
}

void KzNetSteamSession::putSessionKey(KzNetBuffer& out, const KzNetSessionKey& key) {
    u8 bytes[kKeySize];
    for (u32 i = 0; i < 8; ++i) {
        bytes[i] = static_cast<u8>(key.mLobbyId >> (56 - 8 * i));
        bytes[8 + i] = static_cast<u8>(key.mOwnerId >> (56 - 8 * i));
    }
    out.putBlob(bytes, kKeySize);
}

void KzNetSteamSession::getSessionKey(KzNetSessionMessage::Reader& in, KzNetSessionKey* key) {
    u8 raw[kKeySize] = {};
    in.bytes(raw, kKeySize);
    *key = KzNetSessionKey();
    for (u32 i = 0; i < 8; ++i) {
        key->mLobbyId = key->mLobbyId << 8 | raw[i];
        key->mOwnerId = key->mOwnerId << 8 | raw[8 + i];
    }
}

void KzNetSteamSession::onReceive(s32 route, const void* bytes, u32 length) {
    Lock guard(this);
    KzNetSessionMessage message;
    const Layout* layout = message.open(kLayouts, kLayoutCount, bytes, length);
    if (!layout) return;  // malformed: dropped without a word
    switch (layout->mId) {
        case MESSAGE_JOIN_REQUEST:
            handleJoinRequest(route, message);
            break;
        case MESSAGE_JOIN_ANSWER:
            if (route == mJoinRoute) handleJoinAnswer(message);
            break;
        case MESSAGE_INTRODUCED:
            // The host's route during the join is not yet a member's.
            if (route == mJoinRoute) {
                mIsIntroduced = true;
                break;
            }
            handleControl(route, layout, message);
            break;
        case MESSAGE_TICKET: {
            KzNetSessionMessage::Reader in{message.body()};
            const u64 sender = in.u64v();
            u8 ticket[TICKET_MAX];
            const u16 n = in.upTo(ticket, sizeof(ticket));
            Member* from = findByRoute(route);
            if (from && n > 0 && sender == userOf(*from)) beginAuth(from, ticket, n);
            break;
        }
        default:
            handleControl(route, layout, message);
            break;
    }
}

void KzNetSteamSession::handleJoinRequest(s32 route, KzNetSessionMessage& message) {
    ISteamUser* user = SteamUser();
    if (!takesJoinRequests() || !user) return;
    KzNetSessionMessage::Reader in{message.body()};
    in.u8v();
    const bool wantsPrivate = in.boolean();
    KzNetUniqueId id;
    in.id(&id);
    const u64 owner = in.u64v();
    const u32 signature = in.u32v();
    if (owner != user->GetSteamID()) return;  // the lobby changed hands: no answer
    Member* joiner = findByRoute(route);
    if (!joiner || joiner->mOrder != FREE_ORDER) return;
    if (!id.equals(joiner->mUser.mId)) return;
    const s32 result = answerJoin(joiner, wantsPrivate, signature == protocolSignature());
    Auth& auth = authOf(joiner);
    u32 length = 0;
    if (auth.mTicketHandle) user->CancelAuthTicket(auth.mTicketHandle);
    auth = Auth();
    auth.mTicketHandle = user->GetAuthSessionTicket(auth.mTicket, TICKET_MAX, &length);
    auth.mTicketLength = length;
    KzNetSessionMessage answer;
    answer.begin(kJoinAnswer);
    KzNetBuffer& out = answer.body();
    putJoinAnswer(out, result, *joiner);
    out.putBlock(mOwn.mUser.mId);
    out.putBlob(auth.mTicket, static_cast<u16>(auth.mTicketLength));
    if (!answer.finish()) return;
    sendOnRoute(route, answer);
    if (result != 0) {
        if (auth.mTicketHandle) user->CancelAuthTicket(auth.mTicketHandle);
        auth = Auth();
        return;
    }
    auth.mTicketSent = true;
    auth.mTicketTime = KzNetClock::currentTime();
    joiner->mAnnouncedKey = mSessionKey;
    introduce(joiner);
    reportIfReady(joiner);
}

void KzNetSteamSession::handleJoinAnswer(KzNetSessionMessage& message) {
    KzNetSessionMessage::Reader in{message.body()};
    JoinAnswer answer;
    Member host;
    getJoinAnswer(in, &answer, &host);
    in.id(&host.mUser.mId);
    u8 ticket[TICKET_MAX];
    const u16 ticketLength = in.upTo(ticket, sizeof(ticket));
    // The host is entered on the route the join opened.
    host.mConnectHandle = mJoinHandle;
    host.mConnectState = CONNECT_CONNECTED;
    host.mRoute = mJoinRoute;
    KzNetSteamP2p::writePeerRecord(host.mPeerRecord, mJoinHostUser);
    if (ISteamFriends* friends = SteamFriends())
        std::snprintf(host.mUser.mName, sizeof(host.mUser.mName), "%s", friends->GetFriendPersonaName(mJoinHostUser));
    if (!enterJoinAnswer(answer, &host)) return;
    mSessionKey.mLobbyId = mLobbyId;
    mSessionKey.mOwnerId = mJoinHostUser;
    mSessionKey.toRecord(&mRecord);
    mpSelf->mAnnouncedKey = mSessionKey;
    mpHost->mAnnouncedKey = mSessionKey;
    if (ticketLength > 0) beginAuth(mpHost, ticket, ticketLength);
}

// ---- per frame ----

void KzNetSteamSession::updateService() {
    if (!SteamAPI_IsSteamRunning()) {
        if (!isFatal()) {
            setFatal(ERROR_NO_HOST, 0, KZ_NET_NO_NATIVE);
            KzNetErrorRecord error;
            getFatal(&error);
            if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(3, &error);
        }
        return;
    }
    const u64 now = KzNetClock::currentTime();
    serveProbes();
    stepProbes(now);
    checkAuthentication(now);
    sendHostCapable();
}

void KzNetSteamSession::serveProbes() {
    ISteamNetworking* net = SteamNetworking();
    if (!net) return;
    u32 size = 0;
    while (net->IsP2PPacketAvailable(&size, PROBE_CHANNEL)) {
        u64 from = 0;
        if (!net->ReadP2PPacket(mReceive, RECEIVE_SIZE, &size, &from, PROBE_CHANNEL)) break;
        if (size != sizeof(kQosRequest)) continue;
        if (std::memcmp(mReceive, kQosRequest, sizeof(kQosRequest)) == 0) {
            net->SendP2PPacket(from, kQosAnswer, sizeof(kQosAnswer), k_EP2PSendUnreliable, PROBE_CHANNEL);
        } else if (std::memcmp(mReceive, kQosAnswer, sizeof(kQosAnswer)) == 0) {
            for (u32 i = 0; i < mResults.mCount; ++i) {
                Probe& probe = mProbe[i];
                if (probe.mState != 2 || probe.mOwner != from) continue;
                probe.mState = 3;
                probe.mRoundTrip = KzNetClock::currentTime() - probe.mSendTime;
                if (mpListener && !isFatal()) mpListener->onSearchResultQuality(i, probe.mRoundTrip);
                net->CloseP2PChannelWithUser(from, PROBE_CHANNEL);
            }
        }
    }
}

void KzNetSteamSession::stepProbes(u64 now) {
    ISteamNetworking* net = SteamNetworking();
    if (!net) return;
    for (u32 i = 0; i < mResults.mCount; ++i) {
        Probe& probe = mProbe[i];
        if (probe.mState != 1) continue;
        P2PSessionState_t state{};
        if (!net->GetP2PSessionState(probe.mOwner, &state)) continue;
        if (state.m_eP2PSessionError) {
            probe.mState = 4;
        } else if (state.m_bConnectionActive) {
            net->SendP2PPacket(probe.mOwner, kQosRequest, sizeof(kQosRequest), k_EP2PSendUnreliable, PROBE_CHANNEL);
            probe.mSendTime = now;
            probe.mState = 2;
        }
    }
}

void KzNetSteamSession::checkAuthentication(u64 now) {
    if (!mIsInSession || !mpSelf) return;
    for (Member& member : mMember) {
        if (!member.mInUse || member.mIsSelf || member.mOrder == FREE_ORDER) continue;
        if (!mIsHosting && &member != mpHost) continue;
        const Auth& auth = authOf(&member);
        bool failed = false;
        if (!auth.mReceived && !auth.mTicketSent && now - member.mJoinTime > AUTH_LIMIT_MS) failed = true;
        if (auth.mReceived && !auth.mBegun) failed = true;
        if (auth.mValidated && auth.mResponse != k_EAuthSessionResponseOK) failed = true;
        if (auth.mTicketSent && !auth.mReceived && now - auth.mTicketTime > AUTH_LIMIT_MS) failed = true;
        if (!failed) continue;
        if (&member == mpHost) {
            setFatal(ERROR_HOST_AUTH, 0, KZ_NET_NO_NATIVE);
            return;
        }
        expelMember(&member, false);
    }
}
