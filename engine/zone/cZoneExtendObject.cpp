#include "engine/zone/cZoneExtendObject.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/zone/cLayoutElement.h"

KZ_DTI_DEFINE_NAMED(nZone::cAllocaterIntermediate, "nZone::cAllocaterIntermediate", KzObject, 0, 0, true);
KZ_DTI_DEFINE(cZoneExtendObject, nZone::cAllocaterIntermediate, 0, 0);

void cZoneExtendObject::createProperty(KzPropertyList* list) {
    nZone::cAllocaterIntermediate::createProperty(list);
    list->add(KzProperty::field("mpOwner", KzProperty::ATTR_NOSAVE | KzProperty::ATTR_REFERENCE, this, &mpOwner));
}
