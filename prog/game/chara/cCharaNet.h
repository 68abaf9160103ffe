#pragma once
// What the characters ask of the co-op session. The game's network manager
// answers these once it is in the program; until then there is no session:
// nothing is sent, and the queries give their neutral answers.
#include "engine/core/KzTypes.h"

class cRemoteCall;
class cRemoteProcedure;

namespace chara_net {
// A session runs.
bool isInSession();
// This machine hosts the session.
bool isHost();
// This machine's member id (comparable with a character's owning member).
u32 getSelfMemberId();
// Sends the message through the procedure; false when nothing was sent.
bool send(cRemoteProcedure* procedure, cRemoteCall* message, u32 option);
}  // namespace chara_net
