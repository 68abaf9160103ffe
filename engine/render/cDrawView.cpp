// cDraw: where and from where a frame is drawn. The view block and frustum
// block of the camera, the viewport constant, the render targets and the
// draw scene's passes, clears and copies recorded as commands, and the
// frustum tests drawables use to skip what the camera cannot see.
//
// Like every constant, the view, frustum and viewport blocks are written
// copy-on-write: a record made earlier keeps the values it saw.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawState.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"

namespace {

constexpr f32 kEpsilon = 1.1920929e-7f;
constexpr u32 kDrawViewDefaultBlendFactor = 0x00FFFFFF;
// The built-in screen technique and the input layout of its quads.
constexpr u32 kScreenTechnique = 0xA583BA55u;
constexpr u32 kScreenLayout = 0x7FA75002u;
constexpr u32 kQuadStride = 28;

// Entries that follow the target's colour view 0: a view whose texture has
// bit 31 set reads them from the paired entry instead of their own.
struct SamplerPair {
    u32 entry, source;
};
constexpr SamplerPair kSamplerRemap[8] = {{366, 409}, {372, 410}, {396, 409}, {468, 409},
                                          {467, 410}, {481, 409}, {480, 410}, {364, 365}};

struct Plane {
    f32 a, b, c, d;
};

f32 det3(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f, f32 g, f32 h, f32 i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

KzVector3 transform(const KzMatrix& m, f32 x, f32 y, f32 z, f32* w) {
    KzVector3 out{x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                  x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                  x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
    *w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
    return out;
}

// The six planes of the clip volume (z from 0 to 1) taken back through the
// inverse of view x projection, normals pointing inward: near, far, left,
// right, top, bottom.
void buildFrustum(const KzMatrix& inverseViewProjection, f32 out[24]) {
    KzVector3 corner[8];  // index: x bit 0, y bit 1, z bit 2
    KzVector3 centre{0.0f, 0.0f, 0.0f};
    for (u32 i = 0; i < 8; ++i) {
        f32 w = 1.0f;
        KzVector3 p = transform(inverseViewProjection, (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                (i & 4) ? 1.0f : 0.0f, &w);
        if (w > 0.0f) p = p * (1.0f / w);
        corner[i] = p;
        centre += p * 0.125f;
    }
    static constexpr u32 kCorners[6][3] = {{0, 1, 2}, {4, 6, 5}, {0, 2, 4}, {1, 5, 3}, {2, 3, 6}, {0, 4, 1}};
    for (u32 i = 0; i < 6; ++i) {
        const KzVector3& a = corner[kCorners[i][0]];
        KzVector3 n = (corner[kCorners[i][1]] - a).cross(corner[kCorners[i][2]] - a);
        const f32 length = std::sqrt(n.lengthSq());
        if (length >= kEpsilon) n = n * (1.0f / length);
        f32 d = -n.dot(a);
        // A mirrored projection turns the corners' winding around: the
        // normal is made to face the volume whichever way it came out.
        if (n.dot(centre) + d < 0.0f) {
            n = -n;
            d = -d;
        }
        out[4 * i + 0] = n.x;
        out[4 * i + 1] = n.y;
        out[4 * i + 2] = n.z;
        out[4 * i + 3] = d;
    }
}

}  // namespace

// ---- the view ----

KzMatrix cDraw::inverse(const KzMatrix& m) {
    const f32* a = &m.m[0][0];
    f32 cofactor[16];
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 4; ++c) {
            f32 minor[9];
            u32 k = 0;
            for (u32 i = 0; i < 4; ++i) {
                if (i == r) continue;
                for (u32 j = 0; j < 4; ++j)
                    if (j != c) minor[k++] = a[4 * i + j];
            }
            const f32 value = det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7],
                                   minor[8]);
            cofactor[4 * r + c] = ((r + c) & 1) ? -value : value;
        }
    }
    const f32 determinant = a[0] * cofactor[0] + a[1] * cofactor[1] + a[2] * cofactor[2] + a[3] * cofactor[3];
    if (determinant == 0.0f) return KzMatrix::identity();
    KzMatrix out;
    const f32 scale = 1.0f / determinant;
    // The inverse is the transposed cofactor matrix over the determinant.
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) out.m[r][c] = cofactor[4 * c + r] * scale;
    return out;
}

void cDraw::setView(const KzMatrix& view, const KzMatrix& projection, const s32 viewport[4], f32 value) {
    setViewport(viewport);
    const KzMatrix viewProjection = view * projection;
    const KzMatrix viewProjectionInverse = inverse(viewProjection);
    const f32 m22 = projection.m[2][2], m32 = projection.m[3][2];
    if (u32* block = writeConstant(CONST_VIEW)) {
        f32* f = reinterpret_cast<f32*>(block);
        std::memcpy(f, &viewProjection, 64);
        // The camera matrix: the view's rotation transposed, its translation
        // inverted (-t * R^T).
        KzMatrix camera = KzMatrix::identity();
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 3; ++c) camera.m[r][c] = view.m[c][r];
        for (u32 c = 0; c < 3; ++c)
            camera.m[3][c] = -(view.m[3][0] * view.m[c][0] + view.m[3][1] * view.m[c][1] + view.m[3][2] * view.m[c][2]);
        for (u32 c = 0; c < 3; ++c) f[16 + c] = camera.m[3][c];
        f[19] = m22 != 0.0f ? m32 / m22 : 0.0f;
        for (u32 r = 0; r < 3; ++r) f[20 + r] = -view.m[r][2];
        f[23] = value;
        const f32 ratio = m22 + 1.0f != 0.0f ? m32 / (m22 + 1.0f) : 1.0f;
        const f32 depthScale = std::log2(std::max(ratio, 1.0f) + 1.0f);
        f[24] = depthScale;
        f[25] = 1.0f / depthScale;
        std::memcpy(f + 28, &view, 64);
        std::memcpy(f + 44, &camera, 64);
        std::memcpy(f + 60, &projection, 64);
        const KzMatrix projectionInverse = inverse(projection);
        std::memcpy(f + 76, &projectionInverse, 64);
        std::memcpy(f + 92, &viewProjectionInverse, 64);
        for (u32 c = 0; c < 3; ++c) mState.cameraPosition[c] = f[16 + c];
    }
    if (u32* block = writeConstant(CONST_FRUSTUM)) buildFrustum(viewProjectionInverse, reinterpret_cast<f32*>(block));
    const bool mirrored = m22 < 0.0f;
    u32& stencil = mState.renderState.stencilWord;
    if (((stencil & STENCIL_MIRROR) != 0) != mirrored) stencil = (stencil ^ STENCIL_MIRROR) | STENCIL_CHANGED;
    if (mState.renderFlags & RENDER_OCCLUSION) selectOccluderView(view, projection);
}

KzMatrix cDraw::viewMatrix(u32 word) const {
    const f32* block = static_cast<const f32*>(mConstants[CONST_VIEW].object);
    if (!block) return KzMatrix::identity();
    KzMatrix m;
    std::memcpy(&m, block + word, 64);
    return m;
}

KzVector3 cDraw::viewVector(u32 word) const {
    const f32* block = static_cast<const f32*>(mConstants[CONST_VIEW].object);
    return block ? KzVector3{block[word], block[word + 1], block[word + 2]} : KzVector3{0.0f, 0.0f, 0.0f};
}

f32 cDraw::viewFloat(u32 word) const {
    const f32* block = static_cast<const f32*>(mConstants[CONST_VIEW].object);
    return block ? block[word] : 0.0f;
}

const f32* cDraw::getFrustum() const { return static_cast<const f32*>(mConstants[CONST_FRUSTUM].object); }

KzVector3 cDraw::projectToScreen(const KzVector3& point) const {
    const KzMatrix viewProjection = getViewProjection();
    f32 w = 1.0f;
    const KzVector3 p = transform(viewProjection, point.x, point.y, point.z, &w);
    w = std::max(w, kEpsilon);
    const s32* v = mState.target.viewport;
    return KzVector3{(p.x / w + 1.0f) * static_cast<f32>(v[2] - v[0]) * 0.5f,
                     (1.0f - p.y / w) * static_cast<f32>(v[3] - v[1]) * 0.5f, p.z / w, w};
}

void cDraw::setOccluderViewIndex(u32 index) {
    mState.renderFlags = (mState.renderFlags & ~RENDER_OCCLUDER_VIEW) | (index <= RENDER_OCCLUDER_VIEW ? index : 0);
}

// ---- viewport and targets ----

void cDraw::writeViewport(ViewportWrite what) {
    const TargetGroup& t = mState.target;
    if (!t.width || !t.height) return;
    const bool half = ((t.targetWord >> 4) & 0x20) != 0;
    const s32* v = half ? t.halfViewport : t.viewport;
    // setViewport keeps the last two words on the full viewport.
    const s32* last = half && what == VIEWPORT_SET ? t.viewport : v;
    const f32 w = static_cast<f32>(v[2] - v[0]), h = static_cast<f32>(v[3] - v[1]);
    const f32 lw = static_cast<f32>(last[2] - last[0]), lh = static_cast<f32>(last[3] - last[1]);
    // An empty viewport has no position words; a new target still gets
    // its size.
    const bool placed = w != 0.0f && h != 0.0f && lw != 0.0f && lh != 0.0f;
    if (!placed && what == VIEWPORT_SET) return;
    u32* block = writeConstant(CONST_VIEWPORT);
    if (!block) return;
    f32* f = reinterpret_cast<f32*>(block);
    const f32 W = t.width, H = t.height;
    if (what == VIEWPORT_ALL) {
        const sShader2* shaders = sShader2::getInstance();
        const rShader2::Object* o = shaders ? shaders->getDescriptor(CONST_VIEWPORT) : nullptr;
        if (o && o->kind() == rShader2::KIND_CONSTANT_BUFFER && o->data)
            std::memcpy(block, o->data, std::min<u32>(o->dataWords, 10) * 4);
    }
    if (what != VIEWPORT_SIZE && placed) {
        f[0] = 2.0f * static_cast<f32>(v[0]) / w + 1.0f;
        f[1] = -(2.0f * static_cast<f32>(v[1]) / h + 1.0f);
        f[2] = w / (2.0f * W);
        f[3] = -h / (2.0f * H);
        f[8] = 1.0f / lw;
        f[9] = 1.0f / lh;
    }
    if (what != VIEWPORT_SET) {
        f[4] = W;
        f[5] = H;
        f[6] = 1.0f / W;
        f[7] = 1.0f / H;
    }
}

void cDraw::setViewport(const s32 rect[4]) {
    TargetGroup& t = mState.target;
    if (std::memcmp(t.viewport, rect, sizeof(t.viewport)) == 0) return;
    for (u32 i = 0; i < 4; ++i) {
        t.viewport[i] = rect[i];
        // Halved toward zero.
        t.halfViewport[i] = rect[i] / 2;
    }
    t.targetWord |= TARGET_CHANGED;
    writeViewport(VIEWPORT_SET);
}

void cDraw::remapSamplers(const nDraw::RenderTargetView* color) {
    if (!mpObjectTable) return;
    const nDraw::Texture* texture = color ? color->getTexture() : nullptr;
    const bool paired = texture && (texture->getFlags() & 0x80000000u);
    for (const SamplerPair& pair : kSamplerRemap) {
        const u32 source = paired ? pair.source : pair.entry;
        if (source >= mObjectNum || pair.entry >= mObjectNum) continue;
        bindObject(pair.entry, mpObjectTable[source].object, mpObjectTable[source].extra);
    }
}

void cDraw::bindTargets(u32 count, nDraw::RenderTargetView* const* colors, nDraw::DepthStencilView* depth,
                        u32 flags) {
    count = std::min(count, 4u);
    flags &= 0xFFF;
    TargetGroup& t = mState.target;
    nDraw::RenderTargetView* views[4] = {};
    for (u32 i = 0; i < count; ++i) views[i] = colors[i];
    bool same = (t.targetWord & 7) == count && t.depth == depth && ((t.targetWord >> 4) & 0xFFF) == flags;
    for (u32 i = 0; i < 4 && same; ++i) same = t.color[i] == views[i];
    if (same) return;

    if (flags & 0x1) {
        mState.sceneColor = views[0];
        mState.sceneDepth = depth;
    }
    nDraw::Texture* depthTexture = depth ? depth->getTexture() : nullptr;
    if ((flags & 0x43) && depthTexture && (depthTexture->getFlags() & nDraw::Texture::FLAG_READABLE_DEPTH)) {
        mState.sceneDepth = depth;
        mState.sceneColor = depthTexture->getColorView(0);
    }

    const bool newColor = t.color[0] != views[0];
    for (u32 i = 0; i < 4; ++i) t.color[i] = views[i];
    t.depth = depth;
    t.targetWord = count | flags << 4 | TARGET_CHANGED;
    for (u32 i = 0; i < count; ++i)
        if (views[i]) views[i]->markUsed();
    if (depth) depth->markUsed();

    // A view carries its texture's flag word (a back buffer its own).
    u32 decode = 0;
    for (u32 i = 0; i < std::max(count, 1u); ++i)
        decode |= (views[i] ? (views[i]->getFlags() >> 20) & 0xF : 13) << (4 * i);
    if (decode != mState.decodeMode) {
        mState.decodeMode = decode;
        mState.stateFlags |= SF_FETCH_PROGRAM;
    }
    if (newColor) remapSamplers(views[0]);

    const u32 width = views[0] ? views[0]->getWidth() : depth ? depth->getWidth() : 0;
    const u32 height = views[0] ? views[0]->getHeight() : depth ? depth->getHeight() : 0;
    const bool resized = width != t.width || height != t.height;
    t.width = static_cast<u16>(width);
    t.height = static_cast<u16>(height);
    writeViewport(resized ? VIEWPORT_ALL : VIEWPORT_SIZE);
}

void cDraw::setRenderTarget(nDraw::RenderTargetView* color, nDraw::DepthStencilView* depth, u32 flags) {
    bindTargets(1, &color, depth, flags);
}

void cDraw::setRenderTargets(u32 count, nDraw::RenderTargetView* const* colors, nDraw::DepthStencilView* depth,
                             u32 flags) {
    bindTargets(colors ? count : 0, colors, depth, flags);
}

void cDraw::selectRenderTarget(u32 pass, bool force) {
    pass &= 0x1F;
    const bool current = (mState.passWord & 0x1F) == pass;
    setPass(pass);
    if (current && !force) return;
    const nDraw::Scene* scene = mState.scene;
    if (!scene) return;
    const nDraw::Scene::PassTargets& row = scene->getPassTargets(pass);
    nDraw::RenderTargetView* colors[4] = {};
    u32 count = 0;
    while (count < 4 && row.color[count] && row.color[count]->getColorView(0)) {
        colors[count] = row.color[count]->getColorView(0);
        ++count;
    }
    nDraw::DepthStencilView* depth = row.depth ? row.depth->getDepthView(0) : nullptr;
    if (!count && !depth) return;
    u32 flags = 0x3;
    if ((pass == 8 || pass == 9) && scene->isTransparentHalfSize()) flags |= 0x20;
    if ((pass == 11 || pass == 12) && scene->hasBackFaceDepth()) flags |= 0x40;
    if (pass == 18 && (scene->getSceneAttribute() & nDraw::Scene::ATTR_REDUCTION)) flags |= 0x20;
    setRenderTargets(count, colors, depth, flags);
}

void cDraw::beginScene(nDraw::Scene* scene, u32 drawMode, const char* name) {
    if (beginTag(drawMode, name) < 0) return;
    if (scene) scene->markUsed();
    mState.scene = scene;
    mState.passWord = 1;
    writeViewport(VIEWPORT_SET);
    // Alpha test off, compare selector 7 (always), reference 0, coverage
    // requested.
    const u32 mask = SF_ALPHA_TEST | SF_ALPHA_COVERAGE | 0x7FFF8u;
    const u32 want = 7u << 3 | SF_ALPHA_COVERAGE;
    if ((mState.stateFlags & mask) != want)
        mState.stateFlags = (mState.stateFlags & ~mask) | want | SF_CONSTANTS_CHANGED;
    // The overlay and common views draw no scene passes.
    if (!scene || mState.viewNumber == 8 || mState.viewNumber == 9) return;
    setSceneEntries(scene);
    prepareScene(scene);
}

// ---- entry choices and state entries ----

void cDraw::chooseEntry(u32 index, u32 source) {
    index &= 0xFFF;
    source &= 0xFFF;
    const void* object = mpObjectTable && source < mObjectNum ? mpObjectTable[source].object : nullptr;
    u32 id = index;
    if (source != index) {
        // The pair's fixed word: the two CRC halves crossed, the chosen index below.
        const sShader2* shaders = sShader2::getInstance();
        const u32 crossed = shaders ? shaders->getObjectId(index) ^ shaders->getObjectId(source) : 0;
        id = (crossed & ~0xFFFu) | source;
    }
    const ConstantEntry& e = mConstants[index];
    if (e.object == object && e.extra == id) return;
    bindObject(index, object, id);
    mState.stateFlags |= SF_FETCH_PROGRAM;
}

void cDraw::setBlendEntry(u32 index) {
    if (mState.renderState.blendFactor != kDrawViewDefaultBlendFactor) {
        mState.renderState.blendFactor = kDrawViewDefaultBlendFactor;
        mState.renderState.stencilWord |= STENCIL_CHANGED;
    }
    setRenderStates(stateObject<nDraw::BlendState>(index, rShader2::KIND_BLEND), nullptr, nullptr);
}

void cDraw::setDepthStencilEntry(u32 index) {
    setRenderStates(nullptr, stateObject<nDraw::DepthStencilState>(index, rShader2::KIND_DEPTH_STENCIL), nullptr);
}

void cDraw::setStencilReference(u32 reference) {
    u32& word = mState.renderState.stencilWord;
    if ((word & 0xFF) == (reference & 0xFF)) return;
    word = (word & ~0xFFu) | (reference & 0xFF) | STENCIL_CHANGED;
}

// ---- clears and copies ----

bool cDraw::keyFiltered() const {
    if (!mState.keyRangeEnable) return false;
    const u32 rotated = mState.passWord >> 5 | mState.passWord << 27;
    return rotated < mState.keyRangeMin || rotated >= mState.keyRangeMax;
}

// The quad just recorded becomes the payload of a clear or copy record,
// which takes its sort entry; without memory for the record the quad's
// entry goes too.
template <class Record>
Record* cDraw::wrapLastQuad(u32 kind) {
    auto* record = static_cast<Record*>(allocCommand(sizeof(Record)));
    if (!record) {
        --mTagNum;
        return nullptr;
    }
    record->header = makeHeader(kind);
    record->quad = reinterpret_cast<const DrawRecord*>(mpList[mTagNum - 1].record);
    mpList[mTagNum - 1].record = &record->header;
    return record;
}

void cDraw::clear(u32 flags, const f32 color[4], f32 depth, u32 stencil) {
    if (keyFiltered()) return;
    if (!pushState(false)) return;
    static constexpr u32 kPassByViews[5] = {1, 1, 14, 15, 16};
    setTechnique(kScreenTechnique, kPassByViews[std::min(mState.target.targetWord & 7, 4u)]);
    setInputLayout(0, kScreenLayout);
    // One blend entry for each combination of the colour views named.
    const u32 views = flags & 0xF;
    const u32 blendEntry = views == 0 ? 377 : views == 15 ? 363 : 449 + views;
    const u32 depthEntry = (flags & CLEAR_DEPTH) ? 418 : (flags & CLEAR_STENCIL) ? 422 : 414;
    if (!(flags & CLEAR_DEPTH) && (flags & CLEAR_STENCIL))
        mState.renderState.stencilWord = (mState.renderState.stencilWord & ~0xFFu) | (stencil & 0xFF) | STENCIL_CHANGED;
    if (mState.renderState.blendFactor != kDrawViewDefaultBlendFactor) {
        mState.renderState.blendFactor = kDrawViewDefaultBlendFactor;
        mState.renderState.stencilWord |= STENCIL_CHANGED;
    }
    setRenderStates(stateObject<nDraw::BlendState>(blendEntry, rShader2::KIND_BLEND),
                    stateObject<nDraw::DepthStencilState>(depthEntry, rShader2::KIND_DEPTH_STENCIL),
                    stateObject<nDraw::RasterizerState>(423, rShader2::KIND_RASTERIZER));
    mState.stateFlags &= ~SF_ALPHA_TEST;
    setPrimitiveKind(PRIMITIVE_TRIANGLE_STRIP);
    commitState();
    if (f32* quad = static_cast<f32*>(allocVertices(4, kQuadStride))) {
        static constexpr f32 kCorners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
        for (u32 v = 0; v < 4; ++v) {
            f32* out = quad + v * 7;
            out[0] = kCorners[v][0];
            out[1] = kCorners[v][1];
            out[2] = depth;
            std::memcpy(out + 3, color, 16);
        }
        if (auto* record = wrapLastQuad<ClearRecord>(KIND_CLEAR)) {
            record->flags = flags;
            record->depth = depth;
            record->stencil = stencil;
            std::memcpy(record->color, color, 16);
        }
    }
    draw();
    popState(false);
}

void cDraw::clearBorders(u32 flags, const f32 color[4], f32 depth, u32 stencil) {
    const TargetGroup& t = mState.target;
    const s32 W = t.width, H = t.height;
    if (!W || !H) return;
    const s32 x0 = t.viewport[0], y0 = t.viewport[1], x1 = t.viewport[2], y1 = t.viewport[3];
    s32 bands[4][4];
    u32 n = 0;
    auto band = [&](s32 a, s32 b, s32 c, s32 d) {
        bands[n][0] = a;
        bands[n][1] = b;
        bands[n][2] = c;
        bands[n][3] = d;
        ++n;
    };
    if (y0 > 0) band(0, 0, W, y0);
    if (y1 < H) band(0, y1, W, H);
    if (x0 > 0) band(0, y0, x0, y1);
    if (x1 < W) band(x1, y0, W, y1);
    if (!n || !pushState(false)) return;
    for (u32 i = 0; i < n; ++i) {
        setViewport(bands[i]);
        clear(flags, color, depth, stencil);
    }
    popState(false);
}

void cDraw::copyTexture(const s32 sourceRect[4], const s32 position[2], nDraw::Texture* source, u32 mode,
                        u32 sourceView) {
    if (keyFiltered() || !source) return;
    if (sourceRect[2] <= sourceRect[0] || sourceRect[3] <= sourceRect[1]) return;
    mode &= 7;
    const TargetGroup& t = mState.target;
    const nDraw::Texture* destination = nullptr;
    if (mode < 4) {
        destination = t.color[mode] ? t.color[mode]->getTexture() : nullptr;
    } else {
        destination = t.depth ? t.depth->getTexture() : nullptr;
    }
    // A texture cannot be copied onto itself.
    if (destination == source) return;
    source->markUsed();
    if (!pushState(false)) return;
    setTechnique(kScreenTechnique, 1);
    setInputLayout(0, kScreenLayout);
    if (mState.renderState.blendFactor != kDrawViewDefaultBlendFactor) {
        mState.renderState.blendFactor = kDrawViewDefaultBlendFactor;
        mState.renderState.stencilWord |= STENCIL_CHANGED;
    }
    setRenderStates(stateObject<nDraw::BlendState>(363, rShader2::KIND_BLEND),
                    stateObject<nDraw::DepthStencilState>(414, rShader2::KIND_DEPTH_STENCIL),
                    stateObject<nDraw::RasterizerState>(423, rShader2::KIND_RASTERIZER));
    mState.stateFlags &= ~SF_ALPHA_TEST;
    setPrimitiveKind(PRIMITIVE_TRIANGLE_STRIP);
    commitState();
    if (f32* quad = static_cast<f32*>(allocVertices(4, kQuadStride))) {
        // The destination rectangle in clip space, with the source
        // rectangle's texture coordinates.
        const f32 W = t.width ? t.width : 1.0f, H = t.height ? t.height : 1.0f;
        const f32 sw = source->getWidth() ? static_cast<f32>(source->getWidth()) : 1.0f;
        const f32 sh = source->getHeight() ? static_cast<f32>(source->getHeight()) : 1.0f;
        const f32 left = static_cast<f32>(position[0]), top = static_cast<f32>(position[1]);
        const f32 right = left + static_cast<f32>(sourceRect[2] - sourceRect[0]);
        const f32 bottom = top + static_cast<f32>(sourceRect[3] - sourceRect[1]);
        for (u32 v = 0; v < 4; ++v) {
            const bool r = v & 1, b = v & 2;
            f32* out = quad + v * 7;
            out[0] = (r ? right : left) / W * 2.0f - 1.0f;
            out[1] = 1.0f - (b ? bottom : top) / H * 2.0f;
            out[2] = 0.0f;
            out[3] = static_cast<f32>(r ? sourceRect[2] : sourceRect[0]) / sw;
            out[4] = static_cast<f32>(b ? sourceRect[3] : sourceRect[1]) / sh;
            out[5] = out[6] = 0.0f;
        }
        if (auto* record = wrapLastQuad<CopyRecord>(KIND_COPY)) {
            record->source = source;
            record->sourceView = sourceView;
            record->mode = mode;
            std::memcpy(record->sourceRect, sourceRect, 16);
            std::memcpy(record->position, position, 8);
        }
    }
    draw();
    popState(false);
}

void cDraw::copyWholeTexture(nDraw::Texture* source, u32 mode, u32 sourceView) {
    if (!source) return;
    const s32 rect[4] = {0, 0, static_cast<s32>(source->getWidth()), static_cast<s32>(source->getHeight())};
    const s32 position[2] = {0, 0};
    copyTexture(rect, position, source, mode, sourceView);
}

// ---- frustum tests ----

s32 cDraw::testSphereMasked(const KzVector3& centre, f32 radius, s32 mask) const {
    const f32* f = getFrustum();
    if (!f) return mask;
    for (u32 i = 0; i < 6; ++i) {
        if (mask & (1 << i)) continue;
        const f32* p = f + 4 * i;
        const f32 d = p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3];
        if (d < -radius) return -1;
        if (d >= radius) mask |= 1 << i;
    }
    return mask;
}

s32 cDraw::testAABBMasked(const KzVector3& minimum, const KzVector3& maximum, s32 mask) const {
    const f32* f = getFrustum();
    if (!f) return mask;
    const KzVector3 c = (minimum + maximum) * 0.5f;
    const KzVector3 e = (maximum - minimum) * 0.5f;
    for (u32 i = 0; i < 6; ++i) {
        if (mask & (1 << i)) continue;
        const f32* p = f + 4 * i;
        const f32 d = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
        const f32 s = std::fabs(p[0]) * e.x + std::fabs(p[1]) * e.y + std::fabs(p[2]) * e.z;
        if (d + s < 0.0f) return -1;
        if (d - s > 0.0f) mask |= 1 << i;
    }
    return mask;
}

s32 cDraw::testOBBMasked(const KzMatrix& box, const KzVector3& halfExtents, s32 mask) const {
    const f32* f = getFrustum();
    if (!f) return mask;
    const f32 extent[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    for (u32 i = 0; i < 6; ++i) {
        if (mask & (1 << i)) continue;
        const f32* p = f + 4 * i;
        const f32 d = p[0] * box.m[3][0] + p[1] * box.m[3][1] + p[2] * box.m[3][2] + p[3];
        // The normal in the box's frame: its axes carry their scale.
        f32 s = 0.0f;
        for (u32 a = 0; a < 3; ++a)
            s += std::fabs(p[0] * box.m[a][0] + p[1] * box.m[a][1] + p[2] * box.m[a][2]) * extent[a];
        if (d + s < 0.0f) return -1;
        if (d - s > 0.0f) mask |= 1 << i;
    }
    return mask;
}
