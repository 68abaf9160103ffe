#include "engine/network_service/KzNetUserStats.h"

#include <cstdio>

#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/win32/Clock.h"

namespace {

bool netUserStatsIsOwnKind(s32 kind) {
    return kind >= KzNetUserStats::REQUEST_REPORT && kind <= KzNetUserStats::REQUEST_SET_LIST;
}

const s32* listOf(const KzNetRequest* request) { return reinterpret_cast<const s32*>(request->getArgument(1)); }

}  // namespace

KzNetUserStats::KzNetUserStats() : mpSet(&nNetwork::PeerSet::current()), mRequests(this) {
    mpSet->mpUserStats = this;
    SteamAPI_RegisterCallback(&mStatsStored, StoreStatsStoredNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mAchievementStored, StoreAchievementStoredNotice::k_iCallback);
}

KzNetUserStats::~KzNetUserStats() {
    if (mRequests.isBusy()) {
        setFatal(ERROR_CLOSING, 0, KZ_NET_NO_NATIVE);
        while (mRequests.isBusy()) {
            if (KzNetRoot* root = mpSet->mpRoot) root->tick(this);
            mRequests.update();
            if (mRequests.isBusy()) Sleep(17);
        }
    }
    {
        Lock guard(this);
        if (mpListener) mpListener->onDetach();
    }
    if (mpSet->mpUserStats == this) mpSet->mpUserStats = nullptr;
    if (mAchievementStored.isRegistered()) SteamAPI_UnregisterCallback(&mAchievementStored);
    if (mStatsStored.isRegistered()) SteamAPI_UnregisterCallback(&mStatsStored);
}

KzNetUserStats* KzNetUserStats::getInstance() { return nNetwork::PeerSet::current().mpUserStats; }

void KzNetUserStats::setListener(KzNetUserStatsListener* listener) {
    Lock guard(this);
    mpListener = listener;
}

void KzNetUserStats::clearListener() { setListener(nullptr); }

s32 KzNetUserStats::postReport(u32* sequenceOut) {
    return mRequests.post(sequenceOut, REQUEST_REPORT, KzNetRequestQueue::FLAG_NEED_ANSWER);
}

s32 KzNetUserStats::postSecondReport(u32* sequenceOut) {
    return mRequests.post(sequenceOut, REQUEST_SECOND_REPORT, KzNetRequestQueue::FLAG_NEED_ANSWER);
}

s32 KzNetUserStats::postReadOne(u32* sequenceOut, uintptr_t tag, s32 number) {
    return mRequests.post(sequenceOut, REQUEST_READ_ONE, KzNetRequestQueue::FLAG_NEED_ANSWER,
                          {tag, static_cast<uintptr_t>(static_cast<intptr_t>(number))});
}

s32 KzNetUserStats::postSetOne(u32* sequenceOut, uintptr_t tag, s32 number) {
    return mRequests.post(sequenceOut, REQUEST_SET_ONE, KzNetRequestQueue::FLAG_NEED_ANSWER,
                          {tag, static_cast<uintptr_t>(static_cast<intptr_t>(number))});
}

s32 KzNetUserStats::postReadList(u32* sequenceOut, uintptr_t tag, const s32* list) {
    return mRequests.post(sequenceOut, REQUEST_READ_LIST, KzNetRequestQueue::FLAG_NEED_ANSWER,
                          {tag, reinterpret_cast<uintptr_t>(list)});
}

s32 KzNetUserStats::postSetList(u32* sequenceOut, uintptr_t tag, const s32* list) {
    return mRequests.post(sequenceOut, REQUEST_SET_LIST, KzNetRequestQueue::FLAG_NEED_ANSWER,
                          {tag, reinterpret_cast<uintptr_t>(list)});
}

void KzNetUserStats::update() { mRequests.update(); }

bool KzNetUserStats::statsAvailable() const {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return SteamUserStats() && platform && platform->isStatsReceived();
}

bool KzNetUserStats::readAchievement(s32 number) const {
    char name[ACHIEVEMENT_NAME_SIZE];
    achievementName(number, name, sizeof(name));
    bool achieved = false;
    SteamUserStats()->GetAchievement(name, &achieved);
    return achieved;
}

void KzNetUserStats::setAchievement(s32 number) const {
    char name[ACHIEVEMENT_NAME_SIZE];
    achievementName(number, name, sizeof(name));
    SteamUserStats()->SetAchievement(name);
}

void KzNetUserStats::achievementName(s32 number, char* out, u32 size) const {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    std::snprintf(out, size, platform ? platform->getAchievementFormat() : "%d", number);
}

s32 KzNetUserStats::listCount(const s32* list) const {
    if (!list || list[0] < 0) return 0;
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    const s32 known = platform ? platform->getAchievementCount() : 0;
    const s32 cap = known > 0 ? known : LIST_MAX;
    return list[0] < cap ? list[0] : cap;
}

void KzNetUserStats::onStatsStored(StoreStatsStoredNotice*) {
    if (ISteamUtils* utils = SteamUtils()) (void)utils->GetAppID();
}

void KzNetUserStats::onAchievementStored(StoreAchievementStoredNotice*) {
    if (ISteamUtils* utils = SteamUtils()) (void)utils->GetAppID();
}

bool KzNetUserStats::canStart(KzNetRequest* request) {
    switch (request->mId) {
        case REQUEST_REPORT:
            return !mRequests.isRunning(REQUEST_SECOND_REPORT);
        case REQUEST_SECOND_REPORT:
            return !mRequests.isRunning(REQUEST_REPORT);
        case REQUEST_READ_ONE:
        case REQUEST_SET_ONE:
        case REQUEST_READ_LIST:
        case REQUEST_SET_LIST:
            for (s32 kind = REQUEST_REPORT; kind <= REQUEST_SET_LIST; ++kind)
                if (kind != request->mId && mRequests.isRunning(kind)) return false;
            return true;
        default:
            return true;
    }
}

s32 KzNetUserStats::onStart(KzNetRequest* request) {
    if (!isFatal()) return 0;
    request->copyFatalFrom(this);
    return netUserStatsIsOwnKind(request->mId) ? -1 : 0;
}

s32 KzNetUserStats::step(KzNetRequest* request) {
    if (!netUserStatsIsOwnKind(request->mId)) return 0;
    // A service that became fatal after the push fails what it still holds.
    if (isFatal()) {
        request->copyFatalFrom(this);
        notify(request);
        return -1;
    }
    const uintptr_t tag = request->getArgument(0);
    const u32 sequence = request->mSequence;
    const KzNetErrorRecord none;
    switch (request->mId) {
        case REQUEST_REPORT:
            answer(request, [&](KzNetUserStatsListener* l) { l->onReportDone(sequence, 0, 0); });
            return 1;
        case REQUEST_SECOND_REPORT:
            answer(request, [&](KzNetUserStatsListener* l) { l->onSecondReportDone(sequence); });
            return 1;
        case REQUEST_READ_ONE: {
            const s32 number = static_cast<s32>(request->getArgument(1));
            if (!statsAvailable()) {
                answer(request, [&](KzNetUserStatsListener* l) { l->onReadOneFailed(sequence, &none, tag, number); });
                return -1;
            }
            const bool achieved = readAchievement(number);
            answer(request, [&](KzNetUserStatsListener* l) { l->onReadOneDone(sequence, tag, number, achieved); });
            return 1;
        }
        case REQUEST_SET_ONE: {
            const s32 number = static_cast<s32>(request->getArgument(1));
            if (!statsAvailable()) {
                answer(request, [&](KzNetUserStatsListener* l) { l->onSetOneFailed(sequence, &none, tag, number); });
                return -1;
            }
            setAchievement(number);
            mpSet->mpPlatformState->setStorePending();
            answer(request, [&](KzNetUserStatsListener* l) { l->onSetOneDone(sequence, tag, number); });
            return 1;
        }
        case REQUEST_READ_LIST: {
            const s32* list = listOf(request);
            const s32 count = listCount(list);
            for (s32 i = 0; i < count; ++i) {
                const s32 number = list[1 + i];
                if (statsAvailable()) {
                    const bool achieved = readAchievement(number);
                    report([&](KzNetUserStatsListener* l) { l->onListEntryRead(tag, number, achieved); });
                } else {
                    report([&](KzNetUserStatsListener* l) { l->onListEntryNotRead(&none, tag, number); });
                }
            }
            answer(request, [&](KzNetUserStatsListener* l) { l->onReadListDone(sequence, tag); });
            return 1;
        }
        case REQUEST_SET_LIST: {
            const s32* list = listOf(request);
            const s32 count = listCount(list);
            for (s32 i = 0; i < count; ++i) {
                const s32 number = list[1 + i];
                if (statsAvailable()) {
                    setAchievement(number);
                    report([&](KzNetUserStatsListener* l) { l->onListEntrySet(tag, number); });
                } else {
                    report([&](KzNetUserStatsListener* l) { l->onListEntryNotSet(&none, tag, number); });
                }
            }
            if (count > 0 && mpSet->mpPlatformState) mpSet->mpPlatformState->setStorePending();
            answer(request, [&](KzNetUserStatsListener* l) { l->onSetListDone(sequence, tag); });
            return 1;
        }
        default:
            return 0;
    }
}

void KzNetUserStats::notify(KzNetRequest* request) {
    KzNetErrorRecord error;
    request->getFatal(&error);
    if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(1, &error);
    const uintptr_t tag = request->getArgument(0);
    const u32 sequence = request->mSequence;
    const s32 number = static_cast<s32>(request->getArgument(1));
    switch (request->mId) {
        case REQUEST_REPORT:
            answer(request, [&](KzNetUserStatsListener* l) { l->onReportFailed(sequence, &error); });
            break;
        case REQUEST_SECOND_REPORT:
            answer(request, [&](KzNetUserStatsListener* l) { l->onSecondReportFailed(sequence, &error); });
            break;
        case REQUEST_READ_ONE:
            answer(request, [&](KzNetUserStatsListener* l) { l->onReadOneFailed(sequence, &error, tag, number); });
            break;
        case REQUEST_SET_ONE:
            answer(request, [&](KzNetUserStatsListener* l) { l->onSetOneFailed(sequence, &error, tag, number); });
            break;
        case REQUEST_READ_LIST:
        case REQUEST_SET_LIST: {
            const s32* list = listOf(request);
            const s32 count = listCount(list);
            const bool read = request->mId == REQUEST_READ_LIST;
            for (s32 i = 0; i < count; ++i) {
                const s32 entry = list[1 + i];
                if (read) {
                    report([&](KzNetUserStatsListener* l) { l->onListEntryNotRead(&error, tag, entry); });
                } else {
                    report([&](KzNetUserStatsListener* l) { l->onListEntryNotSet(&error, tag, entry); });
                }
            }
            if (read) {
                answer(request, [&](KzNetUserStatsListener* l) { l->onReadListDone(sequence, tag); });
            } else {
                answer(request, [&](KzNetUserStatsListener* l) { l->onSetListDone(sequence, tag); });
            }
            break;
        }
        default:
            break;
    }
}

template <class Deliver>
void KzNetUserStats::report(Deliver deliver) {
    Lock guard(this);
    if (mpListener) deliver(mpListener);
}

template <class Deliver>
void KzNetUserStats::answer(KzNetRequest* request, Deliver deliver) {
    if (!request->mIsNeedAnswer) return;
    report(deliver);
}
