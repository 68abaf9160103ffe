#pragma once
// The playable characters: one class uPl< T > per character and costume or
// episode variant, each only a descriptor whose name and class id identify
// it; uNp< T > is the same scheme for the story characters on uNpc.
//
// Class id: 0x8 | category (1 player, 2 NPC) << 16 | 1 << 12 | variant << 8
// | character number << 4. The id masked with 0xf00ff0f0 is the family (the
// base form), so a family test covers every variant of a character.
#include "prog/game/chara/player/uPlayer.h"

namespace player_id {
inline constexpr u32 FAMILY_MASK = 0xF00FF0F0u;
inline constexpr u32 CATEGORY_MASK = 0xF00F0000u;
constexpr u32 makeCharaId(u32 category, u32 number, u32 variant) {
    return 0x80000000u | (category << 16) | 0x1000u | (variant << 8) | (number << 4);
}
inline bool isSameFamily(u32 a, u32 b) { return (a & FAMILY_MASK) == (b & FAMILY_MASK); }
inline bool isPlayer(u32 id) { return (id & CATEGORY_MASK) == 0x80010000u; }
inline bool isNpc(u32 id) { return (id & CATEGORY_MASK) == 0x80020000u; }
}  // namespace player_id

template <class T>
class uPl : public uPlayer {
    KZ_DTI_DECLARE(uPl)
};

template <class T>
class uNp : public uNpc {
    KZ_DTI_DECLARE(uNp)
};

// The character tags, by character number.
struct Dorran; struct DorranCold; struct DorranDive; struct DorranDLC; struct DorranLight;
struct Vessa; struct VessaEp1_2; struct VessaDive; struct VessaDLC;
struct Tolvey; struct TolveyEp1_2; struct TolveyBackward; struct TolveyHeadquarters; struct TolveyLight;
struct Maelis; struct MaelisCold; struct MaelisBackward; struct MaelisLight;
struct Bravik; struct BravikCold; struct BravikDLC;
struct Ostel; struct OstelCold; struct OstelLight;
struct Tarvell; struct Hastren; struct Selvick; struct Drussel;
struct Liroa; struct PL11A0; struct PL15A0; struct Grask;

// The 32 player classes' names and ids in table order.
struct PlayerClassEntry {
    const char* name;
    u32 id;
};
inline constexpr u32 PLAYER_CLASS_NUM = 32;
extern const PlayerClassEntry PLAYER_CLASSES[PLAYER_CLASS_NUM];

// Creates a character by class id through its descriptor; null when no
// class has the id or it cannot be created.
uNpc* createCharaById(u32 id);
