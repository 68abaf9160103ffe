#include "engine/network_service/KzNetRanking.h"

#include <cstdio>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/win32/Clock.h"

KZ_DTI_DEFINE_NAMED(KzNetRanking::Score, "KzNetRanking::Score", KzNetObject, 0, 0, true);

namespace {

bool isOwnKind(s32 kind) {
    return kind == KzNetRanking::REQUEST_UPLOAD || kind == KzNetRanking::REQUEST_DOWNLOAD_RANGE ||
           kind == KzNetRanking::REQUEST_DOWNLOAD_USERS || kind == KzNetRanking::REQUEST_QUERY;
}

// A count the caller gave: negative is none, above `cap` is cut to it.
u32 boundedCount(uintptr_t word, u32 cap) {
    const s32 count = static_cast<s32>(word);
    if (count <= 0) return 0;
    return static_cast<u32>(count) < cap ? static_cast<u32>(count) : cap;
}

// The option's value as a 64-bit integer (floats truncated).
s64 optionInteger(const KzNetRanking::Option& o) {
    switch (o.mKind) {
        case KzNetRanking::KIND_S8:
            return o.mValue.mS8;
        case KzNetRanking::KIND_S16:
            return o.mValue.mS16;
        case KzNetRanking::KIND_S32:
            return o.mValue.mS32;
        case KzNetRanking::KIND_S64:
            return o.mValue.mInt64;
        case KzNetRanking::KIND_F32:
            return static_cast<s64>(o.mValue.mF32);
        case KzNetRanking::KIND_F64:
            return static_cast<s64>(o.mValue.mF64);
        case KzNetRanking::KIND_U32:
            return o.mValue.mU32;
        default:
            return 0;
    }
}

}  // namespace

// ---- scores ----------------------------------------------------------------------------

void KzNetRanking::Score::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzNetObject::createProperty(list);
    list->add(P::field("UniqueId", 0, this, &mUniqueId));
    list->add(P::field("Rank", 0, this, &mRank));
    list->add(P::field("Score", 0, this, &mScore));
    list->add(P::field("OptionNum", 0, this, &mOptionNum));
    static const char* const kKind[OPTION_MAX] = {"mOption[0].mKind", "mOption[1].mKind", "mOption[2].mKind",
                                                  "mOption[3].mKind", "mOption[4].mKind", "mOption[5].mKind",
                                                  "mOption[6].mKind", "mOption[7].mKind"};
    static const char* const kValue[OPTION_MAX] = {"mOption[0].mInt64", "mOption[1].mInt64", "mOption[2].mInt64",
                                                   "mOption[3].mInt64", "mOption[4].mInt64", "mOption[5].mInt64",
                                                   "mOption[6].mInt64", "mOption[7].mInt64"};
    for (u32 i = 0; i < OPTION_MAX; ++i) {
        list->add(P::field(kKind[i], 0, this, &mOption[i].mKind));
        list->add(P::field(kValue[i], 0, this, &mOption[i].mValue.mInt64));
    }
}

void KzNetRanking::Score::clear() {
    mUniqueId = KzNetUniqueId();
    mRank = 0;
    mScore = 0;
    mOptionNum = 0;
    for (Option& o : mOption) o = Option();
    std::memset(mName, 0, sizeof(mName));
}

void KzNetRanking::ScoreList::reset() {
    mReceived = 0;
    mTotal = 0;
    for (Score& s : mScore) s.clear();
}

u32 KzNetRanking::packDetails(const UploadRecord& record, s32* details) {
    const u32 n = boundedCount(static_cast<uintptr_t>(static_cast<intptr_t>(record.mOptionNum)), OPTION_MAX);
    u32 kinds = 0;
    for (u32 j = 0; j < n; ++j) {
        // With eight options the first kind's nibble leaves the word, as the
        // store's format has it.
        kinds = (kinds + record.mOption[j].mKind) * 16u;
    }
    details[0] = static_cast<s32>(kinds);
    for (u32 j = 0; j < n; ++j) {
        const u64 value = static_cast<u64>(optionInteger(record.mOption[j]));
        details[1 + 2 * j] = static_cast<s32>(static_cast<u32>(value >> 32));
        details[2 + 2 * j] = static_cast<s32>(static_cast<u32>(value));
    }
    return 2 * n + 1;
}

KzNetRanking::Option KzNetRanking::unpackOption(const s32* details, u32 detailCount, u32 optionCount, u32 index) {
    Option o;
    if (index >= optionCount || 2 + 2 * index >= detailCount) return o;
    // A 64-bit shift: with eight options the first nibble is 32 bits up.
    const u64 kinds = static_cast<u32>(details[0]);
    o.mKind = static_cast<u8>((kinds >> (4 * (optionCount - index))) & 15);
    const u32 high = static_cast<u32>(details[1 + 2 * index]);
    const u32 low = static_cast<u32>(details[2 + 2 * index]);
    const s64 whole = static_cast<s64>(static_cast<u64>(high) << 32 | low);
    switch (o.mKind) {
        case KIND_S8:
        case KIND_S16:
        case KIND_S32:
            o.mValue.mInt64 = static_cast<s32>(low);
            break;
        case KIND_S64:
            o.mValue.mInt64 = whole;
            break;
        case KIND_F32:
            o.mValue.mInt64 = 0;
            o.mValue.mF32 = static_cast<f32>(whole);
            break;
        case KIND_F64:
            o.mValue.mF64 = static_cast<f64>(whole);
            break;
        case KIND_U32:
            o.mValue.mInt64 = low;
            break;
        default:
            o.mValue.mInt64 = 0;
            break;
    }
    return o;
}

// ---- the service ------------------------------------------------------------------------

KzNetRanking::KzNetRanking(KzNetContext* parent)
    : mpSet(&nNetwork::PeerSet::current()), mQueue(this), mpParent(parent) {
    if (mpParent) mpParent->addChild(this);
}

KzNetRanking::~KzNetRanking() {
    close();
    {
        Lock guard(this);
        if (mpListener) mpListener->onDetach();
    }
    mFind.clear();
    mDownload.clear();
    mUpload.clear();
    if (mpParent) mpParent->removeChild(this);
}

void KzNetRanking::releaseParent(KzNetObject* parent) {
    Lock guard(this);
    if (leaveParent(mpParent, parent, ERROR_NO_PARENT)) mpParent = nullptr;
}

void KzNetRanking::setListener(Listener* listener) {
    Lock guard(this);
    mpListener = listener;
}

void KzNetRanking::clearListener() { setListener(nullptr); }

s32 KzNetRanking::upload(u32* sequenceOut, const UploadRecord* records, s32 count) {
    return mQueue.post(sequenceOut, REQUEST_UPLOAD, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {reinterpret_cast<uintptr_t>(records), static_cast<uintptr_t>(static_cast<intptr_t>(count))});
}

s32 KzNetRanking::downloadRange(u32* sequenceOut, s32 leaderboard, s32 first, s32 last) {
    return mQueue.post(
        sequenceOut, REQUEST_DOWNLOAD_RANGE, KzNetRequestQueue::FLAG_NEED_ANSWER,
        {static_cast<uintptr_t>(static_cast<intptr_t>(leaderboard)),
         static_cast<uintptr_t>(static_cast<intptr_t>(first)), static_cast<uintptr_t>(static_cast<intptr_t>(last))});
}

s32 KzNetRanking::downloadUsers(u32* sequenceOut, s32 leaderboard, const KzNetUniqueId* ids, s32 count) {
    return mQueue.post(sequenceOut, REQUEST_DOWNLOAD_USERS, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {static_cast<uintptr_t>(static_cast<intptr_t>(leaderboard)), reinterpret_cast<uintptr_t>(ids),
                        static_cast<uintptr_t>(static_cast<intptr_t>(count))});
}

s32 KzNetRanking::query(u32* sequenceOut, u32 w0, u32 w1, u32 w2, u32 w3) {
    return mQueue.post(sequenceOut, REQUEST_QUERY, KzNetRequestQueue::FLAG_NEED_ANSWER, {w0, w1, w2, w3});
}

void KzNetRanking::update() {
    followFatal(mpParent, ERROR_NO_PARENT);
    if (isFatal() && mUpdateState == 0) {
        KzNetErrorRecord fatal;
        getFatal(&fatal);
        {
            Lock guard(this);
            if (mpListener) mpListener->onError(&fatal);
        }
        if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(2, &fatal);
        mUpdateState = 2;
    }
    mQueue.update();
    if (mUpdateState == 2 && !mQueue.isBusy()) {
        {
            Lock guard(this);
            if (mpListener) mpListener->onClosed();
        }
        mUpdateState = 3;
    }
}

void KzNetRanking::close() {
    mClosing = true;
    if (!mQueue.isBusy()) return;
    setFatal(ERROR_CLOSING, 0, KZ_NET_NO_NATIVE);
    while (mQueue.isBusy()) {
        if (KzNetRoot* root = mpSet->mpRoot) root->tick(this);
        update();
        if (mQueue.isBusy()) Sleep(17);
    }
}

bool KzNetRanking::canStart(KzNetRequest* request) {
    switch (request->mId) {
        case REQUEST_DOWNLOAD_RANGE:
            return !mQueue.isRunning(REQUEST_DOWNLOAD_USERS);
        case REQUEST_DOWNLOAD_USERS:
            return !mQueue.isRunning(REQUEST_DOWNLOAD_RANGE);
        default:
            return true;
    }
}

s32 KzNetRanking::onStart(KzNetRequest* request) {
    if (!isFatal()) return 0;
    request->copyFatalFrom(this);
    return isOwnKind(request->mId) ? -1 : 0;
}

s32 KzNetRanking::getRequestPhase(u32 sequence) {
    // The queue and its requests belong to the game thread.
    for (u32 i = 0; i < KzNetRequestQueue::SLOT_MAX; ++i) {
        const KzNetRequest* request = mQueue.getSlot(i);
        if (request && request->mSequence == sequence) return request->mPhase;
    }
    return -1;
}

s32 KzNetRanking::step(KzNetRequest* request) {
    if (!isOwnKind(request->mId)) return 0;
    // Abandoned before it asked the store anything: it ends here unanswered.
    if (request->mIsAbort && request->mPhase == 0) return 1;
    // A service that turned fatal fails what it still holds.
    if (isFatal()) {
        request->copyFatalFrom(this);
        notify(request);
        return -1;
    }
    switch (request->mId) {
        case REQUEST_UPLOAD:
            return stepUpload(request);
        case REQUEST_DOWNLOAD_RANGE:
        case REQUEST_DOWNLOAD_USERS:
            return stepDownload(request);
        case REQUEST_QUERY:
            answer(request, [&](Listener* l) { l->onQueryDone(request->mSequence, 0, 0); });
            return 1;
        default:
            return 0;
    }
}

bool KzNetRanking::findBoard(s32 leaderboard) {
    ISteamUserStats* stats = SteamUserStats();
    if (!stats) return false;
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    char name[64];
    std::snprintf(name, sizeof(name), platform ? platform->getLeaderboardFormat() : "%d", leaderboard);
    mCallResult = 0;
    mBoard = 0;
    const SteamAPICall_t call = stats->FindLeaderboard(name);
    if (!call) return false;
    mFind.set(call);
    return true;
}

void KzNetRanking::storeFailed(KzNetRequest* request) {
    request->setFatal(ERROR_STORE, 0, KZ_NET_NO_NATIVE);
    request->mPhase = PHASE_FAILED;
}

s32 KzNetRanking::reportFailed(KzNetRequest* request) {
    KzNetErrorRecord error;
    request->getFatal(&error);
    reportError(request, &error);
    return -1;
}

s32 KzNetRanking::stepUpload(KzNetRequest* request) {
    const UploadRecord* records = reinterpret_cast<const UploadRecord*>(request->getArgument(0));
    const u32 count = records ? boundedCount(request->getArgument(1), 0x7FFFFFFF) : 0;
    for (;;) {
        switch (request->mPhase) {
            case 0:
                mUploadIndex = 0;
                request->mPhase = 1;
                break;
            case 1:
                if (static_cast<u32>(mUploadIndex) >= count) {
                    request->mPhase = 6;
                    break;
                }
                if (!findBoard(records[mUploadIndex].mLeaderboard)) {
                    storeFailed(request);
                    break;
                }
                request->mPhase = 2;
                return 0;
            case 2: {
                if (mCallResult == 0) return 0;
                if (mBoard == 0) {
                    request->mPhase = 5;
                    break;
                }
                ISteamUserStats* stats = SteamUserStats();
                s32 details[DETAIL_MAX];
                const UploadRecord& record = records[mUploadIndex];
                const u32 n = packDetails(record, details);
                mCallResult = 0;
                const SteamAPICall_t call =
                    stats ? stats->UploadLeaderboardScore(mBoard, store::kUploadKeepBest, record.mScore, details,
                                                          static_cast<int>(n))
                          : 0;
                if (!call) {
                    storeFailed(request);
                    break;
                }
                mUpload.set(call);
                request->mPhase = 4;
                return 0;
            }
            case 4:
                if (mCallResult == 0) return 0;
                request->mPhase = 5;
                break;
            case 5:
                ++mUploadIndex;
                request->mPhase = static_cast<u32>(mUploadIndex) < count ? 1 : 6;
                break;
            case 6:
                answer(request, [&](Listener* l) { l->onUploadDone(request->mSequence); });
                return 1;
            default:
                return reportFailed(request);
        }
    }
}

s32 KzNetRanking::stepDownload(KzNetRequest* request) {
    const s32 leaderboard = static_cast<s32>(request->getArgument(0));
    for (;;) {
        switch (request->mPhase) {
            case 0:
                mScoreList.reset();
                mScoreList.mLeaderboard = leaderboard;
                mScoreList.mSecond = static_cast<s32>(request->getArgument(1));
                if (!findBoard(leaderboard)) {
                    storeFailed(request);
                    break;
                }
                request->mPhase = 1;
                return 0;
            case 1: {
                if (mCallResult == 0) return 0;
                if (mBoard == 0) {
                    request->mPhase = 3;
                    break;
                }
                ISteamUserStats* stats = SteamUserStats();
                mCallResult = 0;
                SteamAPICall_t call = 0;
                if (stats && request->mId == REQUEST_DOWNLOAD_RANGE) {
                    call = stats->DownloadLeaderboardEntries(mBoard, store::kDownloadGlobal,
                                                             static_cast<int>(request->getArgument(1)),
                                                             static_cast<int>(request->getArgument(2)));
                } else if (stats) {
                    const KzNetUniqueId* ids = reinterpret_cast<const KzNetUniqueId*>(request->getArgument(1));
                    const u32 n = ids ? boundedCount(request->getArgument(2), USER_MAX) : 0;
                    for (u32 i = 0; i < n; ++i) mUsers[i] = ids[i].getStoreId();
                    call = stats->DownloadLeaderboardEntriesForUsers(mBoard, mUsers, static_cast<int>(n));
                }
                if (!call) {
                    storeFailed(request);
                    break;
                }
                mDownload.set(call);
                request->mPhase = 2;
                return 0;
            }
            case 2:
                if (mCallResult == 0) return 0;
                request->mPhase = 3;
                break;
            case 3:
                answer(request, [&](Listener* l) { l->onDownloadDone(request->mSequence, &mScoreList); });
                return 1;
            default:
                return reportFailed(request);
        }
    }
}

void KzNetRanking::onFound(StoreLeaderboardFoundNotice* notice) {
    Lock guard(this);
    mCallResult = 1;
    if (notice->m_bLeaderboardFound) mBoard = notice->m_hSteamLeaderboard;
}

void KzNetRanking::onUploaded(StoreScoreUploadedNotice* notice) {
    Lock guard(this);
    mCallResult = notice->m_bSuccess == 1 ? 1 : 2;
}

void KzNetRanking::onDownloaded(StoreScoresDownloadedNotice* notice) {
    Lock guard(this);
    mCallResult = 1;
    ISteamUserStats* stats = SteamUserStats();
    ISteamFriends* friends = SteamFriends();
    if (!stats) return;
    mScoreList.mTotal = stats->GetLeaderboardEntryCount(notice->m_hSteamLeaderboard);
    const u32 count = notice->m_cEntryCount > 0 ? static_cast<u32>(notice->m_cEntryCount) : 0;
    u32 received = 0;
    for (u32 i = 0; i < count && i < SCORE_MAX; ++i) {
        LeaderboardEntry_t entry{};
        s32 details[DETAIL_MAX] = {};
        if (!stats->GetDownloadedLeaderboardEntry(notice->m_hSteamLeaderboardEntries, static_cast<int>(i), &entry,
                                                  details, DETAIL_MAX))
            continue;
        Score& score = mScoreList.mScore[received++];
        score.clear();
        score.mUniqueId.setStoreId(entry.m_steamIDUser);
        std::snprintf(score.mName, sizeof(score.mName), "%s",
                      friends ? friends->GetFriendPersonaName(entry.m_steamIDUser) : "");
        score.mRank = entry.m_nGlobalRank;
        score.mScore = entry.m_nScore;
        const u32 detailCount = entry.m_cDetails > 0 ? static_cast<u32>(entry.m_cDetails) : 0;
        const u32 kept = detailCount < DETAIL_MAX ? detailCount : DETAIL_MAX;
        u32 options = detailCount ? (detailCount - 1) / 2 : 0;
        if (options > OPTION_MAX) options = OPTION_MAX;
        score.mOptionNum = static_cast<s32>(options);
        for (u32 j = 0; j < options; ++j) score.mOption[j] = unpackOption(details, kept, options, j);
    }
    mScoreList.mReceived = received;
}

template <class Deliver>
void KzNetRanking::answer(KzNetRequest* request, Deliver deliver) {
    if (!request->mIsNeedAnswer) return;
    Lock guard(this);
    if (!mpListener) return;
    if (isFatal()) {
        KzNetErrorRecord fatal;
        getFatal(&fatal);
        const u32 sequence = request->mSequence;
        switch (request->mId) {
            case REQUEST_UPLOAD:
                mpListener->onUploadError(sequence, &fatal);
                break;
            case REQUEST_QUERY:
                mpListener->onQueryError(sequence, &fatal);
                break;
            default:
                mpListener->onDownloadError(sequence, &fatal);
                break;
        }
        return;
    }
    deliver(mpListener);
}

void KzNetRanking::reportError(KzNetRequest* request, const KzNetErrorRecord* error) {
    if (!request->mIsNeedAnswer) return;
    Lock guard(this);
    if (!mpListener) return;
    KzNetErrorRecord fatal;
    if (isFatal()) {
        getFatal(&fatal);
        error = &fatal;
    }
    const u32 sequence = request->mSequence;
    switch (request->mId) {
        case REQUEST_UPLOAD:
            mpListener->onUploadError(sequence, error);
            break;
        case REQUEST_QUERY:
            mpListener->onQueryError(sequence, error);
            break;
        case REQUEST_DOWNLOAD_RANGE:
        case REQUEST_DOWNLOAD_USERS:
            mpListener->onDownloadError(sequence, error);
            break;
        default:
            break;
    }
}

void KzNetRanking::notify(KzNetRequest* request) {
    KzNetErrorRecord error;
    request->getFatal(&error);
    if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(1, &error);
    reportError(request, &error);
}
