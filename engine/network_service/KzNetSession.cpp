#include "engine/network_service/KzNetSession.h"

#include <cstring>

#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/win32/Clock.h"

void KzNetSessionKey::fromRecord(const KzNetSessionRecord& r) {
    mSocketKey = r.mSocketKey;
    mSocketAddress = r.mSocketAddress;
    mSocketPort = r.mSocketPort;
    mLobbyId = r.mLobbyId;
    mOwnerId = r.mOwnerId;
}

void KzNetSessionKey::toRecord(KzNetSessionRecord* r) const {
    r->mSocketKey = mSocketKey;
    r->mSocketAddress = mSocketAddress;
    r->mSocketPort = mSocketPort;
    r->mLobbyId = mLobbyId;
    r->mOwnerId = mOwnerId;
}

void KzNetSession::Member::reset() { *this = Member(); }

KzNetSession::KzNetSession(KzNetContext* context)
    : mpSet(&nNetwork::PeerSet::current()), mQueue(this), mpContext(context),
      mRandom(static_cast<u32>(reinterpret_cast<uintptr_t>(this) >> 4) ^ static_cast<u32>(KzNetClock::currentTime())) {
    mQueue.shareLock(this);
    if (mpContext) mpContext->addChild(this);
}

KzNetSession::~KzNetSession() {
    shutdown();
    {
        Lock guard(this);
        if (mpListener) mpListener->onDetach();
        mpListener = nullptr;
    }
    if (mpContext) mpContext->removeChild(this);
    mQueue.setHandler(nullptr);
}

void KzNetSession::releaseParent(KzNetObject* parent) {
    Lock guard(this);
    if (leaveParent(mpContext, parent, ERROR_NO_CONTEXT)) mpContext = nullptr;
}

void KzNetSession::pump() {
    if (KzNetRoot* root = mpSet->mpRoot) root->tick(this);
    update();
    if (mQueue.isBusy()) Sleep(17);
}

void KzNetSession::shutdown() {
    if (mIsShutDown) return;
    mIsShuttingDown = true;
    if (mQueue.isBusy()) {
        setFatal(ERROR_DESTROYED, 0, KZ_NET_NO_NATIVE);
        while (mQueue.isBusy()) pump();
    }
    if (mIsLeaveOwed) {
        mQueue.push(nullptr, REQUEST_LEAVE, KzNetRequestQueue::FLAG_FINALIZE);
        while (mQueue.isBusy()) pump();
    }
    mIsShutDown = true;
}

void KzNetSession::setListener(Listener* listener) {
    Lock guard(this);
    mpListener = listener;
}

// ---- posting ----

s32 KzNetSession::create(u32* sequence, const KzNetSearchKeyList* attributes, const void* data, u32 dataSize,
                         u32 memberLimit, u32 privateSlots) {
    auto* arguments = new CreateArguments();
    if (attributes) arguments->mAttributes = *attributes;
    if (arguments->mAttributes.mNum < 0) arguments->mAttributes.mNum = 0;
    if (arguments->mAttributes.mNum > KzNetSearchKeyList::KEY_MAX) arguments->mAttributes.mNum = KzNetSearchKeyList::KEY_MAX;
    if (dataSize > KzNetSessionRecord::DATA_SIZE) dataSize = KzNetSessionRecord::DATA_SIZE;
    if (data && dataSize) std::memcpy(arguments->mData, data, dataSize);
    arguments->mDataSize = data ? dataSize : 0;
    arguments->mMemberLimit = memberLimit > MEMBER_MAX ? MEMBER_MAX : memberLimit;
    arguments->mPrivateSlots = privateSlots > arguments->mMemberLimit ? arguments->mMemberLimit : privateSlots;
    return mQueue.push(sequence, REQUEST_CREATE, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {reinterpret_cast<uintptr_t>(arguments)});
}

s32 KzNetSession::search(u32* sequence, const void* filter, u32 maxResults, u32 flags) {
    if (maxResults < 1) maxResults = 1;
    if (maxResults > KzNetSearchResultList::RESULT_MAX) maxResults = KzNetSearchResultList::RESULT_MAX;
    return mQueue.push(sequence, REQUEST_SEARCH, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {reinterpret_cast<uintptr_t>(filter), maxResults, flags});
}

s32 KzNetSession::join(u32* sequence, const KzNetSearchResult* result) {
    auto* copy = new KzNetSearchResult();
    if (result) *copy = *result;
    return mQueue.push(sequence, REQUEST_JOIN, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {reinterpret_cast<uintptr_t>(copy)});
}

s32 KzNetSession::leave(u32* sequence) {
    return mQueue.push(sequence, REQUEST_LEAVE, KzNetRequestQueue::FLAG_NEED_ANSWER | KzNetRequestQueue::FLAG_FINALIZE);
}

s32 KzNetSession::setClosed(u32* sequence, bool closed) {
    return mQueue.push(sequence, REQUEST_SET_CLOSED, KzNetRequestQueue::FLAG_NEED_ANSWER, {closed ? 1u : 0u});
}

s32 KzNetSession::showInvite(u32* sequence) {
    return mQueue.push(sequence, REQUEST_SHOW_INVITE, KzNetRequestQueue::FLAG_NEED_ANSWER);
}

s32 KzNetSession::mark(u32* sequence) { return mQueue.push(sequence, REQUEST_MARK, KzNetRequestQueue::FLAG_NEED_ANSWER); }

s32 KzNetSession::unmark(u32* sequence) {
    return mQueue.push(sequence, REQUEST_UNMARK, KzNetRequestQueue::FLAG_NEED_ANSWER);
}

// ---- update ----

void KzNetSession::checkFatal() {
    followFatal(mpContext, ERROR_NO_CONTEXT);
    if (isFatal() && mFatalState == FATAL_NONE) {
        mFatalState = FATAL_SEEN;
        KzNetErrorRecord error;
        getFatal(&error);
        if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(2, &error);
        if (mpListener) mpListener->onFatal(&error);
        if (mIsLeaveOwed && !mQueue.isRunning(REQUEST_LEAVE)) {
            bool leaveQueued = false;
            for (u32 i = 0; i < KzNetRequestQueue::SLOT_MAX; ++i) {
                KzNetRequest* r = mQueue.getSlot(i);
                leaveQueued = leaveQueued || (r && r->mId == REQUEST_LEAVE);
            }
            if (!leaveQueued) mQueue.push(nullptr, REQUEST_LEAVE, KzNetRequestQueue::FLAG_FINALIZE);
        }
        mFatalState = FATAL_REPORTED;
    }
}

void KzNetSession::update() {
    Lock guard(this);
    checkFatal();
    mQueue.update();
    updateService();
    if (mpCandidate) stepMigration();
    if (mFatalState == FATAL_REPORTED && !mQueue.isBusy()) {
        if (mpListener) mpListener->onDead();
        mFatalState = FATAL_DRAINED;
    }
}

// ---- synchronous operations ----

bool KzNetSession::sameResult(const KzNetSearchResult& a, const KzNetSearchResult& b) {
    KzNetSessionKey ka, kb;
    ka.fromRecord(a.mRecord);
    kb.fromRecord(b.mRecord);
    return ka == kb;
}

bool KzNetSession::isInSession() { return mIsInSession; }

void KzNetSession::setAttributes(const KzNetSearchKeyList* attributes) {
    if (!attributes) return;
    Lock guard(this);
    mRecord.mAttributes = *attributes;
    if (mRecord.mAttributes.mNum < 0) mRecord.mAttributes.mNum = 0;
    if (mRecord.mAttributes.mNum > KzNetSearchKeyList::KEY_MAX) mRecord.mAttributes.mNum = KzNetSearchKeyList::KEY_MAX;
}

void KzNetSession::setSessionData(const void* data, u32 size) {
    Lock guard(this);
    if (size > KzNetSessionRecord::DATA_SIZE) size = KzNetSessionRecord::DATA_SIZE;
    std::memset(mRecord.mData, 0, sizeof(mRecord.mData));
    if (data && size) std::memcpy(mRecord.mData, data, size);
    mRecord.mDataSize = data ? size : 0;
}

void KzNetSession::getSearchResults(KzNetSearchResultList* out) {
    if (!out) return;
    Lock guard(this);
    *out = mResults;
}

void KzNetSession::getSessionRecord(KzNetSessionRecord* out) {
    if (!out) return;
    Lock guard(this);
    *out = mRecord;
}

void KzNetSession::getMembers(KzNetMemberList* out) {
    if (!out) return;
    Lock guard(this);
    out->mCount = 0;
    for (u32 i = 0; i < MEMBER_MAX; ++i) {
        const Member& member = mMember[i];
        if (member.mInUse && member.mOrder != FREE_ORDER) {
            out->mUser[i] = member.mUser;
            out->mUser[i].mValid = 1;
            ++out->mCount;
        } else {
            out->mUser[i].mValid = 0;
        }
    }
}

void KzNetSession::getAttributes(KzNetSearchKeyList* out) {
    if (!out) return;
    Lock guard(this);
    *out = mRecord.mAttributes;
}

void KzNetSession::getSessionData(void* data, u32* size) {
    Lock guard(this);
    if (data) std::memcpy(data, mRecord.mData, KzNetSessionRecord::DATA_SIZE);
    if (size) *size = mRecord.mDataSize;
}

void KzNetSession::getName(char* buffer, u32 size) {
    if (!buffer || size == 0) return;
    Lock guard(this);
    if (size > KzNetUserRecord::NAME_SIZE) size = KzNetUserRecord::NAME_SIZE;
    const size_t length = strnlen(mName, size - 1);
    std::memcpy(buffer, mName, length);
    buffer[length] = '\0';
}

bool KzNetSession::isClosed() { return mIsInSession && mIsClosed; }

void KzNetSession::setHostCapable(bool capable) {
    Lock guard(this);
    mIsHostCapable = capable;
    mOwn.mIsHostCapable = capable;
    if (mpSelf) mpSelf->mIsHostCapable = capable;
}

void KzNetSession::setFatalFrom(const KzNetErrorRecord* error) {
    if (error && error->mNo != 0) {
        setFatalError(error);
    } else {
        setFatal(ERROR_NO_OBJECT, 0, KZ_NET_NO_NATIVE);
    }
}

// ---- route events ----

void KzNetSession::onConnected(u32 handle, s32 route) {
    Lock guard(this);
    Member* found = nullptr;
    for (Member& member : mMember)
        if (member.mInUse && member.mConnectState == CONNECT_CONNECTING && member.mConnectHandle == handle) found = &member;
    if (!found) {
        if (mpListener) mpListener->closeRoute(route);
        return;
    }
    found->mRoute = route;
    found->mConnectState = CONNECT_CONNECTED;
    reportIfReady(found);
}

void KzNetSession::onConnectFailed(u32 handle) {
    Lock guard(this);
    for (Member& member : mMember) {
        if (!member.mInUse || member.mConnectState != CONNECT_CONNECTING || member.mConnectHandle != handle) continue;
        member.mConnectState = CONNECT_NONE;
        member.mConnectHandle = 0;
        member.mRoute = -1;
        if (mIsHosting || isFatal()) {
            removeMember(&member);
        } else if (mpHost && mpHost != &member && mpHost->mConnectState == CONNECT_CONNECTED) {
            sendMemberLeft(mpHost, member.mKey);
        }
        return;
    }
}

void KzNetSession::onDisconnected(s32 route, const KzNetErrorRecord*) {
    Lock guard(this);
    Member* lost = findByRoute(route);
    if (!lost) return;
    lost->mConnectState = CONNECT_NONE;
    lost->mRoute = -1;
    lost->mIsHostCapable = false;
    if (mIsHosting || isFatal()) {
        expelMember(lost, false);
    } else if (lost == mpHost) {
        if (!mQueue.isRunning(REQUEST_JOIN) && !mQueue.isRunning(REQUEST_LEAVE)) electHost();
    } else if (mpHost && mpHost->mConnectState == CONNECT_CONNECTED) {
        sendMemberLeft(mpHost, lost->mKey);
    }
}

void KzNetSession::onMemberLeftMessage(u32 key) {
    Lock guard(this);
    Member* member = findByKey(key);
    if (!member || member->mIsSelf) return;
    if (mIsHosting) return expelMember(member, false);
    if (member->mConnectState == CONNECT_CONNECTED && mpListener) mpListener->closeRoute(member->mRoute);
    member->mConnectState = CONNECT_NONE;
    member->mRoute = -1;
    member->mIsHostCapable = false;
    const bool wasHost = member == mpHost;
    removeMember(member);
    if (wasHost) electHost();
}

// ---- members ----

u32 KzNetSession::drawMemberKey() {
    u32 key;
    do key = mRandom.next() + static_cast<u32>(KzNetClock::currentTime());
    while (key == 0 || findByKey(key));
    return key;
}

s32 KzNetSession::admitMember(Member* member, bool wantsPrivate) {
    Lock guard(this);
    if (!member) return ERROR_FULL;
    // A record reserved in the table (by the service, for a member still
    // connecting) is admitted in place; any other takes the lowest free one.
    const bool reserved = member >= mMember && member < mMember + MEMBER_MAX;
    for (const Member& other : mMember)
        if (&other != member && other.mInUse && other.mOrder != FREE_ORDER && other.mUser.mId.equals(member->mUser.mId))
            return ERROR_PRESENT;
    u32 index = 0;
    if (reserved) {
        index = static_cast<u32>(member - mMember);
    } else {
        while (index < MEMBER_MAX && mMember[index].mInUse) ++index;
    }
    const u32 limit = mRecord.mMemberLimit > MEMBER_MAX ? MEMBER_MAX : mRecord.mMemberLimit;
    if (index >= limit) return ERROR_FULL;
    bool usePrivate = wantsPrivate && mRecord.mPrivateUsed < mRecord.mPrivateCount;
    if (!usePrivate && mRecord.mPublicUsed >= mRecord.mPublicCount) return ERROR_FULL;
    member->mOrder = index;
    member->mKey = drawMemberKey();
    member->mIsPrivate = usePrivate;
    member->mUser.mIsPrivate = usePrivate;
    member->mUser.mValid = 1;
    member->mInUse = true;
    member->mJoinTime = KzNetClock::currentTime();
    if (usePrivate) {
        ++mRecord.mPrivateUsed;
    } else {
        ++mRecord.mPublicUsed;
    }
    ++mRecord.mMemberCount;
    if (!reserved) mMember[index] = *member;
    if (member->mIsSelf) mpSelf = &mMember[index];
    publishCounts();
    return 0;
}

bool KzNetSession::placeMember(const Member& member) {
    Lock guard(this);
    if (member.mOrder >= MEMBER_MAX || mMember[member.mOrder].mInUse) return false;
    Member& slot = mMember[member.mOrder];
    slot = member;
    slot.mInUse = true;
    slot.mUser.mValid = 1;
    if (slot.mIsSelf) mpSelf = &slot;
    if (slot.mIsHost) mpHost = &slot;
    return true;
}

void KzNetSession::removeMember(Member* member) {
    Lock guard(this);
    if (!member || !member->mInUse) return;
    onMemberRemoved(member);
    if (mIsHosting && member->mOrder != FREE_ORDER) {
        if (member->mIsPrivate) {
            if (mRecord.mPrivateUsed) --mRecord.mPrivateUsed;
        } else if (mRecord.mPublicUsed) {
            --mRecord.mPublicUsed;
        }
        if (mRecord.mMemberCount) --mRecord.mMemberCount;
    }
    if (member->mReported && mpListener && !isFatal()) mpListener->onMemberLeft(member->mOrder, &member->mUser);
    if (mpHost == member) mpHost = nullptr;
    if (mpCandidate == member) {
        mpCandidate = nullptr;
        mMigrationPhase = 0;
    }
    if (mpSelf == member) mpSelf = nullptr;
    member->reset();
    if (mIsHosting) publishCounts();
}

void KzNetSession::clearMembers() {
    for (Member& member : mMember) member.reset();
    mpSelf = mpHost = mpCandidate = nullptr;
    mMigrationPhase = 0;
}

void KzNetSession::expelMember(Member* member, bool toConfirmedOnly) {
    const u32 key = member->mKey;
    if (member->mConnectState == CONNECT_CONNECTED && mpListener) mpListener->closeRoute(member->mRoute);
    member->mConnectState = CONNECT_NONE;
    for (Member& other : mMember) {
        if (&other == member || !other.mInUse || other.mConnectState != CONNECT_CONNECTED) continue;
        if (toConfirmedOnly && !(other.mAnnouncedKey == mSessionKey)) continue;
        sendMemberLeft(&other, key);
    }
    removeMember(member);
}

void KzNetSession::leaveSession() {
    for (Member& member : mMember) {
        if (!member.mInUse) continue;
        onMemberRemoved(&member);
        if (member.mConnectState == CONNECT_CONNECTED && mpListener) mpListener->closeRoute(member.mRoute);
    }
    mIsInSession = false;
    mIsHosting = false;
    mSessionKey = KzNetSessionKey();
    clearMembers();
}

bool KzNetSession::mustLeaveWait() {
    if (isFatal()) return false;
    if (mpCandidate) return true;
    for (const Member& member : mMember)
        if (member.mInUse && member.mConnectState == CONNECT_CONNECTING) return true;
    return false;
}

KzNetSession::Member* KzNetSession::findByKey(u32 key) {
    for (Member& member : mMember)
        if (member.mInUse && member.mKey == key) return &member;
    return nullptr;
}

KzNetSession::Member* KzNetSession::findByRoute(s32 route) {
    if (route < 0) return nullptr;
    for (Member& member : mMember)
        if (member.mInUse && member.mConnectState == CONNECT_CONNECTED && member.mRoute == route) return &member;
    return nullptr;
}

KzNetSession::Member* KzNetSession::findById(const KzNetUniqueId& id) {
    for (Member& member : mMember)
        if (member.mInUse && member.mUser.mId.equals(id)) return &member;
    return nullptr;
}

void KzNetSession::connect(Member* member) {
    if (!member || member->mIsSelf || !mpListener || isFatal()) return;
    u32 handle = 0;
    mpListener->connectMember(&handle, &member->mUser.mId, member->mPeerRecord);
    member->mConnectHandle = handle;
    member->mConnectState = handle ? CONNECT_CONNECTING : CONNECT_NONE;
}

void KzNetSession::reportIfReady(Member* member) {
    if (!member || member->mReported || !mpSelf || !mpSelf->mReported || member->mOrder == FREE_ORDER) return;
    if (member->mConnectState != CONNECT_CONNECTED && !member->mIsSelf) return;
    member->mReported = true;
    if (!mpListener || isFatal()) return;
    mpListener->onMemberJoined(member->mOrder, &member->mUser);
    if (member == mpHost) mpListener->onHostChanged(member->mOrder, &member->mUser);
}

void KzNetSession::reportSelfAndConnected() {
    if (!mpSelf) return;
    mpSelf->mReported = true;
    for (Member& member : mMember)
        if (member.mInUse && &member != mpSelf) reportIfReady(&member);
}

void KzNetSession::electHost() {
    Member* best = nullptr;
    for (Member& member : mMember) {
        if (!member.mInUse || !member.mReported || !member.mIsHostCapable) continue;
        if (!best || member.mOrder < best->mOrder) best = &member;
    }
    mpCandidate = best;
    mMigrationPhase = 0;
    if (!best) raiseFatal(ERROR_NO_HOST);
}

void KzNetSession::makeHostKey(const Member*, KzNetSessionKey* key) { *key = mSessionKey; }

void KzNetSession::onKeyAnnounced(Member* member, const KzNetSessionKey& key) {
    if (!member) return;
    Lock guard(this);
    member->mAnnouncedKey = key;
}

void KzNetSession::stepMigration() {
    if (isFatal() || mQueue.isRunning(REQUEST_LEAVE)) {
        mpCandidate = nullptr;
        mMigrationPhase = 0;
        return;
    }
    const u64 now = KzNetClock::currentTime();
    switch (mMigrationPhase) {
        case 0:
            mMigrationTime = now;
            mMigrationPhase = 1;
            [[fallthrough]];
        case 1: {
            for (const Member& member : mMember)
                if (member.mInUse && member.mConnectState == CONNECT_CONNECTING) return;
            if (mpCandidate == mpSelf) {
                if (!claimHost()) {
                    raiseFatal(ERROR_NO_HOST);
                    return;
                }
                mMigrationPhase = 3;
            } else {
                mMigrationTime = now;
                mMigrationPhase = 2;
                return;
            }
            [[fallthrough]];
        }
        case 3: {
            if (mMigrationPhase == 3) {
                KzNetSessionKey key;
                makeHostKey(mpCandidate, &key);
                mSessionKey = key;
                if (mpSelf) mpSelf->mAnnouncedKey = key;
                for (Member& member : mMember)
                    if (member.mInUse && !member.mIsSelf && member.mConnectState == CONNECT_CONNECTED)
                        sendSessionKey(&member, key);
                mMigrationTime = now;
                mMigrationPhase = 4;
            }
            return;
        }
        case 2: {
            if (mpCandidate->mConnectState == CONNECT_CONNECTED && mpCandidate->mClaimedHost) {
                mSessionKey = mpCandidate->mAnnouncedKey;
                if (mpSelf) mpSelf->mAnnouncedKey = mSessionKey;
                mMigrationTime = now;
                mMigrationPhase = 4;
                return;
            }
            if (mpCandidate->mConnectState != CONNECT_CONNECTED || now - mMigrationTime > MIGRATION_WAIT_MS) {
                mpCandidate->mIsHostCapable = false;
                electHost();
            }
            return;
        }
        case 4: {
            bool all = true;
            for (const Member& member : mMember)
                if (member.mInUse && member.mConnectState == CONNECT_CONNECTED && !(member.mAnnouncedKey == mSessionKey))
                    all = false;
            if (all || now - mMigrationTime > MIGRATION_WAIT_MS) finishMigration();
            return;
        }
        default:
            mMigrationPhase = 0;
            return;
    }
}

void KzNetSession::finishMigration() {
    Member* candidate = mpCandidate;
    mSessionKey.toRecord(&mRecord);
    std::memcpy(mName, candidate->mUser.mName, sizeof(mName));
    mName[sizeof(mName) - 1] = '\0';
    if (candidate == mpSelf) {
        mIsHosting = true;
        for (Member& member : mMember) {
            if (!member.mInUse || member.mIsSelf) continue;
            if (member.mConnectState == CONNECT_CONNECTED && member.mAnnouncedKey == mSessionKey) continue;
            expelMember(&member, true);
        }
    }
    for (Member& member : mMember) {
        member.mIsHost = false;
        member.mUser.mIsHost = false;
    }
    candidate->mIsHost = true;
    candidate->mUser.mIsHost = true;
    mpHost = candidate;
    mpCandidate = nullptr;
    mMigrationPhase = 0;
    if (mpListener && !isFatal()) mpListener->onHostChanged(candidate->mOrder, &candidate->mUser);
}

// ---- request steps both services share ----

s32 KzNetSession::fail(KzNetRequest* request, s32 no, s32 cause, s32 native) {
    request->setFatal(no, cause, native);
    KzNetErrorRecord error;
    request->getFatal(&error);
    reportFailed(request, &error);
    return 1;
}

void KzNetSession::startHosting(const CreateArguments& arguments) {
    const u32 limit = arguments.mMemberLimit;
    mRecord = KzNetSessionRecord{};
    mRecord.mMemberLimit = limit;
    mRecord.mPrivateCount = arguments.mPrivateSlots < limit ? arguments.mPrivateSlots : limit;
    mRecord.mPublicCount = limit - mRecord.mPrivateCount;
    mRecord.mAttributes = arguments.mAttributes;
    std::memcpy(mRecord.mData, arguments.mData, sizeof(mRecord.mData));
    mRecord.mDataSize = arguments.mDataSize;
    buildOwnRecord();
    std::memcpy(mName, mOwn.mUser.mName, sizeof(mName));
    clearMembers();
    mIsHosting = mIsInSession = mIsIntroduced = true;
    mIsClosed = false;
}

bool KzNetSession::enterAsHost() {
    mSessionKey.toRecord(&mRecord);
    Member self = mOwn;
    self.mIsHost = self.mUser.mIsHost = true;
    self.mIsHostCapable = true;
    if (admitMember(&self, mRecord.mPublicCount == 0) != 0 || !mpSelf) return false;
    mpHost = mpSelf;
    mpSelf->mAnnouncedKey = mSessionKey;
    return true;
}

void KzNetSession::reportHosting(KzNetRequest* request) {
    if (mpSelf) mpSelf->mReported = true;
    reportDone(request);
    if (mpListener && !isFatal() && mpSelf) {
        mpListener->onHostChanged(mpSelf->mOrder, &mpSelf->mUser);
        mpListener->onClosedChanged(mIsClosed);
    }
}

const KzNetSearchFilterList* KzNetSession::searchOption(KzNetRequest* request) {
    const auto* option = reinterpret_cast<const KzNetSearchFilterList*>(request->getArgument(0));
    if (!option) {
        fail(request, ERROR_SEARCH_ARGUMENT, 1, KZ_NET_NO_NATIVE);
        return nullptr;
    }
    const u32 maxResults = static_cast<u32>(request->getArgument(1));
    if (maxResults > KzNetSearchResultList::RESULT_MAX) {
        fail(request, ERROR_SEARCH_ARGUMENT, 2, static_cast<s32>(maxResults));
        return nullptr;
    }
    return option;
}

void KzNetSession::startJoining(const KzNetSearchResult& result) {
    mRecord = result.mRecord;
    if (mRecord.mAttributes.mNum < 0 || mRecord.mAttributes.mNum > KzNetSearchKeyList::KEY_MAX)
        mRecord.mAttributes.mNum = 0;
    if (mRecord.mDataSize > KzNetSessionRecord::DATA_SIZE) mRecord.mDataSize = KzNetSessionRecord::DATA_SIZE;
    buildOwnRecord();
    std::memcpy(mName, result.mName, sizeof(mName));
    mName[sizeof(mName) - 1] = '\0';
    clearMembers();
    mIsInSession = true;
    mIsHosting = false;
    mIsIntroduced = false;
    mAnswerReceived = false;
    mAnswerCode = 0;
}

// ---- the join exchange ----

bool KzNetSession::takesJoinRequests() {
    return mIsInSession && mIsHosting && !mQueue.isRunning(REQUEST_CREATE) && !mQueue.isRunning(REQUEST_LEAVE);
}

s32 KzNetSession::answerJoin(Member* joiner, bool wantsPrivate, bool sameProtocol) {
    const s32 result = !sameProtocol ? ERROR_PROTOCOL : mIsClosed ? ERROR_CLOSED : 0;
    return result == 0 ? admitMember(joiner, wantsPrivate) : result;
}

void KzNetSession::putJoinAnswer(KzNetBuffer& out, s32 result, const Member& joiner) {
    out.putU32(static_cast<u32>(result));
    out.putU32(result == 0 ? joiner.mOrder : FREE_ORDER);
    out.putU32(result == 0 ? joiner.mKey : 0);
    out.putBool(result == 0 && joiner.mIsPrivate);
    out.putU32(mpSelf ? mpSelf->mOrder : FREE_ORDER);
    out.putU32(mpSelf ? mpSelf->mKey : 0);
    out.putBool(mpSelf && mpSelf->mIsPrivate);
}

void KzNetSession::getJoinAnswer(KzNetSessionMessage::Reader& in, JoinAnswer* answer, Member* host) {
    answer->mResult = in.u32v();
    answer->mOrder = in.u32v();
    answer->mKey = in.u32v();
    answer->mIsPrivate = in.boolean();
    host->mOrder = in.u32v();
    host->mKey = in.u32v();
    host->mIsPrivate = host->mUser.mIsPrivate = in.boolean();
}

bool KzNetSession::enterJoinAnswer(const JoinAnswer& answer, Member* host) {
    if (!mQueue.isRunning(REQUEST_JOIN) || mAnswerReceived) return false;
    mAnswerReceived = true;
    mAnswerCode = static_cast<s32>(answer.mResult);
    if (answer.mResult != 0) return false;
    // Orders index the member table: a host naming one outside it, or the
    // same slot twice, is not believed.
    if (answer.mOrder >= MEMBER_MAX || host->mOrder >= MEMBER_MAX || answer.mOrder == host->mOrder || answer.mKey == 0 ||
        host->mKey == 0) {
        mAnswerCode = ERROR_JOIN_ENTER;
        return false;
    }
    host->mIsHost = host->mUser.mIsHost = true;
    host->mIsHostCapable = true;
    host->mUser.mValid = 1;
    host->mJoinTime = KzNetClock::currentTime();
    Member self = mOwn;
    self.mOrder = answer.mOrder;
    self.mKey = answer.mKey;
    self.mIsPrivate = self.mUser.mIsPrivate = answer.mIsPrivate;
    if (!placeMember(*host) || !placeMember(self)) {
        mAnswerCode = ERROR_JOIN_ENTER;
        return false;
    }
    return true;
}

bool KzNetSession::joinEntered(KzNetRequest* request, s32* step) {
    *step = 0;
    if (!mAnswerReceived) {
        if (request->isTimedOut()) *step = fail(request, ERROR_NO_ANSWER, 0, KZ_NET_NO_NATIVE);
        return false;
    }
    if (mAnswerCode != 0) {
        *step = fail(request, mAnswerCode, 0, KZ_NET_NO_NATIVE);
        return false;
    }
    if (!mpSelf || !mpHost) {
        *step = fail(request, ERROR_JOIN_ENTER, 0, KZ_NET_NO_NATIVE);
        return false;
    }
    return true;
}

// ---- the control messages ----

bool KzNetSession::handleControl(s32 route, const KzNetSessionMessage::Layout* layout, KzNetSessionMessage& message) {
    const ControlMessages* set = mpControl;
    if (!set || !layout) return false;
    Member* from = findByRoute(route);
    KzNetSessionMessage::Reader in{message.body()};
    // A message of the set with a bad field is handled by being dropped.
    auto dropped = [this](const char* reason) {
        onDropped(reason);
        return true;
    };
    if (layout == set->mMemberInfo) {
        in.boolean();
        Member member;
        member.mOrder = in.u32v();
        member.mKey = in.u32v();
        member.mIsPrivate = member.mUser.mIsPrivate = in.boolean();
        getMemberInfo(in, &member);
        if (!in.ok) return dropped("bad member info field");
        if (!from || from != mpHost || mIsHosting) return true;
        if (member.mOrder >= MEMBER_MAX || mMember[member.mOrder].mInUse || member.mKey == 0 || findById(member.mUser.mId))
            return true;
        member.mUser.mValid = 1;
        member.mJoinTime = KzNetClock::currentTime();
        member.mAnnouncedKey = mSessionKey;
        if (placeMember(member)) connect(&mMember[member.mOrder]);
    } else if (layout == set->mMemberLeft) {
        in.u32v();
        const u32 key = in.u32v();
        KzNetUniqueId id;
        in.id(&id);
        if (!in.ok) return dropped("bad member left field");
        if (from) onMemberLeftMessage(key);
    } else if (layout == set->mSessionKey) {
        const u8 claim = in.u8v();
        KzNetSessionKey key;
        getSessionKey(in, &key);
        if (!in.ok) return dropped("bad session key field");
        if (!from) return true;
        from->mClaimedHost = claim != 0;
        onKeyAnnounced(from, key);
        // A member that hears the new host's key confirms it.
        if (claim && (mpCandidate == from || (!mpCandidate && !mIsHosting))) {
            if (!mpCandidate) {
                mpCandidate = from;
                mMigrationPhase = 0;
            }
            mSessionKey = key;
            if (mpSelf) mpSelf->mAnnouncedKey = key;
            sendSessionKey(from, key);
        }
    } else if (layout == set->mIntroduced) {
        if (from && from == mpHost) mIsIntroduced = true;
    } else if (layout == set->mClosed) {
        const u8 closed = in.u8v();
        if (!in.ok) return dropped("bad closed field");
        if (!from || from != mpHost) return true;
        if ((closed != 0) != mIsClosed) {
            mIsClosed = closed != 0;
            if (mpListener && !isFatal()) mpListener->onClosedChanged(mIsClosed);
        }
    } else if (layout == set->mHostCapable) {
        const u8 capable = in.u8v();
        if (!in.ok) return dropped("bad host-capable field");
        if (from) from->mIsHostCapable = capable != 0;
    } else {
        return false;
    }
    return true;
}

void KzNetSession::sendMemberInfo(Member* to, const Member& about, bool toNewcomer) {
    if (!mpControl) return;
    KzNetSessionMessage message;
    message.begin(*mpControl->mMemberInfo);
    KzNetBuffer& out = message.body();
    out.putBool(toNewcomer);
    out.putU32(about.mOrder);
    out.putU32(about.mKey);
    out.putBool(about.mIsPrivate);
    putMemberInfo(out, about);
    if (message.finish()) sendControl(to, message);
}

void KzNetSession::introduce(Member* newcomer) {
    if (!mpControl || !newcomer) return;
    for (Member& other : mMember) {
        if (&other == newcomer || !other.mInUse || other.mIsSelf || other.mOrder == FREE_ORDER) continue;
        if (other.mConnectState != CONNECT_CONNECTED) continue;
        sendMemberInfo(&other, *newcomer, false);
        sendMemberInfo(newcomer, other, true);
    }
    KzNetSessionMessage introduced;
    introduced.begin(*mpControl->mIntroduced);
    if (introduced.finish()) sendControl(newcomer, introduced);
}

void KzNetSession::sendClosed(bool closed) {
    if (!mpControl) return;
    KzNetSessionMessage message;
    message.begin(*mpControl->mClosed);
    message.body().putU8(closed ? 1 : 0);
    if (!message.finish()) return;
    for (Member& member : mMember)
        if (member.mInUse && !member.mIsSelf && member.mOrder != FREE_ORDER) sendControl(&member, message);
}

void KzNetSession::sendHostCapable() {
    if (!mpControl || !mpSelf || mpCandidate || mIsHosting) return;
    for (const Member& member : mMember)
        if (member.mInUse && !member.mIsSelf && member.mConnectState != CONNECT_CONNECTED) return;
    const s8 mine = mpSelf->mIsHostCapable ? 1 : -1;
    for (Member& member : mMember) {
        if (!member.mInUse || member.mIsSelf || member.mKnownCapable == mine) continue;
        KzNetSessionMessage message;
        message.begin(*mpControl->mHostCapable);
        message.body().putU8(mine > 0 ? 1 : 0);
        if (!message.finish()) continue;
        sendControl(&member, message);
        member.mKnownCapable = mine;
    }
}

void KzNetSession::sendMemberLeft(Member* to, u32 leftKey) {
    if (!mpControl) return;
    Member* left = findByKey(leftKey);
    KzNetSessionMessage message;
    message.begin(*mpControl->mMemberLeft);
    message.body().putU32(left ? left->mOrder : FREE_ORDER);
    message.body().putU32(leftKey);
    KzNetUniqueId none;
    message.body().putBlock(left ? left->mUser.mId : none);
    if (message.finish()) sendControl(to, message);
}

void KzNetSession::sendSessionKey(Member* to, const KzNetSessionKey& key) {
    if (!mpControl) return;
    KzNetSessionMessage message;
    message.begin(*mpControl->mSessionKey);
    message.body().putU8(mpCandidate && mpCandidate == mpSelf ? 1 : 0);
    putSessionKey(message.body(), key);
    if (message.finish()) sendControl(to, message);
}

// ---- request handling ----

s32 KzNetSession::stepSetClosed(KzNetRequest* request) {
    Lock guard(this);
    if (!mIsInSession || !mIsHosting) return fail(request, ERROR_NOT_HOSTING, 0, KZ_NET_NO_NATIVE);
    const bool closed = request->getArgument(0) != 0;
    if (request->mPhase == 0) {
        if (closed == mIsClosed) {
            reportDone(request);
            return 1;
        }
        // The flag holds at once (a join asked meanwhile is refused); the
        // members hear it once every one of them is connected.
        mIsClosed = closed;
        onClosedSet();
        request->mPhase = 1;
    }
    for (const Member& member : mMember)
        if (member.mInUse && !member.mIsSelf && member.mOrder != FREE_ORDER && member.mConnectState != CONNECT_CONNECTED)
            return 0;
    sendClosed(closed);
    if (mpListener && !isFatal()) mpListener->onClosedChanged(closed);
    reportDone(request);
    return 1;
}

s32 KzNetSession::stepShowInvite(KzNetRequest* request) {
    if (request->mIsNeedAnswer && mpListener) mpListener->onShowInviteDone(request->mSequence);
    return 1;
}

s32 KzNetSession::stepMark(KzNetRequest* request) {
    mIsMarked = true;
    if (request->mIsNeedAnswer && mpListener) mpListener->onMarkDone(request->mSequence);
    return 1;
}

s32 KzNetSession::stepUnmark(KzNetRequest* request) {
    mIsMarked = false;
    if (request->mIsNeedAnswer && mpListener) mpListener->onUnmarkDone(request->mSequence);
    return 1;
}

bool KzNetSession::canStart(KzNetRequest* request) {
    auto running = [this](s32 code) { return mQueue.isRunning(code); };
    switch (request->mId) {
        case REQUEST_CREATE:
        case REQUEST_SEARCH:
        case REQUEST_JOIN:
            return !running(REQUEST_CREATE) && !running(REQUEST_SEARCH) && !running(REQUEST_JOIN) &&
                   !running(REQUEST_LEAVE);
        case REQUEST_LEAVE:
            for (u32 i = 0; i < KzNetRequestQueue::SLOT_MAX; ++i) {
                KzNetRequest* other = mQueue.getSlot(i);
                if (other && other != request && other->mStatus == KzNetRequest::STATUS_RUNNING) return false;
            }
            return true;
        case REQUEST_SET_CLOSED:
        case REQUEST_SHOW_INVITE:
            return !running(REQUEST_LEAVE);
        case REQUEST_MARK:
            return !running(REQUEST_LEAVE) && !running(REQUEST_SET_CLOSED) && !running(REQUEST_UNMARK);
        case REQUEST_UNMARK:
            return !running(REQUEST_LEAVE) && !running(REQUEST_SET_CLOSED) && !running(REQUEST_MARK);
        default:
            return true;
    }
}

s32 KzNetSession::onStart(KzNetRequest* request) {
    if (!mpContext && !isFatal()) setFatal(ERROR_NO_CONTEXT, 0, KZ_NET_NO_NATIVE);
    if (isFatal()) {
        request->copyFatalFrom(this);
        if (request->mId != REQUEST_LEAVE) return -1;
    }
    if (request->mId == REQUEST_LEAVE) return beforeLeave();
    return 0;
}

s32 KzNetSession::step(KzNetRequest* request) {
    switch (request->mId) {
        case REQUEST_CREATE: return stepCreate(request);
        case REQUEST_SEARCH: return stepSearch(request);
        case REQUEST_JOIN: return stepJoin(request);
        case REQUEST_LEAVE: return stepLeave(request);
        case REQUEST_SET_CLOSED: return stepSetClosed(request);
        case REQUEST_SHOW_INVITE: return stepShowInvite(request);
        case REQUEST_MARK: return stepMark(request);
        case REQUEST_UNMARK: return stepUnmark(request);
        default: return 1;
    }
}

void KzNetSession::onFinish(KzNetRequest* request) {
    if (request->mId == REQUEST_CREATE) {
        delete reinterpret_cast<CreateArguments*>(request->getArgument(0));
        request->mArgument[0] = 0;
    } else if (request->mId == REQUEST_JOIN) {
        delete reinterpret_cast<KzNetSearchResult*>(request->getArgument(0));
        request->mArgument[0] = 0;
    }
    mIsLeaveOwed = request->mId != REQUEST_LEAVE;
}

void KzNetSession::notify(KzNetRequest* request) {
    KzNetErrorRecord error;
    request->getFatal(&error);
    switch (request->mId) {
        case REQUEST_CREATE:
        case REQUEST_SEARCH:
        case REQUEST_JOIN:
        case REQUEST_SET_CLOSED:
            reportFailed(request, &error);
            break;
        case REQUEST_SHOW_INVITE:
            stepShowInvite(request);
            break;
        case REQUEST_MARK:
            if (request->mIsNeedAnswer && mpListener) mpListener->onMarkDone(request->mSequence);
            break;
        case REQUEST_UNMARK:
            if (request->mIsNeedAnswer && mpListener) mpListener->onUnmarkDone(request->mSequence);
            break;
        default:
            break;
    }
}

// ---- reports ----

void KzNetSession::raiseFatal(s32 no) { setFatal(no, 0, KZ_NET_NO_NATIVE); }

void KzNetSession::reportFailed(KzNetRequest* request, const KzNetErrorRecord* error) {
    Lock guard(this);
    KzNetErrorRecord record = error ? *error : KzNetErrorRecord{ERROR_NO_OBJECT, 0, KZ_NET_NO_NATIVE};
    if (isFatal()) getFatal(&record);
    if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(1, &record);
    if (!request->mIsNeedAnswer || !mpListener) return;
    switch (request->mId) {
        case REQUEST_CREATE: mpListener->onCreateFailed(request->mSequence, &record); break;
        case REQUEST_SEARCH: mpListener->onSearchFailed(request->mSequence, &record); break;
        case REQUEST_JOIN: mpListener->onJoinFailed(request->mSequence, &record); break;
        case REQUEST_SET_CLOSED: mpListener->onSetClosedFailed(request->mSequence, &record); break;
        default: break;
    }
}

void KzNetSession::reportDone(KzNetRequest* request) {
    Lock guard(this);
    if (request->mId == REQUEST_LEAVE) {
        if (request->mIsNeedAnswer && mpListener) mpListener->onLeaveDone(request->mSequence);
        return;
    }
    if (isFatal()) {
        KzNetErrorRecord fatal;
        getFatal(&fatal);
        reportFailed(request, &fatal);
        return;
    }
    if (!request->mIsNeedAnswer || !mpListener) return;
    const u32 order = mpSelf ? mpSelf->mOrder : FREE_ORDER;
    const KzNetUserRecord* self = mpSelf ? &mpSelf->mUser : &mOwn.mUser;
    switch (request->mId) {
        case REQUEST_CREATE: mpListener->onCreateDone(request->mSequence, order, self, &mRecord); break;
        case REQUEST_SEARCH: mpListener->onSearchDone(request->mSequence); break;
        case REQUEST_JOIN: mpListener->onJoinDone(request->mSequence, order, self, &mRecord); break;
        case REQUEST_SET_CLOSED:
            mpListener->onSetClosedDone(request->mSequence, request->getArgument(0) != 0);
            break;
        default: break;
    }
}

void KzNetSession::reportSearchResults() {
    if (mpListener && !isFatal()) mpListener->onSearchResults(&mResults);
}

void KzNetSession::sendTo(Member* member, const void* bytes, u32 length) {
    if (!member || member->mConnectState != CONNECT_CONNECTED || !mpListener || isFatal()) return;
    mpListener->send(member->mRoute, bytes, length);
}

const KzNetSession::CreateArguments* KzNetSession::createArguments(KzNetRequest* request) {
    return request && request->mId == REQUEST_CREATE ? reinterpret_cast<const CreateArguments*>(request->getArgument(0))
                                                     : nullptr;
}

const KzNetSearchResult* KzNetSession::joinArguments(KzNetRequest* request) {
    return request && request->mId == REQUEST_JOIN ? reinterpret_cast<const KzNetSearchResult*>(request->getArgument(0))
                                                   : nullptr;
}
