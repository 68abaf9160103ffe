#include "engine/model/rDeformWeightMap.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzStreamBuffer.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawTexture.h"

KZ_DTI_DEFINE(rDeformWeightMap, cResource, 0, 0);

namespace {

constexpr u32 kDwmBufferSize = 4096;
// Texture formats: four 32-bit floats, four half floats.
constexpr u32 kDwmFormatF32x4 = 1;
constexpr u32 kDwmFormatF16x4 = 2;
// Bytes of texel data per row over all fourteen textures.
constexpr u64 kDwmBytesPerRow = 12 * 256 + 2 * 512;

constexpr rDeformWeightMap::ParamKind kDwmKinds[rDeformWeightMap::PARAM_NUM] = {
    rDeformWeightMap::PARAM_BOOL, rDeformWeightMap::PARAM_BOOL,   rDeformWeightMap::PARAM_BOOL,
    rDeformWeightMap::PARAM_F32,  rDeformWeightMap::PARAM_F32,    rDeformWeightMap::PARAM_BOOL,
    rDeformWeightMap::PARAM_F32,  rDeformWeightMap::PARAM_BOOL,   rDeformWeightMap::PARAM_BOOL,
    rDeformWeightMap::PARAM_BOOL, rDeformWeightMap::PARAM_U32,    rDeformWeightMap::PARAM_U32,
    rDeformWeightMap::PARAM_BOOL, rDeformWeightMap::PARAM_U32,    rDeformWeightMap::PARAM_U32,
    rDeformWeightMap::PARAM_F32,  rDeformWeightMap::PARAM_BOOL,   rDeformWeightMap::PARAM_BOOL,
    rDeformWeightMap::PARAM_F32,  rDeformWeightMap::PARAM_U32,    rDeformWeightMap::PARAM_VECTOR,
    rDeformWeightMap::PARAM_F32,  rDeformWeightMap::PARAM_F32,    rDeformWeightMap::PARAM_F32,
    rDeformWeightMap::PARAM_F32,  rDeformWeightMap::PARAM_U32,    rDeformWeightMap::PARAM_U32,
    rDeformWeightMap::PARAM_F32,  rDeformWeightMap::PARAM_BOOL,
};

u32 dwmFloatBits(f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    return u;
}

// Word index of parameter n (1 to 29): parameter 21 takes three words.
u32 dwmWordIndex(u32 n) { return n <= 21 ? n - 1 : n + 1; }

// Frees an array of the class's allocator and clears the pointer.
template <class T>
void dwmFree(T*& p) {
    if (p) rDeformWeightMap::DTI.getAllocator()->free(p);
    p = nullptr;
}

}  // namespace

rDeformWeightMap::rDeformWeightMap() {
    mAttr = 0x16;
    setDefaults();
}

rDeformWeightMap::~rDeformWeightMap() { unload(); }

void rDeformWeightMap::setDefaults() {
    std::memset(mParams, 0, sizeof(mParams));
    mParams[dwmWordIndex(4)] = dwmFloatBits(80.0f);
    mParams[dwmWordIndex(5)] = dwmFloatBits(10.0f);
    mParams[dwmWordIndex(11)] = 0x7FFFFFFF;
    mParams[dwmWordIndex(12)] = 0x3FFFFFFF;
    mParams[dwmWordIndex(14)] = 1;
    mParams[dwmWordIndex(15)] = 0x3FFFFFFF;
    mParams[dwmWordIndex(16)] = dwmFloatBits(3.0f);
    mParams[dwmWordIndex(17)] = 1;
    mParams[dwmWordIndex(18)] = 1;
    mParams[dwmWordIndex(19)] = dwmFloatBits(1.0f);
    mParams[dwmWordIndex(20)] = 1;
    mParams[dwmWordIndex(21) + 1] = dwmFloatBits(-980.0f);
    for (u32 n : {23u, 24u, 25u}) mParams[dwmWordIndex(n)] = dwmFloatBits(1.0f);
    mParams[dwmWordIndex(26)] = 0xFFFFFFFF;
    mParams[dwmWordIndex(27)] = 0xFFFFFFFF;
    mParams[dwmWordIndex(28)] = dwmFloatBits(100.0f);
}

rDeformWeightMap::ParamKind rDeformWeightMap::paramKind(u32 number) {
    return number >= 1 && number <= PARAM_NUM ? kDwmKinds[number - 1] : PARAM_U32;
}

u32 rDeformWeightMap::getWord(u32 number) const {
    return number >= 1 && number <= PARAM_NUM ? mParams[dwmWordIndex(number)] : 0;
}

f32 rDeformWeightMap::getF32(u32 number) const {
    const u32 bits = getWord(number);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

KzVector3 rDeformWeightMap::getVector() const {
    f32 v[3];
    std::memcpy(v, &mParams[dwmWordIndex(21)], sizeof(v));
    return {v[0], v[1], v[2], 0.0f};
}

void rDeformWeightMap::unload() {
    for (u32 e = heldEntryNum(); e-- > 0;) {
        Entry& entry = mpEntries[e];
        for (nDraw::Texture*& texture : entry.mpTexture) {
            if (texture) texture->release();
            texture = nullptr;
        }
        if (entry.mpVertexBuffer) entry.mpVertexBuffer->release();
        entry.mpVertexBuffer = nullptr;
    }
    dwmFree(mpEntries);
    if (mpQuad) mpQuad->release();
    mpQuad = nullptr;
    dwmFree(mpListA);
    dwmFree(mpListB1);
    dwmFree(mpListB2);
    mEntryNum = mListANum = mListBNum = mWordD = 0;
}

bool rDeformWeightMap::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    KzBufferedReader reader(stream, kDwmBufferSize);
    const u32 total = stream->getSize();
    auto left = [&]() -> u64 {
        const u32 at = reader.tell();
        return total > at ? total - at : 0;
    };
    mTag = reader.readU32();
    const u32 version = reader.readU32();
    mVersion = static_cast<u8>(version);
    if (mTag != TAG || mVersion != VERSION) return false;
    setDefaults();
    auto fail = [this]() {
        unload();
        setDefaults();
        return false;
    };
    // Parameters, entry count, and at least one entry's three words and size.
    if (left() < 4u * PARAM_WORDS + 4 + 16) return fail();
    for (u32 n = 1; n <= PARAM_NUM; ++n) {
        const u32 w = dwmWordIndex(n);
        if (paramKind(n) == PARAM_VECTOR) {
            for (u32 i = 0; i < 3; ++i) mParams[w + i] = reader.readU32();
        } else {
            const u32 word = reader.readU32();
            mParams[w] = paramKind(n) == PARAM_BOOL ? (word != 0) : word;
        }
    }
    const u32 count = reader.readU32();
    const u32 held = std::max<u32>(count, 1);
    // Every entry takes at least its three words and its vertex size.
    if (u64{held} * 16 > left()) return fail();
    mpEntries = static_cast<Entry*>(DTI.getAllocator()->alloc(sizeof(Entry) * held, 16));
    if (!mpEntries) return fail();
    std::memset(mpEntries, 0, sizeof(Entry) * held);
    mEntryNum = count;
    KzAllocator* temporary = kzstream::temporaryAllocator();
    for (u32 e = 0; e < held; ++e) {
        Entry& entry = mpEntries[e];
        if (left() < 16) return fail();
        entry.mWord0 = reader.readU32();
        entry.mRowNum = reader.readU32();
        entry.mWord2 = reader.readU32();
        const u32 rows = entry.mRowNum;
        if (u64{rows} * kDwmBytesPerRow + 4 > left()) return fail();
        for (u32 t = 0; t < TEXTURE_NUM && rows; ++t) {
            const u32 row = rowBytes(t);
            const u32 bytes = rows * row;
            auto* texture = new nDraw::Texture(TEXTURE_WIDTH, rows, 1, row == 512 ? kDwmFormatF32x4 : kDwmFormatF16x4,
                                               nDraw::Buffer::USAGE_STATIC);
            entry.mpTexture[t] = texture;
            u8* transfer = static_cast<u8*>(temporary->alloc(bytes, 16));
            if (!transfer) return fail();
            const bool whole = reader.read(transfer, bytes) == bytes;
            nDraw::Texture::LockInfo info{};
            if (whole && texture->lock(&info, 0, 0)) {
                if (info.pBits) {
                    for (u32 r = 0; r < rows; ++r)
                        std::memcpy(static_cast<u8*>(info.pBits) + u64{r} * info.pitch, transfer + u64{r} * row, row);
                }
                texture->unlock(0);
            }
            temporary->free(transfer);
            if (!whole) return fail();
        }
        const u32 vertexBytes = reader.readU32();
        if (vertexBytes > left()) return fail();
        if (vertexBytes) {
            u8* transfer = static_cast<u8*>(temporary->alloc(vertexBytes, 16));
            if (!transfer) return fail();
            const bool whole = reader.read(transfer, vertexBytes) == vertexBytes;
            if (whole) entry.mpVertexBuffer = new nDraw::VertexBuffer(vertexBytes, nDraw::Buffer::USAGE_STATIC, transfer);
            temporary->free(transfer);
            if (!whole) return fail();
        }
    }
    if (left() < 12) return fail();
    mWordD = reader.readU32();
    auto readList = [&](u32 n, u32*& list) {
        if (n == 0) return true;
        list = static_cast<u32*>(DTI.getAllocator()->alloc(sizeof(u32) * n, 16));
        if (!list) return false;
        for (u32 i = 0; i < n; ++i) list[i] = reader.readU32();
        return true;
    };
    const u32 a = reader.readU32();
    if (u64{a} * 4 + 4 > left() || !readList(a, mpListA)) return fail();
    mListANum = a;
    const u32 b = reader.readU32();
    if (u64{b} * 8 > left() || !readList(b, mpListB1) || !readList(b, mpListB2)) return fail();
    mListBNum = b;
    static const f32 kQuad[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
    mpQuad = new nDraw::VertexBuffer(QUAD_SIZE, nDraw::Buffer::USAGE_STATIC, kQuad);
    return true;
}

bool rDeformWeightMap::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, kDwmBufferSize, 4096);
    writer.writeU32(mTag);
    writer.writeU32(mVersion);
    for (u32 n = 1; n <= PARAM_NUM; ++n) {
        const u32 w = dwmWordIndex(n);
        if (paramKind(n) == PARAM_VECTOR) {
            for (u32 i = 0; i < 3; ++i) writer.writeU32(mParams[w + i]);
        } else {
            writer.writeU32(paramKind(n) == PARAM_BOOL ? (mParams[w] != 0) : mParams[w]);
        }
    }
    writer.writeU32(mEntryNum);
    KzAllocator* temporary = kzstream::temporaryAllocator();
    static const Entry kDwmEmptyEntry{};
    const u32 held = std::max<u32>(mEntryNum, 1);
    for (u32 e = 0; e < held; ++e) {
        const Entry& entry = mpEntries && e < heldEntryNum() ? mpEntries[e] : kDwmEmptyEntry;
        writer.writeU32(entry.mWord0);
        writer.writeU32(entry.mRowNum);
        writer.writeU32(entry.mWord2);
        for (u32 t = 0; t < TEXTURE_NUM && entry.mRowNum; ++t) {
            const u32 row = rowBytes(t);
            const u32 bytes = entry.mRowNum * row;
            u8* transfer = static_cast<u8*>(temporary->alloc(bytes, 16));
            if (!transfer) return false;
            std::memset(transfer, 0, bytes);
            nDraw::Texture* texture = entry.mpTexture[t];
            nDraw::Texture::LockInfo info{};
            if (texture && texture->lock(&info, 0, 0)) {
                if (info.pBits) {
                    for (u32 r = 0; r < entry.mRowNum; ++r)
                        std::memcpy(transfer + u64{r} * row, static_cast<u8*>(info.pBits) + u64{r} * info.pitch, row);
                }
                texture->unlock(0);
            }
            writer.write(transfer, bytes);
            temporary->free(transfer);
        }
        nDraw::VertexBuffer* vertices = entry.mpVertexBuffer;
        const u32 vertexBytes = vertices ? vertices->getSize() : 0;
        writer.writeU32(vertexBytes);
        if (vertexBytes) {
            u8* transfer = static_cast<u8*>(temporary->alloc(vertexBytes, 16));
            if (!transfer) return false;
            std::memset(transfer, 0, vertexBytes);
            if (const void* bits = vertices->lock()) {
                std::memcpy(transfer, bits, vertexBytes);
                vertices->unlock();
            }
            writer.write(transfer, vertexBytes);
            temporary->free(transfer);
        }
    }
    writer.writeU32(mWordD);
    writer.writeU32(mListANum);
    for (u32 i = 0; i < mListANum; ++i) writer.writeU32(mpListA[i]);
    writer.writeU32(mListBNum);
    for (u32 i = 0; i < mListBNum; ++i) writer.writeU32(mpListB1[i]);
    for (u32 i = 0; i < mListBNum; ++i) writer.writeU32(mpListB2[i]);
    return true;
}
