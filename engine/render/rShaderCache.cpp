#include "engine/render/rShaderCache.h"

#include <cstring>
#include <memory>

#include "engine/core/KzStream.h"
#include "platform/d3d9/ShaderCode.h"

KZ_DTI_DEFINE(rShaderCache, cResource, 0, 0);

namespace {

constexpr u8 kShaderCacheMagic[4] = {'S', 'C', 'H', 0};

}  // namespace

rShaderCache::rShaderCache() { setAttr(ATTR_NATIVE); }

rShaderCache::~rShaderCache() = default;

bool rShaderCache::fail(const char* error) {
    mError = error;
    mImage.clear();
    mSize = 0;
    for (sShader2::CodeRecord& c : mCode) c = {};
    mInput = {};
    mRequest = {};
    return false;
}

bool rShaderCache::load(KzStream* stream) {
    mError = "";
    sShader2* shaders = sShader2::getInstance();
    if (!stream) return fail("no stream");
    if (!shaders) return fail("no shader system");

    // 1. The whole file, and its header.
    mSize = stream->getSize();
    mImage.assign(mSize / 4 + 1, 0);
    if (stream->read(mImage.data(), mSize) != mSize) return fail("short read");
    const u8* image = reinterpret_cast<const u8*>(mImage.data());
    auto word = [&](u32 offset) {
        u32 v;
        std::memcpy(&v, image + offset, 4);
        return v;
    };
    if (mSize < REQUEST_OFFSET + REQUEST_SIZE) return fail("shorter than header and request");
    if (std::memcmp(image, kShaderCacheMagic, 4) != 0) return fail("not a shader cache file");
    if ((word(4) & 0xFFFF) != VERSION || (word(4) >> 16) != HEADER_SIZE) return fail("wrong version or header size");
    mKeyA = word(8);
    mKeyB = word(12);

    // 2. Byte code, read whole inside the file; the input layouts at 20.
    for (u32 stage = 0; stage < STAGE_NUM; ++stage) {
        const u32 at = CODE_OFFSET + CODE_SIZE * stage;
        sShader2::CodeRecord& code = mCode[stage];
        code = {word(at), word(at + 4), nullptr, 0};
        if (code.presence < 1024) continue;
        const u32 offset = word(at + 8);
        if ((offset & 3) || offset >= mSize) return fail("byte code outside the file");
        d3d9::ShaderCode parsed;
        const DWORD* tokens = mImage.data() + offset / 4;
        if (d3d9::readShaderCode(tokens, mSize - offset, &parsed) != D3D_OK) return fail("unreadable byte code");
        if ((stage == 0 && parsed.pixel) || (stage == 1 && !parsed.pixel)) return fail("byte code of another stage");
        code.byteCode = tokens;
        code.byteSize = mSize - offset;
    }
    for (u32 s = 0; s < 4; ++s) {
        const u32 id = word(20 + 4 * s);
        mInput.layouts[s] = id ? shaders->findObjectById(id) : 0;
    }
    mInput.seed = word(36);
    mInput.declaration = nullptr;

    // 3. The request, every id resolved against the loaded description.
    const u32 r = REQUEST_OFFSET;
    const u32 choiceNum = word(r + 44) >> 16;
    const u32 size = word(r + 12);
    if (size != REQUEST_SIZE + 8 * choiceNum || size > mSize - r) return fail("request outside the file");
    if (word(r + 8) != REQUEST_VERSION) return fail("wrong request version");
    sShader2::Request& q = mRequest;
    q.keyA = word(r);
    q.keyB = word(r + 4);
    q.technique = shaders->findObjectById(word(r + 16));
    if (!q.technique) return fail("technique not found");
    for (u32 s = 0; s < 4; ++s) {
        const u32 id = word(r + 20 + 4 * s);
        q.layouts[s] = id ? shaders->findObjectById(id) : 0;
        if (id && !q.layouts[s]) return fail("input layout not found");
    }
    q.outputEncoding = word(r + 36);
    q.pass = word(r + 44) & 0xFFFF;
    q.choices.resize(choiceNum);
    for (u32 i = 0; i < choiceNum; ++i) {
        const u32 at = r + 48 + 8 * i;
        sShader2::Choice& c = q.choices[i];
        c.id = shaders->findObjectById(word(at));
        c.value = word(at + 4);
        const rShader2::Object* o = c.id ? shaders->getDescriptor(c.id & 0xFFF) : nullptr;
        if (!o) return fail("choice names no object");
        switch (o->kind()) {
            case rShader2::KIND_CONSTANT_BUFFER: {
                const u64 block = static_cast<u64>(r) + c.value;
                if ((c.value & 3) || block + 4ull * o->dataWords > mSize) return fail("value block outside the file");
                c.block = mImage.data() + block / 4;
                break;
            }
            case rShader2::KIND_OPTION: break;
            case rShader2::KIND_FUNCTION:
                c.value = shaders->findObjectById(c.value);
                if (!c.value) return fail("chosen function not found");
                break;
            default: return fail("choice of a kind that takes none");
        }
    }

    // 4. The request against the loaded description: the keys again.
    for (u32 s = 0; s < 4; ++s)
        if (q.layouts[s] && !shaders->getObject(q.layouts[s]).object) return fail("input layout not live");
    const rShader2::Object* technique = shaders->getDescriptor(q.technique & 0xFFF);
    if (!technique || technique->kind() != rShader2::KIND_TECHNIQUE || q.pass >= technique->passes.size())
        return fail("no such technique pass");
    auto table = std::make_unique<sShader2::RuntimeEntry[]>(sShader2::OBJECT_MAX);
    u32 keyA, keyB;
    if (!shaders->applyChoices(q, table.get()) ||
        !shaders->makeShaderKey(technique->passes[q.pass], table.get(), q.layouts, q.outputEncoding, &keyA, &keyB))
        return fail("choices do not apply");
    // The file is found and kept by its header's keys: they must be the ones
    // its request gives now.
    if (keyA != q.keyA || keyB != q.keyB || mKeyA != keyA || mKeyB != keyB) return fail("keys changed");

    // 5. The seal.
    u32 seal[5];
    if (!shaders->sealRequest(q, shaders->getPlatform(), seal)) return fail("no seal");
    for (u32 k = 0; k < 5; ++k)
        if (seal[k] != word(SEAL_OFFSET + 4 * k)) return fail("seal differs");
    return true;
}
