#include "engine/render/rTexture.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"

KZ_DTI_DEFINE(rTexture, cResource, 0, 0);

namespace {

constexpr u32 HEADER_SIZE = 16;
constexpr u32 CUBE_DATA_SIZE = rTexture::CUBE_DATA_WORDS * 4;
constexpr u32 FORMAT_DEPTH_STENCIL = 15;  // D24S8

u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

// Whether texture files are read with sRGB conversion: the shader system's
// copy of the render system's flag, the render system's own without a
// shader system.
bool readsSRGB() {
    if (const sShader2* shaders = sShader2::getInstance()) return shaders->isSRGBRead();
    if (const sRender* render = sRender::getInstance()) return render->isSRGBRead();
    return true;
}

// Bytes of level `level` of a texture of the given load size in the draw
// texture's layout, which is how it takes its initial data.
u64 levelBytes(u32 format, u32 width, u32 height, u32 depth, u32 level) {
    u32 pitch = 0, rows = 0;
    nDraw::Texture::levelLayout(format, width, height, level, &pitch, &rows);
    const u32 slices = level < 32 && (depth >> level) ? depth >> level : 1;
    return static_cast<u64>(pitch) * rows * slices;
}

// Reads exactly n bytes; false when the stream ends first.
bool readAll(KzStream* stream, void* out, u32 n) {
    u8* p = static_cast<u8*>(out);
    while (n) {
        const u32 got = stream->read(p, n);
        if (got == 0 || got > n) return false;
        p += got;
        n -= got;
    }
    return true;
}

}  // namespace

rTexture::rTexture() { setAttr(0x1010); }

rTexture::~rTexture() { unload(); }

void rTexture::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_CLASSREF, &rTexture::getTextureObject, nullptr>("mpTexture", P::ATTR_NOSAVE, this));
    if (mpTexture) mpTexture->createProperty(list);
}

void rTexture::unload() {
    if (mpTexture) mpTexture->release();
    mpTexture = nullptr;
}

void rTexture::setTexture(nDraw::Texture* texture) {
    if (mpTexture) mpTexture->release();
    mpTexture = texture;
}

void rTexture::setSize(u32 width, u32 height, u32 depth) {
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    mInverseWidth = width ? 1.0f / static_cast<f32>(width) : 0.0f;
    mInverseHeight = height ? 1.0f / static_cast<f32>(height) : 0.0f;
}

rTexture::LevelChoice rTexture::chooseLevels(u32 storedWidth, u32 storedHeight, u32 levels, s32 detail,
                                             s32 mipLimit, u32 quality, u32 shift) {
    // Top levels the detail asks to drop.
    s32 drop = detail + 2 - static_cast<s32>(quality) - static_cast<s32>(shift);
    drop = std::clamp(drop, 0, 5);
    // The levels by their size exponent: bits n, n - 1, ..., n - L + 1
    // (levels past the 1-texel one have no bit).
    const u32 largest = std::max(std::max(storedWidth, storedHeight), 1u);
    const s32 n = static_cast<s32>(std::bit_width(largest)) - 1;
    u32 mask = 0;
    for (s32 i = 0; i < static_cast<s32>(levels) && n - i >= 0; ++i) mask |= 1u << (n - i);
    // A level of 256 texels or less is never dropped, and one always stays.
    u32 dropped = 0;
    s32 e = n;
    for (u32 i = 1; i < levels && e > 8 && static_cast<s32>(dropped) < drop; ++i, --e, ++dropped) mask &= ~(1u << e);
    // The mip limit takes the levels of sizes 2 to 2^M; the 1-texel level
    // stays.
    for (s32 b = 1; b <= std::min(mipLimit, 31); ++b) mask &= ~(1u << b);
    const u32 left = std::max(static_cast<s32>(levels) - static_cast<s32>(dropped), 1);
    u32 count = std::min(static_cast<u32>(std::popcount(mask)), left);
    if (count == 0) count = 1;
    return LevelChoice{dropped, count};
}

bool rTexture::load(KzStream* stream) {
    if (!stream) return false;
    const u32 base = stream->tell();
    u8 head[HEADER_SIZE];
    if (!readAll(stream, head, HEADER_SIZE)) return false;
    const u32 word1 = le32(head + 4), word2 = le32(head + 8), word3 = le32(head + 12);
    if (le32(head) != MAGIC) return false;
    if ((word1 & 0xFFFF) != (readsSRGB() ? VERSION_SRGB : VERSION_LINEAR)) return false;
    const u32 shift = (word1 >> 24) & 0xF, kind = word1 >> 28;
    const u32 levels = word2 & 0x3F, storedWidth = (word2 >> 6) & 0x1FFF, storedHeight = word2 >> 19;
    const u32 images = word3 & 0xFF, format = (word3 >> 8) & 0xFF, storedDepth = (word3 >> 16) & 0x1FFF;
    if (kind != KIND_2D_A && kind != KIND_2D && kind != KIND_VOLUME && kind != KIND_CUBE) return false;
    // The tables are sized by these fields: they must describe a texture.
    if (levels == 0 || images != (kind == KIND_CUBE ? 6u : 1u)) return false;
    if (storedWidth == 0 || storedHeight == 0 || format >= nDraw::Texture::FORMAT_COUNT) return false;
    // A depth-stencil format is no texture a file can fill: the device
    // refuses it, which would stop the program.
    if (format == FORMAT_DEPTH_STENCIL) return false;
    // A cube's faces are square: the cube is made with the width as its edge.
    if (kind == KIND_CUBE && storedWidth != storedHeight) return false;

    const u32 fullWidth = storedWidth << shift, fullHeight = storedHeight << shift, fullDepth = storedDepth << shift;
    setSize(fullWidth, fullHeight, fullDepth);

    u32 position = HEADER_SIZE;
    if (kind == KIND_CUBE) {
        u8 cube[CUBE_DATA_SIZE];
        if (!readAll(stream, cube, CUBE_DATA_SIZE)) return false;
        for (u32 i = 0; i < CUBE_DATA_WORDS; ++i) mCubeData[i] = le32(cube + 4 * i);
        position += CUBE_DATA_SIZE;
    }
    const u32 tableCount = images * levels;
    std::vector<u8> tableBytes(static_cast<size_t>(tableCount) * 4);
    if (!readAll(stream, tableBytes.data(), static_cast<u32>(tableBytes.size()))) return false;
    std::vector<u32> offsets(tableCount);
    for (u32 i = 0; i < tableCount; ++i) offsets[i] = le32(tableBytes.data() + 4 * static_cast<size_t>(i));
    position += tableCount * 4;

    s32 detail = 0, mipLimit = 0;
    if (cSceneBase* scene = cSceneBase::get()) {
        detail = scene->getTextureDetail(getPath());
        mipLimit = scene->getTextureMipLimit(getPath());
    }
    const LevelChoice choice =
        chooseLevels(storedWidth, storedHeight, levels, detail, mipLimit, getQuality(), shift);
    const u32 k = choice.dropped, count = choice.count;
    mLevelOffset = shift + k;
    const u32 width = std::max(1u, storedWidth >> k), height = std::max(1u, storedHeight >> k),
              depth = std::max(1u, storedDepth >> k);

    // The pixel data is read once, from the first level used to the end of
    // the file; every offset and every level read must lie inside it.
    u32 start = 0xFFFFFFFFu;
    for (u32 f = 0; f < images; ++f) start = std::min(start, offsets[f * levels + k]);
    for (u32 o : offsets)
        if (o < position) return false;
    if (stream->isSeekable() && stream->getSize() >= base && start - position > stream->getSize() - base - position)
        return false;
    if (start - position > 0x7FFFFFFFu) return false;
    stream->skip(static_cast<s32>(start - position));
    std::vector<u8> data;
    {
        std::unique_ptr<u8[]> chunk(new u8[READ_BUFFER_SIZE]);
        for (;;) {
            const u32 got = stream->read(chunk.get(), READ_BUFFER_SIZE);
            if (got == 0 || got > READ_BUFFER_SIZE) break;
            data.insert(data.end(), chunk.get(), chunk.get() + got);
        }
    }
    const u64 fileSize = static_cast<u64>(start) + data.size();
    for (u32 o : offsets)
        if (o >= fileSize) return false;
    u64 imageBytes = 0;
    for (u32 j = 0; j < count; ++j) imageBytes += levelBytes(format, width, height, kind == KIND_VOLUME ? depth : 1, j);
    for (u32 f = 0; f < images; ++f)
        if (offsets[f * levels + k] + imageBytes > fileSize) return false;

    nDraw::Texture* texture = nullptr;
    switch (kind) {
        case KIND_2D_A:
        case KIND_2D:
            texture = new nDraw::Texture(width, height, count, format, nDraw::Buffer::USAGE_STATIC, 0,
                                         data.data() + (offsets[k] - start));
            break;
        case KIND_VOLUME:
            texture = nDraw::Texture::createVolume(width, height, depth, count, format, nDraw::Buffer::USAGE_STATIC,
                                                   0, nullptr, data.data() + (offsets[k] - start));
            break;
        case KIND_CUBE: {
            // The faces gathered into one block, so the cube is made in one call.
            std::vector<u8> faces(static_cast<size_t>(imageBytes) * images);
            for (u32 f = 0; f < images; ++f)
                std::copy_n(data.data() + (offsets[f * levels + k] - start), static_cast<size_t>(imageBytes),
                            faces.data() + static_cast<size_t>(imageBytes) * f);
            texture = new nDraw::Texture(width, width, count, format, nDraw::Buffer::USAGE_STATIC,
                                         nDraw::Texture::FLAG_CUBE, faces.data(), 6);
            break;
        }
        default:
            break;
    }
    setTexture(texture);
    return texture != nullptr;
}
