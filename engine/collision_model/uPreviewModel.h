#pragma once
// nCollision::uPreviewModel: a model unit that shows collision shapes for as
// long as the object it watches is there and valid; then it kills itself.
#include "engine/model/uModel.h"

namespace nCollision {

class uPreviewModel : public uModel {
    KZ_DTI_DECLARE(uPreviewModel)
public:
    // The model's own move while the watched object is valid; otherwise the
    // unit drops its fixed flag and kills itself.
    void move() override;

    KzObject* mpWatched = nullptr;
};

}  // namespace nCollision
