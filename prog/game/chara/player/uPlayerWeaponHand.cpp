// The weapon in hand: the right hand's switch-motion set by weapon class.
#include "engine/core/KzCrc.h"
#include "prog/game/chara/player/uPlayer.h"

namespace {
u32 handCrc(const char* text) { return crc32Text(text, 0xFFFFFFFFu); }

// 0 short guns, 1 long guns, 2 unarmed, -1 none.
s32 handSetOf(u32 classId) {
    switch (classId) {
        case 0x80051300u: case 0x80051320u: case 0x80051330u: case 0x80051400u: case 0x80051420u: return 0;
        case 0x80051600u: case 0x80051610u: case 0x80051630u: return 1;
        case 0x80051B80u: return 2;
        default: return -1;
    }
}
}  // namespace

void uPlayer::getHandSwitchMotionNamesOf(u32 classId, bool forceHandgunSet, u32* setName, u32* sequenceName) {
    static const char* const kSets[3] = {"D_Default_S", "D_Default_R", "D_Default_H"};
    const s32 set = forceHandgunSet ? 2 : handSetOf(classId);
    if (setName) *setName = handCrc(set < 0 ? "" : kSets[set]);
    if (sequenceName) *sequenceName = handCrc(set < 0 ? "" : "D_Sequence");
}

u32 uPlayer::getHandMotionOf(u32 classId) {
    switch (handSetOf(classId)) {
        case 0: return 533;
        case 1: return 537;
        case 2: return 552;
        default: return 0xFFFF;
    }
}
