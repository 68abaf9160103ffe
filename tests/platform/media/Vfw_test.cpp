#include "platform/media/Vfw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/media/WindowsMedia.h"
#include "tests/support/MemoryIStream.h"

namespace {

std::uint32_t u32At(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

class VfwTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_vfw_XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/capture.avi";
        AVIFileInit();
    }
    void TearDown() override {
        AVIFileExit();
        EXPECT_EQ(media::headless::aviInitDepth(), 0);
        media::headless::setCompressorChoice(true);
        std::filesystem::remove_all(folder);
    }
    static BITMAPINFOHEADER header(LONG w, LONG h) {
        BITMAPINFOHEADER b{};
        b.biSize = 40;
        b.biWidth = w;
        b.biHeight = h;
        b.biPlanes = 1;
        b.biBitCount = 24;
        b.biCompression = BI_RGB;
        b.biSizeImage = static_cast<DWORD>(((w * 24 + 31) / 32) * 4 * h);
        return b;
    }
    std::string folder;
    std::string path;
};

TEST_F(VfwTest, WritesFramesThatReadBackExactly) {
    COMPVARS choice{};
    choice.cbSize = sizeof(choice);
    ASSERT_TRUE(ICCompressorChoose(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, nullptr, nullptr, &choice, nullptr));
    EXPECT_EQ(choice.fccHandler, comptypeDIB);
    EXPECT_TRUE(choice.dwFlags & ICMF_COMPVARS_VALID);

    const LONG w = 5, h = 3;  // 15 bytes a row, stored as 16
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), S_OK);
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = comptypeDIB;
    info.dwScale = 1000;
    info.dwRate = 30000;
    info.dwQuality = static_cast<DWORD>(-1);
    info.rcFrame = RECT{0, 0, w, h};
    std::strcpy(info.szName, "Video #1");
    PAVISTREAM stream = nullptr, compressed = nullptr;
    ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &info), S_OK);
    PAVISTREAM second = nullptr;
    EXPECT_EQ(AVIFileCreateStreamA(file, &second, &info), AVIERR_UNSUPPORTED);
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = makeFourCC('c', 'v', 'i', 'd');
    EXPECT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_NOCOMPRESSOR);
    options.fccHandler = choice.fccHandler;
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), S_OK);
    BITMAPINFOHEADER bad = header(w, h);
    bad.biBitCount = 32;
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, &bad, sizeof(bad)), AVIERR_BADFORMAT);
    BITMAPINFOHEADER good = header(w, h);
    ASSERT_EQ(AVIStreamSetFormat(compressed, 0, &good, sizeof(good)), S_OK);
    std::vector<BYTE> frame(16 * h);
    for (int i = 0; i < 3; ++i) {
        for (std::size_t b = 0; b < frame.size(); ++b) frame[b] = static_cast<BYTE>(b % 16 < 15 ? 40 * i + b : 0);
        LONG samples = 0, bytes = 0;
        ASSERT_EQ(AVIStreamWrite(compressed, i, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, &samples,
                                 &bytes),
                  S_OK);
        EXPECT_EQ(samples, 1);
        EXPECT_EQ(bytes, static_cast<LONG>(frame.size()));
    }
    // A frame of the wrong size and a position already written are refused.
    EXPECT_EQ(AVIStreamWrite(compressed, 3, 1, frame.data(), 10, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(AVIStreamWrite(compressed, 1, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr,
                             nullptr),
              AVIERR_BADPARAM);
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    ICCompressorFree(&choice);

    std::vector<unsigned char> bytes = testsupport::readFile(path);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "AVI ", 4), 0);

    // The file plays through the movie reader as three RGB24 frames.
    IWMSyncReader* reader = nullptr;
    ASSERT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &reader), S_OK);
    auto* source = new testsupport::MemoryIStream(bytes);
    ASSERT_EQ(reader->OpenStream(source), S_OK);
    source->Release();
    for (int i = 0; i < 3; ++i) {
        INSSBuffer* sample = nullptr;
        QWORD time, duration;
        DWORD flags;
        ASSERT_EQ(reader->GetNextSample(0, &sample, &time, &duration, &flags, nullptr, nullptr), S_OK) << i;
        BYTE* data = nullptr;
        DWORD length = 0;
        sample->GetBufferAndLength(&data, &length);
        ASSERT_EQ(length, 16u * h);
        for (int y = 0; y < h; ++y) {
            for (std::size_t b = 0; b < 15; ++b) EXPECT_EQ(data[y * 16 + b], static_cast<BYTE>(40 * i + y * 16 + b));
        }
        EXPECT_NEAR(static_cast<double>(time), i * 333333.0, 10001.0);
        sample->Release();
    }
    INSSBuffer* none = nullptr;
    QWORD t, d;
    DWORD f;
    EXPECT_EQ(reader->GetNextSample(0, &none, &t, &d, &f, nullptr, nullptr), NS_E_NO_MORE_SAMPLES);
    reader->Release();
}

TEST_F(VfwTest, CancelledDialogAndUninitialisedLibrary) {
    media::headless::setCompressorChoice(false);
    COMPVARS choice{};
    choice.cbSize = sizeof(choice);
    const int before = media::headless::compressorDialogCount();
    EXPECT_FALSE(ICCompressorChoose(nullptr, 0, nullptr, nullptr, &choice, nullptr));
    EXPECT_EQ(media::headless::compressorDialogCount(), before + 1);
    AVIFileExit();
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_UNSUPPORTED);
    AVIFileInit();
    EXPECT_EQ(AVIFileOpenA(&file, (folder + "/missing/x.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);
}

}  // namespace
