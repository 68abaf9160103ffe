// Loads arbitrary bytes as the shader description ("mfx") the shader system
// reads at every start, and walks everything the loader built: every name,
// parameter, string value, expression node, pass and input element must
// point inside the image. With SHADER_DESCRIPTION_SEED_DIR set, writes the
// small description of the shader fuzz targets there first as a seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/rShader2.h"
#include "fuzz/ShaderFuzz.h"

namespace {

const u8* gDescriptionBegin = nullptr;
const u8* gDescriptionEnd = nullptr;

void touchDescriptionText(const char* text) {
    if (!text) return;
    const u8* at = reinterpret_cast<const u8*>(text);
    if (at < gDescriptionBegin || at >= gDescriptionEnd) std::abort();
    // The text ends inside the image.
    if (!std::memchr(at, 0, static_cast<size_t>(gDescriptionEnd - at))) std::abort();
}

void touchDescriptionParam(const rShader2::Param& p, u32 depth) {
    if (depth > 64) std::abort();
    touchDescriptionText(p.name);
    touchDescriptionText(p.name2);
    for (const char* s : p.strings) touchDescriptionText(s);
    for (const rShader2::Param& c : p.children) touchDescriptionParam(c, depth + 1);
}

u32 touchDescriptionNode(const rShader2::Node& n, u32 depth) {
    if (depth > 256) std::abort();
    u32 sum = n.kind;
    for (const rShader2::Node& c : n.children) sum += touchDescriptionNode(c, depth + 1);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("SHADER_DESCRIPTION_SEED_DIR")) {
        const std::vector<mfx::u8> bytes = shaderfuzz::description();
        const std::string path = std::string(dir) + "/small.mfx";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    rShader2 description;
    if (!description.loadImage(data, static_cast<u32>(size))) return 0;
    gDescriptionBegin = description.getImage();
    gDescriptionEnd = gDescriptionBegin + description.getImageSize();
    volatile u32 sink = description.getVersionWord();
    for (u32 i = 0; i <= description.getObjectNum(); ++i) {
        const rShader2::Object* o = description.getObject(i);
        if (!o) continue;
        touchDescriptionText(o->name);
        touchDescriptionText(o->name2);
        for (const rShader2::Param& p : o->params) touchDescriptionParam(p, 0);
        for (const rShader2::Param& p : o->members) touchDescriptionParam(p, 0);
        if (o->inlineParam) touchDescriptionParam(*o->inlineParam, 0);
        if (o->expression) sink = sink + touchDescriptionNode(*o->expression, 0);
        for (const rShader2::Pass& pass : o->passes) {
            touchDescriptionText(pass.name);
            for (const rShader2::Param& p : pass.params) touchDescriptionParam(p, 0);
        }
        for (const rShader2::Element& e : o->elements) touchDescriptionText(e.name);
        for (u16 child : o->children) sink = sink + child;
        if (o->data && o->dataWords) {
            if (o->data < gDescriptionBegin || o->data + 4ull * o->dataWords > gDescriptionEnd) std::abort();
            sink = sink + o->data[4 * o->dataWords - 1];
        }
    }
    return 0;
}
