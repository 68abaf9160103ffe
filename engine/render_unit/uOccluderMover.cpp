#include "engine/render_unit/uOccluderMover.h"

#include "engine/render/sOccluder.h"

KZ_DTI_DEFINE(uOccluderMover, uCoord, 0, 0);

uOccluderMover::uOccluderMover() = default;

uOccluderMover::~uOccluderMover() {
    if (sOccluder* occluder = sOccluder::getInstance()) occluder->setMoverMatrix(KzMatrix::identity());
}

void uOccluderMover::finalMove() {
    updateLocalMatrix();
    updateWorldMatrix();
    if (sOccluder* occluder = sOccluder::getInstance()) occluder->setMoverMatrix(mWorldMatrix);
}
