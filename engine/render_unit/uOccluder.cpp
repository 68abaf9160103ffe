#include "engine/render_unit/uOccluder.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/rOccluder.h"

KZ_DTI_DEFINE(uOccluder, cUnit, 0, 0);

uOccluder::uOccluder()
    : mQuad{{100.0f, 100.0f, 0.0f, 0.0f},
            {-100.0f, 100.0f, 0.0f, 0.0f},
            {-100.0f, -100.0f, 0.0f, 0.0f},
            {100.0f, -100.0f, 0.0f, 0.0f}} {
    if (sOccluder* occluder = sOccluder::getInstance())
        if (!occluder->addOccluder(this)) cUnit::kill();
}

uOccluder::~uOccluder() {
    if (sOccluder* occluder = sOccluder::getInstance()) occluder->removeOccluder(this);
}

void uOccluder::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mQuad[0]", 0, this, &mQuad[0]));
    list->add(P::field("mQuad[1]", 0, this, &mQuad[1]));
    list->add(P::field("mQuad[2]", 0, this, &mQuad[2]));
    list->add(P::field("mQuad[3]", 0, this, &mQuad[3]));
    list->add(P::event<&uOccluder::fitQuad>("fitting", this));
}

const KzVector3* uOccluder::getOccluderQuad() const { return (getFlags() & FLAG_SHOW) ? mQuad : nullptr; }

void uOccluder::fitQuad() { fitOccluderQuad(mQuad); }
