#pragma once
// What the fuzz targets of render-floor resources share: a render system on
// a headless device, made once per process, and the writing of a seed file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/sRender.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/PlainWindow.h"

namespace renderfuzz {

inline sRender* makeRender() {
    HWND window = testsupport::createPlainWindow(WS_POPUP, 64, 32);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = testsupport::createWindowedDevice(d3d, window, 64, 32);
    if (!device) std::abort();
    sRender* render = new sRender(device);
    device->Release();
    return render;
}

template <typename Byte>
void writeSeed(const char* dir, const char* name, const std::vector<Byte>& bytes) {
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace renderfuzz
