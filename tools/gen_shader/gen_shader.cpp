// gen_shader <output>: writes the engine's shader description
// (ShaderPackage.mfx) to the given file.
#include <cstdio>
#include <exception>

#include "tools/gen_shader/ShaderPackage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_shader <output.mfx>\n");
        return 2;
    }
    try {
        const std::vector<mfx::u8> bytes = mfx::buildShaderPackage();
        std::FILE* out = std::fopen(argv[1], "wb");
        if (!out) {
            std::perror(argv[1]);
            return 1;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !written) {
            std::fprintf(stderr, "gen_shader: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_shader: %s\n", e.what());
        return 1;
    }
    return 0;
}
