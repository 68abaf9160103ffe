#pragma once
// nNetwork::nAchievement::Object: the network system's hub for the store's
// achievements. It is the one listener of the store achievements service
// (KzNetUserStats), passes every report of it on to up to 16 listeners of
// its own (the game's achievement system registers one), and forwards the
// game's achievement request once the service has reported its second
// report request (1026) done.
//
//   sNetwork::getInstance()->createAchievement();
//   nNetwork::nAchievement::Object* a = network->getAchievement();
//   a->addListener(&mine);
//   KzNetUserStats::getInstance()->postSecondReport(nullptr);  // makes it ready
//   ... once mine.onAchievementReady(nullptr): a->request(tag, list);
#include "engine/core/KzObject.h"
#include "engine/network_service/KzNetUserStats.h"

namespace nNetwork {
struct PeerSet;

namespace nAchievement {

// What the object's listeners hear; a null error means success.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void onAchievementReport(uintptr_t a, uintptr_t b, const KzNetErrorRecord* error) {}
    virtual void onAchievementReady(const KzNetErrorRecord* error) {}
    virtual void onAchievementRead(uintptr_t tag, s32 number, bool achieved, const KzNetErrorRecord* error) {}
    virtual void onAchievementSet(uintptr_t tag, s32 number, const KzNetErrorRecord* error) {}
    virtual void onAchievementEntryRead(uintptr_t tag, s32 number, bool achieved, const KzNetErrorRecord* error) {}
    virtual void onAchievementListRead(uintptr_t tag) {}
    virtual void onAchievementEntrySet(uintptr_t tag, s32 number, const KzNetErrorRecord* error) {}
    virtual void onAchievementListSet(uintptr_t tag) {}
};

class Object : public KzObject {
    KZ_DTI_DECLARE(Object)
public:
    static constexpr u32 LISTENER_MAX = 16;

    // Becomes the store achievements service's listener and posts its
    // report request (1025).
    Object();
    // Leaves the service.
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void createProperty(KzPropertyList* list) override {}
    virtual void update() {}

    // False when 16 are registered.
    bool addListener(Listener* listener);
    void removeListener(Listener* listener);
    u32 getListenerCount() const { return mListenerCount; }
    // Once ready: posts the service's set-list request (1030) with the tag
    // and the counted list and answers true; before: false, nothing sent.
    bool request(uintptr_t tag, const s32* list);
    bool getMaximum(f32* out) const;
    bool isReady() const { return mReady == 1; }

private:
    // What the object gives the service; every report is passed on.
    class StoreEvents : public KzNetUserStatsListener {
    public:
        explicit StoreEvents(Object* owner) : mOwner(owner) {}
        void onReportDone(u32, uintptr_t a, uintptr_t b) override;
        void onReportFailed(u32, const KzNetErrorRecord* error) override;
        void onSecondReportDone(u32) override;
        void onSecondReportFailed(u32, const KzNetErrorRecord* error) override;
        void onReadOneDone(u32, uintptr_t tag, s32 number, bool achieved) override;
        void onReadOneFailed(u32, const KzNetErrorRecord* error, uintptr_t tag, s32 number) override;
        void onSetOneDone(u32, uintptr_t tag, s32 number) override;
        void onSetOneFailed(u32, const KzNetErrorRecord* error, uintptr_t tag, s32 number) override;
        void onListEntryRead(uintptr_t tag, s32 number, bool achieved) override;
        void onListEntryNotRead(const KzNetErrorRecord* error, uintptr_t tag, s32 number) override;
        void onReadListDone(u32, uintptr_t tag) override;
        void onListEntrySet(uintptr_t tag, s32 number) override;
        void onListEntryNotSet(const KzNetErrorRecord* error, uintptr_t tag, s32 number) override;
        void onSetListDone(u32, uintptr_t tag) override;

    private:
        Object* mOwner;
    };

    // Calls `call(listener)` on every registered listener in slot order.
    template <class Call>
    void each(Call call);
    KzNetUserStats* service() const;

    nNetwork::PeerSet* mpSet;
    StoreEvents mEvents{this};
    Listener* mpListener[LISTENER_MAX] = {};
    bool mUsed[LISTENER_MAX] = {};
    u32 mListenerCount = 0;
    s32 mReady = 0;
};

}  // namespace nAchievement
}  // namespace nNetwork
