#pragma once
// A resource manager over a temporary folder and a shader system over a small
// description (a technique whose vertex function uses a function slot, an
// option and a constant buffer, and an input layout), for the fuzz targets
// of the shader package and cache readers. Made once per process.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/KzFile.h"
#include "engine/render/rShader2.h"
#include "engine/render/sShader2.h"
#include "engine/resource/sResource.h"
#include "platform/d3d9/ShaderCode.h"
#include "tools/gen_shader/MfxBuilder.h"
#include "tools/gen_shader/PackageWriter.h"

namespace shaderfuzz {

inline std::vector<mfx::u8> description() {
    using mfx::Builder;
    Builder b(8, 0);
    auto id = [](mfx::u32 index, const char* name) { return index | mfx::crcHalf(name) << 12; };
    auto function = [&](mfx::u32 index, const char* name, std::vector<mfx::u16> children) {
        std::vector<mfx::u32> tail(15, 0);
        tail[0] = static_cast<mfx::u32>(children.size()) << 20;
        if (!children.empty()) tail[4] = b.block(children.data(), 2 * children.size());
        b.object(index, name, rShader2::KIND_FUNCTION, Builder::bytes(tail), 0x100 + index);
    };
    function(1, "VSMain", {3, 4, 5});
    function(2, "PSMain", {});
    function(3, "FSlot", {});
    b.object(4, "OFlag", rShader2::KIND_OPTION, {}, 0x104);
    b.object(5, "CBParams", rShader2::KIND_CONSTANT_BUFFER, Builder::bytes({4, 0, 0, b.words({0, 0, 0, 0})}), 0x105);
    b.object(6, "T", rShader2::KIND_TECHNIQUE,
             Builder::bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, id(1, "VSMain"), id(2, "PSMain"), 0, 0, 0, 0, 0}), 0x106);
    b.object(7, "ILMain", rShader2::KIND_INPUT_LAYOUT, Builder::bytes({1, 0, b.string("P"), 1u << 6 | 3u << 11}), 0x107);
    return b.finish();
}

inline sShader2* shaders() {
    static sShader2* instance = [] {
        static std::string folder = "/tmp/quenvar_shader_fuzz_" + std::to_string(getpid());
        std::string command = "mkdir -p " + folder + "/resource " + folder + "/nativePC/system/shader";
        if (std::system(command.c_str()) != 0) std::abort();
        const std::vector<mfx::u8> bytes = description();
        std::ofstream(folder + "/nativePC/system/shader/ShaderPackage.mfx", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        setCurrentFolder(folder.c_str());
        new sResource;
        return new sShader2(nullptr, false);
    }();
    return instance;
}

// The id of an object of the description above (its index and name).
inline mfx::u32 objectId(mfx::u32 index, const char* name) { return index | mfx::crcHalf(name) << 12; }

inline std::vector<spkg::u32> shaderCode(bool pixel) {
    d3d9::ShaderCode c;
    c.pixel = pixel;
    const std::vector<DWORD> tokens = d3d9::writeShaderCode(c);
    return std::vector<spkg::u32>(tokens.begin(), tokens.end());
}

// The request for technique T, pass 0, with option OFlag at `option`, keys
// made as the shader system makes them.
inline sShader2::Request request(mfx::u32 option) {
    sShader2* s = shaders();
    sShader2::Request q;
    q.technique = objectId(6, "T");
    q.layouts[0] = objectId(7, "ILMain");
    q.outputEncoding = 0x5;
    q.choices.push_back({objectId(4, "OFlag"), option, nullptr});
    std::vector<sShader2::RuntimeEntry> table(sShader2::OBJECT_MAX);
    const rShader2::Object* technique = s->getDescriptor(6);
    if (technique && !technique->passes.empty() && s->applyChoices(q, table.data()))
        s->makeShaderKey(technique->passes[0], table.data(), q.layouts, q.outputEncoding, &q.keyA, &q.keyB);
    return q;
}

inline void writeSeed(const char* dir, const std::string& name, const std::vector<spkg::u8>& bytes) {
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Seeds the package and cache writers make for this description: packages
// of one shader and of two sharing their code, and sealed cache files of
// the request, with and without the option's value.
inline void writePackageSeeds(const char* dir) {
    auto shader = [](const sShader2::Request& q, spkg::u32 mask) {
        spkg::Shader s;
        s.keyA = q.keyA;
        s.keyB = q.keyB;
        s.outputMask = mask;
        s.layouts[0] = q.layouts[0];
        s.vertexCode = shaderCode(false);
        s.pixelCode = shaderCode(true);
        s.vertexKey = q.keyA;
        s.pixelKey = q.keyB;
        return s;
    };
    const sShader2::Request off = request(0), on = request(1);
    writeSeed(dir, "one.spkg", spkg::buildPackage(shaders()->getShaderVersion(), {shader(off, 1)}));
    writeSeed(dir, "two.spkg", spkg::buildPackage(shaders()->getShaderVersion(), {shader(off, 1), shader(on, 3)}));
}

inline void writeCacheSeeds(const char* dir) {
    sShader2* s = shaders();
    for (mfx::u32 option : {0u, 1u}) {
        const sShader2::Request q = request(option);
        spkg::Cache c;
        c.keyA = q.keyA;
        c.keyB = q.keyB;
        for (mfx::u32 i = 0; i < 4; ++i) c.layouts[i] = q.layouts[i];
        c.technique = q.technique;
        c.outputEncoding = q.outputEncoding;
        c.pass = static_cast<spkg::u16>(q.pass);
        c.choices = {{objectId(4, "OFlag"), option, {}}};
        c.vertexCode = shaderCode(false);
        c.pixelCode = shaderCode(true);
        c.vertexKey = 0x51;
        c.pixelKey = 0x52;
        s->sealRequest(q, 2, c.seal);
        writeSeed(dir, "option" + std::to_string(option) + ".sch", spkg::buildCache(c));
    }
}

}  // namespace shaderfuzz
