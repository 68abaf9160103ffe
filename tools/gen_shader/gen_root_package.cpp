// gen_root_package <game folder>: writes the root shader package archive
// ("sa\<platform>\root", holding "sc\<platform>\root") for the shader
// description the game folder holds (ShaderPackage.mfx in
// nativePC/system/shader, written by gen_shader), where the resource
// manager looks for it. The build runs it after gen_shader; what the package answers
// is described in RootPackage.h.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"
#include "engine/render/sShader2.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "tools/arctool/ArcTool.h"
#include "tools/gen_shader/RootPackage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_root_package <game folder>\n");
        return 2;
    }
    if (!setCurrentFolder(argv[1])) {
        std::fprintf(stderr, "gen_root_package: no folder %s\n", argv[1]);
        return 1;
    }
    setFatalErrorHandler([](const char* message, void*) { std::fprintf(stderr, "gen_root_package: %s\n", message); },
                         nullptr);
    int result = 1;
    {
        sResource resources;
        // Without a description the shader system stops the program.
        sShader2 shaders(nullptr, false);
        std::vector<u8> archive;
        std::string error;
        const std::string name = std::string("sa\\") + shaders.getPlatformName(-1) + "\\root";
        char file[KzFile::PATH_SIZE];
        if (!rootpackage::buildArchive(shaders, rootpackage::frameRequests(shaders), &archive, &error)) {
            std::fprintf(stderr, "gen_root_package: %s\n", error.c_str());
        } else if (!resources.buildFilePath(file, &rArchive::DTI, name.c_str()) || !createFolders(file)) {
            std::fprintf(stderr, "gen_root_package: no place for %s\n", name.c_str());
        } else if (!arctool::writeFile(toSystemPath(file), archive)) {
            std::fprintf(stderr, "gen_root_package: cannot write %s\n", toSystemPath(file).c_str());
        } else {
            result = 0;
        }
    }
    return result;
}
