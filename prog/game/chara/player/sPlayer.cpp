#include "prog/game/chara/player/sPlayer.h"

#include "engine/core/KzFatalError.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/uPlayer.h"

KZ_DTI_DEFINE(sPlayer, cSystem, 0, 0);

namespace {
constexpr const char* kPlayerSystemFile = "prog/game/chara/player/sPlayer";

bool playerSystemLive(const cUnit* u) {
    return u && (u->getState() == cUnit::STATE_NEW || u->getState() == cUnit::STATE_ACTIVE);
}

// The owner of a node as a character (players, NPCs and projectiles are
// owned by their unit; art-target nodes by their record).
uCharaBase* playerSystemChara(const cPlayerListNode& node) { return static_cast<uCharaBase*>(node.mpOwner); }
uCharaBase* playerSystemArtOwner(const cPlayerListNode& node) {
    return static_cast<cArtTarget*>(node.mpOwner)->mpOwner;
}
}  // namespace

sPlayer::sPlayer() = default;

sPlayer::~sPlayer() {
    mProjectileList.clear();
    mArtTargetList.clear();
    mNpcList.clear();
    mPlayerList.clear();
}

u32 sPlayer::getSelfSerialId() { return chara_net::isInSession() ? chara_net::getSelfMemberId() : 0; }

void sPlayer::addPlayer(cPlayerListNode* node) {
    KZ_ASSERT_AT(kPlayerSystemFile, 120, node != nullptr, "node != nullptr");
    mPlayerList.push_back(node);
}

void sPlayer::addNpc(cPlayerListNode* node) {
    KZ_ASSERT_AT(kPlayerSystemFile, 130, node != nullptr, "node != nullptr");
    mNpcList.push_back(node);
}

void sPlayer::addArtTarget(cPlayerListNode* node) {
    KZ_ASSERT_AT(kPlayerSystemFile, 140, node != nullptr, "node != nullptr");
    lock();
    bool listed = false;
    for (cPlayerListNode& n : mArtTargetList)
        if (playerSystemArtOwner(n) == playerSystemArtOwner(*node)) listed = true;
    if (!listed && !node->linked()) mArtTargetList.push_back(node);
    unlock();
}

void sPlayer::removeArtTarget(cPlayerListNode* node) {
    KZ_ASSERT_AT(kPlayerSystemFile, 150, node != nullptr, "node != nullptr");
    lock();
    bool listed = false;
    for (cPlayerListNode& n : mArtTargetList)
        if (playerSystemArtOwner(n) == playerSystemArtOwner(*node)) listed = true;
    // Only a node on this list is unlinked: another record of the same
    // owner that is not listed stays as it is.
    if (listed && node->linked()) {
        mArtTargetList.unlink(node);
        node->onRemoved();
    }
    unlock();
}

void sPlayer::addProjectile(cPlayerListNode* node) {
    KZ_ASSERT_AT(kPlayerSystemFile, 160, node != nullptr, "node != nullptr");
    lock();
    const uCharaBase* owner = playerSystemChara(*node);
    const u32 kind = owner ? owner->getCategory() : 0;
    if ((kind == uCharaBase::CATEGORY_WEAPON || kind == uCharaBase::CATEGORY_OBJ_MODEL) && !node->linked())
        mProjectileList.push_back(node);
    unlock();
}

uPlayer* sPlayer::getLocalPlayer() const {
    const u32 self = getSelfSerialId();
    for (const cPlayerListNode& n : mPlayerList) {
        auto* p = static_cast<uPlayer*>(n.mpOwner);
        if (p->mSerialID == self && playerSystemLive(p)) return p;
    }
    return nullptr;
}

uPlayer* sPlayer::getPartnerPlayer() const {
    const u32 self = getSelfSerialId();
    for (const cPlayerListNode& n : mPlayerList) {
        auto* p = static_cast<uPlayer*>(n.mpOwner);
        if (p->mSerialID != self && !(p->mPlayerFlag & uNpc::PF_NOT_PARTNER) && playerSystemLive(p)) return p;
    }
    return nullptr;
}

bool sPlayer::isPartnerPlayer(const uCharaBase* unit) const {
    const uPlayer* partner = getPartnerPlayer();
    return partner != nullptr && static_cast<const uCharaBase*>(partner) == unit;
}

uPlayer* sPlayer::getHostPlayer() const {
    // The host member id comes with the session: outside one there is no host.
    if (!chara_net::isInSession()) return nullptr;
    return nullptr;
}

uPlayer* sPlayer::getNearestPlayer(const KzVector3& position) const {
    uPlayer* best = nullptr;
    f32 bestD2 = 3.4028235e38f;
    for (const cPlayerListNode& n : mPlayerList) {
        auto* p = static_cast<uPlayer*>(n.mpOwner);
        const KzVector3 d(p->mPos.x - position.x, p->mPos.y - position.y, p->mPos.z - position.z, 0.0f);
        const f32 d2 = d.lengthSq();
        if (d2 < bestD2) {
            bestD2 = d2;
            best = p;
        }
    }
    return best;
}

uCharaBase* sPlayer::findArtTarget(const KzVector3& position, const KzVector3& direction) {
    lock();
    uCharaBase* best = nullptr;
    f32 bestScore = 3.4028235e38f;
    for (cPlayerListNode& n : mArtTargetList) {
        auto* record = static_cast<cArtTarget*>(n.mpOwner);
        uCharaBase* u = record->mpOwner;
        if (!u) continue;
        KzVector3 delta(u->mPos.x - position.x, u->mPos.y - position.y, u->mPos.z - position.z, 0.0f);
        const f32 d2 = delta.lengthSq();
        if (!(record->mRadius * record->mRadius > d2)) continue;
        const f32 len = delta.length();
        if (len >= 1.1920929e-7f) delta = delta * (1.0f / len);
        f32 c = direction.dot(delta);
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        const f32 score = (1.0f - c) * d2;
        if (!(score < bestScore)) continue;
        const KzVector3 from(position.x, position.y + 30.0f, position.z, 0.0f);
        const KzVector3 to(u->mPos.x, u->mPos.y + 30.0f, u->mPos.z, 0.0f);
        // The stage collision answers through the character (no wall without it).
        if (u->checkLineHit(from, to, 0x3FFFFFFFu, nullptr, nullptr)) continue;
        best = u;
        bestScore = score;
    }
    unlock();
    return best;
}

void sPlayer::resetAiPlayerThinks() {
    // The partner-AI think managers keep no memory until they are in the program.
}

void sPlayer::notifyDoorOpened(uNpc* unit) {
    // The think managers drop their targets once they are in the program.
    (void)unit;
}

void sPlayer::setMotionListLocked(uCharaBase* unit, rMotionList* list, u32 slot, u32 effectEntry) {
    if (!unit) return;
    lock();
    unit->setMotionList(list, slot);
    (void)effectEntry;  // the character effects come with their folder
    unlock();
}

bool sPlayer::requestStateLocked(uCharaBase* unit, const KzDTI* state, s32 argument,
                                 cCharaStateBase::PointerArgs* args) {
    if (!unit) return false;
    lock();
    const bool accepted = unit->getStateManager()->requestStateByDTI(state, argument, args);
    unlock();
    return accepted;
}
