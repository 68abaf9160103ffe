#include "prog/game/chara/sCharaBase.h"

#include "engine/app/sMain.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/uCharaBase.h"

KZ_DTI_DEFINE(sCharaBase, cSystem, 0, 0);

namespace {
constexpr const char* kCharaSystemFile = "prog/game/chara/sCharaBase";

// Seconds of the main object's last frame (one 30th without a main object).
f32 charaFrameSeconds() {
    const sMain* main = sMain::getInstance();
    if (!main || main->mFps <= 0.0f) return 1.0f / 30.0f;
    return main->mDeltaTime / main->mFps;
}
}  // namespace

sCharaBase::sCharaBase() = default;

sCharaBase::~sCharaBase() {
    // The links live in the characters: emptying the lists only unlinks them.
    mSendQueue.clear();
    mCharaList.clear();
}

void sCharaBase::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::field("mSendTimer", KzProperty::ATTR_READONLY, this, &mSendTimer));
}

uCharaBase* sCharaBase::getCharaFromSerialID(u32 serial) {
    if (serial == 0xFFFFFFFFu) return nullptr;
    lock();
    uCharaBase* found = nullptr;
    for (cCharaLink& link : mCharaList) {
        uCharaBase* tmp = link.mpOwner;
        KZ_ASSERT_AT(kCharaSystemFile, 60, tmp != nullptr, "tmp != nullptr");
        if (tmp->mSerialID == serial) {
            found = tmp;
            break;
        }
    }
    unlock();
    return found;
}

void sCharaBase::addChara(cCharaLink* link) {
    if (!link) return;
    lock();
    if (!link->linked()) mCharaList.push_back(link);
    unlock();
}

void sCharaBase::queuePositionSend(cCharaLink* link) {
    if (!link) return;
    lock();
    if (!link->linked()) mSendQueue.push_back(link);
    unlock();
}

void sCharaBase::sendDamageSyncAll() {
    lock();
    for (cCharaLink& link : mCharaList)
        if (link.mpOwner) link.mpOwner->sendDamageSync();
    unlock();
}

bool sCharaBase::isCoopStage20() const { return false; }

void sCharaBase::move() {
    mSendTimer -= charaFrameSeconds();
    if (mSendTimer < 0.0f) mSendTimer = 0.0f;
    if (mSendTimer > 0.0f) return;
    lock();
    u32 sent = 0;
    while (sent < SENDS_PER_OPENING && !mSendQueue.empty()) {
        cCharaLink* head = mSendQueue.front();
        mSendQueue.unlink(head);
        if (head->mpOwner && head->mpOwner->sendPositionSyncData()) ++sent;
    }
    unlock();
    if (sent > 0) mSendTimer = SEND_PAUSE;
}
