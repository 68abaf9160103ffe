#include "engine/collision_model/uPreviewModel.h"

KZ_DTI_DEFINE_NAMED(nCollision::uPreviewModel, "nCollision::uPreviewModel", uModel, 0, 0, true);

namespace nCollision {

void uPreviewModel::move() {
    if (mpWatched && mpWatched->isValid()) {
        uModel::move();
        return;
    }
    setFlagBits(FLAG_FIX, false);
    kill();
}

}  // namespace nCollision
