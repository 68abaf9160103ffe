#pragma once
// cNpcFollowInfo: what a followed player or partner character answers the
// cameras, read from its own status words. The services a player does not
// have yet (the waist control in use, the weapon in hand, the link to a
// carried character) answer their neutral values.
#include "prog/game/camera/cCameraFollowInfo.h"

class uNpc;

class cNpcFollowInfo : public cCameraFollowInfo {
public:
    explicit cNpcFollowInfo(const uNpc* npc = nullptr) : mpNpc(npc) {}
    void setNpc(const uNpc* npc) { mpNpc = npc; }
    const uNpc* getNpc() const { return mpNpc; }

    bool isFemale() const override;
    u32 getLowerStatus() const override;
    u32 getActiveStatus() const override;
    bool isWaistEngaged() const override { return false; }
    u32 getCharaId() const override;
    u32 getPlayerFlag() const override;

private:
    const uNpc* mpNpc;
};
