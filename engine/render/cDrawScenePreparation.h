#pragma once
// cDrawScenePreparation: what a draw context records when a draw scene
// begins, before anything draws into it. The scene's constant entries
// (sRGB reads, distortion format, deferred-lighting choices and the scene
// system's lookup textures) and the fixed work of each scene pass: the
// clears of the depth, G-buffer, light and main targets, the transparent
// stencil set, the reduced pass, the HDR downsample chain, the resolve with
// the screen-space anti-aliasing chosen, and the copy of the picture so far.
//
// cDraw::beginScene forwards to it (setSceneEntries, prepareScene).
class cDraw;
namespace nDraw {
class Scene;
}  // namespace nDraw

class cDrawScenePreparation {
public:
    static void setSceneEntries(cDraw& draw, const nDraw::Scene* scene);
    static void prepareScene(cDraw& draw, nDraw::Scene* scene);
};
