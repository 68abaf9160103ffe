// uBaseModel's drawing: culling, level of detail, the per-draw shader state,
// the primitive loop and the command caches.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/model/uBaseModel.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawCommandCache.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/rShader2.h"
#include "engine/render/sShader2.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/sScene.h"
#include "engine/system/cFrameClock.h"

namespace {

// Shader switches, options, constant blocks and texture slots the model
// draw addresses by their numbers in the shader system's tables.
enum : u32 {
    kBmSwitchTransform = 1238,
    kBmOptionWorld = 1239,
    kBmSwitchTransform2 = 1246,
    kBmSwitchAfterDraw = 1329,
    kBmSwitchPrimitiveReceive = 1367,
    kBmSwitchDissolve = 1446,
    kBmOptionDissolve = 1448,
    kBmSwitchVertexFormat = 1509,
    kBmOptionVertexFormat = 1510,
    kBmSwitch1511 = 1511,
    kBmSwitch1518 = 1518,
    kBmSwitchReceive = 1641,
    kBmOptionReceiveBoth = 1642,
    kBmOptionReceiveOne = 1644,
    kBmSwitchMulti0a = 1831,
    kBmSwitchMulti0b = 1832,
    kBmSwitchMulti1a = 1833,
    kBmSwitchMulti1b = 1834,
    kBmBlockWorld = 346,
    kBmBlockReceiveModes = 539,
    kBmBlockDissolve = 558,
    kBmBlockInverseWorld = 576,
    kBmBlockShadowView = 596,
    kBmBlockAmbientMask = 625,
    kBmTextureEnvironment2 = 786,
    kBmTextureEnvironment = 847,
    kBmTextureDissolve = 862,
    kBmTextureAfterDraw = 883,
};
constexpr u32 kBmFormatKeyA = 0x2F55C03D;
constexpr u32 kBmFormatKeyB = 0x4325A03E;
constexpr u32 kBmLightPasses = 0x0813;
constexpr u32 kBmAllPlanes = 63;

void bmChoose(cDraw* draw, u32 entry, u32 option) { draw->chooseEntry(entry, option); }
void bmDefault(cDraw* draw, u32 entry) { draw->chooseEntry(entry, entry); }

// The words a new block of a constant surely holds: what the description
// gives it, and never less than the context's smallest block.
u32 bmBlockWords(u32 index) {
    const sShader2* shaders = sShader2::getInstance();
    const rShader2::Object* o = shaders ? shaders->getDescriptor(index & 0xFFF) : nullptr;
    const u32 words = o && o->kind() == rShader2::KIND_CONSTANT_BUFFER ? o->dataWords : 0;
    return std::max<u32>(words, 4);
}

// Writes up to `count` floats into a new block of the constant; the rest
// of the block keeps what the copy brought.
void bmWriteBlock(cDraw* draw, u32 index, const f32* values, u32 count) {
    u32* block = draw->writeConstant(index);
    if (!block) return;
    std::memcpy(block, values, 4 * std::min(count, bmBlockWords(index)));
}

void bmBindTexture(cDraw* draw, u32 slot, nDraw::Texture* texture) {
    if (texture) {
        draw->setTexture(slot, texture);
    } else {
        draw->bindObject(slot, nullptr, 0);
    }
}

}  // namespace

s32 uBaseModel::clampDepth(f32 value, s32 high) {
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<f32>(high)) return high;
    return static_cast<s32>(value);
}

namespace {

f32 bmFrac(f32 v) { return v - std::floor(v); }

// The columns of a matrix as rows of four floats.
void bmColumns(const KzMatrix& m, f32* out) {
    for (u32 c = 0; c < 3; ++c)
        for (u32 r = 0; r < 4; ++r) out[4 * c + r] = m.m[r][c];
}

// Contexts drawing a camera viewport mark the views a model was drawn in.
bool bmKeepsViewMarks(const cDraw* draw) { return draw->state().viewNumber < sCamera::VIEWPORT_NUM; }

u32 bmPrimitiveKind(u32 kind) {
    switch (kind) {
        case 1: return cDraw::PRIMITIVE_TRIANGLE_STRIP;
        case 2: return cDraw::PRIMITIVE_TRIANGLE_LIST;
        case 3: return cDraw::PRIMITIVE_LINE_LIST;
        case 4: return cDraw::PRIMITIVE_LINE_STRIP;
        default: return cDraw::PRIMITIVE_POINTS;
    }
}

// Square root of the largest squared length of the matrix's first three
// rows (all four elements): the factor a radius grows by.
f32 bmRadiusScale(const KzMatrix& m) {
    f32 most = 0.0f;
    for (u32 r = 0; r < 3; ++r)
        most = std::max(most, m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2] +
                                  m.m[r][3] * m.m[r][3]);
    return std::sqrt(most);
}

}  // namespace

// ---- the draw ----

void uBaseModel::draw(cDraw* draw) {
    if (!draw) return;
    const bool marks = bmKeepsViewMarks(draw);
    const u16 viewBit = marks ? static_cast<u16>(1u << draw->state().viewNumber) : 0;
    if (marks) {
        mDrawnViews &= static_cast<u16>(~viewBit);
        mViewMark |= 1;
    }
    if (!mpModel || mTransparency == 0.0f) return;
    const s32 b = cullTest(draw);
    if (b < 0) return;
    const KzVector3 p = getDrawPosition();
    prepareDraw(draw);
    setupReceiveState(draw);
    const u32 d = mCacheMode ? cacheIndexOf(draw->state().drawMode) : NO_CACHE;
    if (d < NO_CACHE && !mpCacheOwner[d]) mpCacheOwner[d] = draw;
    if (d < NO_CACHE && mpCacheOwner[d] == draw) {
        nDraw::CommandCache*& cache = mpCache[d];
        const u32 lod = getLODMask(draw, p);
        if (static_cast<s32>(lod) != mCacheLODMask[d]) {
            mCacheLODMask[d] = static_cast<s32>(lod);
            if (cache) cache->release();
            cache = nullptr;
        }
        if (cache && !cache->isValid(&draw->getConstant(0))) {
            cache->release();
            cache = nullptr;
        }
        bool recorded = false;
        if (!cache) {
            draw->beginCache();
            drawParts(draw, mpModel, mpMaterials, p, kBmAllPlanes);
            cache = draw->endCache();
            recorded = true;
        }
        if (!cache && recorded) {
            // The draws could not become a cache (too many patches, no
            // memory): they are recorded directly instead of being lost.
            drawParts(draw, mpModel, mpMaterials, p, b);
        } else if (cache) {
            if (getVFCullLevel() >= 2) cullCachedParts(draw, cache, mpModel, b, lod);
            if (!draw->drawCache(cache)) {
                cache->release();
                cache = nullptr;
                // A replay that fails loses no draws: they are recorded.
                drawParts(draw, mpModel, mpMaterials, p, b);
            }
        }
    } else {
        drawParts(draw, mpModel, mpMaterials, p, b);
    }
    bmDefault(draw, kBmSwitchAfterDraw);
    draw->bindObject(kBmTextureAfterDraw, nullptr, 0);
    if (getDissolveEnable()) bmDefault(draw, kBmSwitchDissolve);
    if (marks) {
        mDrawnViews |= viewBit;
        mViewMark |= 1;
    }
}

s32 uBaseModel::cullTest(cDraw* draw) {
    const s32 level = getVFCullLevel();
    if (level == 0) return kBmAllPlanes;
    const KzVector3& c = mWorldSphere.pos;
    s32 a = draw->testSphere(c, c.w);
    if (a >= 0 && draw->testOccludedSphere(c, c.w)) return -1;
    if (a > 0 && a < static_cast<s32>(kBmAllPlanes)) a = draw->testOBBMasked(mWorldOBB.coord, mWorldOBB.extent, a);
    if (a >= 0 && draw->testOccludedOBB(mWorldOBB.coord, mWorldOBB.extent)) return -1;
    if (a > 0 && level == 1) return kBmAllPlanes;
    return a;
}

KzVector3 uBaseModel::getDrawPosition() {
    KzVector3 p(mWorldSphere.pos.x, mWorldSphere.pos.y, mWorldSphere.pos.z, 0.0f);
    if (mpParent) {
        uCoord* root = mpParent;
        while (root->mpParent) root = root->mpParent;
        KzVector3 sphere;
        if (root->getBoundingSphere(&sphere)) p = KzVector3(sphere.x, sphere.y, sphere.z, 0.0f);
    }
    return p;
}

u32 uBaseModel::getLODMask(cDraw* draw, const KzVector3& position) const {
    const s32 type = getLODType();
    if (type >= 0) return static_cast<u32>(type);
    const KzVector3 camera = draw->getCameraPosition();
    const f32 dx = camera.x - position.x, dy = camera.y - position.y, dz = camera.z - position.z;
    const f32 distance = std::trunc(std::sqrt(dx * dx + dy * dy + dz * dz));
    if (distance > mLODLowDist) return 4;
    if (distance > mLODMidDist) return 2;
    return 1;
}

f32 uBaseModel::hashNoise(f32 x, f32 y, f32 z) {
    const f32 c0 = 0.27272728f, c1 = 0.00010027073f;
    const f32 whole = std::floor(x);
    const f32 a = ((c1 * z + x) + c0) - whole;
    const f32 s = bmFrac(a * a + y);
    const f32 f = bmFrac(z + s);
    const f32 c = ((c1 * f + c0) - whole) + whole;
    const f32 e = bmFrac(c * c + s) + f;
    return (bmFrac(e) + f) * 0.5f;
}

void uBaseModel::prepareDraw(cDraw* draw) {
    if (getFixPosition()) {
        bmDefault(draw, kBmSwitchTransform);
    } else {
        bmChoose(draw, kBmSwitchTransform, kBmOptionWorld);
        f32 world[12];
        bmColumns(mWorldMatrix, world);
        bmWriteBlock(draw, kBmBlockWorld, world, 12);
    }
    bmDefault(draw, kBmSwitch1511);
    nDraw::Scene* environment = draw->state().scene;
    bmBindTexture(draw, kBmTextureEnvironment, environment ? environment->getEnvironmentTexture() : nullptr);
    const u32 passWord = draw->state().drawMode;
    if (passWord & kBmLightPasses) {
        if (sScene* scene = sScene::getInstance()) {
            KzSphere receive = mLightSphere;
            if ((getLightAttr() & 2) && mpParent && mpParent->isKindOf(uBaseModel::DTI))
                receive = static_cast<uBaseModel*>(mpParent)->mLightSphere;
            scene->setLighting(draw, mLightGroup, (getLightAttr() & 4) ? 7 : 5, receive);
            scene->setLights(draw, mLightGroup, getMaxLightNum(), mWorldSphere);
        }
    }
    draw->setTransparency(mTransparency);
    // The scene keeps no second environment texture: the slot is cleared.
    bmBindTexture(draw, kBmTextureEnvironment2, nullptr);
    if (getDissolveEnable() && !(passWord & 0x0208)) {
        const sShader2* shaders = sShader2::getInstance();
        const rShader2::Object* o = shaders ? shaders->getDescriptor(kBmBlockDissolve) : nullptr;
        if (u32* block = draw->writeConstant(kBmBlockDissolve)) {
            if (o && o->kind() == rShader2::KIND_CONSTANT_BUFFER && o->data)
                std::memcpy(block, o->data, 4 * std::min(o->dataWords, bmBlockWords(kBmBlockDissolve)));
        }
        bmChoose(draw, kBmSwitchDissolve, kBmOptionDissolve);
        // The scene system holds no dissolve texture here: the slot is cleared.
        bmBindTexture(draw, kBmTextureDissolve, nullptr);
    }
    bmDefault(draw, kBmSwitch1518);
    if (mFlagA & A_MATERIAL_NOISE) {
        const cFrameClock* clock = cFrameClock::getInstance();
        const f32 t = static_cast<f32>(clock ? clock->getFrameTimer() : 0u);
        for (u32 m = 0; m < mMaterialNum; ++m) {
            nDraw::Material* material = mpMaterials[m];
            if (!material) continue;
            f32 phases[8] = {};
            f32 period = 120.0f;
            if (const nDraw::Material::Parameter* in =
                    material->findEntry(nDraw::Material::PARAM_CONSTANT, NOISE_PHASE_PARAMETER & 0xFFF)) {
                const auto* words = static_cast<const f32*>(in->value);
                if (words) {
                    for (u32 i = 0; i < 8 && i < in->words; ++i) phases[i] = words[i];
                    period = in->words > 41 ? words[41] : 0.0f;
                }
            }
            f32 out[16];
            for (u32 k = 1; k <= 8; ++k) {
                const f32 s = std::floor((phases[k - 1] + t) / period);
                const f32 ks = static_cast<f32>(k) * s, k7 = 7.0f * static_cast<f32>(k) * s;
                const f32 points[2][3] = {{ks, k7, ks}, {k7, ks, k7}};
                for (u32 j = 0; j < 2; ++j) {
                    f32 n = 0.0f, scale = 0.01f, weight = 1.0f;
                    for (u32 o = 0; o < 4; ++o) {
                        n += std::fabs(hashNoise(points[j][0] * scale, points[j][1] * scale, points[j][2] * scale)) *
                             weight;
                        scale *= 2.0f;
                        weight *= 0.5f;
                    }
                    out[2 * (k - 1) + j] = n;
                }
            }
            if (nDraw::Material::Parameter* target =
                    material->findEntry(nDraw::Material::PARAM_CONSTANT, NOISE_OUTPUT_PARAMETER & 0xFFF)) {
                if (target->value)
                    std::memcpy(const_cast<void*>(target->value), out, 4 * std::min<u32>(16, target->words));
            }
        }
    }
    if (mFlagA & A_INVERSE_WORLD) {
        f32 values[28];
        values[0] = mpModel->mVertexOffset.x;
        values[1] = mpModel->mVertexOffset.y;
        values[2] = mpModel->mVertexOffset.z;
        values[3] = mpModel->mVertexScale;
        bmColumns(mWorldMatrix, values + 4);
        bmColumns(cDraw::inverse(mWorldMatrix), values + 16);
        bmWriteBlock(draw, kBmBlockInverseWorld, values, 28);
    }
}

s32 uBaseModel::setupReceiveState(cDraw* draw) {
    const u32 mode = mDrawMode;
    const bool both23 = (mode & 0x4) && (mode & 0x8);
    const bool both89 = (mode & 0x100) && (mode & 0x200);
    bmChoose(draw, kBmSwitchReceive, both23 || both89 ? kBmOptionReceiveBoth : kBmOptionReceiveOne);
    s32 r = -1;
    const nDraw::Scene* environment = draw->state().scene;
    sScene* scene = sScene::getInstance();
    const bool multiEnvironment = environment && scene && scene->hasMultipleShadows();
    const u32 passWord = draw->state().drawMode;
    if (environment && !multiEnvironment) {
        if ((passWord & 0x0001) && (mode & 0x104)) {
            if (draw->pushState(false)) {
                if (scene && scene->bindShadow(draw, (mode & 0x4) ? 0 : 1)) {
                    r = cullTest(draw);
                    if (r >= 0) {
                        const auto* view = static_cast<const f32*>(draw->getConstant(cDraw::CONST_VIEW).object);
                        if (view) bmWriteBlock(draw, kBmBlockShadowView, view, 24);
                    }
                }
                draw->popState(false);
            }
        }
        if (r < 0) bmDefault(draw, kBmSwitchReceive);
    }
    if (getMultiShadowReceive()) {
        const u32 group0 = both23 ? kBmOptionReceiveBoth : kBmOptionReceiveOne;
        const u32 group1 = both89 ? kBmOptionReceiveBoth : kBmOptionReceiveOne;
        bmChoose(draw, kBmSwitchMulti0a, group0);
        bmChoose(draw, kBmSwitchMulti0b, group0);
        bmChoose(draw, kBmSwitchMulti1a, group1);
        bmChoose(draw, kBmSwitchMulti1b, group1);
        if (multiEnvironment && (passWord & 0x0001)) {
            if (mode & 0x104) {
                const u32 groups = ((mode & 0x4) ? 1u : 0u) | ((mode & 0x100) ? 2u : 0u);
                scene->bindShadows(draw, groups, getMaxNumGroup0MultiShadowReceive(),
                                   getMaxNumGroup1MultiShadowReceive(), mWorldSphere);
            } else {
                scene->clearShadows(draw);
            }
        }
    } else {
        for (u32 s : {kBmSwitchMulti0a, kBmSwitchMulti0b, kBmSwitchMulti1a, kBmSwitchMulti1b}) bmDefault(draw, s);
    }
    const bool maskSource = environment && (environment->getSceneAttribute() & nDraw::Scene::ATTR_AMBIENT_MASK);
    const bool maskSet = mAmbientMask.x != 0.0f || mAmbientMask.y != 0.0f || mAmbientMask.z != 0.0f ||
                         mAmbientMask.w != 0.0f;
    const f32 mask[4] = {maskSet && maskSource ? mAmbientMask.x : 0.0f, maskSet && maskSource ? mAmbientMask.y : 0.0f,
                         maskSet && maskSource ? mAmbientMask.z : 0.0f, maskSet && maskSource ? mAmbientMask.w : 0.0f};
    bmWriteBlock(draw, kBmBlockAmbientMask, mask, 4);
    return r;
}

// ---- primitives ----

f32 uBaseModel::viewDepth(cDraw* draw, const KzVector3& point) const {
    const KzMatrix view = draw->getView();
    return -(point.x * view.m[0][2] + point.y * view.m[1][2] + point.z * view.m[2][2] + view.m[3][2]);
}

u32 uBaseModel::depthKeyA(cDraw* draw, const KzVector3& position) const {
    const f32 z = viewDepth(draw, position);
    const f32 depth = z + static_cast<f32>(mPriorityBias) + mWorldSphere.pos.w;
    return static_cast<u32>(0x7FFF - clampDepth(depth, 0x7FFF)) << 12;
}

u32 uBaseModel::depthKeyB(cDraw* draw, const KzVector3& position) const {
    const f32 z = viewDepth(draw, position);
    return (mDrawPriority << 24 | static_cast<u32>(clampDepth(z + mWorldSphere.pos.w, 0xFFFFFF))) & 0x7FFFFFF;
}

KzSphere uBaseModel::worldPrimitiveSphere(const rModel::Primitive& primitive) const {
    const KzVector3& s = primitive.mpBounds->mSphere.pos;
    KzVector3 c = mWorldMatrix.transformPoint(KzVector3(s.x, s.y, s.z, 1.0f));
    c.w = s.w * bmRadiusScale(mWorldMatrix);
    return KzSphere{c};
}

bool uBaseModel::passesStaticTests(const rModel::Primitive& primitive, u32 passWord, u32 lodMask) const {
    return isPartVisible(primitive.part()) && primitive.isDrawn() && (primitive.lodMask() & lodMask) &&
           (primitive.mPassMask & passWord);
}

bool uBaseModel::primitiveLightsOn(cDraw* draw) const {
    return (getLightAttr() & 1) && (draw->state().drawMode & kBmLightPasses) && mCacheMode == 0;
}

void uBaseModel::drawParts(cDraw* draw, rModel* model, nDraw::Material** materials, const KzVector3& position,
                           s32 planeMask) {
    // A motion-blur pass draws no static model.
    if (draw->state().drawMode & 0x0020) return;
    recordParts(draw, model, materials, position, planeMask);
}

void uBaseModel::recordParts(cDraw* draw, rModel* model, nDraw::Material** materials, const KzVector3& position,
                             s32 planeMask) {
    const u32 passWord = draw->state().drawMode;
    if (!model || model->mPrimitiveNum == 0) return;
    const u32 layer = draw->state().passWord & 0x1F;
    const bool depthLayer = layer == 14 || layer == 16;
    const u32 keyA = depthKeyA(draw, position);
    const u32 keyB = depthKeyB(draw, position);
    const u32 lod = getLODMask(draw, position);
    const bool lights = primitiveLightsOn(draw);
    u32 current = ~0u;
    for (u32 i = 0; i < model->mPrimitiveNum; ++i) {
        const rModel::Primitive& primitive = model->mpPrimitive[i];
        if (!passesStaticTests(primitive, passWord, lod)) continue;
        if (planeMask != static_cast<s32>(kBmAllPlanes) && cullPrimitive(draw, primitive, planeMask) < 0) continue;
        if (primitive.material() != current) {
            if (current != ~0u) draw->applyMaterialPasses();
            current = primitive.material();
            draw->setMaterial(materials && current < mMaterialNum ? materials[current] : nullptr);
        }
        setupPrimitiveState(draw, primitive);
        onPrimitiveState(draw, primitive);
        u32 key;
        if (depthLayer) {
            if ((primitive.mFlags & rModel::Primitive::FLAG_SORT_OWN_SPHERE) && primitive.mpBounds) {
                const KzSphere own = worldPrimitiveSphere(primitive);
                const f32 zp = viewDepth(draw, own.pos) + static_cast<f32>(mPriorityBias);
                key = (static_cast<u32>(0x7FFF - clampDepth(zp, 0x7FFF)) << 12) + primitive.mSortBias;
            } else {
                key = keyA + primitive.mSortBias;
            }
        } else {
            key = unsortedLayerKey(draw, position, primitive, keyB);
        }
        recordPrimitive(draw, model, primitive, key, lights);
    }
    if (current != ~0u) draw->applyMaterialPasses();
}

void uBaseModel::recordPrimitive(cDraw* draw, rModel* model, const rModel::Primitive& primitive, u32 sortKey,
                                 bool lights) {
    cDraw::StateBlock& s = draw->state();
    cDraw::StreamRecord streams{};
    streams.vertexBuffer[0] = model->mpVertexBuffer;
    streams.stride[0] = primitive.mStride;
    streams.offset[0] = primitive.mVertexOffset;
    streams.indexBuffer = model->mpIndexBuffer;
    addStreams(model, primitive, &streams);
    streams.changed = s.userStream.changed;
    if (std::memcmp(&streams, &s.userStream, sizeof(streams)) != 0) {
        s.userStream = streams;
        s.userStream.changed = 1;
    }
    draw->setPriority(sortKey & cDraw::PRIORITY_LAST);
    if (lights && primitive.mpBounds) {
        if (sScene* scene = sScene::getInstance())
            scene->setLights(draw, mLightGroup, getMaxLightNum(), worldPrimitiveSphere(primitive));
    }
    draw->commitState();
    const u32 flags = draw->getFlags();
    if (!(flags & (cDraw::CTX_SUSPENDED | cDraw::CTX_COMMIT_FAILED)) && (flags & cDraw::CTX_COMMIT_OK) &&
        s.userStreamRecord) {
        if (auto* record = static_cast<cDraw::DrawRecord*>(draw->allocCommand(sizeof(cDraw::DrawRecord)))) {
            record->header = draw->makeHeader(cDraw::KIND_DRAW_INDEXED);
            record->target = s.targetRecord;
            record->renderState = s.renderStateRecord;
            record->snapshot = s.snapshot;
            record->stream = s.userStreamRecord;
            record->count = primitive.mIndexCount;
            record->first = primitive.mFirstIndex;
            record->baseVertex = static_cast<s32>(primitive.mBaseVertex);
            record->instanceCount = 0;
            record->firstInstance = 0;
            draw->appendEntry(&record->header);
        }
    }
    // Finishes the commit whatever came of it (a failed one is cleared).
    draw->draw();
}

void uBaseModel::setupPrimitiveState(cDraw* draw, const rModel::Primitive& primitive) {
    const nDraw::Scene* environment = draw->state().scene;
    const u32 mode = mDrawMode;
    const u32 layer = draw->state().passWord & 0x1F;
    if (!environment || !(mode & primitive.mPassMask & 0x104)) {
        bmDefault(draw, kBmSwitchPrimitiveReceive);
    } else {
        sScene* scene = sScene::getInstance();
        if (scene && scene->hasMultipleShadows()) {
            u32 i = 0;
            f32 single16 = 0.0f;
            if (layer == 16) {
                if (!getMultiShadowReceive()) {
                    single16 = 1.0f;
                } else if (mode & 0x4) {
                    i = (mode & 0x100) ? 3 : 1;
                } else {
                    i = 2;
                }
            }
            static constexpr u32 kOptions[4] = {1374, 1861, 1862, 1863};
            bmChoose(draw, kBmSwitchPrimitiveReceive, kOptions[i]);
            const f32 values[3] = {(mode & 0x4) ? 1.0f : 0.0f, (mode & 0x100) ? 1.0f : 0.0f, single16};
            bmWriteBlock(draw, kBmBlockReceiveModes, values, 3);
        } else if (layer != 16) {
            bmChoose(draw, kBmSwitchPrimitiveReceive, (mode & 0x4) ? 1704 : 1705);
        } else {
            bmChoose(draw, kBmSwitchPrimitiveReceive, (mode & 0x4) ? 1706 : 1707);
        }
    }
    draw->setInputLayout(0, primitive.mFormatKey);
    for (u32 i = 1; i < 4; ++i) draw->setInputLayout(i, 0);
    draw->setPrimitiveKind(bmPrimitiveKind(primitive.primitiveKind()));
    if (primitive.mFormatKey == kBmFormatKeyA || primitive.mFormatKey == kBmFormatKeyB) {
        bmChoose(draw, kBmSwitchVertexFormat, kBmOptionVertexFormat);
    } else {
        bmDefault(draw, kBmSwitchVertexFormat);
    }
    const u32 skinning = primitive.skinningKind();
    if (skinning == 1) {
        bmChoose(draw, kBmSwitchTransform, 1240);
        bmChoose(draw, kBmSwitchTransform2, 1248);
    } else if (skinning == 2) {
        bmChoose(draw, kBmSwitchTransform, 1241);
        bmChoose(draw, kBmSwitchTransform2, 1249);
    } else if (skinning == 3 || skinning == 4) {
        bmChoose(draw, kBmSwitchTransform, 1243);
        bmChoose(draw, kBmSwitchTransform2, 1251);
    } else if (skinning > 4) {
        if (primitive.mFormatKey != kBmFormatKeyA) bmChoose(draw, kBmSwitchTransform, 1245);
        bmChoose(draw, kBmSwitchTransform2, 1253);
    }
}

s32 uBaseModel::cullPrimitive(cDraw* draw, const rModel::Primitive& primitive, s32 mask) {
    if (mask == static_cast<s32>(kBmAllPlanes)) return mask;
    const rModel::Bounds* bounds = primitive.mpBounds;
    if (!bounds) return mask;
    const bool rotated = (mFlagB & B_ROTATED) != 0;
    const bool moved = (mFlagB & B_MOVED) != 0;
    auto obbTest = [&](s32 a) {
        KzOBB box;
        box.assign(bounds->mOBB);
        if (moved || rotated) box.coord = box.coord * mWorldMatrix;
        a = draw->testOBBMasked(box.coord, box.extent, a);
        if (a >= 0 && draw->testOccludedOBB(box.coord, box.extent)) return -1;
        return a;
    };
    auto boxTest = [&]() {
        KzVector3 lo = bounds->mMin, hi = bounds->mMax;
        if (moved) {
            const auto& t = mWorldMatrix.m[3];
            lo = KzVector3(lo.x + t[0], lo.y + t[1], lo.z + t[2], 0.0f);
            hi = KzVector3(hi.x + t[0], hi.y + t[1], hi.z + t[2], 0.0f);
        }
        const s32 a = draw->testAABBMasked(lo, hi, mask);
        if (a >= 0 && draw->testOccludedAABB(lo, hi)) return -1;
        return a;
    };
    auto sphereTest = [&]() {
        const KzSphere sphere = worldPrimitiveSphere(primitive);
        const s32 a = draw->testSphereMasked(sphere.pos, sphere.pos.w, mask);
        if (a >= 0 && draw->testOccludedSphere(sphere.pos, sphere.pos.w)) return -1;
        return a;
    };
    const s32 a = rotated ? sphereTest() : boxTest();
    if (getVFCullLevel() != 3 || a < 1 || a == static_cast<s32>(kBmAllPlanes)) return a;
    return obbTest(a);
}

void uBaseModel::cullCachedParts(cDraw* draw, nDraw::CommandCache* cache, rModel* model, s32 planeMask,
                                 u32 lodMask) {
    if (!cache || !model) return;
    const u32 passWord = draw->state().drawMode;
    u32 n = 0;
    for (u32 i = 0; i < model->mPrimitiveNum; ++i)
        if (passesStaticTests(model->mpPrimitive[i], passWord, lodMask)) ++n;
    // A cache whose draws are not one per primitive (copies recorded with
    // them) replays whole.
    if (n != cache->getEntryCount()) return;
    n = 0;
    for (u32 i = 0; i < model->mPrimitiveNum; ++i) {
        const rModel::Primitive& primitive = model->mpPrimitive[i];
        if (!passesStaticTests(primitive, passWord, lodMask)) continue;
        cache->setEnabled(n++, planeMask == static_cast<s32>(kBmAllPlanes) || cullPrimitive(draw, primitive, planeMask) >= 0);
    }
}
