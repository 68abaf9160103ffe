#include "engine/render/rRenderTargetTexture.h"

#include <cctype>
#include <cstring>

#include "engine/core/KzStream.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/sRender.h"

KZ_DTI_DEFINE(rRenderTargetTexture, rTexture, 0, 0);

namespace {

const u8 kTag[4] = {0x52, 0x54, 0x58, 0x00};
constexpr u32 FLAG_RELATIVE = 1u << 29;
constexpr u32 FLAG_TARGET = 1u << 30;
constexpr u32 CREATE_RELATIVE = 2;
constexpr u32 CREATE_MAP = 0xB0F000;

u32 renderTargetTextureReadU32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }
void renderTargetTextureWriteU32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

void screenSize(u32* width, u32* height) {
    sRender* render = sRender::getInstance();
    *width = render ? static_cast<u32>(render->mScreenSize[0]) : 1280;
    *height = render ? static_cast<u32>(render->mScreenSize[1]) : 720;
}

}  // namespace

rRenderTargetTexture::rRenderTargetTexture() { setAttr(0x10); }

// The base's destructor reaches only its own unload: the scene goes here.
rRenderTargetTexture::~rRenderTargetTexture() { unload(); }

void rRenderTargetTexture::unload() {
    rTexture::unload();
    if (mpScene) mpScene->release();
    mpScene = nullptr;
}

bool rRenderTargetTexture::createScene(u32 width, u32 height, s32 hdrType, s32 antiAlias, u32 attribute,
                                       u32 clearColor) {
    unload();
    mpScene = new nDraw::Scene(width, height, hdrType, antiAlias, attribute, 0.0f, clearColor, 1, 3, 0);
    if (!mpScene) return false;
    nDraw::Texture* picture = mpScene->getPostTarget();
    if (picture) picture->addRef();
    mpTexture = picture;
    return mpTexture != nullptr;
}

bool rRenderTargetTexture::hasMapToken(const char* path) {
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    char token[64];
    u32 n = 0;
    for (const char* p = name;; ++p) {
        const bool split = *p == '\0' || std::strchr("_-0123456789", *p) != nullptr;
        if (!split) {
            if (n < sizeof(token) - 1) token[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            continue;
        }
        token[n] = '\0';
        if (!std::strcmp(token, "NM") || !std::strcmp(token, "PM") || !std::strcmp(token, "DM")) return true;
        n = 0;
        if (*p == '\0') return false;
    }
}

bool rRenderTargetTexture::load(KzStream* stream) {
    u8 file[FILE_SIZE];
    if (!stream || stream->read(file, FILE_SIZE) != FILE_SIZE) return false;
    const u32 header = renderTargetTextureReadU32(file + 4);
    const u32 sizeWord = renderTargetTextureReadU32(file + 8);
    const u32 flags = renderTargetTextureReadU32(file + 12);
    if (std::memcmp(file, kTag, 4) != 0 || (header & 0xFFFF) != VERSION || !(flags & FLAG_TARGET)) return false;
    const u32 kind = header >> 28;
    u32 levels = sizeWord & 0x3F;
    u32 width = (sizeWord >> 6) & 0x1FFF;
    u32 height = (sizeWord >> 19) & 0x1FFF;
    const u32 format = (flags >> 8) & 0xFF;
    const bool relative = (flags & FLAG_RELATIVE) != 0;
    u32 screenW, screenH;
    screenSize(&screenW, &screenH);
    if (relative) {
        width = static_cast<u32>(static_cast<f32>(width) / 4096.0f * static_cast<f32>(screenW));
        height = static_cast<u32>(static_cast<f32>(height) / 4096.0f * static_cast<f32>(screenH));
        setSize(width, height, 0);
    } else {
        setSize(width, height, 0);
        // A target larger than the screen is halved until it fits; each
        // halving drops one level, but at least one stays.
        while (width > screenW || height > screenH) {
            width /= 2;
            height /= 2;
            if (levels > 1) --levels;
        }
    }
    if (width == 0 || height == 0) return false;
    return createTarget(kind, width, height, levels, format, relative);
}

bool rRenderTargetTexture::createTarget(u32 kind, u32 width, u32 height, u32 levels, u32 format, bool relative) {
    u32 createFlags = relative ? CREATE_RELATIVE : 0;
    if (kind == 2 && hasMapToken(getPath())) {
        format = 39;
        createFlags |= CREATE_MAP;
    }
    if (kind != 1 && kind != 2 && kind != 6) return false;
    // A cube target's faces are squares of the width.
    if (kind == 6) {
        createFlags |= nDraw::Texture::FLAG_CUBE;
        height = width;
    }
    // A description may name any format; making a target the device cannot
    // render into would end the program, so such a description is refused.
    sRender* render = sRender::getInstance();
    const D3DRESOURCETYPE type = kind == 6 ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    if (render && !render->canRenderInto(nDraw::Texture::gpuFormatOf(format), type)) return false;
    // More levels than the size's whole chain (a relative target on a small
    // screen, or a hostile count) would be refused by the device: the target
    // gets the whole chain instead.
    u32 chain = 1;
    for (u32 edge = width > height ? width : height; edge > 1; edge >>= 1) ++chain;
    if (levels > chain) levels = chain;
    auto* texture = new nDraw::Texture(width, height, levels, format, nDraw::Buffer::USAGE_RENDER_TARGET, createFlags);
    if (!texture) return false;
    if (!texture->getBaseTexture()) {
        texture->release();
        return false;
    }
    // A texture held before is the caller's to release (load runs on a fresh resource).
    mpTexture = texture;
    return true;
}

bool rRenderTargetTexture::save(KzStream* stream) {
    if (!mpTexture || !stream) return false;
    u8 file[FILE_SIZE];
    std::memcpy(file, kTag, 4);
    renderTargetTextureWriteU32(file + 4, VERSION | (2u << 28));
    const bool relative = (mpTexture->getFlags() & CREATE_RELATIVE) != 0;
    u32 flags = (mpTexture->getWidth() & 0xFF) | ((mpTexture->getFormat() & 0xFF) << 8) | ((mDepth & 0x1FFF) << 16);
    if (relative) flags |= FLAG_RELATIVE;
    if (mpTexture->getUsageType() == nDraw::Buffer::USAGE_RENDER_TARGET) flags |= FLAG_TARGET;
    u32 w = mWidth, h = mHeight;
    if (relative) {
        u32 screenW, screenH;
        screenSize(&screenW, &screenH);
        w = static_cast<u32>(static_cast<f32>(mWidth) / static_cast<f32>(screenW) * 4096.0f);
        h = static_cast<u32>(static_cast<f32>(mHeight) / static_cast<f32>(screenH) * 4096.0f);
    }
    renderTargetTextureWriteU32(file + 8, (mpTexture->getLevelCount() & 0x3F) | ((w & 0x1FFF) << 6) | ((h & 0x1FFF) << 19));
    renderTargetTextureWriteU32(file + 12, flags);
    return stream->write(file, FILE_SIZE) == FILE_SIZE;
}
