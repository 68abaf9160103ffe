#pragma once
// KzNetUserStats: the network layer's service for the store platform's
// achievements. Requests run through its request queue, which the network
// root's tick updates; their results reach the one listener (the network
// system's achievement object) under the object's lock, so a listener cannot
// be cleared while a report is delivered to it. The network root makes the
// one instance and publishes it in the current peer set.
//
// Requests (argument 0 of 1027-1030 is a tag passed back unchanged):
//   1025, 1026  report only
//   1027, 1028  read / set one achievement (tag, number)
//   1029, 1030  read / set each achievement of a list (tag, list: s32 count,
//               then that many numbers; a negative count is refused, a count
//               above the title's achievement count is cut to it)
// Achievement n is named by the platform state's achievement format ("%d").
#include "engine/network_service/KzNetRequest.h"
#include "platform/store/Store.h"

namespace nNetwork {
struct PeerSet;
}

// Receives the results of the requests. "sequence" is the request's
// sequence number; reports that carry one come only for requests that asked
// for an answer. Every report does nothing in the base.
class KzNetUserStatsListener {
public:
    virtual ~KzNetUserStatsListener() = default;
    // The service is being destroyed.
    virtual void onDetach() {}
    virtual void onReportDone(u32 sequence, uintptr_t a, uintptr_t b) {}
    virtual void onReportFailed(u32 sequence, const KzNetErrorRecord* error) {}
    virtual void onSecondReportDone(u32 sequence) {}
    virtual void onSecondReportFailed(u32 sequence, const KzNetErrorRecord* error) {}
    virtual void onReadOneDone(u32 sequence, uintptr_t tag, s32 number, bool achieved) {}
    virtual void onReadOneFailed(u32 sequence, const KzNetErrorRecord* error, uintptr_t tag, s32 number) {}
    virtual void onSetOneDone(u32 sequence, uintptr_t tag, s32 number) {}
    virtual void onSetOneFailed(u32 sequence, const KzNetErrorRecord* error, uintptr_t tag, s32 number) {}
    virtual void onListEntryRead(uintptr_t tag, s32 number, bool achieved) {}
    virtual void onListEntryNotRead(const KzNetErrorRecord* error, uintptr_t tag, s32 number) {}
    virtual void onReadListDone(u32 sequence, uintptr_t tag) {}
    virtual void onListEntrySet(uintptr_t tag, s32 number) {}
    virtual void onListEntryNotSet(const KzNetErrorRecord* error, uintptr_t tag, s32 number) {}
    virtual void onSetListDone(u32 sequence, uintptr_t tag) {}
};

class KzNetUserStats : public KzNetObject, public KzNetRequestHandler {
public:
    enum : s32 {
        REQUEST_REPORT = 1025,
        REQUEST_SECOND_REPORT = 1026,
        REQUEST_READ_ONE = 1027,
        REQUEST_SET_ONE = 1028,
        REQUEST_READ_LIST = 1029,
        REQUEST_SET_LIST = 1030,
    };
    enum : s32 {
        // Requests were still queued when the service was destroyed.
        ERROR_CLOSING = static_cast<s32>(0x800B0006u),
    };
    // The most numbers a list is read with when the title's achievement
    // count is not known.
    static constexpr s32 LIST_MAX = 1024;

    KzNetUserStats();
    // Drains the queue (failing what is left with ERROR_CLOSING), tells the
    // listener it is detached and leaves the store's callbacks.
    ~KzNetUserStats() override;

    // The object alive now, or null.
    static KzNetUserStats* getInstance();

    // The listener is not owned: its owner clears it before it dies.
    void setListener(KzNetUserStatsListener* listener);
    void clearListener();
    KzNetUserStatsListener* getListener() const { return mpListener; }

    // Each pushes its kind with the need-answer flag; the answer is the
    // sequence number (0 when the queue was full). `sequenceOut` may be null.
    s32 postReport(u32* sequenceOut);
    s32 postSecondReport(u32* sequenceOut);
    s32 postReadOne(u32* sequenceOut, uintptr_t tag, s32 number);
    s32 postSetOne(u32* sequenceOut, uintptr_t tag, s32 number);
    // `list` is a counted list (its first word the number of items) that
    // must live until the request has run.
    s32 postReadList(u32* sequenceOut, uintptr_t tag, const s32* list);
    s32 postSetList(u32* sequenceOut, uintptr_t tag, const s32* list);

    // Runs the request queue (from the network root's tick).
    void update();
    KzNetRequestQueue& getRequestQueue() { return mRequests; }

    // The request handler.
    bool canStart(KzNetRequest* request) override;
    s32 onStart(KzNetRequest* request) override;
    s32 step(KzNetRequest* request) override;
    void onFinish(KzNetRequest* request) override {}
    void notify(KzNetRequest* request) override;

private:
    // Calls `deliver(listener)` under the lock when a listener is set.
    template <class Deliver>
    void report(Deliver deliver);
    // As report, only for a request that asked for an answer.
    template <class Deliver>
    void answer(KzNetRequest* request, Deliver deliver);
    // The store's statistics can be read and written.
    bool statsAvailable() const;
    // The store name of achievement `number`.
    void achievementName(s32 number, char* out, u32 size) const;
    // The store's flag of achievement `number`, and setting it (only while
    // the stats are available).
    static constexpr u32 ACHIEVEMENT_NAME_SIZE = 64;
    bool readAchievement(s32 number) const;
    void setAchievement(s32 number) const;
    // The numbers of a list argument, cut to the achievement count.
    s32 listCount(const s32* list) const;

    // The store's notices; they only read the application id.
    void onStatsStored(StoreStatsStoredNotice* notice);
    void onAchievementStored(StoreAchievementStoredNotice* notice);

    nNetwork::PeerSet* mpSet;
    KzNetUserStatsListener* mpListener = nullptr;
    KzNetRequestQueue mRequests;
    StoreCallback<KzNetUserStats, StoreStatsStoredNotice> mStatsStored{this, &KzNetUserStats::onStatsStored};
    StoreCallback<KzNetUserStats, StoreAchievementStoredNotice> mAchievementStored{
        this, &KzNetUserStats::onAchievementStored};
};
