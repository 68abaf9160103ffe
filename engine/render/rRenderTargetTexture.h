#pragma once
// rRenderTargetTexture: a texture to be rendered into, described by a
// 16-byte "rtex" file: tag "RTX\0", version 0x9E with the target kind in the
// top four bits, a size word (levels, width, height) and a flag word
// (format, relative size, render-target bit). Loading makes the draw texture
// at once; a relative size is a fraction (of 4096) of the render system's
// screen size, an absolute one is halved until it fits the screen.
// Cube targets (kind 6) are cube render-target textures of the width as
// edge. A unit that draws a whole view into the texture has it build a
// private draw scene instead; the texture is then that scene's picture.
#include "engine/render/rTexture.h"

namespace nDraw {
class Scene;
}

class rRenderTargetTexture : public rTexture {
    KZ_DTI_DECLARE(rRenderTargetTexture)
public:
    static constexpr u32 FILE_SIZE = 16;
    static constexpr u16 VERSION = 0x9E;

    rRenderTargetTexture();
    ~rRenderTargetTexture() override;

    const char* getExtension() override { return "rtex"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    // Makes the draw texture of a kind (1 and 2: two-dimensional, 6: cube).
    bool createTarget(u32 kind, u32 width, u32 height, u32 levels, u32 format, bool relative);
    // Builds the private scene (size, colour mode, multisample level,
    // attributes, clear colour; emphasis 0, light layout 1, precision 3,
    // transparent type 0) in place of the one held, and shows its last
    // pass's texture (its post target) with a reference of its own. False,
    // without scene or texture, when the scene cannot be made.
    bool createScene(u32 width, u32 height, s32 hdrType, s32 antiAlias, u32 attribute, u32 clearColor);
    nDraw::Scene* getScene() const override { return mpScene; }
    // Releases the texture, then the scene.
    void unload() override;

    // Kind 2's name rule: the last path component, upper-cased and split at
    // "_-0123456789", has a token "NM", "PM" or "DM".
    static bool hasMapToken(const char* path);

private:
    nDraw::Scene* mpScene = nullptr;
};
