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
#include "tools/gen_shader/MfxBuilder.h"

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

}  // namespace shaderfuzz
