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

    // The targets scene pass `pass` (0-23) binds: colour textures up to the
    // first empty one of four, and the depth texture; empty entries null.
    struct PassTargets {
        Texture* color[4];
        Texture* depth;
    };
    static constexpr u32 PASS_COUNT = 24;
    const PassTargets& getPassTargets(u32 pass) const {
        static const PassTargets kNone{};
        return pass < PASS_COUNT ? mPassTargets[pass] : kNone;
    }
    u32 getSceneAttribute() const { return mSceneAttribute; }
    s32 getDeferredLightingTransparentType() const { return mDeferredLightingTransparentType; }

protected:
    PassTargets mPassTargets[PASS_COUNT] = {};
    u32 mSceneAttribute = 0;
    s32 mDeferredLightingTransparentType = 0;

private:
    Texture* mpColorTarget = nullptr;
};

}  // namespace nDraw
