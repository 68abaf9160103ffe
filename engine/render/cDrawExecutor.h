#pragma once
// cDrawExecutor: turns one frame half's sorted command list into Direct3D 9
// calls. It walks the entries in order, descends into branch records, applies
// the frozen records each command points to (target, render state, streams,
// shader snapshot) while skipping every device call whose value is already
// set, joins consecutive indexed strips into one call when merging is on,
// and turns clears and copies into Clear and StretchRect where the device
// can do them.
//
// One executor runs on one thread at a time (the render thread, or the game
// thread inside endFrame); it reads records finished a frame earlier and
// changes nothing but the device and its own state.
#include "engine/render/cDraw.h"
#include "engine/render/nDrawState.h"
#include "platform/d3d9/Direct3D9.h"

class cDrawExecutor {
public:
    static constexpr u32 BRANCH_DEPTH = 256;
    static constexpr u32 PIXEL_STAGES = 16;
    static constexpr u32 VERTEX_STAGES = 4;

    explicit cDrawExecutor(IDirect3DDevice9* device) : mpDevice(device) {}

    // Executes `count` top-level entries of `list` (nothing for a null list).
    // `merge` joins compatible indexed draws; `srgbRead` sets the sRGB read
    // state of every pixel texture stage it binds.
    void execute(const cDraw::SortEntry* list, u32 count, bool merge, bool srgbRead);

    // Clears the state and sets the alpha and stencil states the walk
    // starts from.
    void resetState(const cDraw::SortEntry* list, u32 count);
    void applyTarget(const cDraw::TargetRecord* record);
    void applyRenderState(const cDraw::RenderStateRecord* record);
    void applyStreams(const cDraw::StreamRecord* record);
    void applyShader(const cDraw::ShaderSnapshot* snapshot);
    void applyBlendState(const nDraw::BlendState* state, const nDraw::BlendState* previous);
    void applyDepthStencilState(const nDraw::DepthStencilState* state, const nDraw::DepthStencilState* previous);
    void applyRasterizerState(const nDraw::RasterizerState::DeviceForm* form,
                              const nDraw::RasterizerState::DeviceForm* previous);
    // Stage: 0-15 pixel, 256-260 displacement map and vertex samplers.
    void applySampler(u32 stage, const nDraw::SamplerState* sampler);
    // Render targets 1-3, depth, indices, streams 0-3, shaders and every
    // texture stage to null.
    void unbindAll();

    // Exchanges the red and blue bytes of a 32-bit colour.
    static u32 swapRedBlue(u32 color) {
        return (color & 0xFF00FF00u) | (color >> 16 & 0xFF) | (color & 0xFF) << 16;
    }
    static bool rectEqual(const s32 a[4], const s32 b[4]) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
    }
    static bool rectDiffers(const s32 a[4], const s32 b[4]) { return !rectEqual(a, b); }
    // The Direct3D primitive type and the call's primitive count for a
    // primitive kind and a vertex or index count.
    static D3DPRIMITIVETYPE primitiveType(u32 kind);
    static u32 primitiveCount(u32 kind, u32 count);

private:
    struct Level {
        const char* name;
        const cDraw::SortEntry* cursor;
        const cDraw::SortEntry* end;
    };
    struct StreamState {
        IDirect3DVertexBuffer9* buffer;
        u32 offset;
        u32 stride;
    };
    struct Stage {
        IDirect3DBaseTexture9* texture;
        const nDraw::SamplerState* sampler;
        bool samplerKnown;
    };

    void applyDraw(const cDraw::DrawRecord* draw);
    void drawIndexed(const cDraw::DrawRecord* first, u32 startIndex, u32 indexCount);
    void flushPending();
    void instancedDraw(const cDraw::DrawRecord* draw, bool indexed);
    void clear(const cDraw::ClearRecord* record);
    void copy(const cDraw::CopyRecord* record, Level* level);
    void bindStage(const cDraw::ShaderSnapshot* snapshot, const cDraw::ShaderSnapshot* reference, bool pixel);
    void setRenderState(D3DRENDERSTATETYPE state, u32 value);

    IDirect3DDevice9* mpDevice;
    bool mMerge = false;
    bool mSRGBRead = false;

    Level mLevels[BRANCH_DEPTH] = {};
    u32 mDepth = 0;

    const cDraw::TargetRecord* mpTarget = nullptr;
    const cDraw::RenderStateRecord* mpRenderState = nullptr;
    const cDraw::StreamRecord* mpStream = nullptr;
    const cDraw::ShaderSnapshot* mpSnapshot = nullptr;

    IDirect3DSurface9* mColor[4] = {};
    IDirect3DSurface9* mDepthSurface = nullptr;
    s32 mViewport[4] = {};
    s32 mScissor[4] = {};
    bool mViewportKnown = false;
    bool mScissorKnown = false;
    // The state objects applied last, and the stencil word and blend factor
    // that came with them.
    const nDraw::BlendState* mpBlend = nullptr;
    const nDraw::DepthStencilState* mpDepthStencil = nullptr;
    const nDraw::RasterizerState* mpRasterizer = nullptr;
    u32 mBlendFactor = 0;
    u32 mStencilRef = 0;
    bool mStencilRefKnown = false;
    bool mMirrored = false;
    IDirect3DIndexBuffer9* mpIndices = nullptr;
    StreamState mStreams[4] = {};
    IDirect3DVertexDeclaration9* mpDeclaration = nullptr;
    bool mDeclarationKnown = false;
    IDirect3DVertexShader9* mpVertexShader = nullptr;
    IDirect3DPixelShader9* mpPixelShader = nullptr;
    bool mAlphaTest = false;
    u32 mAlphaFunc = 0;
    u32 mAlphaRef = 0;
    Stage mPixelStages[PIXEL_STAGES] = {};
    Stage mVertexStages[VERTEX_STAGES] = {};
    u16 mSRGBMask = 0;
    u16 mSRGBKnown = 0;
    // The largest vertex count the bound streams can address.
    u32 mVertexBound = 0;

    // The pending merged indexed draw.
    const cDraw::DrawRecord* mpPending = nullptr;
    u32 mPendingStart = 0;
    u32 mPendingCount = 0;
};
