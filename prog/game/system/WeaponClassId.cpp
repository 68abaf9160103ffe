#include "prog/game/system/WeaponClassId.h"

bool isBulletClassId(u32 classId) {
    if ((classId & 0xF00F0FFFu) == 0x80050E00u) return true;  // uWpBullet
    switch (classId) {
        case 0x80051601u:  // uWpRktLauncherShell
        case 0x80051B01u:  // uWpMineThrowerShell
        case 0x80051D20u:  // uWpTurretShell
        case 0x80051E01u:  // uWpTurretBullet
        case 0x80051E10u:  // uWpTurretFireLine
            return true;
        default:
            return false;
    }
}
