// The shader system's device objects and constant bindings: vertex and pixel
// shaders and vertex declarations shared by key and area flag, and shader
// records built from byte code through its D3DX constant table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzCrc.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "platform/d3dx/D3DX9.h"

namespace {

// One step of the word-mode CRC-32: the word's bytes from the highest down.
u32 crcWord(u32 start, u32 word) {
    const u8 bytes[4] = {static_cast<u8>(word >> 24), static_cast<u8>(word >> 16), static_cast<u8>(word >> 8),
                         static_cast<u8>(word)};
    return crc32Bytes(bytes, 4, start);
}

IDirect3DDevice9* shaderDevice() {
    const sRender* render = sRender::getInstance();
    return render ? render->getDevice() : nullptr;
}

// Byte code whose container reads whole within its record's size.
bool readable(const sShader2::CodeRecord* code) {
    if (!code || !code->byteCode || code->byteSize == 0) return false;
    d3d9::ShaderCode parsed;
    return d3d9::readShaderCode(code->byteCode, code->byteSize, &parsed) == D3D_OK;
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Summary fields: shift and width of each group's count.
struct Group {
    u32 shift, bits;
};
constexpr Group kSampler{8, 4}, kFloat{12, 7}, kInt{19, 4}, kBool{23, 5}, kSize{28, 4};

}  // namespace

s32 sShader2::ObjectList::add(u32 index) {
    for (u32 i = 0; i < count; ++i)
        if (items[i] == index) return static_cast<s32>(i);
    if (count >= BINDING_MAX) return -1;
    items[count] = index;
    return static_cast<s32>(count++);
}

IDirect3DVertexShader9* sShader2::getVertexShader(const CodeRecord* code, bool area) {
    if (!code) return nullptr;
    const u32 kind = DEVICE_VERTEX_SHADER | (area ? AREA_FLAG : 0);
    for (const DeviceEntry& e : mDeviceObjects)
        if (e.kind == kind && e.key == code->codeKey && e.object) return static_cast<IDirect3DVertexShader9*>(e.object);
    IDirect3DDevice9* d = shaderDevice();
    if (!d || mDeviceObjects.size() >= DEVICE_OBJECT_MAX || !readable(code)) return nullptr;
    IDirect3DVertexShader9* shader = nullptr;
    if (d->CreateVertexShader(code->byteCode, &shader) != D3D_OK) return nullptr;
    mDeviceObjects.push_back({shader, kind, code->codeKey});
    mCacheNum = static_cast<u32>(mDeviceObjects.size());
    return shader;
}

IDirect3DPixelShader9* sShader2::getPixelShader(const CodeRecord* code, bool area) {
    if (!code) return nullptr;
    const u32 kind = DEVICE_PIXEL_SHADER | (area ? AREA_FLAG : 0);
    for (const DeviceEntry& e : mDeviceObjects)
        if (e.kind == kind && e.key == code->codeKey && e.object) return static_cast<IDirect3DPixelShader9*>(e.object);
    IDirect3DDevice9* d = shaderDevice();
    if (!d || mDeviceObjects.size() >= DEVICE_OBJECT_MAX || !readable(code)) return nullptr;
    IDirect3DPixelShader9* shader = nullptr;
    if (d->CreatePixelShader(code->byteCode, &shader) != D3D_OK) return nullptr;
    mDeviceObjects.push_back({shader, kind, code->codeKey});
    mCacheNum = static_cast<u32>(mDeviceObjects.size());
    return shader;
}

IDirect3DVertexDeclaration9* sShader2::getVertexDeclaration(const InputRecord* input, const CodeRecord* vertexCode,
                                                            bool area) {
    if (!input || !vertexCode) return nullptr;
    const u32 key = crcWord(input->seed, vertexCode->codeKey);
    const u32 kind = DEVICE_DECLARATION | (area ? AREA_FLAG : 0);
    for (const DeviceEntry& e : mDeviceObjects)
        if (e.kind == kind && e.key == key && e.object) return static_cast<IDirect3DVertexDeclaration9*>(e.object);
    if (mDeviceObjects.size() >= DEVICE_OBJECT_MAX) return nullptr;
    IDirect3DVertexDeclaration9* declaration = createVertexDeclaration(input->layouts);
    if (!declaration) return nullptr;
    mDeviceObjects.push_back({declaration, kind, key});
    mCacheNum = static_cast<u32>(mDeviceObjects.size());
    return declaration;
}

IDirect3DVertexDeclaration9* sShader2::createVertexDeclaration(const u32 layouts[4]) {
    // Fixed semantics by the element's overall position.
    static const u8 kUsage[4] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TANGENT,
                                 D3DDECLUSAGE_BINORMAL};
    D3DVERTEXELEMENT9 elements[DECLARATION_MAX + 1];
    u32 n = 0;
    for (u32 s = 0; s < 4; ++s) {
        const u32 id = layouts[s];
        if (id == 0) continue;
        const rShader2::Object* o = getDescriptor(id & 0xFFF);
        const auto* layout = static_cast<const nDraw::InputLayout*>(mObjectTable[id & 0xFFF].object);
        // A layout id that names no input layout gives no declaration.
        if (!o || o->kind() != rShader2::KIND_INPUT_LAYOUT || !layout) return nullptr;
        const D3DVERTEXELEMENT9* source = layout->getD3DElements();
        for (u32 k = 0; k < layout->getD3DElementCount(); ++k) {
            if (n >= DECLARATION_MAX) return nullptr;  // more than a declaration holds
            D3DVERTEXELEMENT9 e = source[k];
            e.Stream = static_cast<WORD>(s);
            e.Usage = n < 4 ? kUsage[n] : static_cast<BYTE>(D3DDECLUSAGE_TEXCOORD);
            e.UsageIndex = static_cast<BYTE>(n < 4 ? 0 : n - 4);
            elements[n++] = e;
        }
    }
    elements[n] = D3DDECL_END();
    IDirect3DDevice9* d = shaderDevice();
    if (!d) return nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const HRESULT result = d->CreateVertexDeclaration(elements, &declaration);
    if (result != D3D_OK) {
        sRender::checkResult(result, "IRender->getDevice()->CreateVertexDeclaration(e,&pia)");
        return nullptr;
    }
    return declaration;
}

u32 sShader2::findParameter(const char* name) const {
    if (!name) return 0;
    for (u32 i = 1; i < mObjectNum; ++i) {
        const rShader2::Object* o = mDescriptors[i];
        if (!o || o->kind() != rShader2::KIND_CONSTANT_BUFFER) continue;
        for (const rShader2::Param& m : o->members) {
            if (!m.name || std::strcmp(m.name, name) != 0) continue;
            return ((m.type >> 20) & 0xFF) | ((((m.type >> 8) & 3) - 1) & 3) << 8 | ((((m.type >> 4) & 3) - 1) & 3) << 10 |
                   ((m.location >> 8) & 0x3FF) << 12 | (i & 0x3FF) << 22;
        }
    }
    // "<buffer>__packed<P>": register P of a packed buffer, four components.
    const char* packed = std::strstr(name, "__packed");
    if (!packed) return 0;
    const char* digits = packed + 8;
    if (*digits < '0' || *digits > '9') return 0;
    const u32 reg = static_cast<u32>(std::strtoul(digits, nullptr, 10));
    const size_t prefix = static_cast<size_t>(packed - name);
    for (u32 i = 1; i < mObjectNum; ++i) {
        const rShader2::Object* o = mDescriptors[i];
        if (!o || o->kind() != rShader2::KIND_CONSTANT_BUFFER || !o->name) continue;
        const char* bufferName = o->name[0] == '$' ? o->name + 1 : o->name;
        if (std::strlen(bufferName) != prefix || std::strncmp(bufferName, name, prefix) != 0) continue;
        for (const rShader2::Param& m : o->members) {
            if (!m.isPacked() || (m.location & 0x300) != 0 || ((m.location >> 10) & 0xFF) != reg) continue;
            return (((m.location & 0x3FC00) | (i & 0x3FF) << 18 | 0xC0) << 4) | ((m.type >> 20) & 0xFF);
        }
        return 0;
    }
    return 0;
}

s32 sShader2::reflectStage(const CodeRecord* code, u32 stage, ObjectList* objects, u32* summary, u32* words, u32 room,
                           u32* outputMask) {
    *summary = 0;
    if (!readable(code)) return 0;
    ID3DXConstantTable* table = nullptr;
    if (D3DXGetShaderConstantTable(code->byteCode, &table) != D3D_OK || !table) return 0;
    D3DXCONSTANTTABLE_DESC tableDesc{};
    table->GetDesc(&tableDesc);

    std::vector<D3DXCONSTANT_DESC> constants;
    for (UINT i = 0; i < tableDesc.Constants; ++i) {
        D3DXHANDLE handle = table->GetConstant(nullptr, i);
        D3DXCONSTANT_DESC desc{};
        UINT one = 1;
        if (!handle || table->GetConstantDesc(handle, &desc, &one) != D3D_OK || !desc.Name) continue;
        constants.push_back(desc);
    }

    u32 n = 0;
    u32 counts[5] = {};  // sampler, float, int, bool, size
    bool overflow = false;
    auto put = [&](u32 word, u32 group) {
        if (n >= room) {
            overflow = true;
            return;
        }
        words[n++] = word;
        ++counts[group];
    };
    auto position = [&](u32 index, u32 limit) -> u32 {
        const s32 p = objects->add(index & 0xFFF);
        if (p < 0 || static_cast<u32>(p) > limit) {
            overflow = true;
            return 0;
        }
        return static_cast<u32>(p);
    };
    auto isRegisterConstant = [](const D3DXCONSTANT_DESC& c) {
        return c.RegisterSet == D3DXRS_BOOL || c.RegisterSet == D3DXRS_INT4 || c.RegisterSet == D3DXRS_FLOAT4;
    };

    // Pass 1: the buffers that own the register constants, in table order.
    for (const D3DXCONSTANT_DESC& c : constants) {
        if (!isRegisterConstant(c) || startsWith(c.Name, "__")) continue;
        position(findParameter(c.Name) >> 22, 31);
    }
    // Pass 2: samplers "texture__samplerstate+anything".
    for (const D3DXCONSTANT_DESC& c : constants) {
        if (c.RegisterSet != D3DXRS_SAMPLER) continue;
        char texture[256];
        std::snprintf(texture, sizeof(texture), "%s", c.Name);
        if (char* plus = std::strchr(texture, '+')) *plus = '\0';
        const char* samplerState = nullptr;
        if (char* split = std::strstr(texture, "__")) {
            *split = '\0';
            samplerState = split + 2;
        }
        const u32 t = position(findObjectByName(texture), 0x3FF);
        const u32 s = position(samplerState ? findObjectByName(samplerState) : 0, 0x3FF);
        put((c.RegisterIndex & 0xFFF) | t << 12 | s << 22, 0);
    }
    // Passes 3-5: float, integer and boolean constants.
    const D3DXREGISTER_SET sets[3] = {D3DXRS_FLOAT4, D3DXRS_INT4, D3DXRS_BOOL};
    for (u32 g = 0; g < 3; ++g) {
        for (const D3DXCONSTANT_DESC& c : constants) {
            if (c.RegisterSet != sets[g] || startsWith(c.Name, "__")) continue;
            const u32 location = findParameter(c.Name);
            const u32 buffer = position(location >> 22, 31);
            const u32 integral = (c.Type == D3DXPT_BOOL || c.Type == D3DXPT_INT) ? 1 : 0;
            put(integral | buffer << 1 | ((location >> 12) & 0x3FF) << 6 | (c.RegisterIndex & 0xFF) << 16 |
                    (c.RegisterCount & 0xFF) << 24,
                1 + g);
        }
    }
    // Pass 6: texture sizes "__texture__size" and "__texture__invsize".
    for (const D3DXCONSTANT_DESC& c : constants) {
        if (c.RegisterSet != D3DXRS_FLOAT4 || !startsWith(c.Name, "__")) continue;
        char object[256];
        std::snprintf(object, sizeof(object), "%s", c.Name + 2);
        const char* suffix = object;
        bool named = false;
        if (char* split = std::strstr(object, "__")) {
            *split = '\0';
            suffix = split + 2;
            named = true;
        }
        const u32 value = std::strcmp(suffix, "size") == 0 ? 7 : std::strcmp(suffix, "invsize") == 0 ? 3 : 0;
        if (value == 0) continue;
        const u32 texture = named ? position(findObjectByName(object), 0x7F) : 0;
        const u32 integral = (c.Type == D3DXPT_BOOL || c.Type == D3DXPT_INT) ? 1 : 0;
        put(integral | texture << 1 | value << 8 | (c.RegisterIndex & 0xFF) << 16 | (c.RegisterCount & 0xFF) << 24, 4);
    }
    table->Release();

    const Group groups[5] = {kSampler, kFloat, kInt, kBool, kSize};
    for (u32 g = 0; g < 5; ++g) {
        if (counts[g] >= (1u << groups[g].bits)) overflow = true;
        *summary |= (counts[g] & ((1u << groups[g].bits) - 1)) << groups[g].shift;
    }
    if (n > 0xFF) overflow = true;
    *summary |= n & 0xFF;
    if (overflow) {
        *summary = 0;
        return -1;
    }

    if (stage == 1 && outputMask) {
        D3DXSEMANTIC semantics[MAXD3DDECLLENGTH];
        UINT count = 0;
        if (D3DXGetShaderOutputSemantics(code->byteCode, nullptr, &count) == D3D_OK && count <= MAXD3DDECLLENGTH &&
            D3DXGetShaderOutputSemantics(code->byteCode, semantics, &count) == D3D_OK) {
            for (UINT i = 0; i < count && i < 32; ++i) {
                if (semantics[i].Usage == D3DDECLUSAGE_DEPTH) *outputMask |= 0x100;
                if (semantics[i].Usage == D3DDECLUSAGE_COLOR && semantics[i].UsageIndex < 8)
                    *outputMask |= 1u << semantics[i].UsageIndex;
            }
        }
    }
    return static_cast<s32>(n);
}

sShader2::ShaderRecord* sShader2::buildShaderRecord(u32 keyA, u32 keyB, const CodeRecord* vertexCode,
                                                    const CodeRecord* pixelCode, InputRecord* input, bool area) {
    if (mRecords.size() >= SHADER_RECORD_MAX) return nullptr;
    IDirect3DVertexShader9* vertexShader = getVertexShader(vertexCode, area);
    IDirect3DPixelShader9* pixelShader = getPixelShader(pixelCode, area);
    IDirect3DVertexDeclaration9* declaration = getVertexDeclaration(input, vertexCode, area);
    if (input) input->declaration = declaration;

    static thread_local ObjectList objects;
    static thread_local u32 words[BINDING_MAX];
    objects.count = 0;
    u32 outputMask = 0, vertexSummary = 0, pixelSummary = 0;
    const s32 vertexWords = reflectStage(vertexCode, 0, &objects, &vertexSummary, words, BINDING_MAX, nullptr);
    if (vertexWords < 0) return nullptr;
    const s32 pixelWords = reflectStage(pixelCode, 1, &objects, &pixelSummary, words + vertexWords,
                                        BINDING_MAX - static_cast<u32>(vertexWords), &outputMask);
    if (pixelWords < 0) return nullptr;
    const u32 wordNum = static_cast<u32>(vertexWords + pixelWords);

    const size_t bytes = sizeof(ShaderRecord) + 4 * (static_cast<size_t>(wordNum) + objects.count);
    auto* record = static_cast<ShaderRecord*>(DTI.getAllocator()->alloc(bytes, 16));
    if (!record) return nullptr;
    u32* tail = reinterpret_cast<u32*>(record + 1);
    if (wordNum) std::memcpy(tail, words, 4 * wordNum);
    if (objects.count) std::memcpy(tail + wordNum, objects.items, 4 * objects.count);
    *record = ShaderRecord{outputMask,  tail,        vertexSummary,  pixelSummary, vertexShader,
                           pixelShader, declaration, tail + wordNum, objects.count};
    mRecords.push_back({record, DEVICE_RECORD | (area ? AREA_FLAG : 0), keyA, keyB});
    mShaderNum = static_cast<u32>(mRecords.size());
    return record;
}

void sShader2::releaseDeviceEntry(DeviceEntry* entry) {
    if ((entry->kind & 0x7FFF0000u) == 0 && entry->object) {
        switch (entry->kind & 0xFFFF) {
            case DEVICE_VERTEX_SHADER: static_cast<IDirect3DVertexShader9*>(entry->object)->Release(); break;
            case DEVICE_PIXEL_SHADER: static_cast<IDirect3DPixelShader9*>(entry->object)->Release(); break;
            case DEVICE_DECLARATION: static_cast<IDirect3DVertexDeclaration9*>(entry->object)->Release(); break;
            case DEVICE_RECORD: DTI.getAllocator()->free(entry->object); break;
            default: break;
        }
    }
    entry->kind &= AREA_FLAG;
    entry->object = nullptr;
    entry->key = 0;
}

void sShader2::releaseRecordEntry(RecordEntry* entry) {
    if (entry->record) DTI.getAllocator()->free(entry->record);
    entry->record = nullptr;
    entry->kind &= AREA_FLAG;
    entry->keyA = entry->keyB = 0;
}

void sShader2::releaseDeviceObjects() {
    for (DeviceEntry& e : mDeviceObjects) releaseDeviceEntry(&e);
    mDeviceObjects.clear();
    mCacheNum = 0;
}

void sShader2::releaseCachedShaders() {
    for (RecordEntry& e : mRecords) releaseRecordEntry(&e);
    mRecords.clear();
    mShaderNum = 0;
}
