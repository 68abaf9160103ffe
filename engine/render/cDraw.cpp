#include "engine/render/cDraw.h"

#include <cstring>

#include "engine/render/nDrawTexture.h"
#include "engine/render/sShader2.h"

void cDraw::selectRenderTarget(u32 pass, bool) {
    Command c{CMD_SELECT_TARGET};
    c.word = pass;
    mCommands.push_back(c);
}

void cDraw::beginTag(const char* name, u32 kind) {
    Command c{CMD_BEGIN_TAG};
    c.name = name;
    c.word = kind;
    mCommands.push_back(c);
    ++mTagDepth;
}

void cDraw::endTag() {
    mCommands.push_back(Command{CMD_END_TAG});
    if (mTagDepth) --mTagDepth;
}

void cDraw::setView(const KzMatrix&, const KzMatrix&, const s32 viewport[4], f32 value) {
    Command c{CMD_SET_VIEW};
    for (int i = 0; i < 4; ++i) c.values[i] = static_cast<f32>(viewport[i]);
    c.values[4] = value;
    mCommands.push_back(c);
}

void cDraw::setRenderTarget(nDraw::RenderTargetView* color, nDraw::RenderTargetView* depth, u32 flags) {
    Command c{CMD_SET_TARGET};
    c.objects[0] = color;
    c.objects[1] = depth;
    c.word = flags;
    if (color) color->markUsed();
    if (depth) depth->markUsed();
    mCommands.push_back(c);
}

void cDraw::clear(u32 flags, const f32 color[4], f32 depth, u32 stencil) {
    Command c{CMD_CLEAR};
    c.word = flags;
    for (int i = 0; i < 4; ++i) c.values[i] = color[i];
    c.values[4] = depth;
    c.vertexCount = stencil;
    mCommands.push_back(c);
}

void cDraw::setShader(const char* name, nDraw::Texture* const* textures, u32 count) {
    Command c{CMD_SET_SHADER};
    c.name = name;
    // The technique of that name in the shader description (0 without one).
    if (const sShader2* shaders = sShader2::getInstance()) c.word = shaders->findObjectByName(name);
    for (u32 i = 0; i < count && i < 3; ++i) {
        c.objects[i] = textures[i];
        if (textures[i]) textures[i]->markUsed();
    }
    mCommands.push_back(c);
}

void cDraw::drawPrimitive(u32 kind, const void* vertices, u32 count, u32 stride) {
    Command c{CMD_DRAW};
    c.word = kind;
    c.vertexCount = count;
    c.stride = stride;
    const u8* bytes = static_cast<const u8*>(vertices);
    c.vertices.assign(bytes, bytes + static_cast<size_t>(count) * stride);
    mCommands.push_back(std::move(c));
}

void cDraw::drawSprite(u32 layer, nDraw::Texture* texture, const f32 rect[4], const f32 uv[4]) {
    Command c{CMD_SPRITE};
    c.word = layer;
    c.objects[0] = texture;
    if (texture) texture->markUsed();
    for (int i = 0; i < 4; ++i) {
        c.values[i] = rect[i];
        c.values[4 + i] = uv[i];
    }
    mCommands.push_back(c);
}
