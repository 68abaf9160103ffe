#include "engine/model/uModelSky.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/resource/cResource.h"

KZ_DTI_DEFINE(uModelSky, uBaseModel, 0, 0);

uModelSky::uModelSky() = default;

uModelSky::~uModelSky() {
    for (cResource*& map : mpBaseMap) {
        if (map) map->release();
        map = nullptr;
    }
}

void uModelSky::createProperty(KzPropertyList* list) {
    uBaseModel::createProperty(list);
    using P = KzProperty;
    list->add(P::group("BaseMaps", P::ATTR_NOSAVE | P::ATTR_0004));
    KzProperty maps{};
    maps.initCustomField(this, "mpBaseMap", "resource", &mpBaseMap[0], P::ATTR_ARRAY, 2);
    list->add(maps);
    list->add(P::field("mLerp", 0, this, &mLerp));
    list->add(P::group("Fog", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::field("mFogMulRate", 0, this, &mFogMulRate));
    list->add(P::field("mFogAddRate", 0, this, &mFogAddRate));
    list->add(P::groupEnd());
}

void uModelSky::setBaseMap(u32 index, cResource* map) {
    if (index >= 2 || mpBaseMap[index] == map) return;
    if (map) map->addRef();
    if (mpBaseMap[index]) mpBaseMap[index]->release();
    mpBaseMap[index] = map;
}

void uModelSky::draw(cDraw* draw) {
    if (!draw) return;
    const cDraw::ConstantEntry before = draw->getConstant(FOG_SWITCH);
    draw->chooseEntry(FOG_SWITCH, FOG_OPTION);
    if (u32* block = draw->writeConstant(FOG_BLOCK)) {
        std::memcpy(block, &mFogMulRate, 4);
        std::memcpy(block + 1, &mFogAddRate, 4);
    }
    uBaseModel::draw(draw);
    draw->bindObject(FOG_SWITCH, before.object, before.extra);
}
