#include "engine/render/nDrawScene.h"

KZ_DTI_DEFINE_NAMED(nDraw::Scene, "nDraw::Scene", nDraw::Resource, 0, 0, true);

namespace nDraw {

Scene::Scene(u32 width, u32 height, u32 format)
    : mpColorTarget(new Texture(width, height, 1, format, Buffer::USAGE_RENDER_TARGET)) {}

Scene::~Scene() {
    if (mpColorTarget) mpColorTarget->release();
}

void Scene::setColorTarget(Texture* texture) {
    if (texture) texture->addRef();
    if (mpColorTarget) mpColorTarget->release();
    mpColorTarget = texture;
}

}  // namespace nDraw
