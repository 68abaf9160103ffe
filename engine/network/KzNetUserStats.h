#pragma once
// KzNetUserStats: the one network object that talks to the store platform's
// user statistics and achievements. Requests go through its request queue;
// their results reach the registered listener under the object's lock, so a
// listener cannot be cleared while a notification is delivered to it.
#include "engine/network/KzNetRequest.h"

// Receives the results of the user-stats requests. Every notification does
// nothing in the base; the two per-item failure notifications answer 0.
class KzNetUserStatsListener {
public:
    virtual ~KzNetUserStatsListener() = default;
    virtual void onReserved() {}
    virtual void onFetchDone(u32 serial, uintptr_t word0, uintptr_t word1) {}
    virtual void onFetchFailed(u32 serial, KzNetFailure* failure) {}
    virtual void onStoreDone(u32 serial) {}
    virtual void onStoreFailed(u32 serial, KzNetFailure* failure) {}
    virtual void onGetAchievementDone(u32 serial, uintptr_t arg0, uintptr_t arg1, bool achieved) {}
    virtual void onGetAchievementFailed(u32 serial, KzNetFailure* failure, uintptr_t arg0, uintptr_t arg1) {}
    virtual void onSetAchievementDone(u32 serial, uintptr_t arg0, uintptr_t arg1) {}
    virtual void onSetAchievementFailed(u32 serial, KzNetFailure* failure, uintptr_t arg0, uintptr_t arg1) {}
    virtual void onGetAchievementsItem(u32 serial, uintptr_t arg0, u32 item, bool achieved) {}
    virtual s32 onGetAchievementsItemFailed(KzNetFailure* failure, uintptr_t arg0, u32 item) { return 0; }
    virtual void onGetAchievementsFailed(u32 serial, uintptr_t arg0) {}
    virtual void onSetAchievementsItem(u32 serial, uintptr_t arg0, u32 item) {}
    virtual s32 onSetAchievementsItemFailed(KzNetFailure* failure, uintptr_t arg0, u32 item) { return 0; }
    virtual void onSetAchievementsFailed(u32 serial, uintptr_t arg0) {}
};

class KzNetUserStats : public KzNetObject {
public:
    enum : u32 {
        REQUEST_FETCH = 1025,
        REQUEST_STORE = 1026,
        REQUEST_GET_ACHIEVEMENT = 1027,
        REQUEST_SET_ACHIEVEMENT = 1028,
        REQUEST_GET_ACHIEVEMENTS = 1029,
        REQUEST_SET_ACHIEVEMENTS = 1030,
    };

    KzNetUserStats();
    ~KzNetUserStats() override;

    // The object alive now, or null.
    static KzNetUserStats* getInstance();

    // The listener is not owned: its owner clears it before it dies.
    void setListener(KzNetUserStatsListener* listener);
    void clearListener();
    KzNetUserStatsListener* getListener() const { return mpListener; }

    s32 requestFetch(u32* outSerial);
    s32 requestStore(u32* outSerial);
    // `list` is a counted list: its first word is the number of items.
    s32 requestSetAchievements(u32* outSerial, uintptr_t word, const u32* list);

    KzNetRequestQueue& getRequestQueue() { return mRequests; }

    // Forwarders, called by the request steps.
    void notifyFetchDone(KzNetRequest* request, uintptr_t word0, uintptr_t word1);
    void notifyFetchFailed(KzNetRequest* request, KzNetFailure* failure);
    void notifyStoreDone(KzNetRequest* request);
    void notifyStoreFailed(KzNetRequest* request, KzNetFailure* failure);
    void notifyGetAchievementDone(KzNetRequest* request, uintptr_t arg0, uintptr_t arg1, bool achieved);
    void notifyGetAchievementFailed(KzNetRequest* request, KzNetFailure* failure, uintptr_t arg0, uintptr_t arg1);
    void notifySetAchievementDone(KzNetRequest* request, uintptr_t arg0, uintptr_t arg1);
    void notifySetAchievementFailed(KzNetRequest* request, KzNetFailure* failure, uintptr_t arg0, uintptr_t arg1);
    void notifyGetAchievementsItem(KzNetRequest* request, uintptr_t arg0, u32 item, bool achieved);
    s32 notifyGetAchievementsItemFailed(KzNetFailure* failure, uintptr_t arg0, u32 item);
    void notifyGetAchievementsFailed(KzNetRequest* request, uintptr_t arg0);
    void notifySetAchievementsItem(KzNetRequest* request, uintptr_t arg0, u32 item);
    s32 notifySetAchievementsItemFailed(KzNetFailure* failure, uintptr_t arg0, u32 item);
    void notifySetAchievementsFailed(KzNetRequest* request, uintptr_t arg0);

private:
    // Calls `deliver(listener, serial)` under the lock when the request asks
    // for notification and a listener is set.
    template <class Deliver>
    void forward(KzNetRequest* request, Deliver deliver);
    template <class Deliver>
    s32 forwardResult(Deliver deliver);

    KzNetRequestQueue mRequests;
    KzNetUserStatsListener* mpListener = nullptr;
};
