#pragma once
// cZoneExtendObject: what another system hangs on a zone layout element (the
// sound zones keep their per-element hit state and contents table there). The
// element owns it, stores it with its record in the zone file and tells it
// when the element is switched on or off.
#include "engine/core/KzObject.h"

namespace nZone {

class cLayoutElement;

// Common base of the zone code's small heap objects; it adds only its class
// descriptor.
class cAllocaterIntermediate : public KzObject {
    KZ_DTI_DECLARE(cAllocaterIntermediate)
};

}  // namespace nZone

class cZoneExtendObject : public nZone::cAllocaterIntermediate {
    KZ_DTI_DECLARE(cZoneExtendObject)
public:
    cZoneExtendObject() = default;
    ~cZoneExtendObject() override = default;

    void createProperty(KzPropertyList* list) override;
    // Called with the element's enable flag whenever the element is set up
    // from its resource element or switched on or off.
    virtual void onEnable(bool /*enable*/) {}

    // The element that owns this object; never stored in files.
    nZone::cLayoutElement* mpOwner = nullptr;
};
