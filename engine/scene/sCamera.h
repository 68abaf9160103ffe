#pragma once
// sCamera: the camera system, reduced to what the capture uses: the colour
// the picture is cleared to and the four capture values that the following
// render applies (picture offset in x and y as fractions of the picture,
// view-blur and world-blur strength; all 0 outside a capture). Viewports,
// cameras and drawing are not built.
#include "engine/system/cSystem.h"

class sCamera : public cSystem {
    KZ_DTI_DECLARE(sCamera)
public:
    sCamera();
    ~sCamera() override;

    static sCamera* getInstance() { return spInstance; }

    void cleanup() override;
    void createProperty(KzPropertyList* list) override;

    void setCaptureValues(f32 offsetX, f32 offsetY, f32 viewBlur, f32 worldBlur);

    // Colours are 32-bit with the bytes red, green, blue, alpha in memory order.
    u32 mBlankColor = 0xFF000000;
    u32 mBGColor = 0xFF404040;
    f32 mCaptureOffsetX = 0.0f;
    f32 mCaptureOffsetY = 0.0f;
    f32 mCaptureViewBlur = 0.0f;
    f32 mCaptureWorldBlur = 0.0f;

private:
    static sCamera* spInstance;
};
