#pragma once
// nDraw::Scene: the targets one view is drawn into. Only the colour target
// of the scene exists here (what the capture reads back); the per-pass
// target table, depth buffers and post targets are not built.
#include "engine/render/nDrawTexture.h"

namespace nDraw {

class Scene : public Resource {
    KZ_DTI_DECLARE(Scene)
public:
    Scene() = default;
    // A render-target colour texture of the size and engine format code.
    Scene(u32 width, u32 height, u32 format);
    ~Scene() override;

    // The scene's colour target, null when it has none.
    Texture* getColorTarget() const { return mpColorTarget; }
    // Takes one more reference on the texture (and drops the old one).
    void setColorTarget(Texture* texture);

private:
    Texture* mpColorTarget = nullptr;
};

}  // namespace nDraw
