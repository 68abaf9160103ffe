#pragma once
// Models placed in a camera's frame, and the plain map model.
//
// uGameCameraModel: a model whose local placement is measured from a camera:
// its local +Z follows the camera's view (yaw and pitch, no roll) and its
// local position is an offset from the camera's position, so it stays in
// front of the camera wherever it looks. Without a camera it is a plain
// model.
// uKeyItemModel: the key-item viewer's camera model. It may be fed from
// another thread, so its move, its model and its motion lists change under
// its own lock; it draws into the render system's target 22 after clearing
// it.
// uMapModel: a model with nothing added.
#include <mutex>

#include "engine/model/uModel.h"

class uCamera;

class uGameCameraModel : public uModel {
    KZ_DTI_DECLARE(uGameCameraModel)
public:
    void updateLocalMatrix() override;

    // The camera frame of a camera unit: rows 0-2 the rotation pitch x yaw
    // of its view, row 3 its position.
    static KzMatrix cameraFrame(const uCamera& camera);

    uCamera* mpCamera = nullptr;
};

class uKeyItemModel : public uGameCameraModel {
    KZ_DTI_DECLARE(uKeyItemModel)
public:
    static constexpr u32 TARGET = 22;
    static constexpr u32 SORT_WORD = 0xE0000BA0;

    void move() override;
    void draw(cDraw* draw) override;
    void setModel(rModel* model) override;
    bool setMotionList(rMotionList* list, u32 slot);

private:
    std::recursive_mutex mLock;
};

class uMapModel : public uModel {
    KZ_DTI_DECLARE(uMapModel)
};
