// uModel's skinned drawing: the palette variant and the palette written once
// a frame, the joint attribute textures by frame parity, the morph and
// inverse-world constants, the motion-blur distance cut, and the deform
// pass that skins a model with deform data once a frame into float textures
// (positions, then normals) which every other pass reads through a second
// vertex stream.
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/geometry/KzGeomMath.h"
#include "engine/model/uModel.h"
#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rShader2.h"
#include "engine/render/sShader2.h"
#include "engine/render/sRender.h"

namespace {

// Shader switches, options, constants, texture slots and objects the
// skinned draw addresses by their numbers in the shader system's tables.
enum : u32 {
    kSkinSwitchPaletteA = 1233,
    kSkinOptionPaletteA = 1235,
    kSkinOptionPaletteB = 1237,
    kSkinSwitchPaletteB = 1234,
    kSkinOptionPaletteB2 = 1236,
    kSkinSwitchDeformInput = 1511,
    kSkinOptionDeformInput = 1517,
    kSkinSwitchJointAttr = 1518,
    kSkinOptionJointAttr = 1519,
    kSkinTexturePosition = 793,
    kSkinTextureAux = 796,
    kSkinTextureNormal = 795,
    kSkinTextureJointAttr = 868,
    kSkinTextureNormalWork = 784,
    kSkinStateResolve = 990,
    kSkinBlockMorph = 568,
    kSkinBlockInverseWorld = 576,
    kSkinObjectDeform = 2701,
    kSkinObjectNormal0 = 2607,
    kSkinObjectNormal1 = 2608,
    kSkinObjectNormal2 = 2609,
    kSkinObjectResolve = 2645,
    kSkinLayoutDeform = 105,
};
constexpr u32 kSkinDeformPass = 9;
constexpr u32 kSkinFormatFloat4 = 1;
constexpr u32 kSkinFormatHalf4 = 2;
constexpr u32 kSkinTextureKindRT = nDraw::Buffer::USAGE_RENDER_TARGET;
constexpr f32 kSkinByte = 0.003921569f;

void skinRelease(nDraw::Texture*& texture) {
    if (texture) texture->release();
    texture = nullptr;
}


// Writes up to `count` floats into a new block of the constant, never past
// the words its description gives it (at least the context's smallest).
void skinWriteBlock(cDraw* draw, u32 index, const f32* values, u32 count) {
    const sShader2* shaders = sShader2::getInstance();
    const rShader2::Object* o = shaders ? shaders->getDescriptor(index & 0xFFF) : nullptr;
    const u32 words = std::max<u32>(o && o->kind() == rShader2::KIND_CONSTANT_BUFFER ? o->dataWords : 0, 4);
    if (u32* block = draw->writeConstant(index)) std::memcpy(block, values, 4 * std::min(count, words));
}

void skinBindTexture(cDraw* draw, u32 slot, nDraw::Texture* texture) {
    if (texture) {
        draw->setTexture(slot, texture);
    } else {
        draw->bindObject(slot, nullptr, 0);
    }
}

nDraw::RenderTargetView* skinColorView(nDraw::Texture* texture) {
    return texture ? texture->getColorView(0) : nullptr;
}

// The identity view over a texture's size, as the deform passes draw.
void skinSetView(cDraw* draw, nDraw::Texture* texture) {
    const s32 viewport[4] = {0, 0, texture ? static_cast<s32>(texture->getWidth()) : 0,
                             texture ? static_cast<s32>(texture->getHeight()) : 0};
    draw->setView(KzMatrix::identity(), KzMatrix::identity(), viewport, 100.0f);
}

// Makes the context's target selection the model's own, around the
// render system's target selection and the tag.
void skinBeginTag(cDraw* draw, const char* name) {
    draw->state().target.targetWord |= 1u << 5;
    draw->selectRenderTarget(0);
    draw->beginTag(1, name);
    draw->selectRenderTarget(0);
    draw->state().target.targetWord |= 1u << 5;
}

}  // namespace

u32 uModel::paletteVariant(u32 n, u32 b) {
    if (n <= b && n < 33) return 0;
    if (n >= 33 && n <= b) return 1;
    return 2;
}

void uModel::releaseDeformTextures() {
    skinRelease(mpDeformPosTex);
    skinRelease(mpDeformNormalTex);
    skinRelease(mpDeformAuxTex);
    skinRelease(mpDeformNormalWork);
}

void uModel::createDeformTextures() {
    releaseDeformTextures();
    if (!hasDeformData()) return;
    setFlagBits(1u << 25, true);
    const u32 w = mpModel->mDeformWidth, h = mpModel->mDeformHeight;
    // Textures need a device; without one the fields stay null.
    const sRender* render = sRender::getInstance();
    if (!render || !render->getDevice() || w == 0 || h == 0) return;
    mpDeformPosTex = new nDraw::Texture(w, h, 1, kSkinFormatFloat4, kSkinTextureKindRT);
    const nDraw::Texture::NamedParam work{"uModel", "tt1", w, h, 1, 1, kSkinFormatHalf4, kSkinTextureKindRT, 0};
    mpDeformNormalWork = new nDraw::Texture(work);
    mpDeformNormalTex = new nDraw::Texture(w, h, 1, kSkinFormatFloat4, kSkinTextureKindRT);
    mpDeformAuxTex = new nDraw::Texture(w, h, 1, kSkinFormatFloat4, kSkinTextureKindRT);
}

void uModel::updateJointAttributeTexture() {
    const sRender* render = sRender::getInstance();
    const u32 parity = render ? (render->getFrameNumber() & 1) : 0;
    if (!getShaderAttributes()) {
        skinRelease(mpJointAttrTex[parity]);
        return;
    }
    if (!mpJointAttrTex[parity]) {
        if (!render || !render->getDevice()) return;
        mpJointAttrTex[parity] = new nDraw::Texture(256, 1, 1, kSkinFormatFloat4, nDraw::Buffer::USAGE_DYNAMIC);
    }
    nDraw::Texture* texture = mpJointAttrTex[parity];
    if (!texture) return;
    nDraw::Texture::LockInfo info{};
    if (!texture->lock(&info, 0, 3) || !info.pBits) return;
    f32* texels = static_cast<f32*>(info.pBits);
    for (u32 i = 0; i < mJointNum && i < 256; ++i) {
        const u32 c = mJoint[i].mShaderAttributes;
        for (u32 k = 0; k < 4; ++k) texels[i * 4 + k] = static_cast<f32>((c >> (8 * k)) & 0xFF) * kSkinByte;
    }
    texture->unlock(0);
}

void uModel::writePalette(void* block) const {
    f32* out = static_cast<f32*>(block);
    const KzMatrix* inverseBind = mpModel ? mpModel->mpInverseBindMatrix : nullptr;
    for (u32 i = 0; i < mJointNum; ++i, out += 12) {
        const KzMatrix& w = mJoint[i].mWmat;
        const __m128 w0 = _mm_load_ps(w.m[0]), w1 = _mm_load_ps(w.m[1]), w2 = _mm_load_ps(w.m[2]),
                     w3 = _mm_load_ps(w.m[3]);
        __m128 s[4];
        for (u32 r = 0; r < 4; ++r) {
            if (!inverseBind) {
                s[r] = _mm_load_ps(w.m[r]);
                continue;
            }
            const f32* b = inverseBind[i].m[r];
            s[r] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(b[0]), w0), _mm_mul_ps(_mm_set1_ps(b[1]), w1)),
                              _mm_add_ps(_mm_mul_ps(_mm_set1_ps(b[2]), w2), _mm_mul_ps(_mm_set1_ps(b[3]), w3)));
        }
        // S's first three columns, each as four floats (rows 0 to 3).
        _MM_TRANSPOSE4_PS(s[0], s[1], s[2], s[3]);
        _mm_storeu_ps(out, s[0]);
        _mm_storeu_ps(out + 4, s[1]);
        _mm_storeu_ps(out + 8, s[2]);
    }
}

void uModel::draw(cDraw* draw) {
    if (!draw) return;
    if ((draw->state().passWord & 0x1F) == kSkinDeformPass) {
        if (hasDeformData()) {
            updatePosition(draw);
            updateNormal(draw);
        }
        return;
    }
    draw->pushState(false);
    uBaseModel::draw(draw);
    draw->popState(false);
}

void uModel::prepareDraw(cDraw* draw) {
    uBaseModel::prepareDraw(draw);
    const bool deformPass = (draw->state().passWord & 0x1F) == kSkinDeformPass;
    if (!deformPass && hasDeformData() && !(draw->state().passWord & 0x10200000u)) {
        draw->chooseEntry(kSkinSwitchDeformInput, kSkinOptionDeformInput);
        skinBindTexture(draw, kSkinTexturePosition, mpDeformPosTex);
        skinBindTexture(draw, kSkinTextureAux, mpDeformAuxTex);
        skinBindTexture(draw, kSkinTextureNormal, mpDeformNormalTex);
        return;
    }
    if (mJointNum == 0) return;
    const sRender* render = sRender::getInstance();
    switch (paletteVariant(mJointNum, render ? render->mSkinningBorder : 0)) {
        case 0:
            draw->chooseEntry(kSkinSwitchPaletteA, kSkinOptionPaletteA);
            draw->chooseEntry(kSkinSwitchPaletteB, kSkinOptionPaletteB2);
            break;
        case 1:
            draw->chooseEntry(kSkinSwitchPaletteA, kSkinOptionPaletteB);
            draw->chooseEntry(kSkinSwitchPaletteB, kSkinSwitchPaletteB);
            break;
        default:
            draw->chooseEntry(kSkinSwitchPaletteA, kSkinSwitchPaletteA);
            draw->chooseEntry(kSkinSwitchPaletteB, kSkinSwitchPaletteB);
            break;
    }
    cSceneBase* scene = cSceneBase::get();
    if (scene) {
        if (void* block = scene->getPaletteWritePointer(static_cast<u32>(mPaletteSlot))) writePalette(block);
        scene->bindPalette(draw, static_cast<u32>(mPaletteSlot));
    }
    nDraw::Texture* attr = render ? mpJointAttrTex[render->getFrameNumber() & 1] : mpJointAttrTex[0];
    if (getShaderAttributes() && attr) {
        draw->chooseEntry(kSkinSwitchJointAttr, kSkinOptionJointAttr);
        draw->setTexture(kSkinTextureJointAttr, attr);
    } else {
        draw->chooseEntry(kSkinSwitchJointAttr, kSkinSwitchJointAttr);
    }
    skinWriteBlock(draw, kSkinBlockMorph, mMorphWeight, 4);
    if (mFlagA & A_INVERSE_WORLD) {
        const KzMatrix s = mpModel && mpModel->mpInverseBindMatrix ? mpModel->mpInverseBindMatrix[0] * mJoint[0].mWmat
                                                                   : mJoint[0].mWmat;
        const KzMatrix inv = kzgeom::cofactorInverseOrIdentity(s);
        f32 f[28];
        f[0] = mpModel->mVertexOffset.x, f[1] = mpModel->mVertexOffset.y, f[2] = mpModel->mVertexOffset.z;
        f[3] = mpModel->mVertexScale;
        for (u32 c = 0; c < 3; ++c)
            for (u32 r = 0; r < 4; ++r) f[4 + c * 4 + r] = s.m[r][c];
        for (u32 c = 0; c < 3; ++c)
            for (u32 r = 0; r < 4; ++r) f[16 + c * 4 + r] = inv.m[r][c];
        skinWriteBlock(draw, kSkinBlockInverseWorld, f, 28);
    }
}

void uModel::drawParts(cDraw* draw, rModel* model, nDraw::Material** materials, const KzVector3& position,
                       s32 planeMask) {
    if (mJointNum == 0) {
        uBaseModel::drawParts(draw, model, materials, position, planeMask);
        return;
    }
    const u16 flags = draw->state().drawMode;
    if (flags & 0x20) {
        // A motion-blur pass draws skinned models up to the blur distance.
        const KzMatrix view = draw->getView();
        const f32 d = -(position.x * view.m[0][2] + position.y * view.m[1][2] + position.z * view.m[2][2] +
                        view.m[3][2]);
        if (d > mMotionBlurDist) return;
    } else if (hasDeformData() && !(flags & 0x1000)) {
        draw->setInputLayout(1, kSkinLayoutDeform);
        mDeformStream = true;
    }
    recordParts(draw, model, materials, position, planeMask);
    mDeformStream = false;
}

void uModel::addStreams(rModel* model, const rModel::Primitive& primitive, cDraw::StreamRecord* streams) {
    if (!mDeformStream || !model || !model->mpDeformOffsets) return;
    const u32 index = static_cast<u32>(&primitive - model->mpPrimitive);
    if (index >= model->mPrimitiveNum) return;
    streams->vertexBuffer[1] = model->mpDeformBufferB;
    streams->stride[1] = 4;
    streams->offset[1] = model->mpDeformOffsets[index];
}

void uModel::updatePosition(cDraw* draw) {
    skinBeginTag(draw, "uModel-updatePosition");
    skinSetView(draw, mpDeformPosTex);
    nDraw::RenderTargetView* targets[2] = {skinColorView(mpDeformPosTex), skinColorView(mpDeformAuxTex)};
    draw->setRenderTargets(2, targets, nullptr, 0);
    const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    draw->drawScreenTexture(15, black, 1.0f, 0);
    prepareDraw(draw);
    draw->setTechnique(kSkinObjectDeform, 0);
    draw->setInputLayout(1, kSkinLayoutDeform);
    for (u32 i = 0; i < mpModel->mPrimitiveNum; ++i) {
        const rModel::Primitive& p = mpModel->mpPrimitive[i];
        if (!isPartVisible(p.part())) continue;
        if (!(p.mFlags & rModel::Primitive::FLAG_DRAWN)) continue;
        setupPrimitiveState(draw, p);
        mDeformStream = true;
        recordPrimitive(draw, mpModel, p, 0, false);
        mDeformStream = false;
    }
    draw->setInputLayout(1, 0);
    draw->endTag();
}

void uModel::updateNormal(cDraw* draw) {
    skinBeginTag(draw, "uModel-updateNormal");
    skinSetView(draw, mpDeformNormalTex);
    draw->setRenderTarget(skinColorView(mpDeformNormalWork), nullptr, 0);
    const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    draw->drawScreenTexture(15, black, 1.0f, 0);
    cDraw::StreamRecord& s = draw->state().userStream;
    s.vertexBuffer[0] = mpModel->mpDeformBufferA;
    s.stride[0] = 16;
    s.offset[0] = 0;
    s.changed = 1;
    skinBindTexture(draw, kSkinTexturePosition, mpDeformPosTex);
    draw->setTechnique(kSkinObjectDeform, 1);
    drawNormalPass(draw, kSkinObjectNormal0);
    drawNormalPass(draw, kSkinObjectNormal1);
    drawNormalPass(draw, kSkinObjectNormal2);
    if (mpDeformNormalTex != mpDeformNormalWork) {
        draw->setRenderTarget(skinColorView(mpDeformNormalTex), nullptr, 0);
        draw->setTechnique(kSkinObjectResolve, 0);
        draw->bindObject(kSkinStateResolve, nullptr, 0);
        skinBindTexture(draw, kSkinTextureNormalWork, mpDeformNormalWork);
        if (sRender* render = sRender::getInstance()) {
            const s32 w = mpDeformNormalTex ? static_cast<s32>(mpDeformNormalTex->getWidth()) : 0;
            const s32 h = mpDeformNormalTex ? static_cast<s32>(mpDeformNormalTex->getHeight()) : 0;
            const s32 rect[4] = {0, 0, w, h};
            const s32 size[2] = {w, h};
            render->drawToScreen(draw, rect, rect, size, false);
        }
    }
    draw->endTag();
}

void uModel::drawNormalPass(cDraw* draw, u32 shaderObject) {
    draw->setTechnique(shaderObject, 0);
    draw->setPrimitiveKind(cDraw::PRIMITIVE_TRIANGLE_LIST);
    draw->commitState();
    cDraw::StateBlock& s = draw->state();
    const u32 flags = draw->getFlags();
    if (!(flags & (cDraw::CTX_SUSPENDED | cDraw::CTX_COMMIT_FAILED)) && (flags & cDraw::CTX_COMMIT_OK) &&
        s.userStreamRecord) {
        if (auto* record = static_cast<cDraw::DrawRecord*>(draw->allocCommand(sizeof(cDraw::DrawRecord)))) {
            record->header = draw->makeHeader(cDraw::KIND_DRAW);
            record->target = s.targetRecord;
            record->renderState = s.renderStateRecord;
            record->snapshot = s.snapshot;
            record->stream = s.userStreamRecord;
            record->count = mpModel ? mpModel->mDeformFlag : 0;
            record->first = 0;
            record->baseVertex = 0;
            record->instanceCount = 0;
            record->firstInstance = 0;
            draw->appendEntry(&record->header);
        }
    }
    draw->draw();
}
