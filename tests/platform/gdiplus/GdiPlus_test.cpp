#include "platform/gdiplus/GdiPlus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using namespace Gdiplus;

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A 24-bit bottom-up BMP of w x h, pixel (x, y) = (blue x*10, green y*10, red 200).
std::vector<unsigned char> bmp(int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    std::vector<unsigned char> b(54 + row * h, 0);
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<std::uint32_t>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, static_cast<std::uint32_t>(w));
    put(22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y) {
        unsigned char* line = &b[54 + (h - 1 - y) * row];
        for (int x = 0; x < w; ++x) {
            line[x * 3] = static_cast<unsigned char>(x * 10);
            line[x * 3 + 1] = static_cast<unsigned char>(y * 10);
            line[x * 3 + 2] = 200;
        }
    }
    return b;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class GdiPlusTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_gdiplus_XXXXXX";
        folder = mkdtemp(pattern);
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    }
    void TearDown() override {
        GdiplusShutdown(token);
        EXPECT_EQ(gdiplus::headless::startupDepth(), 0);
        EXPECT_EQ(gdiplus::headless::liveImages(), 0);
        std::filesystem::remove_all(folder);
    }
    CLSID encoder(const wchar_t* mime) {
        UINT count = 0, size = 0;
        EXPECT_EQ(GetImageEncodersSize(&count, &size), Ok);
        std::vector<unsigned char> storage(size);
        auto* list = reinterpret_cast<ImageCodecInfo*>(storage.data());
        EXPECT_EQ(GetImageEncoders(count, size, list), Ok);
        for (UINT i = 0; i < count; ++i) {
            if (std::wstring(list[i].MimeType) == mime) return list[i].Clsid;
        }
        ADD_FAILURE() << "no encoder";
        return CLSID{};
    }
    std::uintptr_t token = 0;
    std::string folder;
};

TEST_F(GdiPlusTest, BmpSavedAsJpegKeepsItsPicture) {
    const std::string in = folder + "\\picture.bmp";  // the engine's separator
    writeFile(folder + "/picture.bmp", bmp(16, 8));
    GpImage* image = nullptr;
    ASSERT_EQ(GdipLoadImageFromFile(wide(in).c_str(), &image), Ok);
    ULONG quality = 95, depth = 24;
    std::vector<unsigned char> block(sizeof(EncoderParameters) + sizeof(EncoderParameter));
    auto* params = reinterpret_cast<EncoderParameters*>(block.data());
    params->Count = 2;
    params->Parameter[0] = EncoderParameter{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality};
    params->Parameter[1] = EncoderParameter{EncoderColorDepth, 1, EncoderParameterValueTypeLong, &depth};
    const CLSID jpeg = encoder(L"image/jpeg");
    const std::string out = folder + "/picture.jpg";
    ASSERT_EQ(GdipSaveImageToFile(image, wide(out).c_str(), &jpeg, params), Ok);
    ULONG tooGood = 101;
    params->Parameter[0].Value = &tooGood;
    EXPECT_EQ(GdipSaveImageToFile(image, wide(out + "2").c_str(), &jpeg, params), InvalidParameter);
    gdiplus::headless::failNextSave(Win32Error);
    EXPECT_EQ(GdipSaveImageToFile(image, wide(out + "3").c_str(), &jpeg, nullptr), Win32Error);
    EXPECT_EQ(GdipDisposeImage(image), Ok);

    // Decode it and compare a pixel (JPEG loses a little).
    std::FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    EXPECT_EQ(cinfo.output_width, 16u);
    EXPECT_EQ(cinfo.output_height, 8u);
    std::vector<unsigned char> rows(16 * 3 * 8);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &rows[cinfo.output_scanline * 16 * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    const unsigned char* px = &rows[(3 * 16 + 8) * 3];  // x 8, y 3
    EXPECT_NEAR(px[0], 80, 12);
    EXPECT_NEAR(px[1], 30, 12);
    EXPECT_NEAR(px[2], 200, 12);
}

TEST_F(GdiPlusTest, MalformedBitmapsAreRefused) {
    std::vector<unsigned char> good = bmp(4, 4);
    struct Case {
        const char* label;
        int at;
        std::uint32_t value;
        std::size_t keep;
    };
    const Case cases[] = {
        {"truncated pixels", 0, 0, 60},
        {"huge width", 18, 0x7FFFFFFF, 0},
        {"negative width", 18, 0xFFFFFFFC, 0},
        {"data offset past the end", 10, 100000, 0},
        {"16 bits", 28, 16, 0},
        {"compressed", 30, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        if (c.keep) bytes.resize(c.keep);
        if (c.at) {
            if (c.at == 28) {
                bytes[28] = 16;
            } else {
                for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<unsigned char>(c.value >> (8 * i));
            }
        }
        const std::string path = folder + "/bad.bmp";
        writeFile(path, bytes);
        GpImage* image = nullptr;
        EXPECT_EQ(GdipLoadImageFromFile(wide(path).c_str(), &image), UnknownImageFormat) << c.label;
        EXPECT_EQ(image, nullptr);
    }
    GpImage* image = nullptr;
    EXPECT_EQ(GdipLoadImageFromFile(wide(folder + "/none.bmp").c_str(), &image), FileNotFound);
}

TEST_F(GdiPlusTest, NothingWorksBeforeStartUp) {
    GdiplusShutdown(token);
    UINT count = 0, size = 0;
    EXPECT_EQ(GetImageEncodersSize(&count, &size), GdiplusNotInitialized);
    GdiplusStartupInput old;
    old.GdiplusVersion = 2;
    std::uintptr_t other = 0;
    EXPECT_EQ(GdiplusStartup(&other, &old, nullptr), UnsupportedGdiplusVersion);
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
}

}  // namespace
