#include "prog/game/camera/cNpcFollowInfo.h"

#include "prog/game/chara/player/uPlayer.h"

bool cNpcFollowInfo::isFemale() const { return mpNpc && mpNpc->isFemale(); }
u32 cNpcFollowInfo::getLowerStatus() const { return mpNpc ? static_cast<u32>(mpNpc->mLowerStatus) : 0; }
u32 cNpcFollowInfo::getActiveStatus() const { return mpNpc ? static_cast<u32>(mpNpc->mActiveStatus) : 0; }
u32 cNpcFollowInfo::getCharaId() const { return mpNpc ? mpNpc->getCharaId() : 0; }
u32 cNpcFollowInfo::getPlayerFlag() const { return mpNpc ? mpNpc->mPlayerFlag : 0; }
