#pragma once
// uOccluder: a hand-placed occluder quad (a wall, a cliff, a building face)
// as a unit. It registers its quad with the occluder system when it is made
// and unregisters when it goes; the quad takes part in occlusion while the
// unit's Show bit is set. Its corners are in world space (the unit has no
// transform of its own), in order around the quad; only x, y and z count.
#include "engine/render/sOccluder.h"
#include "engine/unit/cUnit.h"

class uOccluder : public cUnit, public cOccluderSource {
    KZ_DTI_DECLARE(uOccluder)
public:
    // Registers with the occluder system; when it has no room the unit asks
    // for its own end as cUnit::kill does.
    uOccluder();
    ~uOccluder() override;

    void createProperty(KzPropertyList* list) override;
    const KzVector3* getOccluderQuad() const override;

    // The "fitting" editor action: the fourth corner into the plane of the
    // other three.
    void fitQuad();

    KzVector3 mQuad[4];
};
