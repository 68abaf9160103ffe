// Shader lookup through the shader packages and cache files.
#include "engine/render/sShader2.h"

// No package format is read yet, so no technique has a shader: every
// lookup misses and the draw context skips the draw.
sShader2::ShaderRecord* sShader2::getShader(u32, u32, const RuntimeEntry*, InputRecord*, u32, u32) {
    return nullptr;
}
