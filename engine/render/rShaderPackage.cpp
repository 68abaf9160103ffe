#include "engine/render/rShaderPackage.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/ShaderCode.h"

KZ_DTI_DEFINE(rShaderPackage, cResource, 0, 0);

namespace {

constexpr u8 kShaderPackageMagic[4] = {'S', 'P', 'K', 0};

u32 readWord(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
u16 readHalf(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

IDirect3DDevice9* device() {
    const sRender* render = sRender::getInstance();
    return render ? render->getDevice() : nullptr;
}

// Whether `bytes` bytes at `offset` lie inside a block of `size` bytes.
bool inside(u64 offset, u64 bytes, u64 size) { return offset <= size && bytes <= size - offset; }

// The binding words of one stage agree with their summary: the group counts
// add up to the word count, and every position a word names is in the
// record's object list.
bool bindingsFit(const u32* words, u32 summary, u32 objectNum) {
    const u32 total = summary & 0xFF;
    const u32 counts[5] = {(summary >> 8) & 0xF, (summary >> 12) & 0x7F, (summary >> 19) & 0xF,
                           (summary >> 23) & 0x1F, (summary >> 28) & 0xF};
    if (counts[0] + counts[1] + counts[2] + counts[3] + counts[4] != total) return false;
    u32 k = 0;
    for (u32 i = 0; i < counts[0]; ++i, ++k)
        if (((words[k] >> 12) & 0x3FF) >= objectNum || (words[k] >> 22) >= objectNum) return false;
    for (u32 i = 0; i < counts[1] + counts[2] + counts[3]; ++i, ++k)
        if (((words[k] >> 1) & 0x1F) >= objectNum) return false;
    for (u32 i = 0; i < counts[4]; ++i, ++k) {
        const u32 position = (words[k] >> 1) & 0x7F;
        if (position != 0 && position >= objectNum) return false;
    }
    return true;
}

}  // namespace

rShaderPackage::rShaderPackage() { setAttr(ATTR_NATIVE); }

rShaderPackage::~rShaderPackage() { clear(); }

void rShaderPackage::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::field("ShaderNum", 0, this, &mShaderNum));
    list->add(P::field("VertexShaderNum", 0, this, &mVertexShaderNum));
    list->add(P::field("PixelShaderNum", 0, this, &mPixelShaderNum));
    list->add(P::field("GeometryShaderNum", 0, this, &mGeometryShaderNum));
    list->add(P::field("InputLayoutNum", 0, this, &mInputLayoutNum));
    list->add(P::field("ShaderTableNum", 0, this, &mShaderTableNum));
    list->add(P::field("BodySize", 0, this, &mBodySize));
}

void rShaderPackage::clear() {
    for (IDirect3DVertexShader9* s : mVertexShaders)
        if (s) s->Release();
    for (IDirect3DPixelShader9* s : mPixelShaders)
        if (s) s->Release();
    for (sShader2::InputRecord& input : mInputs)
        if (input.declaration) input.declaration->Release();
    mVertexShaders.clear();
    mPixelShaders.clear();
    mInputs.clear();
    mRecords.clear();
    mChains.clear();
    mBlock.clear();
    mBlockSize = 0;
    std::memset(mBuckets, 0, sizeof(mBuckets));
}

bool rShaderPackage::fail(const char* error) {
    mError = error;
    clear();
    return false;
}

bool rShaderPackage::load(KzStream* stream) {
    clear();
    mError = "";
    const sShader2* shaders = sShader2::getInstance();
    if (!stream) return fail("no stream");
    if (!shaders) return fail("no shader system");

    // 1. The header.
    u8 header[HEADER_SIZE];
    if (stream->read(header, HEADER_SIZE) != HEADER_SIZE) return fail("shorter than the header");
    if (std::memcmp(header, kShaderPackageMagic, 4) != 0) return fail("not a shader package");
    mVersionWord = readWord(header + 4);
    if (mVersionWord != shaders->getShaderVersion()) return fail("made for another shader description");
    if (readHalf(header + 8) != HEADER_SIZE) return fail("wrong header size");
    mShaderNum = readHalf(header + 10);
    mVertexShaderNum = readHalf(header + 12);
    mPixelShaderNum = readHalf(header + 14);
    mGeometryShaderNum = readHalf(header + 16);
    mInputLayoutNum = readHalf(header + 18);
    mShaderTableNum = readWord(header + 20);
    mBodySize = readWord(header + 28);
    mBodyOffset = readWord(header + 32);
    if (static_cast<u64>(stream->getSize()) != static_cast<u64>(mBodyOffset) + mBodySize)
        return fail("size is not body offset + BodySize");
    if (mBodyOffset < HEADER_SIZE + RECORD_OFFSET + static_cast<u64>(RECORD_SIZE) * mShaderNum)
        return fail("table block too small for its records");

    // 2. The table block, kept word aligned.
    mBlockSize = mBodyOffset - HEADER_SIZE;
    mBlock.assign((mBlockSize + 3) / 4, 0);
    const u8* block = reinterpret_cast<const u8*>(mBlock.data());
    if (stream->read(mBlock.data(), mBlockSize) != mBlockSize) return fail("short table block");

    // 3. The leading offsets, each with the records it must hold.
    const u32 offA = readWord(block + 0), offB = readWord(block + 4), offInput = readWord(block + 8);
    const u32 offVertex = readWord(block + 12), offPixel = readWord(block + 16), offChain = readWord(block + 24);
    auto table = [&](u32 offset, u32 count, u32 size) {
        if (offset == 0) return count == 0;
        return inside(offset, static_cast<u64>(count) * size, mBlockSize);
    };
    if (!table(offInput, mInputLayoutNum, INPUT_SIZE) || !table(offVertex, mVertexShaderNum, CODE_SIZE) ||
        !table(offPixel, mPixelShaderNum, CODE_SIZE))
        return fail("record table outside the block");
    // Word arrays are read as words in place.
    if ((offA & 3) || (offB & 3) || offA >= mBlockSize || offB >= mBlockSize) return fail("word array outside the block");

    std::vector<DWORD> body((mBodySize + 3) / 4, 0);
    if (stream->read(body.data(), mBodySize) != mBodySize) return fail("short body");

    // 4. The chains: every bucket's walk must stay in the entry table, end,
    // and meet no entry another walk met.
    const u32 chainNum = offChain && offChain < mBlockSize ? (mBlockSize - offChain) / CHAIN_SIZE : 0;
    mChains.resize(chainNum);
    for (u32 i = 0; i < chainNum; ++i) {
        const u8* e = block + offChain + CHAIN_SIZE * i;
        mChains[i] = {readWord(e), readWord(e + 4), readWord(e + 8), readWord(e + 12)};
    }
    std::vector<bool> seen(chainNum, false);
    for (u32 b = 0; b < BUCKET_NUM; ++b) {
        mBuckets[b] = readWord(block + BUCKET_OFFSET + 4 * b);
        for (u32 i = mBuckets[b]; i != 0; i = mChains[i].next) {
            if (i >= chainNum) return fail("chain entry outside the block");
            if (seen[i]) return fail("chain loops or is shared");
            seen[i] = true;
            if ((mChains[i].record & ~AMBIGUOUS) >= mShaderNum) return fail("chain names no shader record");
        }
    }

    // 5. Input layouts and their declarations.
    mInputs.resize(mInputLayoutNum);
    for (u32 i = 0; i < mInputLayoutNum; ++i) {
        const u8* r = block + offInput + INPUT_SIZE * i;
        sShader2::InputRecord& input = mInputs[i];
        for (u32 s = 0; s < 4; ++s) {
            const u32 id = readWord(r + 4 * s);
            input.layouts[s] = id ? shaders->findObjectById(id) : 0;
        }
        input.seed = readWord(r + 16);
        input.declaration = nullptr;
        if (device()) input.declaration = sShader2::getInstance()->createVertexDeclaration(input.layouts);
    }

    // 6. Byte code: read whole inside the body, of the record's stage; the
    // device shaders are made here and belong to the package.
    auto code = [&](const u8* r, bool pixel, const DWORD** out) {
        *out = nullptr;
        if (readWord(r) < PRESENT) return true;
        const u32 offset = readWord(r + 8);
        if ((offset & 3) || offset >= mBodySize) return false;
        d3d9::ShaderCode parsed;
        const DWORD* tokens = body.data() + offset / 4;
        if (d3d9::readShaderCode(tokens, mBodySize - offset, &parsed) != D3D_OK || parsed.pixel != pixel) return false;
        *out = tokens;
        return true;
    };
    mVertexShaders.assign(mVertexShaderNum, nullptr);
    for (u32 i = 0; i < mVertexShaderNum; ++i) {
        const DWORD* tokens;
        if (!code(block + offVertex + CODE_SIZE * i, false, &tokens)) return fail("vertex code outside the body");
        if (tokens && device() && device()->CreateVertexShader(tokens, &mVertexShaders[i]) != D3D_OK)
            return fail("vertex shader refused");
    }
    mPixelShaders.assign(mPixelShaderNum, nullptr);
    for (u32 i = 0; i < mPixelShaderNum; ++i) {
        const DWORD* tokens;
        if (!code(block + offPixel + CODE_SIZE * i, true, &tokens)) return fail("pixel code outside the body");
        if (tokens && device() && device()->CreatePixelShader(tokens, &mPixelShaders[i]) != D3D_OK)
            return fail("pixel shader refused");
    }

    // 7. Shader records: indices become pointers and device objects.
    mRecords.resize(mShaderNum);
    for (u32 i = 0; i < mShaderNum; ++i) {
        const u8* r = block + RECORD_OFFSET + RECORD_SIZE * i;
        const u32 wordIndex = readWord(r + 4), vertexSummary = readWord(r + 8), pixelSummary = readWord(r + 12);
        const u32 vertex = readWord(r + 16), pixel = readWord(r + 20), input = readWord(r + 24);
        const u32 objectIndex = readWord(r + 28), objectNum = readWord(r + 32);
        const u32 wordNum = (vertexSummary & 0xFF) + (pixelSummary & 0xFF);
        if (vertex >= mVertexShaderNum || pixel >= mPixelShaderNum || input >= mInputLayoutNum)
            return fail("shader record names no code or layout");
        if ((wordNum && (offA == 0 || !inside(offA + 4ull * wordIndex, 4ull * wordNum, mBlockSize))) ||
            (objectNum && (offB == 0 || !inside(offB + 4ull * objectIndex, 4ull * objectNum, mBlockSize))))
            return fail("shader record words outside the block");
        const u32* words = wordNum ? mBlock.data() + offA / 4 + wordIndex : nullptr;
        const u32* objects = objectNum ? mBlock.data() + offB / 4 + objectIndex : nullptr;
        if (!bindingsFit(words, vertexSummary, objectNum) ||
            !bindingsFit(words ? words + (vertexSummary & 0xFF) : nullptr, pixelSummary, objectNum))
            return fail("binding words do not fit their record");
        mRecords[i] = {readWord(r),           words,  vertexSummary,         pixelSummary, mVertexShaders[vertex],
                       mPixelShaders[pixel], mInputs[input].declaration, objects,       objectNum};
    }
    return true;
}

const rShaderPackage::Chain* rShaderPackage::walk(u32 keyA, u32 keyB, bool both) const {
    // The chains were checked at load: each ends within the entry count.
    u32 steps = 0;
    for (u32 i = mBuckets[keyA & 0xFFF]; i != 0 && i < mChains.size() && steps <= mChains.size();
         i = mChains[i].next, ++steps) {
        const Chain& e = mChains[i];
        if (e.keyA == keyA && (!both || e.keyB == keyB)) return &e;
    }
    return nullptr;
}

sShader2::ShaderRecord* rShaderPackage::findByKeyA(u32 keyA) const {
    const Chain* e = walk(keyA, 0, false);
    if (!e || (e->record & AMBIGUOUS)) return nullptr;
    return getRecord(e->record);
}

sShader2::ShaderRecord* rShaderPackage::findByKeys(u32 keyA, u32 keyB) const {
    const Chain* e = walk(keyA, keyB, true);
    return e ? getRecord(e->record & ~AMBIGUOUS) : nullptr;
}

bool rShaderPackage::hasKeyA(u32 keyA) const { return walk(keyA, 0, false) != nullptr; }
