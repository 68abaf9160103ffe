#include "engine/render/cDrawExecutor.h"

#include <algorithm>
#include <cstring>

#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawQuery.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rShader2.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"

namespace {

// Bits of a render-state record's stencil word.
constexpr u32 kMirrorBit = 0x100;

// The kind of the object at position `position` of a program's object list:
// the shader system's descriptor kind, or ~0 when there is no shader system
// to ask (the value is then taken as what the binding says it is).
u32 objectKind(const sShader2::ShaderRecord* program, u32 position) {
    const sShader2* shaders = sShader2::getInstance();
    if (!shaders) return ~0u;
    if (!program->objects || position >= program->objectNum) return rShader2::KIND_STRUCT;
    const rShader2::Object* o = shaders->getDescriptor(program->objects[position] & 0xFFF);
    return o ? o->kind() : rShader2::KIND_STRUCT;
}

// Numbers of binding words of each group in a stage summary.
struct Summary {
    u32 total, samplers, floats, ints, bools, sizes;
    explicit Summary(u32 word)
        : total(word & 0xFF),
          samplers((word >> 8) & 0xF),
          floats((word >> 12) & 0x7F),
          ints((word >> 19) & 0xF),
          bools((word >> 23) & 0x1F),
          sizes((word >> 28) & 0xF) {}
};

// Render states of the blend and depth-stencil device forms, in table order.
constexpr D3DRENDERSTATETYPE kBlendStates[11] = {
    D3DRS_ALPHABLENDENABLE,   D3DRS_SRCBLEND,         D3DRS_DESTBLEND,         D3DRS_BLENDOP,
    D3DRS_SRCBLENDALPHA,      D3DRS_DESTBLENDALPHA,   D3DRS_BLENDOPALPHA,      D3DRS_COLORWRITEENABLE,
    D3DRS_COLORWRITEENABLE1,  D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
void blendValues(const nDraw::BlendState* s, u32 out[11]) {
    const u32 a = s->getWordA(), b = s->getWordB();
    const u32 values[11] = {a & 1,         (a >> 1) & 0x1F,  (a >> 6) & 0x1F, (a >> 11) & 7,
                            (a >> 14) & 0x1F, (a >> 19) & 0x1F, (a >> 24) & 7,  (a >> 27) & 0xF,
                            b & 0xF,       (b >> 4) & 0xF,   (b >> 8) & 0xF};
    std::memcpy(out, values, sizeof(values));
}

constexpr D3DRENDERSTATETYPE kDepthStencilStates[15] = {
    D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,       D3DRS_ZFUNC,           D3DRS_STENCILENABLE,
    D3DRS_TWOSIDEDSTENCILMODE, D3DRS_STENCILMASK,     D3DRS_STENCILWRITEMASK, D3DRS_STENCILFAIL,
    D3DRS_STENCILPASS,      D3DRS_STENCILZFAIL,       D3DRS_STENCILFUNC,     D3DRS_CCW_STENCILFAIL,
    D3DRS_CCW_STENCILPASS,  D3DRS_CCW_STENCILZFAIL,   D3DRS_CCW_STENCILFUNC};
void depthStencilValues(const nDraw::DepthStencilState* s, u32 out[15]) {
    const u32 a = s->getWordA(), b = s->getWordB();
    const u32 values[15] = {a & 1,          (a >> 1) & 1,        (a >> 2) & 0xF,  (a >> 6) & 1,
                            (a >> 7) & 1,   (a >> 8) & 0xFF,     (a >> 16) & 0xFF, (a >> 24) & 0xF,
                            (a >> 28) & 0xF, b & 0xF,            (b >> 4) & 0xF,  (b >> 8) & 0xF,
                            (b >> 12) & 0xF, (b >> 16) & 0xF,    (b >> 20) & 0xF};
    std::memcpy(out, values, sizeof(values));
}

constexpr D3DRENDERSTATETYPE kRasterizerStates[8] = {
    D3DRS_FILLMODE,  D3DRS_CULLMODE,  D3DRS_CLIPPING,  D3DRS_SCISSORTESTENABLE, D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_ANTIALIASEDLINEENABLE, D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS};
void rasterizerValues(const nDraw::RasterizerState::DeviceForm* f, u32 out[8]) {
    u32 bias = 0, slope = 0;
    std::memcpy(&bias, &f->depthBias, 4);
    std::memcpy(&slope, &f->slopeScaledDepthBias, 4);
    const u32 values[8] = {f->word & 0xFF,        (f->word >> 8) & 0xFF, (f->word >> 16) & 1, (f->word >> 17) & 1,
                           (f->word >> 18) & 1,   (f->word >> 19) & 1,   bias,                 slope};
    std::memcpy(out, values, sizeof(values));
}

// A colour channel as a byte: 255 above 1, else truncated (nothing below 0).
u32 channelByte(f32 value) {
    if (value > 1.0f) return 255;
    if (!(value > 0.0f)) return 0;
    return static_cast<u32>(value * 255.0f);
}

}  // namespace

D3DPRIMITIVETYPE cDrawExecutor::primitiveType(u32 kind) {
    switch (kind) {
        case 1: return D3DPT_LINELIST;
        case 2: return D3DPT_LINESTRIP;
        case 3: return D3DPT_TRIANGLELIST;
        case 4: return D3DPT_TRIANGLESTRIP;
        default: return D3DPT_POINTLIST;
    }
}

u32 cDrawExecutor::primitiveCount(u32 kind, u32 count) {
    switch (kind) {
        case 1: return count / 2;
        case 2: return count ? count - 1 : 0;
        case 3: return count / 3;
        case 4: return count > 2 ? count - 2 : 0;
        default: return count;
    }
}

void cDrawExecutor::setRenderState(D3DRENDERSTATETYPE state, u32 value) { mpDevice->SetRenderState(state, value); }

// ---- the walk ----

void cDrawExecutor::resetState(const cDraw::SortEntry* list, u32 count) {
    mDepth = 0;
    mLevels[0] = Level{nullptr, list, list ? list + count : nullptr};
    mpTarget = nullptr;
    mpRenderState = nullptr;
    mpStream = nullptr;
    mpSnapshot = nullptr;
    // What the device holds is unknown until set, except what the previous
    // walk's unbindAll left null.
    mViewportKnown = mScissorKnown = false;
    // A device reset puts target 0 on the back buffer and drops the
    // declaration: both are set again by the first record that names them.
    mColor[0] = nullptr;
    mDeclarationKnown = false;
    mpBlend = nullptr;
    mpDepthStencil = nullptr;
    mpRasterizer = nullptr;
    mStencilRefKnown = false;
    mMirrored = false;
    for (Stage& s : mPixelStages) s.sampler = nullptr, s.samplerKnown = false;
    for (Stage& s : mVertexStages) s.sampler = nullptr, s.samplerKnown = false;
    mSRGBKnown = 0;
    mVertexBound = 0;
    mpPending = nullptr;
    setRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
    setRenderState(D3DRS_ALPHAREF, 0);
    setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    setRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    setRenderState(D3DRS_STENCILENABLE, FALSE);
    mAlphaTest = false;
    mAlphaFunc = D3DCMP_NEVER;
    mAlphaRef = 0;
}

void cDrawExecutor::execute(const cDraw::SortEntry* list, u32 count, bool merge, bool srgbRead) {
    if (!mpDevice) return;
    resetState(list, count);
    sRender::checkResult(mpDevice->BeginScene(), "pd->BeginScene()");
    mMerge = merge;
    mSRGBRead = srgbRead;
    while (mLevels[0].cursor) {
        Level& level = mLevels[mDepth];
        if (level.cursor >= level.end) {
            if (mDepth == 0) break;
            --mDepth;
            continue;
        }
        const u32* record = (level.cursor++)->record;
        if (!record) continue;
        const u32 kind = cDraw::kindOf(record);
        if (mpPending) {
            const auto* draw = reinterpret_cast<const cDraw::DrawRecord*>(record);
            // Strips are joined by two degenerate indices, and one more
            // after an odd count, written by the recorder.
            if (kind == cDraw::KIND_DRAW_INDEXED && draw->snapshot == mpPending->snapshot &&
                draw->stream == mpPending->stream && draw->renderState == mpPending->renderState &&
                draw->target == mpPending->target && draw->baseVertex == mpPending->baseVertex &&
                draw->first == mPendingStart + mPendingCount + (mPendingCount & 1) + 2) {
                mPendingStart = draw->first;
                mPendingCount = draw->count;
                continue;
            }
            flushPending();
        }
        switch (kind) {
            case cDraw::KIND_DRAW:
            case cDraw::KIND_DRAW_INDEXED: {
                const auto* draw = reinterpret_cast<const cDraw::DrawRecord*>(record);
                applyDraw(draw);
                if (!draw->snapshot) break;
                const u32 primitive = (draw->snapshot->stateFlags >> 21) & 0xFF;
                if (kind == cDraw::KIND_DRAW) {
                    const u32 n = primitiveCount(primitive, draw->count);
                    // An empty draw is refused by the device: nothing to do.
                    if (n)
                        sRender::checkResult(mpDevice->DrawPrimitive(primitiveType(primitive), draw->first, n),
                                             "pd->DrawPrimitive(type,prv->start,count)");
                } else if (mMerge) {
                    mpPending = draw;
                    mPendingStart = draw->first;
                    mPendingCount = draw->count;
                } else {
                    drawIndexed(draw, draw->first, draw->count);
                }
                break;
            }
            case cDraw::KIND_DRAW_INSTANCED:
            case cDraw::KIND_DRAW_INDEXED_INSTANCED:
                instancedDraw(reinterpret_cast<const cDraw::DrawRecord*>(record),
                              kind == cDraw::KIND_DRAW_INDEXED_INSTANCED);
                break;
            case cDraw::KIND_CLEAR: clear(reinterpret_cast<const cDraw::ClearRecord*>(record)); break;
            case cDraw::KIND_COPY: copy(reinterpret_cast<const cDraw::CopyRecord*>(record), &mLevels[mDepth]); break;
            case cDraw::KIND_BRANCH: {
                const auto* branch = reinterpret_cast<const cDraw::BranchRecord*>(record);
                // A branch deeper than the stack is left out.
                if (mDepth + 1 < BRANCH_DEPTH && branch->entries && branch->count)
                    mLevels[++mDepth] = Level{branch->name, branch->entries, branch->entries + branch->count};
                break;
            }
            case cDraw::KIND_QUERY: {
                // A record without a query object issues nothing.
                const auto* query = reinterpret_cast<const cDraw::QueryRecord*>(record);
                if (!query->query) break;
                if (query->end) {
                    query->query->issueEnd();
                } else {
                    query->query->issueBegin();
                }
                break;
            }
            default: break;
        }
    }
    flushPending();
    sRender::checkResult(mpDevice->EndScene(), "pd->EndScene()");
    unbindAll();
}

void cDrawExecutor::applyDraw(const cDraw::DrawRecord* draw) {
    applyTarget(draw->target);
    applyRenderState(draw->renderState);
    applyStreams(draw->stream);
    applyShader(draw->snapshot);
}

void cDrawExecutor::drawIndexed(const cDraw::DrawRecord* first, u32 startIndex, u32 indexCount) {
    if (!first->snapshot) return;
    const u32 primitive = (first->snapshot->stateFlags >> 21) & 0xFF;
    const u32 n = primitiveCount(primitive, indexCount);
    if (!n) return;
    const s64 vertices = static_cast<s64>(mVertexBound) - first->baseVertex;
    sRender::checkResult(mpDevice->DrawIndexedPrimitive(primitiveType(primitive), first->baseVertex, 0,
                                                        static_cast<UINT>(std::max<s64>(vertices, 0)), startIndex, n),
                         "pd->DrawIndexedPrimitive(type,prv->base,0,num,prv->start,count)");
}

void cDrawExecutor::flushPending() {
    if (!mpPending) return;
    const cDraw::DrawRecord* first = mpPending;
    mpPending = nullptr;
    drawIndexed(first, first->first, mPendingStart + mPendingCount - first->first);
}

void cDrawExecutor::instancedDraw(const cDraw::DrawRecord* draw, bool indexed) {
    applyDraw(draw);
    const cDraw::StreamRecord* stream = draw->stream;
    if (!stream || !draw->snapshot) return;
    bool used[4] = {};
    for (u32 i = 0; i < 4; ++i) {
        const auto* buffer = static_cast<const nDraw::VertexBuffer*>(stream->vertexBuffer[i]);
        if (!buffer || !buffer->getD3DBuffer()) continue;
        used[i] = true;
        const bool instance = stream->instanceData[i] != 0;
        mpDevice->SetStreamSourceFreq(i, instance ? (D3DSTREAMSOURCE_INSTANCEDATA | 1u)
                                                  : (D3DSTREAMSOURCE_INDEXEDDATA | draw->instanceCount));
        if (instance)
            mpDevice->SetStreamSource(i, buffer->getD3DBuffer(),
                                      draw->firstInstance * stream->stride[i] + stream->offset[i], stream->stride[i]);
    }
    const u32 primitive = (draw->snapshot->stateFlags >> 21) & 0xFF;
    if (indexed) {
        drawIndexed(draw, draw->first, draw->count);
    } else if (const u32 n = primitiveCount(primitive, draw->count)) {
        sRender::checkResult(mpDevice->DrawPrimitive(primitiveType(primitive), draw->first, n),
                             "pd->DrawPrimitive(type,prv->start,count)");
    }
    for (u32 i = 0; i < 4; ++i) {
        if (!used[i]) continue;
        mpDevice->SetStreamSourceFreq(i, 1);
        if (stream->instanceData[i])
            mpDevice->SetStreamSource(i, mStreams[i].buffer, mStreams[i].offset, mStreams[i].stride);
    }
}

void cDrawExecutor::clear(const cDraw::ClearRecord* record) {
    const cDraw::DrawRecord* quad = record->quad;
    if (!quad) return;
    applyTarget(quad->target);
    applyRenderState(quad->renderState);
    const u32 bytes[4] = {channelByte(record->color[0]), channelByte(record->color[1]), channelByte(record->color[2]),
                          channelByte(record->color[3])};
    bool exact = true;
    for (u32 i = 0; i < 4; ++i) exact = exact && static_cast<f32>(bytes[i]) / 255.0f == record->color[i];
    const u32 views = quad->target ? quad->target->target.targetWord & 7 : 0;
    const u32 bound = (1u << std::min(views, 4u)) - 1;
    const u32 named = record->flags & 0xF;
    if ((exact && (named & bound) == bound) || named == 0) {
        const DWORD flags = (named ? D3DCLEAR_TARGET : 0) | ((record->flags & 0x10) ? D3DCLEAR_ZBUFFER : 0) |
                            ((record->flags & 0x20) ? D3DCLEAR_STENCIL : 0);
        const D3DCOLOR color = bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
        sRender::checkResult(mpDevice->Clear(0, nullptr, flags, color, record->depth, record->stencil),
                             "pd->Clear(0,NULL,flag,color,prv->depth,prv->stencil)");
        return;
    }
    // Not exact in 8 bits: the quad keeps a float target's precision.
    applyStreams(quad->stream);
    applyShader(quad->snapshot);
    if (!quad->snapshot) return;
    const u32 primitive = (quad->snapshot->stateFlags >> 21) & 0xFF;
    if (const u32 n = primitiveCount(primitive, quad->count))
        sRender::checkResult(mpDevice->DrawPrimitive(primitiveType(primitive), quad->first, n),
                             "pd->DrawPrimitive(type,prv->start,count)");
}

void cDrawExecutor::copy(const cDraw::CopyRecord* record, Level* level) {
    if (record->quad) applyTarget(record->quad->target);
    // A run of identical copies needs one.
    while (level->cursor < level->end) {
        const u32* next = level->cursor->record;
        if (!next || cDraw::kindOf(next) != cDraw::KIND_COPY) break;
        const auto* other = reinterpret_cast<const cDraw::CopyRecord*>(next);
        if (other->position[0] != record->position[0] || other->position[1] != record->position[1] ||
            other->mode != record->mode || rectDiffers(other->sourceRect, record->sourceRect) ||
            other->source != record->source)
            break;
        ++level->cursor;
    }
    if (!record->source) return;
    if (record->mode < 4) {
        const nDraw::RenderTargetView* view = record->source->getColorView(record->sourceView);
        IDirect3DSurface9* source = view ? view->getSurface() : nullptr;
        IDirect3DSurface9* destination = mColor[record->mode & 3];
        // Nothing to copy from, or into.
        if (!source || !destination) return;
        const s32* s = record->sourceRect;
        const RECT sourceRect{s[0], s[1], s[2], s[3]};
        const RECT drt{record->position[0], record->position[1], record->position[0] + (s[2] - s[0]),
                       record->position[1] + (s[3] - s[1])};
        sRender::checkResult(mpDevice->StretchRect(source, &sourceRect, destination, &drt, D3DTEXF_NONE),
                             "pd->StretchRect(psrc->getHandle(),(RECT*)&prv->src,pdest->getHandle(),(RECT*)&drt,"
                             "D3DTEXF_NONE)");
        return;
    }
    const nDraw::DepthStencilView* view = record->source->getDepthView(record->sourceView);
    IDirect3DSurface9* source = view ? view->getSurface() : nullptr;
    if (!source || !mDepthSurface) return;
    // Depth surfaces are copied outside a scene.
    sRender::checkResult(mpDevice->EndScene(), "pd->EndScene()");
    sRender::checkResult(mpDevice->StretchRect(source, nullptr, mDepthSurface, nullptr, D3DTEXF_NONE),
                         "pd->StretchRect(psrc->getHandle(),NULL,pdest->getHandle(),NULL,D3DTEXF_NONE)");
    sRender::checkResult(mpDevice->BeginScene(), "pd->BeginScene()");
}

// ---- the appliers ----

void cDrawExecutor::applyTarget(const cDraw::TargetRecord* record) {
    if (!record || record == mpTarget) return;
    mpTarget = record;
    const cDraw::TargetGroup& t = record->target;
    for (u32 i = 0; i < 4; ++i) {
        IDirect3DSurface9* surface = t.color[i] ? t.color[i]->getSurface() : nullptr;
        if (surface == mColor[i]) continue;
        // Target 0 cannot be unbound; the device keeps its last one.
        if (i == 0 && !surface) continue;
        sRender::checkResult(mpDevice->SetRenderTarget(i, surface), "pd->SetRenderTarget(i,psurface)");
        mColor[i] = surface;
        // Binding target 0 puts the device's viewport and scissor on it.
        if (i == 0) mViewportKnown = mScissorKnown = false;
    }
    IDirect3DSurface9* depth = t.depth ? t.depth->getSurface() : nullptr;
    if (depth != mDepthSurface) {
        sRender::checkResult(mpDevice->SetDepthStencilSurface(depth), "pd->SetDepthStencilSurface(psurface)");
        mDepthSurface = depth;
    }

    const bool half = (t.targetWord & 0x200) != 0;
    const s32* v = half ? t.halfViewport : t.viewport;
    const s32* sc = half ? t.halfScissor : t.scissor;
    s32 viewport[4] = {std::max(v[0], 0), std::max(v[1], 0), std::min<s32>(v[2], t.width), std::min<s32>(v[3], t.height)};
    if (viewport[2] < viewport[0]) viewport[0] = viewport[2] = 0;
    if (viewport[3] < viewport[1]) viewport[1] = viewport[3] = 0;
    if (!mViewportKnown || rectDiffers(viewport, mViewport)) {
        const D3DVIEWPORT9 d{static_cast<DWORD>(viewport[0]),
                             static_cast<DWORD>(viewport[1]),
                             static_cast<DWORD>(viewport[2] - viewport[0]),
                             static_cast<DWORD>(viewport[3] - viewport[1]),
                             0.0f,
                             1.0f};
        mpDevice->SetViewport(&d);
        std::memcpy(mViewport, viewport, sizeof(mViewport));
        mViewportKnown = true;
    }
    s32 scissor[4] = {std::max(sc[0], viewport[0]), std::max(sc[1], viewport[1]), std::min(sc[2], viewport[2]),
                      std::min(sc[3], viewport[3])};
    if (scissor[2] <= scissor[0] || scissor[3] <= scissor[1]) scissor[0] = scissor[1] = scissor[2] = scissor[3] = 0;
    if (!mScissorKnown || rectDiffers(scissor, mScissor)) {
        const RECT r{scissor[0], scissor[1], scissor[2], scissor[3]};
        mpDevice->SetScissorRect(&r);
        std::memcpy(mScissor, scissor, sizeof(mScissor));
        mScissorKnown = true;
    }
}

void cDrawExecutor::applyBlendState(const nDraw::BlendState* state, const nDraw::BlendState* previous) {
    if (!state) return;
    u32 now[11], before[11];
    blendValues(state, now);
    if (previous) blendValues(previous, before);
    for (u32 i = 0; i < 11; ++i)
        if (!previous || now[i] != before[i]) setRenderState(kBlendStates[i], now[i]);
}

void cDrawExecutor::applyDepthStencilState(const nDraw::DepthStencilState* state,
                                           const nDraw::DepthStencilState* previous) {
    if (!state) return;
    u32 now[15], before[15];
    depthStencilValues(state, now);
    if (previous) depthStencilValues(previous, before);
    for (u32 i = 0; i < 15; ++i)
        if (!previous || now[i] != before[i]) setRenderState(kDepthStencilStates[i], now[i]);
}

void cDrawExecutor::applyRasterizerState(const nDraw::RasterizerState::DeviceForm* form,
                                         const nDraw::RasterizerState::DeviceForm* previous) {
    if (!form) return;
    u32 now[8], before[8];
    rasterizerValues(form, now);
    if (previous) rasterizerValues(previous, before);
    for (u32 i = 0; i < 8; ++i)
        if (!previous || now[i] != before[i]) setRenderState(kRasterizerStates[i], now[i]);
}

void cDrawExecutor::applyRenderState(const cDraw::RenderStateRecord* record) {
    if (!record || record == mpRenderState) return;
    mpRenderState = record;
    const cDraw::RenderStateGroup& s = record->state;
    if (s.blend != mpBlend) {
        const bool had = mpBlend != nullptr;
        applyBlendState(s.blend, mpBlend);
        if (s.blend) {
            if (!had || s.blendFactor != mBlendFactor)
                setRenderState(D3DRS_BLENDFACTOR, swapRedBlue(s.blendFactor));
            mBlendFactor = s.blendFactor;
            mpBlend = s.blend;
        }
    } else if (s.blend && s.blendFactor != mBlendFactor) {
        setRenderState(D3DRS_BLENDFACTOR, swapRedBlue(s.blendFactor));
        mBlendFactor = s.blendFactor;
    }
    const u32 reference = s.stencilWord & 0xFF;
    if (s.depthStencil != mpDepthStencil || !mStencilRefKnown || reference != mStencilRef) {
        if (s.depthStencil && s.depthStencil != mpDepthStencil) {
            applyDepthStencilState(s.depthStencil, mpDepthStencil);
            mpDepthStencil = s.depthStencil;
        }
        if (!mStencilRefKnown || reference != mStencilRef) {
            setRenderState(D3DRS_STENCILREF, reference);
            mStencilRef = reference;
            mStencilRefKnown = true;
        }
    }
    const bool mirrored = (s.stencilWord & kMirrorBit) != 0;
    if (s.rasterizer && (s.rasterizer != mpRasterizer || mirrored != mMirrored)) {
        const auto* previous =
            mpRasterizer ? (mMirrored ? &mpRasterizer->getMirrored() : &mpRasterizer->getNormal()) : nullptr;
        applyRasterizerState(mirrored ? &s.rasterizer->getMirrored() : &s.rasterizer->getNormal(), previous);
        mpRasterizer = s.rasterizer;
        mMirrored = mirrored;
    }
}

void cDrawExecutor::applyStreams(const cDraw::StreamRecord* record) {
    if (!record || record == mpStream) return;
    mpStream = record;
    const auto* indexBuffer = static_cast<const nDraw::IndexBuffer*>(record->indexBuffer);
    IDirect3DIndexBuffer9* indices = indexBuffer ? indexBuffer->getD3DBuffer() : nullptr;
    if (indices != mpIndices) {
        mpDevice->SetIndices(indices);
        mpIndices = indices;
    }
    u32 bound = 0;
    for (u32 i = 0; i < 4; ++i) {
        const auto* buffer = static_cast<const nDraw::VertexBuffer*>(record->vertexBuffer[i]);
        IDirect3DVertexBuffer9* handle = buffer ? buffer->getD3DBuffer() : nullptr;
        const u32 offset = handle ? record->offset[i] : 0;
        const u32 stride = handle ? record->stride[i] : 0;
        if (handle != mStreams[i].buffer || offset != mStreams[i].offset || stride != mStreams[i].stride) {
            mpDevice->SetStreamSource(i, handle, offset, stride);
            mStreams[i] = StreamState{handle, offset, stride};
        }
        if (handle && stride && buffer->getSize() > offset) bound = std::max(bound, (buffer->getSize() - offset) / stride);
    }
    mVertexBound = bound;
}

void cDrawExecutor::applySampler(u32 stage, const nDraw::SamplerState* sampler) {
    Stage* s = stage < PIXEL_STAGES                                     ? &mPixelStages[stage]
               : stage >= 257 && stage < 257 + VERTEX_STAGES ? &mVertexStages[stage - 257]
                                                                        : nullptr;
    if (!s || !sampler || (s->samplerKnown && s->sampler == sampler)) return;
    const nDraw::SamplerState* previous = s->samplerKnown ? s->sampler : nullptr;
    const u32 a = sampler->getWordA();
    const u32 p = previous ? previous->getWordA() : 0;
    struct Field {
        D3DSAMPLERSTATETYPE type;
        u32 shift, bits;
    };
    static constexpr Field kFields[8] = {{D3DSAMP_ADDRESSU, 0, 3},       {D3DSAMP_ADDRESSV, 3, 3},
                                         {D3DSAMP_ADDRESSW, 6, 3},       {D3DSAMP_MAGFILTER, 9, 4},
                                         {D3DSAMP_MINFILTER, 13, 4},     {D3DSAMP_MIPFILTER, 17, 4},
                                         {D3DSAMP_MAXANISOTROPY, 21, 5}, {D3DSAMP_MAXMIPLEVEL, 26, 4}};
    for (const Field& f : kFields) {
        const u32 value = (a >> f.shift) & ((1u << f.bits) - 1);
        if (!previous || value != ((p >> f.shift) & ((1u << f.bits) - 1))) mpDevice->SetSamplerState(stage, f.type, value);
    }
    if (!previous || sampler->getBorder() != previous->getBorder())
        mpDevice->SetSamplerState(stage, D3DSAMP_BORDERCOLOR, sampler->getBorder());
    if (!previous || sampler->getWordC() != previous->getWordC())
        mpDevice->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, sampler->getWordC());
    s->sampler = sampler;
    s->samplerKnown = true;
}

void cDrawExecutor::bindStage(const cDraw::ShaderSnapshot* snapshot, const cDraw::ShaderSnapshot* reference,
                              bool pixel) {
    const sShader2::ShaderRecord* program = snapshot->program;
    if (!program->bindings) return;
    const Summary vertexSummary(program->vertexSummary);
    const Summary summary(pixel ? program->pixelSummary : program->vertexSummary);
    const u32* word = program->bindings + (pixel ? vertexSummary.total : 0);
    auto value = [&](const cDraw::ShaderSnapshot* s, u32 position) -> const void* {
        return s && position < s->count ? s->values[position] : nullptr;
    };
    auto changed = [&](u32 position) { return !reference || value(reference, position) != value(snapshot, position); };

    // Textures and their samplers.
    bool usedVertexStage[VERTEX_STAGES] = {};
    for (u32 i = 0; i < summary.samplers; ++i, ++word) {
        const u32 reg = *word & 0xFFF, texturePosition = (*word >> 12) & 0x3FF, samplerPosition = *word >> 22;
        Stage* stage = pixel ? (reg < PIXEL_STAGES ? &mPixelStages[reg] : nullptr)
                             : (reg < VERTEX_STAGES ? &mVertexStages[reg] : nullptr);
        if (!stage) continue;
        const u32 number = pixel ? reg : 257 + reg;
        if (!pixel) usedVertexStage[reg] = true;
        const u32 textureKind = objectKind(program, texturePosition);
        const auto* texture = textureKind == ~0u || textureKind == rShader2::KIND_OPTION
                                  ? static_cast<const nDraw::Texture*>(value(snapshot, texturePosition))
                                  : nullptr;
        const u32 samplerKind = objectKind(program, samplerPosition);
        const auto* sampler = samplerKind == ~0u || samplerKind == rShader2::KIND_SAMPLER ||
                                      samplerKind == rShader2::KIND_SAMPLER2
                                  ? static_cast<const nDraw::SamplerState*>(value(snapshot, samplerPosition))
                                  : nullptr;
        applySampler(number, sampler);
        IDirect3DBaseTexture9* handle = texture ? texture->getBaseTexture() : nullptr;
        if (handle != stage->texture) {
            mpDevice->SetTexture(number, handle);
            stage->texture = handle;
        }
        if (pixel && mSRGBRead && handle) {
            const u16 bit = static_cast<u16>(1u << reg);
            const bool srgb = texture->isSRGB() && !(texture->getFlags() & nDraw::Texture::FLAG_SRGB_READ);
            if (!(mSRGBKnown & bit) || ((mSRGBMask & bit) != 0) != srgb) {
                mpDevice->SetSamplerState(number, D3DSAMP_SRGBTEXTURE, srgb ? 1 : 0);
                mSRGBMask = static_cast<u16>(srgb ? (mSRGBMask | bit) : (mSRGBMask & ~bit));
                mSRGBKnown |= bit;
            }
        }
    }
    if (!pixel) {
        for (u32 i = 0; i < VERTEX_STAGES; ++i) {
            if (usedVertexStage[i] || !mVertexStages[i].texture) continue;
            mpDevice->SetTexture(257 + i, nullptr);
            mVertexStages[i].texture = nullptr;
        }
    }

    // Constant registers: float, integer and boolean sets.
    const u32 groups[3] = {summary.floats, summary.ints, summary.bools};
    for (u32 g = 0; g < 3; ++g) {
        for (u32 i = 0; i < groups[g]; ++i, ++word) {
            const u32 position = (*word >> 1) & 0x1F, location = (*word >> 6) & 0x3FF;
            const u32 first = (*word >> 16) & 0xFF, count = *word >> 24;
            const u32* block = static_cast<const u32*>(value(snapshot, position));
            if (!block || !count || !changed(position)) continue;
            const u32* data = block + location;
            if (g == 0) {
                const f32* f = reinterpret_cast<const f32*>(data);
                if (*word & 1) {
                    // Integer and boolean members in float registers: one
                    // register of four values at a time.
                    for (u32 r = 0; r < count; ++r) {
                        f32 row[4];
                        std::memcpy(row, f + 4 * r, 16);
                        pixel ? mpDevice->SetPixelShaderConstantF(first + r, row, 1)
                              : mpDevice->SetVertexShaderConstantF(first + r, row, 1);
                    }
                } else {
                    pixel ? mpDevice->SetPixelShaderConstantF(first, f, count)
                          : mpDevice->SetVertexShaderConstantF(first, f, count);
                }
            } else if (g == 1) {
                const INT* v = reinterpret_cast<const INT*>(data);
                pixel ? mpDevice->SetPixelShaderConstantI(first, v, count)
                      : mpDevice->SetVertexShaderConstantI(first, v, count);
            } else {
                const BOOL* v = reinterpret_cast<const BOOL*>(data);
                pixel ? mpDevice->SetPixelShaderConstantB(first, v, count)
                      : mpDevice->SetVertexShaderConstantB(first, v, count);
            }
        }
    }

    // Texture sizes.
    for (u32 i = 0; i < summary.sizes; ++i, ++word) {
        const u32 position = (*word >> 1) & 0x7F, what = (*word >> 8) & 0xFF, first = (*word >> 16) & 0xFF;
        const u32 kind = objectKind(program, position);
        if (kind != ~0u && kind != rShader2::KIND_OPTION) continue;
        const auto* texture = static_cast<const nDraw::Texture*>(value(snapshot, position));
        if (!texture || !changed(position)) continue;
        f32 size[4] = {static_cast<f32>(texture->getWidth()), static_cast<f32>(texture->getHeight()),
                       static_cast<f32>(texture->getDepth()), 0.0f};
        if (what == 3)
            for (u32 c = 0; c < 3; ++c) size[c] = size[c] != 0.0f ? 1.0f / size[c] : 0.0f;
        pixel ? mpDevice->SetPixelShaderConstantF(first, size, 1) : mpDevice->SetVertexShaderConstantF(first, size, 1);
    }
}

void cDrawExecutor::applyShader(const cDraw::ShaderSnapshot* snapshot) {
    if (!snapshot || snapshot == mpSnapshot) return;
    const cDraw::ShaderSnapshot* previous = mpSnapshot;
    mpSnapshot = snapshot;
    const sShader2::ShaderRecord* program = snapshot->program;
    if (!program) return;
    if (!mDeclarationKnown || program->declaration != mpDeclaration) {
        mpDevice->SetVertexDeclaration(program->declaration);
        mpDeclaration = program->declaration;
        mDeclarationKnown = true;
    }
    const u32 flags = snapshot->stateFlags;
    const bool alphaTest = (flags & (3u << 19)) == (3u << 19);
    if (alphaTest != mAlphaTest) {
        setRenderState(D3DRS_ALPHATESTENABLE, alphaTest ? TRUE : FALSE);
        mAlphaTest = alphaTest;
    }
    if (alphaTest) {
        const u32 function = (((flags >> 3) & 0xFF) & 7) + 1;
        const u32 reference = (flags >> 11) & 0xFF;
        if (function != mAlphaFunc) {
            setRenderState(D3DRS_ALPHAFUNC, function);
            mAlphaFunc = function;
        }
        if (reference != mAlphaRef) {
            setRenderState(D3DRS_ALPHAREF, reference);
            mAlphaRef = reference;
        }
    }
    const bool vertexSame = program->vertexShader == mpVertexShader;
    const bool pixelSame = program->pixelShader == mpPixelShader;
    if (!vertexSame) {
        mpDevice->SetVertexShader(program->vertexShader);
        mpVertexShader = program->vertexShader;
    }
    if (!pixelSame) {
        mpDevice->SetPixelShader(program->pixelShader);
        mpPixelShader = program->pixelShader;
    }
    // Bindings whose values the previous snapshot of the same shader set
    // already are left alone.
    const bool sameProgram = previous && previous->program == program;
    bindStage(snapshot, vertexSame && sameProgram ? previous : nullptr, false);
    bindStage(snapshot, pixelSame && sameProgram ? previous : nullptr, true);
}

void cDrawExecutor::unbindAll() {
    for (u32 i = 1; i < 4; ++i) {
        mpDevice->SetRenderTarget(i, nullptr);
        mColor[i] = nullptr;
    }
    mpDevice->SetDepthStencilSurface(nullptr);
    mDepthSurface = nullptr;
    mpDevice->SetIndices(nullptr);
    mpIndices = nullptr;
    for (u32 i = 0; i < 4; ++i) {
        mpDevice->SetStreamSource(i, nullptr, 0, 0);
        mStreams[i] = StreamState{};
    }
    mpDevice->SetVertexShader(nullptr);
    mpDevice->SetPixelShader(nullptr);
    mpVertexShader = nullptr;
    mpPixelShader = nullptr;
    for (u32 i = 0; i < PIXEL_STAGES; ++i) {
        mpDevice->SetTexture(i, nullptr);
        mPixelStages[i].texture = nullptr;
    }
    for (u32 i = 256; i <= 260; ++i) mpDevice->SetTexture(i, nullptr);
    for (Stage& s : mVertexStages) s.texture = nullptr;
}
