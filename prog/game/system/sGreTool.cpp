#include "prog/game/system/sGreTool.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(sGreTool, sTool, 0, 0);
KZ_DTI_DEFINE(cMailingListData, KzObject_Game<KzMemoryAllocator::GLOBAL>, 0, 0);

sGreTool::sGreTool(u32 /*workSize*/) {}

void cMailingListData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mMailAdress", 0, this, &mMailAdress));
}
