#pragma once
// KzNetUserStats: the network layer's service for the store platform's user
// statistics and achievements. Requests run through its request queue,
// which the network root's tick updates; their results reach the registered
// listener under the object's lock, so a listener cannot be cleared while a
// notification is delivered to it. The network root makes the one instance.
//
// Requests (argument 0 of 1027-1030 is a tag passed back unchanged):
//   1025, 1026  report only
//   1027, 1028  read / set one achievement (tag, number)
//   1029, 1030  read / set each achievement of a list (tag, list: s32 count,
//               then that many numbers)
// Achievement n is named by the platform state's achievement format ("%d").
#include "engine/network/KzNetRequest.h"

namespace nNetwork {
struct PeerSet;
}

// Receives the results of the requests. Every notification does nothing in
// the base; the two per-item failure notifications answer 0.
class KzNetUserStatsListener {
public:
    virtual ~KzNetUserStatsListener() = default;
    virtual void onReserved() {}
    virtual void onFetchDone(u32 serial, uintptr_t word0, uintptr_t word1) {}
    virtual void onFetchFailed(u32 serial, KzNetErrorRecord* failure) {}
    virtual void onStoreDone(u32 serial) {}
    virtual void onStoreFailed(u32 serial, KzNetErrorRecord* failure) {}
    virtual void onGetAchievementDone(u32 serial, uintptr_t arg0, uintptr_t arg1, bool achieved) {}
    virtual void onGetAchievementFailed(u32 serial, KzNetErrorRecord* failure, uintptr_t arg0, uintptr_t arg1) {}
    virtual void onSetAchievementDone(u32 serial, uintptr_t arg0, uintptr_t arg1) {}
    virtual void onSetAchievementFailed(u32 serial, KzNetErrorRecord* failure, uintptr_t arg0, uintptr_t arg1) {}
    virtual void onGetAchievementsItem(u32 serial, uintptr_t arg0, u32 item, bool achieved) {}
    virtual s32 onGetAchievementsItemFailed(KzNetErrorRecord* failure, uintptr_t arg0, u32 item) { return 0; }
    virtual void onGetAchievementsFailed(u32 serial, uintptr_t arg0) {}
    virtual void onSetAchievementsItem(u32 serial, uintptr_t arg0, u32 item) {}
    virtual s32 onSetAchievementsItemFailed(KzNetErrorRecord* failure, uintptr_t arg0, u32 item) { return 0; }
    virtual void onSetAchievementsFailed(u32 serial, uintptr_t arg0) {}
};

class KzNetUserStats : public KzNetObject, public KzNetRequestHandler {
public:
    enum : s32 {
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
    s32 requestSetAchievements(u32* outSerial, uintptr_t word, const s32* list);

    // Runs the request queue (from the network root's tick).
    void update();
    KzNetRequestQueue& getRequestQueue() { return mRequests; }

    // Forwarders, called by the request steps.
    void notifyFetchDone(KzNetRequest* request, uintptr_t word0, uintptr_t word1);
    void notifyFetchFailed(KzNetRequest* request, KzNetErrorRecord* failure);
    void notifyStoreDone(KzNetRequest* request);
    void notifyStoreFailed(KzNetRequest* request, KzNetErrorRecord* failure);
    void notifyGetAchievementDone(KzNetRequest* request, uintptr_t arg0, uintptr_t arg1, bool achieved);
    void notifyGetAchievementFailed(KzNetRequest* request, KzNetErrorRecord* failure, uintptr_t arg0, uintptr_t arg1);
    void notifySetAchievementDone(KzNetRequest* request, uintptr_t arg0, uintptr_t arg1);
    void notifySetAchievementFailed(KzNetRequest* request, KzNetErrorRecord* failure, uintptr_t arg0, uintptr_t arg1);
    void notifyGetAchievementsItem(KzNetRequest* request, uintptr_t arg0, u32 item, bool achieved);
    s32 notifyGetAchievementsItemFailed(KzNetErrorRecord* failure, uintptr_t arg0, u32 item);
    void notifyGetAchievementsFailed(KzNetRequest* request, uintptr_t arg0);
    void notifySetAchievementsItem(KzNetRequest* request, uintptr_t arg0, u32 item);
    s32 notifySetAchievementsItemFailed(KzNetErrorRecord* failure, uintptr_t arg0, u32 item);
    void notifySetAchievementsFailed(KzNetRequest* request, uintptr_t arg0);

    // The request handler.
    bool canStart(KzNetRequest* request) override;
    s32 onStart(KzNetRequest* request) override;
    s32 step(KzNetRequest* request) override;
    void onFinish(KzNetRequest* request) override {}
    void notify(KzNetRequest* request) override;

private:
    // Calls `deliver(listener, serial)` under the lock when the request asks
    // for notification and a listener is set.
    template <class Deliver>
    void forward(KzNetRequest* request, Deliver deliver);
    template <class Deliver>
    s32 forwardResult(Deliver deliver);
    // The store's statistics can be read and written.
    bool statsAvailable() const;
    // The store name of achievement `number`.
    void achievementName(s32 number, char* out, u32 size) const;

    nNetwork::PeerSet* mpSet;
    KzNetUserStatsListener* mpListener = nullptr;
    KzNetRequestQueue mRequests;
};
