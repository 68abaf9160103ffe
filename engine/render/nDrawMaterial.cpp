#include "engine/render/nDrawMaterial.h"

KZ_DTI_DEFINE_NAMED(nDraw::Material, "nDraw::Material", nDraw::Resource, 0, 0, false);

namespace nDraw {

Material::~Material() = default;

}  // namespace nDraw
