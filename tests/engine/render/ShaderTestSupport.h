#pragma once
// A resource manager over a temporary root and small shader descriptions
// written into its native folder, for the shader system's tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KzCrc.h"
#include "engine/core/KzFile.h"
#include "engine/resource/sResource.h"
#include "tools/gen_shader/MfxBuilder.h"

namespace shadertest {

class ShaderRoot {
public:
    ShaderRoot() {
        char pattern[] = "/tmp/quenvar_shader_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource");
        std::filesystem::create_directories(root + "/nativePC/system/shader");
        saved = getCurrentFolder();
        EXPECT_TRUE(setCurrentFolder(root.c_str()));
        manager = new sResource;
    }
    ~ShaderRoot() {
        delete manager;
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
    }
    ShaderRoot(const ShaderRoot&) = delete;
    ShaderRoot& operator=(const ShaderRoot&) = delete;

    // Writes the description at system\shader\<name>.mfx.
    void write(const std::vector<mfx::u8>& bytes, const std::string& name = "ShaderPackage") {
        std::ofstream(root + "/nativePC/system/shader/" + name + ".mfx", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string root;
    std::string saved;
    sResource* manager = nullptr;
};

// A name that starts with `prefix` and whose CRC half is `half`.
inline std::string nameWithHalf(const std::string& prefix, mfx::u32 half) {
    for (mfx::u32 i = 0;; ++i) {
        std::string name = prefix + std::to_string(i);
        if ((crc32Text(name.c_str(), 0xFFFFFFFFu) & 0xFFFFFu) == half) return name;
    }
}

}  // namespace shadertest
