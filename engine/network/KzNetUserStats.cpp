#include "engine/network/KzNetUserStats.h"

#include <cstdio>

#include "engine/network/KzNetPlatformState.h"
#include "engine/network/nNetworkPeerSet.h"
#include "platform/store/Store.h"

namespace {

bool isOwnKind(s32 kind) { return kind >= KzNetUserStats::REQUEST_FETCH && kind <= KzNetUserStats::REQUEST_SET_ACHIEVEMENTS; }

// The numbers of a counted list argument, or none for a null list or a
// negative count.
struct CountedList {
    const s32* numbers = nullptr;
    s32 count = 0;
    explicit CountedList(uintptr_t word) {
        const s32* list = reinterpret_cast<const s32*>(word);
        if (!list || list[0] < 0) return;
        count = list[0];
        numbers = list + 1;
    }
};

}  // namespace

KzNetUserStats::KzNetUserStats() : mpSet(&nNetwork::PeerSet::current()), mRequests(this) {
    mpSet->mpUserStats = this;
}

KzNetUserStats::~KzNetUserStats() {
    if (mpSet->mpUserStats == this) mpSet->mpUserStats = nullptr;
}

KzNetUserStats* KzNetUserStats::getInstance() { return nNetwork::PeerSet::current().mpUserStats; }

void KzNetUserStats::setListener(KzNetUserStatsListener* listener) {
    Lock guard(this);
    mpListener = listener;
}

void KzNetUserStats::clearListener() { setListener(nullptr); }

s32 KzNetUserStats::requestFetch(u32* outSerial) {
    return mRequests.push(outSerial, REQUEST_FETCH, KzNetRequestQueue::FLAG_NEED_ANSWER);
}

s32 KzNetUserStats::requestStore(u32* outSerial) {
    return mRequests.push(outSerial, REQUEST_STORE, KzNetRequestQueue::FLAG_NEED_ANSWER);
}

s32 KzNetUserStats::requestSetAchievements(u32* outSerial, uintptr_t word, const s32* list) {
    return mRequests.push(outSerial, REQUEST_SET_ACHIEVEMENTS, KzNetRequestQueue::FLAG_NEED_ANSWER,
                          {word, reinterpret_cast<uintptr_t>(list)});
}

void KzNetUserStats::update() { mRequests.update(); }

bool KzNetUserStats::statsAvailable() const {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return SteamUserStats() && platform && platform->isStatsReceived();
}

void KzNetUserStats::achievementName(s32 number, char* out, u32 size) const {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    std::snprintf(out, size, platform ? platform->getAchievementFormat() : "%d", number);
}

bool KzNetUserStats::canStart(KzNetRequest* request) {
    switch (request->mId) {
        case REQUEST_FETCH:
            return !mRequests.isRunning(REQUEST_STORE);
        case REQUEST_STORE:
            return !mRequests.isRunning(REQUEST_FETCH);
        case REQUEST_GET_ACHIEVEMENT:
        case REQUEST_SET_ACHIEVEMENT:
        case REQUEST_GET_ACHIEVEMENTS:
        case REQUEST_SET_ACHIEVEMENTS:
            for (s32 kind = REQUEST_FETCH; kind <= REQUEST_SET_ACHIEVEMENTS; ++kind)
                if (kind != request->mId && mRequests.isRunning(kind)) return false;
            return true;
        default:
            return true;
    }
}

s32 KzNetUserStats::onStart(KzNetRequest* request) {
    if (!isFatal()) return 0;
    KzNetErrorRecord fatal;
    getFatal(&fatal);
    request->setFatalError(&fatal);
    return isOwnKind(request->mId) ? -1 : 0;
}

s32 KzNetUserStats::step(KzNetRequest* request) {
    const uintptr_t tag = request->getArgument(0);
    KzNetErrorRecord none;
    char name[64];
    ISteamUserStats* stats = SteamUserStats();
    switch (request->mId) {
        case REQUEST_FETCH:
            notifyFetchDone(request, 0, 0);
            return 1;
        case REQUEST_STORE:
            notifyStoreDone(request);
            return 1;
        case REQUEST_GET_ACHIEVEMENT: {
            const uintptr_t number = request->getArgument(1);
            if (!statsAvailable()) {
                notifyGetAchievementFailed(request, &none, tag, number);
                return -1;
            }
            achievementName(static_cast<s32>(number), name, sizeof(name));
            bool achieved = false;
            stats->GetAchievement(name, &achieved);
            notifyGetAchievementDone(request, tag, number, achieved);
            return 1;
        }
        case REQUEST_SET_ACHIEVEMENT: {
            const uintptr_t number = request->getArgument(1);
            if (!statsAvailable()) {
                notifySetAchievementFailed(request, &none, tag, number);
                return -1;
            }
            achievementName(static_cast<s32>(number), name, sizeof(name));
            stats->SetAchievement(name);
            mpSet->mpPlatformState->setStorePending();
            notifySetAchievementDone(request, tag, number);
            return 1;
        }
        case REQUEST_GET_ACHIEVEMENTS: {
            const CountedList list(request->getArgument(1));
            for (s32 i = 0; i < list.count; ++i) {
                const u32 number = static_cast<u32>(list.numbers[i]);
                if (statsAvailable()) {
                    achievementName(list.numbers[i], name, sizeof(name));
                    bool achieved = false;
                    stats->GetAchievement(name, &achieved);
                    notifyGetAchievementsItem(request, tag, number, achieved);
                } else {
                    notifyGetAchievementsItemFailed(&none, tag, number);
                }
            }
            notifyGetAchievementsFailed(request, tag);
            return 1;
        }
        case REQUEST_SET_ACHIEVEMENTS: {
            const CountedList list(request->getArgument(1));
            for (s32 i = 0; i < list.count; ++i) {
                const u32 number = static_cast<u32>(list.numbers[i]);
                if (statsAvailable()) {
                    achievementName(list.numbers[i], name, sizeof(name));
                    stats->SetAchievement(name);
                    notifySetAchievementsItem(request, tag, number);
                } else {
                    notifySetAchievementsItemFailed(&none, tag, number);
                }
            }
            if (list.count > 0 && mpSet->mpPlatformState) mpSet->mpPlatformState->setStorePending();
            notifySetAchievementsFailed(request, tag);
            return 1;
        }
        default:
            return 0;
    }
}

void KzNetUserStats::notify(KzNetRequest* request) {
    KzNetErrorRecord error;
    request->getFatal(&error);
    const uintptr_t tag = request->getArgument(0);
    switch (request->mId) {
        case REQUEST_FETCH:
            notifyFetchFailed(request, &error);
            break;
        case REQUEST_STORE:
            notifyStoreFailed(request, &error);
            break;
        case REQUEST_GET_ACHIEVEMENT:
            notifyGetAchievementFailed(request, &error, tag, request->getArgument(1));
            break;
        case REQUEST_SET_ACHIEVEMENT:
            notifySetAchievementFailed(request, &error, tag, request->getArgument(1));
            break;
        case REQUEST_GET_ACHIEVEMENTS:
        case REQUEST_SET_ACHIEVEMENTS: {
            const CountedList list(request->getArgument(1));
            const bool get = request->mId == REQUEST_GET_ACHIEVEMENTS;
            for (s32 i = 0; i < list.count; ++i) {
                if (get) {
                    notifyGetAchievementsItemFailed(&error, tag, static_cast<u32>(list.numbers[i]));
                } else {
                    notifySetAchievementsItemFailed(&error, tag, static_cast<u32>(list.numbers[i]));
                }
            }
            if (get) {
                notifyGetAchievementsFailed(request, tag);
            } else {
                notifySetAchievementsFailed(request, tag);
            }
            break;
        }
        default:
            break;
    }
}

template <class Deliver>
void KzNetUserStats::forward(KzNetRequest* request, Deliver deliver) {
    if (!request->mIsNeedAnswer) return;
    Lock guard(this);
    if (mpListener) deliver(mpListener, request->mSequence);
}

template <class Deliver>
s32 KzNetUserStats::forwardResult(Deliver deliver) {
    Lock guard(this);
    return mpListener ? deliver(mpListener) : 0;
}

void KzNetUserStats::notifyFetchDone(KzNetRequest* request, uintptr_t word0, uintptr_t word1) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onFetchDone(serial, word0, word1); });
}

void KzNetUserStats::notifyFetchFailed(KzNetRequest* request, KzNetErrorRecord* failure) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onFetchFailed(serial, failure); });
}

void KzNetUserStats::notifyStoreDone(KzNetRequest* request) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onStoreDone(serial); });
}

void KzNetUserStats::notifyStoreFailed(KzNetRequest* request, KzNetErrorRecord* failure) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onStoreFailed(serial, failure); });
}

void KzNetUserStats::notifyGetAchievementDone(KzNetRequest* request, uintptr_t arg0, uintptr_t arg1, bool achieved) {
    forward(request,
            [&](KzNetUserStatsListener* l, u32 serial) { l->onGetAchievementDone(serial, arg0, arg1, achieved); });
}

void KzNetUserStats::notifyGetAchievementFailed(KzNetRequest* request, KzNetErrorRecord* failure, uintptr_t arg0,
                                                uintptr_t arg1) {
    forward(request,
            [&](KzNetUserStatsListener* l, u32 serial) { l->onGetAchievementFailed(serial, failure, arg0, arg1); });
}

void KzNetUserStats::notifySetAchievementDone(KzNetRequest* request, uintptr_t arg0, uintptr_t arg1) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onSetAchievementDone(serial, arg0, arg1); });
}

void KzNetUserStats::notifySetAchievementFailed(KzNetRequest* request, KzNetErrorRecord* failure, uintptr_t arg0,
                                                uintptr_t arg1) {
    forward(request,
            [&](KzNetUserStatsListener* l, u32 serial) { l->onSetAchievementFailed(serial, failure, arg0, arg1); });
}

void KzNetUserStats::notifyGetAchievementsItem(KzNetRequest* request, uintptr_t arg0, u32 item, bool achieved) {
    forward(request,
            [&](KzNetUserStatsListener* l, u32 serial) { l->onGetAchievementsItem(serial, arg0, item, achieved); });
}

s32 KzNetUserStats::notifyGetAchievementsItemFailed(KzNetErrorRecord* failure, uintptr_t arg0, u32 item) {
    return forwardResult([&](KzNetUserStatsListener* l) { return l->onGetAchievementsItemFailed(failure, arg0, item); });
}

void KzNetUserStats::notifyGetAchievementsFailed(KzNetRequest* request, uintptr_t arg0) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onGetAchievementsFailed(serial, arg0); });
}

void KzNetUserStats::notifySetAchievementsItem(KzNetRequest* request, uintptr_t arg0, u32 item) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onSetAchievementsItem(serial, arg0, item); });
}

s32 KzNetUserStats::notifySetAchievementsItemFailed(KzNetErrorRecord* failure, uintptr_t arg0, u32 item) {
    return forwardResult([&](KzNetUserStatsListener* l) { return l->onSetAchievementsItemFailed(failure, arg0, item); });
}

void KzNetUserStats::notifySetAchievementsFailed(KzNetRequest* request, uintptr_t arg0) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onSetAchievementsFailed(serial, arg0); });
}
