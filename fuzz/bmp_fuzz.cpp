// Loads arbitrary bytes as a BMP file through the image stand-in's reader
// (uncompressed, 24 or 32 bits per pixel, either row order) and saves what
// loads as a BMP again: no crash, no read out of bounds, no image left
// alive. With BMP_SEED_DIR set, writes seeds there first: a bottom-up
// 24-bit file and a top-down 32-bit one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"

namespace {

std::vector<std::uint8_t> bmpFuzzFile(int w, int h, int bits) {
    const int bytesPerPixel = bits / 8;
    const int row = (w * bytesPerPixel + 3) & ~3;
    const int height = h < 0 ? -h : h;
    std::vector<std::uint8_t> b(54 + row * height, 0);
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<std::uint32_t>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, static_cast<std::uint32_t>(w));
    put(22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = static_cast<std::uint8_t>(bits);
    for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    return b;
}

std::string bmpFuzzFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/quenvar_bmp_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    return folder;
}

std::wstring bmpFuzzWide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool bmpFuzzEncoder(CLSID* out) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok) return false;
    std::vector<std::uint8_t> storage(size);
    auto* list = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
    if (Gdiplus::GetImageEncoders(count, size, list) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(list[i].MimeType) == L"image/bmp") {
            *out = list[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

// The image stand-in, started once for the whole run.
static bool bmpFuzzStart() {
    static const bool started = [] {
        std::uintptr_t token = 0;
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!bmpFuzzStart()) std::abort();
    if (const char* dir = std::getenv("BMP_SEED_DIR")) {
        const struct {
            const char* name;
            std::vector<std::uint8_t> bytes;
        } seeds[] = {{"bottom_up_24.bmp", bmpFuzzFile(5, 3, 24)}, {"top_down_32.bmp", bmpFuzzFile(3, -2, 32)}};
        for (const auto& seed : seeds) {
            const std::string path = std::string(dir) + "/" + seed.name;
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f);
                std::fclose(f);
            }
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!bmpFuzzStart() || size > (1u << 20)) return 0;
    const std::string in = bmpFuzzFolder() + "/in.bmp";
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Gdiplus::GpImage* image = nullptr;
    if (Gdiplus::GdipLoadImageFromFile(bmpFuzzWide(in).c_str(), &image) == Gdiplus::Ok && image) {
        CLSID encoder;
        if (bmpFuzzEncoder(&encoder))
            Gdiplus::GdipSaveImageToFile(image, bmpFuzzWide(bmpFuzzFolder() + "/out.bmp").c_str(), &encoder, nullptr);
        Gdiplus::GdipDisposeImage(image);
    }
    if (gdiplus::headless::liveImages() != 0) std::abort();
    return 0;
}
