#include "engine/network/KzNetUserStats.h"

namespace {
KzNetUserStats* gpUserStats = nullptr;
}  // namespace

KzNetUserStats::KzNetUserStats() { gpUserStats = this; }

KzNetUserStats::~KzNetUserStats() {
    if (gpUserStats == this) gpUserStats = nullptr;
}

KzNetUserStats* KzNetUserStats::getInstance() { return gpUserStats; }

void KzNetUserStats::setListener(KzNetUserStatsListener* listener) {
    lock();
    mpListener = listener;
    unlock();
}

void KzNetUserStats::clearListener() { setListener(nullptr); }

s32 KzNetUserStats::requestFetch(u32* outSerial) {
    return KzNetRequestQueue::post(&mRequests, outSerial, REQUEST_FETCH, 1, 0);
}

s32 KzNetUserStats::requestStore(u32* outSerial) {
    return KzNetRequestQueue::post(&mRequests, outSerial, REQUEST_STORE, 1, 0);
}

s32 KzNetUserStats::requestSetAchievements(u32* outSerial, uintptr_t word, const u32* list) {
    const uintptr_t args[2] = {word, reinterpret_cast<uintptr_t>(list)};
    return KzNetRequestQueue::post(&mRequests, outSerial, REQUEST_SET_ACHIEVEMENTS, 1, 2, args);
}

template <class Deliver>
void KzNetUserStats::forward(KzNetRequest* request, Deliver deliver) {
    if (!request->wantsNotify()) return;
    lock();
    if (mpListener) deliver(mpListener, request->getSerial());
    unlock();
}

template <class Deliver>
s32 KzNetUserStats::forwardResult(Deliver deliver) {
    lock();
    const s32 result = mpListener ? deliver(mpListener) : 0;
    unlock();
    return result;
}

void KzNetUserStats::notifyFetchDone(KzNetRequest* request, uintptr_t word0, uintptr_t word1) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onFetchDone(serial, word0, word1); });
}

void KzNetUserStats::notifyFetchFailed(KzNetRequest* request, KzNetFailure* failure) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onFetchFailed(serial, failure); });
}

void KzNetUserStats::notifyStoreDone(KzNetRequest* request) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onStoreDone(serial); });
}

void KzNetUserStats::notifyStoreFailed(KzNetRequest* request, KzNetFailure* failure) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onStoreFailed(serial, failure); });
}

void KzNetUserStats::notifyGetAchievementDone(KzNetRequest* request, uintptr_t arg0, uintptr_t arg1, bool achieved) {
    forward(request,
            [&](KzNetUserStatsListener* l, u32 serial) { l->onGetAchievementDone(serial, arg0, arg1, achieved); });
}

void KzNetUserStats::notifyGetAchievementFailed(KzNetRequest* request, KzNetFailure* failure, uintptr_t arg0,
                                                uintptr_t arg1) {
    forward(request,
            [&](KzNetUserStatsListener* l, u32 serial) { l->onGetAchievementFailed(serial, failure, arg0, arg1); });
}

void KzNetUserStats::notifySetAchievementDone(KzNetRequest* request, uintptr_t arg0, uintptr_t arg1) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onSetAchievementDone(serial, arg0, arg1); });
}

void KzNetUserStats::notifySetAchievementFailed(KzNetRequest* request, KzNetFailure* failure, uintptr_t arg0,
                                                uintptr_t arg1) {
    forward(request,
            [&](KzNetUserStatsListener* l, u32 serial) { l->onSetAchievementFailed(serial, failure, arg0, arg1); });
}

void KzNetUserStats::notifyGetAchievementsItem(KzNetRequest* request, uintptr_t arg0, u32 item, bool achieved) {
    forward(request,
            [&](KzNetUserStatsListener* l, u32 serial) { l->onGetAchievementsItem(serial, arg0, item, achieved); });
}

s32 KzNetUserStats::notifyGetAchievementsItemFailed(KzNetFailure* failure, uintptr_t arg0, u32 item) {
    return forwardResult([&](KzNetUserStatsListener* l) { return l->onGetAchievementsItemFailed(failure, arg0, item); });
}

void KzNetUserStats::notifyGetAchievementsFailed(KzNetRequest* request, uintptr_t arg0) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onGetAchievementsFailed(serial, arg0); });
}

void KzNetUserStats::notifySetAchievementsItem(KzNetRequest* request, uintptr_t arg0, u32 item) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onSetAchievementsItem(serial, arg0, item); });
}

s32 KzNetUserStats::notifySetAchievementsItemFailed(KzNetFailure* failure, uintptr_t arg0, u32 item) {
    return forwardResult([&](KzNetUserStatsListener* l) { return l->onSetAchievementsItemFailed(failure, arg0, item); });
}

void KzNetUserStats::notifySetAchievementsFailed(KzNetRequest* request, uintptr_t arg0) {
    forward(request, [&](KzNetUserStatsListener* l, u32 serial) { l->onSetAchievementsFailed(serial, arg0); });
}
