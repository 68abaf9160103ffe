#include "engine/render/rMaterial.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/KzCrc.h"
#include "engine/core/KzCurve.h"
#include "engine/core/KzDTI.h"
#include "engine/core/KzStream.h"
#include "engine/render/nDrawAnimation.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rTexture.h"
#include "engine/render/sShader2.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE(rMaterial, cResource, 0, 0);

namespace {

u32 readU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

constexpr u32 kPathSize = 64;
constexpr u32 kReadChunk = 64u << 10;

bool isStateKind(u32 kind) {
    return (kind >= rShader2::KIND_SAMPLER && kind <= rShader2::KIND_RASTERIZER) ||
           kind == rShader2::KIND_INPUT_LAYOUT || kind == rShader2::KIND_SAMPLER2;
}

// The kind of the object an id names (the id resolved), 0xFFFFFFFF without one.
u32 kindOf(const sShader2* shaders, u32 id) {
    const rShader2::Object* o = shaders->getDescriptor(id & 0xFFF);
    return o ? o->kind() : 0xFFFFFFFFu;
}

}  // namespace

rMaterial::rMaterial() = default;

rMaterial::~rMaterial() { release(); }

bool rMaterial::fail(const char* why) {
    mError = why;
    return false;
}

void rMaterial::release() {
    for (TextureSlot& t : mTextures) {
        if (t.resource) t.resource->release();
        if (t.generated) t.generated->release();
    }
    mTextures.clear();
    for (nDraw::Material* m : mMaterials)
        if (m) m->release();
    mMaterials.clear();
    mImage.clear();
    mImage.shrink_to_fit();
    mMaterialNum = mTextureOffset = mMaterialOffset = 0;
}

void rMaterial::unload() { release(); }

bool rMaterial::makeCurve(const u8* d, f32 out[CURVE_SAMPLES]) {
    const u32 kind = readU32(d);
    const u32 format = readU32(d + 4);
    const u32 width = readU32(d + 8);
    const u32 height = readU32(d + 12);
    // One row of at most 512 texels fits the sample buffer.
    if (width > CURVE_SAMPLES || height != 1) return false;
    if (format != CURVE_FORMAT) return true;
    const u32 n = width / 2;
    if (n == 0 || kind > 5) return true;
    const f32 start = std::bit_cast<f32>(readU32(d + 16));
    const f32 end = std::bit_cast<f32>(readU32(d + 20));
    const f32 p = std::bit_cast<f32>(readU32(d + 24));
    KzHermiteCurve curve;
    for (u32 k = 0; k < 8; ++k) {
        const u16 x = static_cast<u16>(d[32 + 2 * k] | d[33 + 2 * k] << 8);
        const u16 y = static_cast<u16>(d[48 + 2 * k] | d[49 + 2 * k] << 8);
        curve.x[k] = x == 0xFFFF ? 1.0f : static_cast<f32>(x) / 65535.0f;
        curve.y[k] = y == 0xFFFF ? 1.0f : static_cast<f32>(y) / 65535.0f;
    }
    f32 samples[CURVE_SAMPLES / 2 + 1];
    const f32 step = 1.0f / static_cast<f32>(n);
    f32 t = 0.0f;
    for (u32 i = 0; i <= n; ++i, t += step) {
        f32 v;
        switch (kind) {
            case 0: v = p; break;
            case 1: v = t; break;
            case 2:
            case 3: v = std::pow(t, p); break;
            case 4: v = (1.0f - p) * std::pow(1.0f - t, 5.0f) + p; break;
            default: v = evalKeyCurve8(curve, t); break;
        }
        v = std::clamp(v, 0.0f, 1.0f);
        samples[i] = start + (end - start) * v;
    }
    for (u32 i = 0; i < n; ++i) {
        out[i] = samples[i];
        out[n + i] = samples[i + 1] - samples[i];
    }
    return true;
}

bool rMaterial::load(KzStream* stream) {
    release();
    mError = "";
    if (!stream) return fail("no stream");
    if (stream->isSeekable()) {
        const u32 size = stream->getSize();
        const u32 at = stream->tell();
        if (size >= at && size - at > FILE_MAX) return fail("file too large");
    }
    // The whole file, whatever the stream tells of its size.
    for (;;) {
        const size_t old = mImage.size();
        if (old > FILE_MAX) return fail("file too large");
        mImage.resize(old + kReadChunk);
        const u32 got = stream->read(mImage.data() + old, kReadChunk);
        mImage.resize(old + got);
        if (got == 0) break;
    }
    const u8* image = mImage.data();
    const u64 size = mImage.size();
    if (size < HEADER_SIZE) return fail("header cut short");
    if (readU32(image) != MAGIC) return fail("not a material file");
    if (readU32(image + 4) != VERSION) return fail("unknown version");
    const sShader2* shaders = sShader2::getInstance();
    if (!shaders) return fail("no shader system");
    // Checked before anything is loaded for the file.
    if (readU32(image + 16) != shaders->getShaderVersion()) return fail("shader version differs");
    mMaterialNum = readU32(image + 8);
    const u32 textureNum = readU32(image + 12);
    mTextureOffset = readU32(image + 20);
    mMaterialOffset = readU32(image + 24);
    if (textureNum && (mTextureOffset > size || textureNum > (size - mTextureOffset) / TEXTURE_RECORD_SIZE))
        return fail("texture records outside the file");
    if (mMaterialNum && (mMaterialOffset > size || mMaterialNum > (size - mMaterialOffset) / MATERIAL_RECORD_SIZE))
        return fail("material records outside the file");

    mTextures.assign(textureNum, TextureSlot{});
    for (u32 i = 0; i < textureNum; ++i)
        if (!loadTexture(i)) return false;
    mMaterials.assign(mMaterialNum, nullptr);
    return true;
}

bool rMaterial::loadTexture(u32 index) {
    const u8* record = mImage.data() + mTextureOffset + static_cast<size_t>(TEXTURE_RECORD_SIZE) * index;
    const u32 classId = readU32(record);
    const u8* body = record + 12;
    if (classId) {
        KzDTI* dti = KzDTI::findById(classId);
        if (!dti) return fail("texture class unknown");
        if (!dti->isKindOf(&cResource::DTI)) return fail("texture class is no resource");
        if (!std::memchr(body, 0, kPathSize)) return fail("texture path not terminated");
        char path[kPathSize];
        std::memcpy(path, body, kPathSize);
        if (sResource* resources = sResource::getInstance())
            mTextures[index].resource = resources->create(dti, path, sResource::FLAG_LOAD);
        return true;
    }
    const u32 format = readU32(body + 4);
    const u32 width = readU32(body + 8);
    const u32 height = readU32(body + 12);
    if (width == 0 || width > CURVE_SAMPLES || height != 1) return fail("curve texture size out of range");
    if (format >= nDraw::Texture::FORMAT_COUNT) return fail("curve texture format unknown");
    u32 pitch = 0, rows = 0;
    nDraw::Texture::levelLayout(format, width, height, 0, &pitch, &rows);
    // A format other than 14 gets no samples: its texels stay zero.
    std::vector<f32> data(std::max<size_t>(CURVE_SAMPLES, (static_cast<size_t>(pitch) * rows + 3) / 4), 0.0f);
    if (!makeCurve(body, data.data())) return fail("curve texture size out of range");
    mTextures[index].generated =
        new nDraw::Texture(width, height, 1, format, nDraw::Buffer::USAGE_STATIC, 0, data.data());
    return true;
}

nDraw::Texture* rMaterial::getTexture(u32 number) const {
    if (number == 0 || number > mTextures.size()) return nullptr;
    const TextureSlot& slot = mTextures[number - 1];
    if (slot.resource && slot.resource->isKindOf(rTexture::DTI))
        if (nDraw::Texture* t = static_cast<rTexture*>(slot.resource)->getTexture()) return t;
    return slot.generated;
}

bool rMaterial::postLoad() {
    if (mImage.empty()) return fail("nothing loaded");
    if (!sShader2::getInstance()) return fail("no shader system");
    for (u32 i = 0; i < mMaterialNum; ++i)
        if (!setupMaterial(i)) return false;
    return true;
}

bool rMaterial::setupMaterial(u32 index) {
    using nDraw::Material;
    const sShader2* shaders = sShader2::getInstance();
    const u8* image = mImage.data();
    const u64 size = mImage.size();
    const u8* r = image + mMaterialOffset + static_cast<size_t>(MATERIAL_RECORD_SIZE) * index;
    const u32 classId = readU32(r);
    const u32 listSize = readU32(r + 8);
    const u32 blendId = readU32(r + 12);
    const u32 depthStencilId = readU32(r + 16);
    const u32 rasterizerId = readU32(r + 20);
    const u32 countWord = readU32(r + 24);
    const u32 stateWord = readU32(r + 28);
    f32 color[4];
    for (u32 c = 0; c < 4; ++c) color[c] = std::bit_cast<f32>(readU32(r + 32 + 4 * c));
    const u32 listOffset = readU32(r + 52);
    const u32 animationOffset = readU32(r + 56);

    const u32 count = countWord & 0xFFF;
    // The material counts its entries in 9 bits.
    if (count > Material::PARAMETER_MAX) return fail("too many parameters");
    if (count && (listOffset == 0 || static_cast<u64>(listOffset) + listSize > size ||
                  count > listSize / PARAMETER_SIZE))
        return fail("parameter list outside the file");

    auto find = [&](u32 id) { return shaders->findObjectById(id); };
    const u32 depthStencil = find(depthStencilId), rasterizer = find(rasterizerId), blend = find(blendId);
    if (!depthStencil || !rasterizer || !blend) return fail("state id does not resolve");
    if (kindOf(shaders, depthStencil) != rShader2::KIND_DEPTH_STENCIL ||
        kindOf(shaders, rasterizer) != rShader2::KIND_RASTERIZER || kindOf(shaders, blend) != rShader2::KIND_BLEND)
        return fail("state id names another kind of object");

    std::vector<Material::Parameter> params(count);
    const u8* list = image + listOffset;
    for (u32 k = 0; k < count; ++k) {
        const u32 w0 = readU32(list + PARAMETER_SIZE * k);
        const u32 w1 = readU32(list + PARAMETER_SIZE * k + 4);
        const u32 w2 = readU32(list + PARAMETER_SIZE * k + 8);
        const u32 id = find(w2);
        if (!id) return fail("parameter id does not resolve");
        Material::Parameter& p = params[k];
        p.word0 = (w0 & 0xFFFFF) | (id & 0xFFF) << 20;
        const u32 objectKind = kindOf(shaders, id);
        switch (w0 & 0xF) {
            case Material::PARAM_CONSTANT: {
                const rShader2::Object* o = shaders->getDescriptor(id & 0xFFF);
                if (objectKind != rShader2::KIND_CONSTANT_BUFFER) return fail("constant parameter names no buffer");
                const u64 bytes = 4ull * o->dataWords;
                if (static_cast<u64>(w1) + bytes > listSize) return fail("constant block outside the list");
                p.value = list + w1;
                p.words = o->dataWords;
                break;
            }
            case Material::PARAM_STATE: {
                const u32 state = find(w1);
                if (!state) return fail("state parameter does not resolve");
                if (!isStateKind(kindOf(shaders, state))) return fail("state parameter names no state object");
                const sShader2::RuntimeEntry& e = shaders->getObject(state);
                if (!e.object) return fail("state parameter has no object");
                p.value = e.object;
                p.binding = e.extra;
                break;
            }
            case Material::PARAM_TEXTURE: {
                if (objectKind != rShader2::KIND_OPTION) return fail("texture parameter names no texture object");
                if (w1 > mTextures.size()) return fail("texture number out of range");
                if (w1 == 0) {
                    const sShader2::RuntimeEntry& e = shaders->getObject(id);
                    p.value = e.object;
                    p.binding = e.extra;
                } else {
                    nDraw::Texture* texture = getTexture(w1);
                    p.value = texture;
                    p.binding = texture ? (id & ~0xFFFu) | texture->getCRC() : 0;
                }
                break;
            }
            case Material::PARAM_CHOICE:
            case Material::PARAM_LOOKUP: {
                const u32 chosen = find(w1);
                if (!chosen) return fail("chosen object does not resolve");
                p.value = shaders->getObject(chosen).object;
                p.binding = ((id ^ chosen) & 0xFFFFF000u) | (chosen & 0xFFF);
                break;
            }
            default:
                // Carried as the file has them.
                p.raw = w1;
                p.binding = w2;
                break;
        }
    }

    nDraw::Animation* animation = nullptr;
    if (animationOffset) {
        const char* why = "";
        animation = nDraw::Animation::create(image, static_cast<u32>(size), animationOffset, &why);
        if (!animation) return fail(why);
        auto lookup = [](void* self, u32 number, nDraw::Texture** out) {
            const auto* material = static_cast<const rMaterial*>(self);
            if (number > material->mTextures.size()) return false;
            *out = material->getTexture(number);
            return true;
        };
        if (!animation->resolve(lookup, this)) {
            animation->release();
            return fail("animation id does not resolve");
        }
    }

    // Only the material family is made from a file.
    KzDTI* dti = KzDTI::findById(classId);
    KzObject* object = dti && dti->isKindOf(&Material::DTI) ? dti->newInstance() : nullptr;
    if (!object || !object->isKindOf(Material::DTI)) {
        delete object;
        if (animation) animation->release();
        return fail(dti ? "material class outside the material family" : "material class unknown");
    }
    auto* material = static_cast<Material*>(object);
    mMaterials[index] = material;

    u32 flags = material->getFlags();
    flags = (flags & ~0xFFu) | (stateWord & 0xFF);
    flags = (flags & ~(0xFFu << 14)) | ((stateWord >> 8) & 0xFF) << 14;
    const bool alphaTest = (stateWord >> 20) & 1;
    flags = (flags & ~Material::FLAG_ALPHA_TEST) | (alphaTest ? static_cast<u32>(Material::FLAG_ALPHA_TEST) : 0u);
    flags = (flags & ~(0xFu << 9)) | (alphaTest ? (stateWord >> 21) & 7 : 7) << 9;
    flags = (flags & ~(0x1Fu << 26)) | ((stateWord >> 24) & 0x1F) << 26;
    flags = (flags & ~(3u << 23)) | ((stateWord >> 29) & 3) << 23;
    flags = (flags & ~Material::FLAG_ENVIRONMENT) | (countWord & 0x80000000u);
    material->setFlags(flags);
    material->setCountWord(((countWord >> 23) & 0xFF) << 22 | ((stateWord >> 31) & 1) << 30);
    material->setDepthStencilState(depthStencil, stateWord & 0xFF);
    material->setBlendState(blend, color);
    material->setRasterizerState(rasterizer);
    if (!material->setParameters(params.data(), count, true)) {
        if (animation) animation->release();
        return fail("too many parameters");
    }
    if (animation) {
        material->setAnimation(animation);
        animation->release();
    }
    return true;
}

nDraw::Material* rMaterial::getMaterial(u32 index) const {
    return index < mMaterials.size() ? mMaterials[index] : nullptr;
}

nDraw::Material* rMaterial::findMaterial(const char* name) const {
    if (name && !mImage.empty()) {
        const u32 crc = crc32Text(name, 0xFFFFFFFFu);
        for (u32 i = 0; i < mMaterials.size(); ++i) {
            const u8* r = mImage.data() + mMaterialOffset + static_cast<size_t>(MATERIAL_RECORD_SIZE) * i;
            if (readU32(r + 4) == crc && mMaterials[i]) return mMaterials[i];
        }
    }
    const sShader2* shaders = sShader2::getInstance();
    return shaders ? shaders->getDefaultMaterial() : nullptr;
}
