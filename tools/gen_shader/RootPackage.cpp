#include "tools/gen_shader/RootPackage.h"

#include <cstdio>
#include <map>
#include <memory>

#include "engine/core/KzCrc.h"
#include "engine/render/rShaderPackage.h"
#include "engine/render/sShader2.h"
#include "platform/d3d9/ShaderCode.h"
#include "platform/d3d9/States.h"
#include "tools/arctool/ArcTool.h"
#include "tools/gen_shader/PackageWriter.h"

namespace rootpackage {

namespace {

constexpr u32 kSamplerSet = 3;      // D3DXRS_SAMPLER
constexpr u32 kObjectClass = 4;     // D3DXPC_OBJECT
constexpr u32 kSampler2DType = 12;  // D3DXPT_SAMPLER2D

const rShader2::Object* techniqueOf(const sShader2& shaders, u32 id) {
    const rShader2::Object* t = shaders.getDescriptor(id & 0xFFF);
    return t && t->kind() == rShader2::KIND_TECHNIQUE ? t : nullptr;
}

std::vector<u32> vertexCode() {
    d3d9::ShaderCode code;
    code.outputs.push_back({D3DDECLUSAGE_POSITION, 0});
    const std::vector<DWORD> tokens = d3d9::writeShaderCode(code);
    return {tokens.begin(), tokens.end()};
}

// Samplers 0.. for the pass's texture inputs; a colour for target 0 and for
// every further target the encoding word gives an encoding. Empty when an
// input names no object of the description (its binding would read none).
std::vector<u32> pixelCode(const sShader2& shaders, const rShader2::Pass& pass, u32 outputEncoding) {
    d3d9::ShaderCode code;
    code.pixel = true;
    u32 reg = 0;
    for (const rShader2::Param& p : pass.params) {
        if (!p.name || !p.name[0]) continue;
        if (!shaders.findObjectByName(p.name)) return {};
        d3d9::ShaderConstant c;
        c.name = p.name;
        c.registerSet = kSamplerSet;
        c.registerIndex = reg++;
        c.parameterClass = kObjectClass;
        c.parameterType = kSampler2DType;
        c.columns = 1;
        code.constants.push_back(c);
    }
    code.outputs.push_back({D3DDECLUSAGE_COLOR, 0});
    for (u32 i = 1; i < 8; ++i)
        if ((outputEncoding >> (4 * i)) & 0xF) code.outputs.push_back({D3DDECLUSAGE_COLOR, i});
    const std::vector<DWORD> tokens = d3d9::writeShaderCode(code);
    return {tokens.begin(), tokens.end()};
}

u32 codeKey(const std::vector<u32>& tokens) { return crc32Bytes(tokens.data(), 4 * tokens.size(), 0xFFFFFFFFu); }

}  // namespace

std::vector<Request> frameRequests(const sShader2& shaders) {
    std::vector<u32> layouts = {0};
    for (u32 i = 1; i < shaders.getObjectNum(); ++i) {
        const rShader2::Object* o = shaders.getDescriptor(i);
        if (o && o->kind() == rShader2::KIND_INPUT_LAYOUT) layouts.push_back(shaders.getObjectId(i));
    }
    std::vector<Request> requests;
    for (u32 i = 1; i < shaders.getObjectNum(); ++i) {
        const rShader2::Object* t = shaders.getDescriptor(i);
        if (!t || t->kind() != rShader2::KIND_TECHNIQUE) continue;
        for (u32 pass = 0; pass < t->passes.size(); ++pass) {
            for (u32 layout : layouts) {
                for (u32 encoding : FRAME_ENCODINGS) {
                    Request r;
                    r.technique = shaders.getObjectId(i);
                    r.pass = pass;
                    r.layouts[0] = layout;
                    r.outputEncoding = encoding;
                    requests.push_back(r);
                }
            }
        }
    }
    return requests;
}

bool buildPackage(sShader2& shaders, const std::vector<Request>& requests, std::vector<u8>* out, std::string* error) {
    auto fail = [error](const char* what, u32 technique, u32 pass) {
        char text[160];
        std::snprintf(text, sizeof(text), "%s (technique %08x pass %u)", what, technique, pass);
        *error = text;
        return false;
    };
    std::vector<spkg::Shader> list;
    // Key A to the records that have it, for records shared by equal keys
    // and keys A that need key B as well.
    std::multimap<u32, size_t> byKeyA;
    auto objects = std::make_unique<sShader2::ObjectList>();
    std::vector<u32> words(sShader2::BINDING_MAX);
    for (const Request& r : requests) {
        const rShader2::Object* technique = techniqueOf(shaders, r.technique);
        if (!technique || r.pass >= technique->passes.size()) return fail("no such technique pass", r.technique, r.pass);
        const rShader2::Pass& pass = technique->passes[r.pass];
        spkg::Shader s;
        if (!shaders.makeShaderKey(pass, shaders.getObjectTable(), r.layouts, r.outputEncoding, &s.keyA, &s.keyB))
            return fail("no key", r.technique, r.pass);
        // Checked for every request, also one whose keys another shares.
        s.pixelCode = pixelCode(shaders, pass, r.outputEncoding);
        if (s.pixelCode.empty()) return fail("a texture input names no object", r.technique, r.pass);
        bool shared = false;
        auto [first, last] = byKeyA.equal_range(s.keyA);
        for (auto it = first; it != last; ++it) {
            spkg::Shader& other = list[it->second];
            if (other.keyB == s.keyB) {
                shared = true;
                break;
            }
            other.ambiguous = s.ambiguous = true;
        }
        if (shared) continue;

        s.vertexCode = vertexCode();
        s.vertexKey = codeKey(s.vertexCode);
        s.pixelKey = codeKey(s.pixelCode);
        for (u32 k = 0; k < 4; ++k) s.layouts[k] = r.layouts[k];
        const sShader2::CodeRecord vertex{1024, s.vertexKey, s.vertexCode.data(), static_cast<u32>(4 * s.vertexCode.size())};
        const sShader2::CodeRecord pixel{1024, s.pixelKey, s.pixelCode.data(), static_cast<u32>(4 * s.pixelCode.size())};
        objects->count = 0;
        s.outputMask = 0;
        const s32 vertexWords = shaders.reflectStage(&vertex, 0, objects.get(), &s.vertexSummary, words.data(),
                                                     sShader2::BINDING_MAX, nullptr);
        if (vertexWords < 0) return fail("vertex bindings overflow", r.technique, r.pass);
        const s32 pixelWords =
            shaders.reflectStage(&pixel, 1, objects.get(), &s.pixelSummary, words.data() + vertexWords,
                                 sShader2::BINDING_MAX - static_cast<u32>(vertexWords), &s.outputMask);
        if (pixelWords < 0) return fail("pixel bindings overflow", r.technique, r.pass);
        s.vertexWords.assign(words.begin(), words.begin() + vertexWords);
        s.pixelWords.assign(words.begin() + vertexWords, words.begin() + vertexWords + pixelWords);
        s.objects.assign(objects->items, objects->items + objects->count);
        byKeyA.emplace(s.keyA, list.size());
        list.push_back(std::move(s));
    }
    if (list.size() > 0xFFFF) return fail("more shaders than a package holds", 0, 0);
    *out = spkg::buildPackage(shaders.getShaderVersion(), list);
    return true;
}

bool buildArchive(sShader2& shaders, const std::vector<Request>& requests, std::vector<u8>* out, std::string* error) {
    std::vector<u8> package;
    if (!buildPackage(shaders, requests, &package, error)) return false;
    const std::string name = std::string("sc\\") + shaders.getPlatformName(-1) + "\\root";
    return arctool::buildArchive({{name, rShaderPackage::DTI.getID(), std::move(package), 2}}, out, error);
}

}  // namespace rootpackage
