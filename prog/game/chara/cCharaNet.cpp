#include "prog/game/chara/cCharaNet.h"

#include "engine/network/cRemoteProcedure.h"

namespace chara_net {

bool isInSession() { return false; }

bool isHost() { return false; }

u32 getSelfMemberId() { return 0; }

bool send(cRemoteProcedure* procedure, cRemoteCall* message, u32 option) {
    if (!procedure || !message || !isInSession()) return false;
    procedure->send(procedure->mID, message, option);
    return true;
}

}  // namespace chara_net
