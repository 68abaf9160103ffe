#include "engine/network/nNetworkAchievement.h"

#include "engine/network_service/nNetworkPeerSet.h"

KZ_DTI_DEFINE_NAMED(nNetwork::nAchievement::Object, "nNetwork::nAchievement::Object", KzObject, 0, 0, true);

namespace nNetwork::nAchievement {

Object::Object() : mpSet(&PeerSet::current()) {
    if (KzNetUserStats* stats = service()) {
        stats->setListener(&mEvents);
        stats->postReport(nullptr);
    }
}

Object::~Object() {
    KzNetUserStats* stats = service();
    if (stats && stats->getListener() == &mEvents) stats->clearListener();
}

KzNetUserStats* Object::service() const { return mpSet->mpUserStats; }

bool Object::addListener(Listener* listener) {
    if (mListenerCount >= LISTENER_MAX) return false;
    for (u32 i = 0; i < LISTENER_MAX; ++i) {
        if (!mUsed[i]) {
            mUsed[i] = true;
            mpListener[i] = listener;
            ++mListenerCount;
            return true;
        }
    }
    return false;
}

void Object::removeListener(Listener* listener) {
    if (mListenerCount < 1) return;
    for (u32 i = 0; i < LISTENER_MAX; ++i) {
        if (mUsed[i] && mpListener[i] == listener) {
            mUsed[i] = false;
            mpListener[i] = nullptr;
            --mListenerCount;
            return;
        }
    }
}

bool Object::request(uintptr_t tag, const s32* list) {
    if (mReady != 1) return false;
    KzNetUserStats* stats = service();
    if (!stats) return false;
    stats->postSetList(nullptr, tag, list);
    return true;
}

bool Object::getMaximum(f32* out) const {
    if (out) *out = 100.0f;
    return true;
}

template <class Call>
void Object::each(Call call) {
    for (u32 i = 0; i < LISTENER_MAX; ++i)
        if (mUsed[i] && mpListener[i]) call(mpListener[i]);
}

void Object::StoreEvents::onReportDone(u32, uintptr_t a, uintptr_t b) {
    mOwner->each([&](Listener* l) { l->onAchievementReport(a, b, nullptr); });
}
void Object::StoreEvents::onReportFailed(u32, const KzNetErrorRecord* error) {
    mOwner->each([&](Listener* l) { l->onAchievementReport(0, 0, error); });
}
void Object::StoreEvents::onSecondReportDone(u32) {
    mOwner->mReady = 1;
    mOwner->each([&](Listener* l) { l->onAchievementReady(nullptr); });
}
void Object::StoreEvents::onSecondReportFailed(u32, const KzNetErrorRecord* error) {
    mOwner->each([&](Listener* l) { l->onAchievementReady(error); });
}
void Object::StoreEvents::onReadOneDone(u32, uintptr_t tag, s32 number, bool achieved) {
    mOwner->each([&](Listener* l) { l->onAchievementRead(tag, number, achieved, nullptr); });
}
void Object::StoreEvents::onReadOneFailed(u32, const KzNetErrorRecord* error, uintptr_t tag, s32 number) {
    mOwner->each([&](Listener* l) { l->onAchievementRead(tag, number, false, error); });
}
void Object::StoreEvents::onSetOneDone(u32, uintptr_t tag, s32 number) {
    mOwner->each([&](Listener* l) { l->onAchievementSet(tag, number, nullptr); });
}
void Object::StoreEvents::onSetOneFailed(u32, const KzNetErrorRecord* error, uintptr_t tag, s32 number) {
    mOwner->each([&](Listener* l) { l->onAchievementSet(tag, number, error); });
}
void Object::StoreEvents::onListEntryRead(uintptr_t tag, s32 number, bool achieved) {
    mOwner->each([&](Listener* l) { l->onAchievementEntryRead(tag, number, achieved, nullptr); });
}
void Object::StoreEvents::onListEntryNotRead(const KzNetErrorRecord* error, uintptr_t tag, s32 number) {
    mOwner->each([&](Listener* l) { l->onAchievementEntryRead(tag, number, false, error); });
}
void Object::StoreEvents::onReadListDone(u32, uintptr_t tag) {
    mOwner->each([&](Listener* l) { l->onAchievementListRead(tag); });
}
void Object::StoreEvents::onListEntrySet(uintptr_t tag, s32 number) {
    mOwner->each([&](Listener* l) { l->onAchievementEntrySet(tag, number, nullptr); });
}
void Object::StoreEvents::onListEntryNotSet(const KzNetErrorRecord* error, uintptr_t tag, s32 number) {
    mOwner->each([&](Listener* l) { l->onAchievementEntrySet(tag, number, error); });
}
void Object::StoreEvents::onSetListDone(u32, uintptr_t tag) {
    mOwner->each([&](Listener* l) { l->onAchievementListSet(tag); });
}

}  // namespace nNetwork::nAchievement
