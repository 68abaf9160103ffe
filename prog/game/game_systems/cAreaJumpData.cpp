#include "prog/game/game_systems/cAreaJumpData.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cAreaJumpData, KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0);

void cAreaJumpData::createProperty(KzPropertyList* list) {
    KzObject_Game<KzMemoryAllocator::SYSTEM>::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_S32, &cAreaJumpData::getCutId, &cAreaJumpData::setCutId>(
        "mCutId", KzProperty::ATTR_ACCESSOR, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_S32, &cAreaJumpData::getStageNo, &cAreaJumpData::setStageNo>(
        "mStageNo", KzProperty::ATTR_ACCESSOR, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_S32, &cAreaJumpData::getPointNo, &cAreaJumpData::setPointNo>(
        "mPointNo", KzProperty::ATTR_ACCESSOR, this));
}
