#pragma once
// sPlayer: the registry of the player side. It lists every player unit and
// every NPC unit (players included) through nodes that live inside the
// units, the art targets enemies and stage objects offer, and the
// projectiles in flight. It answers which player belongs to this machine
// (the local player), which one is the partner, which is the host's and
// which is nearest a point, and finds the best art target for a charge
// technique. It does no work per frame.
//
// Nodes unlink themselves when destroyed, so a unit that goes away leaves
// its list without telling the system. The add/remove of art targets and
// projectiles, the art-target search and the two locked unit operations
// take the system's lock; the rest runs on the game thread.
#include "engine/core/KzVector3.h"
#include "prog/game/chara/cCharaStateBase.h"
#include "prog/game/utility/cGameSystem.h"
#include "prog/system/utility/list.h"

class uCharaBase;
class uNpc;
class uPlayer;
class rMotionList;
class KzDTI;

// A node of one of sPlayer's lists; its owner is the object it lives in.
class cPlayerListNode : public utility::list_node<cPlayerListNode> {
public:
    explicit cPlayerListNode(void* owner = nullptr) : mpOwner(owner) {}
    virtual ~cPlayerListNode() = default;
    // Called after removeArtTarget unlinked the node.
    virtual void onRemoved() {}
    void* mpOwner;
};

// The record an enemy or stage object registers while an art can be
// performed on it: its node, its unit and the reach radius.
class cArtTarget {
public:
    explicit cArtTarget(uCharaBase* owner = nullptr, f32 radius = 0.0f)
        : mNode(this), mpOwner(owner), mRadius(radius) {}
    virtual ~cArtTarget() = default;
    cPlayerListNode mNode;
    uCharaBase* mpOwner;
    f32 mRadius;
};

class sPlayer : public cGameSystem<sPlayer> {
    KZ_DTI_DECLARE(sPlayer)
public:
    sPlayer();
    ~sPlayer() override;

    // Registration. The node's owner is the unit (players, NPCs,
    // projectiles) or the art-target record.
    void addPlayer(cPlayerListNode* node);
    void addNpc(cPlayerListNode* node);
    // Once per owner unit.
    void addArtTarget(cPlayerListNode* node);
    // Unlinks the node when a node of the same owner unit is listed, then
    // calls its removal hook.
    void removeArtTarget(cPlayerListNode* node);
    // Weapons and stage objects only; other owners are ignored.
    void addProjectile(cPlayerListNode* node);

    // Look-ups. Only units in life state 1 or 2 count as local, partner or
    // host; the nearest player is any listed one.
    uPlayer* getLocalPlayer() const;
    uPlayer* getPartnerPlayer() const;
    bool isPartnerPlayer(const uCharaBase* unit) const;
    uPlayer* getHostPlayer() const;
    uPlayer* getNearestPlayer(const KzVector3& position) const;
    // The owner of the best art target for a player at `position` facing the
    // unit vector `direction`: within its radius, scored by (1 - cos) x d²,
    // and not hidden behind stage collision 30 units up; null when none.
    uCharaBase* findArtTarget(const KzVector3& position, const KzVector3& direction);

    // Operations on character units.
    void resetAiPlayerThinks();
    void notifyDoorOpened(uNpc* unit);
    void setMotionListLocked(uCharaBase* unit, rMotionList* list, u32 slot, u32 effectEntry);
    bool requestStateLocked(uCharaBase* unit, const KzDTI* state, s32 argument, cCharaStateBase::PointerArgs* args);

    const utility::list<cPlayerListNode>& getPlayerList() const { return mPlayerList; }
    const utility::list<cPlayerListNode>& getNpcList() const { return mNpcList; }
    const utility::list<cPlayerListNode>& getArtTargetList() const { return mArtTargetList; }
    const utility::list<cPlayerListNode>& getProjectileList() const { return mProjectileList; }

    // This machine's player serial id: the co-op member id in a session, else 0.
    static u32 getSelfSerialId();

private:
    mutable utility::list<cPlayerListNode> mPlayerList;
    mutable utility::list<cPlayerListNode> mNpcList;
    mutable utility::list<cPlayerListNode> mArtTargetList;
    mutable utility::list<cPlayerListNode> mProjectileList;

    // Player frame: the players by role
public:
    // Live players only: this machine's own, the partner, and a flagged
    // (not partner, player flag 0x80) player of another machine.
    struct PlayerClasses {
        uPlayer* self = nullptr;
        uPlayer* partner = nullptr;
        uPlayer* flagged = nullptr;
    };
    void classifyPlayers(PlayerClasses* out) const;
};
