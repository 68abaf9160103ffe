#include "prog/game/chara/player/uPlInstances.h"

#include "engine/core/KzDTI.h"

template <>
KZ_DTI_DEFINE_NAMED(uPl<Dorran>, "uPl< Dorran >", uPlayer, 0x80011000u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<DorranCold>, "uPl< DorranCold >", uPlayer, 0x80011100u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<DorranDive>, "uPl< DorranDive >", uPlayer, 0x80011200u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<DorranDLC>, "uPl< DorranDLC >", uPlayer, 0x80011300u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<DorranLight>, "uPl< DorranLight >", uPlayer, 0x80011400u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Vessa>, "uPl< Vessa >", uPlayer, 0x80011010u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<VessaEp1_2>, "uPl< VessaEp1_2 >", uPlayer, 0x80011110u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<VessaDive>, "uPl< VessaDive >", uPlayer, 0x80011210u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<VessaDLC>, "uPl< VessaDLC >", uPlayer, 0x80011310u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Tolvey>, "uPl< Tolvey >", uPlayer, 0x80011020u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<TolveyEp1_2>, "uPl< TolveyEp1_2 >", uPlayer, 0x80011120u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<TolveyBackward>, "uPl< TolveyBackward >", uPlayer, 0x80011220u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<TolveyHeadquarters>, "uPl< TolveyHeadquarters >", uPlayer, 0x80011320u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<TolveyLight>, "uPl< TolveyLight >", uPlayer, 0x80011420u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Maelis>, "uPl< Maelis >", uPlayer, 0x80011030u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<MaelisCold>, "uPl< MaelisCold >", uPlayer, 0x80011130u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<MaelisBackward>, "uPl< MaelisBackward >", uPlayer, 0x80011230u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<MaelisLight>, "uPl< MaelisLight >", uPlayer, 0x80011330u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Bravik>, "uPl< Bravik >", uPlayer, 0x80011040u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<BravikCold>, "uPl< BravikCold >", uPlayer, 0x80011140u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<BravikDLC>, "uPl< BravikDLC >", uPlayer, 0x80011240u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Ostel>, "uPl< Ostel >", uPlayer, 0x80011050u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<OstelCold>, "uPl< OstelCold >", uPlayer, 0x80011150u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<OstelLight>, "uPl< OstelLight >", uPlayer, 0x80011250u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Tarvell>, "uPl< Tarvell >", uPlayer, 0x80011060u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Hastren>, "uPl< Hastren >", uPlayer, 0x80011070u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Selvick>, "uPl< Selvick >", uPlayer, 0x80011080u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Drussel>, "uPl< Drussel >", uPlayer, 0x80011090u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Liroa>, "uPl< Liroa >", uPlayer, 0x800110a0u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<PL11A0>, "uPl< PL11A0 >", uPlayer, 0x800111a0u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<PL15A0>, "uPl< PL15A0 >", uPlayer, 0x800115a0u, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uPl<Grask>, "uPl< Grask >", uPlayer, 0x800110b0u, 0, true);

const PlayerClassEntry PLAYER_CLASSES[PLAYER_CLASS_NUM] = {
    {"uPl< Dorran >", 0x80011000u},
    {"uPl< DorranCold >", 0x80011100u},
    {"uPl< DorranDive >", 0x80011200u},
    {"uPl< DorranDLC >", 0x80011300u},
    {"uPl< DorranLight >", 0x80011400u},
    {"uPl< Vessa >", 0x80011010u},
    {"uPl< VessaEp1_2 >", 0x80011110u},
    {"uPl< VessaDive >", 0x80011210u},
    {"uPl< VessaDLC >", 0x80011310u},
    {"uPl< Tolvey >", 0x80011020u},
    {"uPl< TolveyEp1_2 >", 0x80011120u},
    {"uPl< TolveyBackward >", 0x80011220u},
    {"uPl< TolveyHeadquarters >", 0x80011320u},
    {"uPl< TolveyLight >", 0x80011420u},
    {"uPl< Maelis >", 0x80011030u},
    {"uPl< MaelisCold >", 0x80011130u},
    {"uPl< MaelisBackward >", 0x80011230u},
    {"uPl< MaelisLight >", 0x80011330u},
    {"uPl< Bravik >", 0x80011040u},
    {"uPl< BravikCold >", 0x80011140u},
    {"uPl< BravikDLC >", 0x80011240u},
    {"uPl< Ostel >", 0x80011050u},
    {"uPl< OstelCold >", 0x80011150u},
    {"uPl< OstelLight >", 0x80011250u},
    {"uPl< Tarvell >", 0x80011060u},
    {"uPl< Hastren >", 0x80011070u},
    {"uPl< Selvick >", 0x80011080u},
    {"uPl< Drussel >", 0x80011090u},
    {"uPl< Liroa >", 0x800110a0u},
    {"uPl< PL11A0 >", 0x800111a0u},
    {"uPl< PL15A0 >", 0x800115a0u},
    {"uPl< Grask >", 0x800110b0u},
};

uNpc* createCharaById(u32 id) {
    KzDTI* dti = KzDTI::findById(id);
    if (!dti || !dti->isKindOf(&uNpc::DTI)) return nullptr;
    return static_cast<uNpc*>(dti->newInstance());
}
