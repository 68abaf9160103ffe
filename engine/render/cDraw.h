#pragma once
// cDraw: a draw context. Drawables record what they draw into it; the
// recorded commands are what the render thread executes one frame later.
//
// This context keeps its commands as a plain list in recording order. The
// sort keys, frame memory, state blocks, the command executor and the render
// thread are not built, so nothing recorded here reaches the device; the
// list is what the frame asked for, and tests read it.
#include <vector>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzObject.h"

namespace nDraw {
class Resource;
class RenderTargetView;
class Texture;
}  // namespace nDraw

class cDraw {
public:
    enum Kind : u32 {
        CMD_SELECT_TARGET,  // word: pass
        CMD_BEGIN_TAG,      // name, word: kind
        CMD_END_TAG,
        CMD_SET_VIEW,       // values: viewport x0, y0, x1, y1, then the view value
        CMD_SET_TARGET,     // objects 0 and 1: colour and depth view; word: flags
        CMD_CLEAR,          // word: flags; values: r, g, b, a, depth
        CMD_SET_SHADER,     // name; word: the technique's object id; objects: the texture inputs
        CMD_DRAW,           // word: primitive kind; vertices: count x stride bytes
        CMD_SPRITE,         // word: layer; objects 0: texture; values: x0, y0, x1, y1, u0, v0, u1, v1
    };
    enum : u32 { PRIMITIVE_TRIANGLE_STRIP = 5 };
    enum : u32 { CLEAR_COLOR0 = 0x1, CLEAR_DEPTH = 0x10, CLEAR_STENCIL = 0x20 };

    struct Command {
        explicit Command(Kind k) : kind(k) {}
        Kind kind;
        const char* name = nullptr;
        u32 word = 0;
        nDraw::Resource* objects[3] = {};
        f32 values[8] = {};
        u32 vertexCount = 0;
        u32 stride = 0;
        std::vector<u8> vertices;
    };

    cDraw() = default;

    void selectRenderTarget(u32 pass, bool force = false);
    void beginTag(const char* name, u32 kind);
    void endTag();
    void setView(const KzMatrix& view, const KzMatrix& projection, const s32 viewport[4], f32 value);
    // Binds the views and marks them used by the frame.
    void setRenderTarget(nDraw::RenderTargetView* color, nDraw::RenderTargetView* depth, u32 flags);
    void clear(u32 flags, const f32 color[4], f32 depth, u32 stencil);
    // A shader state by name (the technique of that name in the shader
    // description) with up to three texture inputs (marked used).
    void setShader(const char* name, nDraw::Texture* const* textures, u32 count);
    void drawPrimitive(u32 kind, const void* vertices, u32 count, u32 stride);
    // A screen sprite on a primitive layer: the rectangle and its texture corners.
    void drawSprite(u32 layer, nDraw::Texture* texture, const f32 rect[4], const f32 uv[4]);

    const std::vector<Command>& getCommands() const { return mCommands; }
    void reset() { mCommands.clear(); }
    u32 getTagDepth() const { return mTagDepth; }

private:
    std::vector<Command> mCommands;
    u32 mTagDepth = 0;
};
