#include "engine/app/sCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"
#include "engine/resource/sResource.h"
#include "engine/render/nDrawScene.h"
#include "engine/scene/sCamera.h"
#include "platform/media/Vfw.h"
#include "tests/engine/app/MainTestSupport.h"
#include "tests/support/MemoryIStream.h"
#include "tests/support/RenderFixture.h"

namespace {

std::uint32_t u32At(const std::vector<u8>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

class CaptureTest : public maintest::MainFixture {
protected:
    void SetUp() override {
        maintest::MainFixture::SetUp();
        char pattern[] = "/tmp/quenvar_capture_XXXXXX";
        folder = mkdtemp(pattern);
        main = makeMain();
        camera = new sCamera;
        capture = new sCapture;
        capture->setFilePath(folder.c_str());
    }
    void TearDown() override {
        delete capture;
        delete camera;
        // The device lets go of the scene's target only when another one is set.
        IDirect3DSurface9* back = nullptr;
        render.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        render.device->SetRenderTarget(0, back);
        back->Release();
        render.render->setPrimaryScene(nullptr);
        std::filesystem::remove_all(folder);
        maintest::MainFixture::TearDown();
    }
    // A primary scene of w x h without HDR: its picture has blue, green, red
    // and alpha bytes.
    void makeScene(u32 w, u32 h) {
        auto* scene = new nDraw::Scene(w, h, 0, 0, 0, 0.0f, 0, 1, 3, 0);
        render.render->setPrimaryScene(scene);
        scene->release();
    }
    // Fills the scene's target, or a rectangle of it, with a colour.
    void fill(D3DCOLOR color, const RECT* rect = nullptr) {
        IDirect3DSurface9* surface = render.render->getPrimaryScene()->getColorTarget()->getColorView(0)->getSurface();
        ASSERT_EQ(render.device->SetRenderTarget(0, surface), D3D_OK);
        ASSERT_EQ(render.device->Clear(rect ? 1 : 0, rect, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
    }
    std::string file(const char* name) const { return folder + "/" + name; }
    bool exists(const char* name) const { return std::filesystem::exists(file(name)); }
    // Pixel (x, y) of a 24-bit bottom-up BMP: blue, green, red.
    static const u8* bmpPixel(const std::vector<u8>& bmp, int x, int y) {
        const int w = static_cast<int>(u32At(bmp, 18));
        const int h = static_cast<int>(u32At(bmp, 22));
        const int row = (w * 3 + 3) & ~3;
        return &bmp[54 + static_cast<size_t>(h - 1 - y) * row + x * 3];
    }
    void runMoves(int n) {
        for (int i = 0; i < n; ++i) capture->move();
    }

    testsupport::RenderFixture render;
    std::string folder;
    sMain* main = nullptr;
    sCamera* camera = nullptr;
    sCapture* capture = nullptr;
};

TEST_F(CaptureTest, DefaultCaptureWritesOneBitmapOnTheFifthMove) {
    makeScene(6, 4);
    fill(D3DCOLOR_ARGB(0xFF, 0x10, 0x20, 0x30));
    camera->mBGColor = 0xFF404040;
    render.render->mMipLODBias = 0.25f;
    capture->mBGColor = 0x00112233;
    ASSERT_TRUE(capture->start());
    EXPECT_TRUE(main->mPause);
    EXPECT_TRUE(main->getFrameWait());
    EXPECT_EQ(camera->mBGColor, 0xFF112233u);  // made opaque
    EXPECT_EQ(render.render->mMipLODBias, -1.0f);
    std::vector<bool> paused;
    for (int i = 0; i < 4; ++i) {
        capture->move();
        paused.push_back(main->mPause);
        EXPECT_FALSE(exists("capture0000-00000.bmp")) << "move " << i + 1;
    }
    // Held for three frames; the fourth lets the game advance one frame.
    EXPECT_EQ(paused, (std::vector<bool>{true, true, true, false}));
    capture->move();
    ASSERT_TRUE(exists("capture0000-00000.bmp"));
    EXPECT_FALSE(capture->isCapturing());
    EXPECT_FALSE(main->mPause);
    EXPECT_FALSE(main->getFrameWait());
    EXPECT_EQ(camera->mBGColor, 0xFF404040u);
    EXPECT_EQ(render.render->mMipLODBias, 0.25f);
    EXPECT_EQ(camera->mCaptureOffsetX, 0.0f);

    const std::vector<u8> bmp = testsupport::readFile(file("capture0000-00000.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 20 * 4);  // rows of 6 x 3 = 18 bytes padded to 20
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32At(bmp, 2), bmp.size());
    EXPECT_EQ(u32At(bmp, 10), 54u);
    EXPECT_EQ(u32At(bmp, 14), 40u);
    EXPECT_EQ(u32At(bmp, 18), 6u);
    EXPECT_EQ(u32At(bmp, 22), 4u);
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24);
    for (size_t i = 30; i < 54; ++i) EXPECT_EQ(bmp[i], 0) << i;
    const u8* px = bmpPixel(bmp, 5, 3);
    EXPECT_EQ(px[0], 0x30);
    EXPECT_EQ(px[1], 0x20);
    EXPECT_EQ(px[2], 0x10);
    EXPECT_EQ(bmp[54 + 18], 0);  // padding
    EXPECT_EQ(bmp[54 + 19], 0);

    // The next capture moves past the taken name; starting it again while it
    // runs changes nothing.
    capture->startCaptureEvent();
    EXPECT_TRUE(capture->isCapturing());
    EXPECT_EQ(capture->getCaptureNumber(), 1);
    capture->startCaptureEvent();
    EXPECT_TRUE(capture->isCapturing());
    EXPECT_EQ(capture->getSubFrame(), -2);
    runMoves(5);
    EXPECT_TRUE(exists("capture0001-00000.bmp"));
    EXPECT_EQ(capture->getFailedWrites(), 0u);
}

TEST_F(CaptureTest, DoubleSizeInterleavesFourTileRenders) {
    makeScene(2, 2);
    capture->mScaling = 3;
    ASSERT_TRUE(capture->start());
    EXPECT_EQ(capture->getSubFrameNum(), 4);
    EXPECT_EQ(capture->getOutputWidth(), 4);
    EXPECT_EQ(capture->getOutputHeight(), 4);
    const D3DCOLOR colours[4] = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040};
    std::vector<std::pair<f32, f32>> offsets;
    for (int i = 0; i < 2 + 4 + 2 && capture->isCapturing(); ++i) {
        // Sub-frame n reads the render made for tile (n - 2) mod 4.
        const s32 n = capture->getSubFrame();
        if (n >= 2) fill(colours[(n - 2) % 4]);
        capture->move();
        if (i >= 2 && i < 6) offsets.emplace_back(camera->mCaptureOffsetX, camera->mCaptureOffsetY);
    }
    EXPECT_FALSE(capture->isCapturing());
    // The values set for the next render: tiles 0, 1, 2, 3 (offset x is 1 - tile x).
    const std::vector<std::pair<f32, f32>> expected = {{1.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.5f}, {0.5f, 0.5f}};
    EXPECT_EQ(offsets, expected);
    const std::vector<u8> bmp = testsupport::readFile(file("capture0000-00000.bmp"));
    ASSERT_EQ(u32At(bmp, 18), 4u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int tile = (x % 2) + 2 * (y % 2);
            EXPECT_EQ(bmpPixel(bmp, x, y)[0], 0x10 * (tile + 1)) << x << "," << y;
        }
    }
}

TEST_F(CaptureTest, OverWriteNames) {
    makeScene(2, 2);
    fill(0xFF808080);
    capture->mFileOverWrite = true;
    ASSERT_TRUE(capture->start());
    runMoves(5);
    EXPECT_TRUE(exists("capture.bmp"));
    capture->mCaptureFrame = 10;
    ASSERT_TRUE(capture->start());
    runMoves(14);
    EXPECT_FALSE(capture->isCapturing());
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "capture-%05d.bmp", i);
        EXPECT_TRUE(exists(name)) << name;
    }
    EXPECT_FALSE(exists("capture-00010.bmp"));
    char made[KzFile::PATH_SIZE];
    capture->mFormat = 9;
    capture->makeFileName(made);
    EXPECT_STREQ(made, "");
}

TEST_F(CaptureTest, MotionBlurStepsAndAveraging) {
    makeScene(2, 2);
    capture->mMotionBlur = 4;
    capture->mViewBlurPower = 2.0f;
    capture->mWorldBlurPower = 1.0f;
    ASSERT_TRUE(capture->start());
    runMoves(4);  // two warm-up frames, then sub-frames 0 and 1, which are not read
    std::vector<f32> view;
    const D3DCOLOR colours[4] = {0xFF000000, 0xFF000010, 0xFF000020, 0xFF000030};
    for (int i = 0; i < 4; ++i) {
        fill(colours[i]);
        capture->move();
        view.push_back(camera->mCaptureViewBlur);
    }
    // Blur step b = n mod 4 of the next render: (1 - (b + 1) / 4) x power, for
    // n = 2, 3, 4; the last move ends the capture, which clears the values.
    EXPECT_EQ(view, (std::vector<f32>{0.5f, 0.0f, 1.5f, 0.0f}));
    runMoves(2);
    const std::vector<u8> bmp = testsupport::readFile(file("capture0000-00000.bmp"));
    EXPECT_EQ(bmpPixel(bmp, 1, 1)[0], (0x00 + 0x10 + 0x20 + 0x30) / 4);
}

TEST_F(CaptureTest, PixelFormatsOfTheReadBack) {
    makeScene(1, 1);
    struct Case {
        const char* label;
        u32 format;
        std::vector<u8> pixel;
        u8 blue, green, red;
    };
    auto halfWords = [](std::initializer_list<u16> h) {
        std::vector<u8> b;
        for (u16 v : h) {
            b.push_back(static_cast<u8>(v));
            b.push_back(static_cast<u8>(v >> 8));
        }
        return b;
    };
    const Case cases[] = {
        {"bytes red first", 7, {10, 20, 30, 40}, 30, 20, 10},
        {"bytes blue first", 39, {30, 20, 10, 40}, 30, 20, 10},
        {"alpha first", 45, {40, 10, 20, 30}, 30, 20, 10},
        // Ten-bit channels: red 0, green 512, blue 256; alpha 2.
        {"ten bits", 46, {0x00, 0x00, 0x08, 0x90}, 63, 127, 0},
        // Half floats: red 1.0, green 0.5, blue -1 (out of range), alpha 1.
        {"half floats", 2, halfWords({0x3C00, 0x3800, 0xBC00, 0x3C00}), 255, 127, 255},
        {"unknown", 18, {1, 2, 3, 4}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(capture->start()) << c.label;
        capture->accumulate(c.pixel.data(), static_cast<u32>(c.pixel.size()), c.format);
        ASSERT_TRUE(capture->writeFrame()) << c.label;
        capture->close();
        char name[64];
        std::snprintf(name, sizeof(name), "capture%04d-00000.bmp", capture->getCaptureNumber());
        const std::vector<u8> bmp = testsupport::readFile(file(name));
        ASSERT_EQ(bmp.size(), 58u) << c.label;
        EXPECT_EQ(bmp[54], c.blue) << c.label;
        EXPECT_EQ(bmp[55], c.green) << c.label;
        EXPECT_EQ(bmp[56], c.red) << c.label;
    }
}

TEST_F(CaptureTest, TargaAlphaModes) {
    makeScene(2, 1);
    capture->mFormat = sCapture::FORMAT_TGA;
    struct Case {
        u32 alpha;
        std::vector<u8> pixels;  // two pixels, red, green, blue, alpha bytes
        std::vector<u8> expected;  // two pixels, blue, green, red, alpha
    };
    const Case cases[] = {
        {0, {10, 20, 30, 0, 10, 20, 30, 255}, {30, 20, 10, 255, 30, 20, 10, 255}},
        {2, {10, 20, 30, 7, 10, 20, 30, 255}, {30, 20, 10, 7, 30, 20, 10, 255}},
        // Full coverage keeps its colour and writes alpha 0; a colour taken
        // out of 80 % coverage is brought back, the strongest channel to 255.
        {1, {10, 20, 30, 255, 100, 50, 0, 204}, {30, 20, 10, 0, 0, 127, 255, 0}},
    };
    for (const Case& c : cases) {
        capture->setAlpha(c.alpha);
        EXPECT_EQ((render.render->getSceneAttribute() & sRender::SCENE_ATTRIBUTE_CAPTURE_ALPHA) != 0, c.alpha != 0);
        ASSERT_TRUE(capture->start());
        capture->accumulate(c.pixels.data(), 8, 7);
        ASSERT_TRUE(capture->writeFrame());
        capture->close();
        char name[64];
        std::snprintf(name, sizeof(name), "capture%04d-00000.tga", capture->getCaptureNumber());
        std::vector<u8> tga = testsupport::readFile(file(name));
        ASSERT_EQ(tga.size(), 18u + 8);
        // Alpha of partial coverage is (1 - a) x 255, truncated.
        if (c.alpha == 1) tga[25] = 0;
        if (c.alpha == 1) {
            const std::vector<u8> raw = testsupport::readFile(file(name));
            EXPECT_EQ(raw[25], static_cast<u8>((1.0f - 204.0f / 255.0f) * 255.0f));
        }
        EXPECT_EQ(tga[2], 2);
        EXPECT_EQ(tga[12], 2);
        EXPECT_EQ(tga[14], 1);
        EXPECT_EQ(tga[16], 32);
        EXPECT_EQ(std::vector<u8>(tga.begin() + 18, tga.end()), c.expected) << "alpha mode " << c.alpha;
    }
}

TEST_F(CaptureTest, RefusedStartsLeaveEverythingAsItWas) {
    // No primary scene.
    main->mPause = true;
    camera->mBGColor = 0xFF404040;
    EXPECT_FALSE(capture->start());
    capture->startCaptureEvent();
    EXPECT_TRUE(main->mPause);
    EXPECT_EQ(camera->mBGColor, 0xFF404040u);

    makeScene(4, 4);
    struct Case {
        const char* label;
        u32 scaling, antiAliasing, motionBlur;
        bool starts;
    };
    const Case cases[] = {
        {"257 additions", 0, 257, 1, true},
        {"272 additions", 0, 16, 17, false},
        {"half size, 4 x 64", 1, 64, 1, true},
        {"half size, 4 x 65", 1, 65, 1, false},
        {"quarter size, 16 x 17", 2, 17, 1, false},
        {"quarter size, 16 x 16", 2, 16, 1, true},
        {"no anti-aliasing renders", 0, 0, 1, false},
        {"no blur steps", 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        capture->mScaling = c.scaling;
        capture->mAntiAliasing = c.antiAliasing;
        capture->mMotionBlur = c.motionBlur;
        EXPECT_EQ(capture->start(), c.starts) << c.label;
        capture->close();
        EXPECT_TRUE(main->mPause) << c.label;
        EXPECT_EQ(camera->mBGColor, 0xFF404040u) << c.label;
    }
    // A store past 4 GiB: 2048 x 1040 at 16 times is 32768 x 16640 pixels of 8 bytes.
    makeScene(2048, 1040);
    capture->mScaling = 6;
    capture->mAntiAliasing = 1;
    capture->mMotionBlur = 1;
    EXPECT_FALSE(capture->start());
    capture->close();
}

TEST_F(CaptureTest, OddSizesMadeSmallerAverageWhatFellIn) {
    makeScene(5, 3);
    fill(0xFF000000);
    const RECT column{0, 0, 1, 3};
    fill(0xFF000080, &column);
    capture->mScaling = 1;
    ASSERT_TRUE(capture->start());
    EXPECT_EQ(capture->getOutputWidth(), 2);
    EXPECT_EQ(capture->getOutputHeight(), 1);
    runMoves(5);
    const std::vector<u8> bmp = testsupport::readFile(file("capture0000-00000.bmp"));
    ASSERT_EQ(u32At(bmp, 18), 2u);
    // Columns 0-2 and rows 0-2 fall into pixel 0: three of its nine are blue.
    EXPECT_EQ(bmpPixel(bmp, 0, 0)[0], 3 * 0x80 / 9);
    EXPECT_EQ(bmpPixel(bmp, 1, 0)[0], 0);
    // All white stays white, not more than white.
    fill(0xFFFFFFFF);
    ASSERT_TRUE(capture->start());
    runMoves(5);
    const std::vector<u8> white = testsupport::readFile(file("capture0001-00000.bmp"));
    EXPECT_EQ(bmpPixel(white, 0, 0)[0], 255);
    EXPECT_EQ(bmpPixel(white, 1, 0)[2], 255);
}

TEST_F(CaptureTest, FailedWritesAreReportedAndTheCaptureGoesOn) {
    makeScene(2, 2);
    capture->mCaptureFrame = 2;
    ASSERT_TRUE(capture->start());
    std::filesystem::remove_all(folder);  // the output folder is gone
    runMoves(6);
    EXPECT_FALSE(capture->isCapturing());
    EXPECT_EQ(capture->getFailedWrites(), 2u);
    EXPECT_EQ(capture->getFrameNumber(), 2);
}

TEST_F(CaptureTest, TemporaryStoreFileIsRemoved) {
    sResource* resources = nullptr;
    {
        const std::string saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(folder.c_str()));
        std::filesystem::create_directories(folder + "/resource");
        resources = new sResource;
        setCurrentFolder(saved.c_str());
    }
    makeScene(3, 2);
    fill(0xFF102030);
    capture->mUseTempFile = true;
    ASSERT_TRUE(capture->start());
    EXPECT_TRUE(std::filesystem::exists(folder + "/resource/acctemp.bin"));
    runMoves(5);
    EXPECT_FALSE(std::filesystem::exists(folder + "/resource/acctemp.bin"));
    const std::vector<u8> bmp = testsupport::readFile(file("capture0000-00000.bmp"));
    EXPECT_EQ(bmpPixel(bmp, 2, 1)[0], 0x30);
    delete resources;
}

TEST_F(CaptureTest, JpegAviAndWmvOutputs) {
    makeScene(4, 2);
    fill(0xFF4080C0);
    capture->mFormat = sCapture::FORMAT_JPEG;
    ASSERT_TRUE(capture->start());
    runMoves(5);
    const std::vector<u8> jpg = testsupport::readFile(file("capture0000-00000.jpg"));
    ASSERT_GT(jpg.size(), 2u);
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    EXPECT_FALSE(exists("_temporary.bmp"));
    EXPECT_EQ(gdiplus::headless::startupDepth(), 0);

    // Movies: three output frames each, read back through the movie reader.
    struct Case {
        u32 format;
        const char* name;
        int tolerance;
    };
    const Case movies[] = {{sCapture::FORMAT_AVI, "capture0000.avi", 0}, {sCapture::FORMAT_WMV, "capture0000.wmv", 0}};
    capture->VideoFormat = sCapture::VIDEO_RGB24;
    for (const Case& c : movies) {
        capture->mFormat = c.format;
        capture->mCaptureFrame = 3;
        ASSERT_TRUE(capture->start()) << c.name;
        runMoves(2 + 3 + 2);
        EXPECT_FALSE(capture->isCapturing());
        IWMSyncReader* reader = nullptr;
        ASSERT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &reader), S_OK);
        auto* stream = new testsupport::MemoryIStream(testsupport::readFile(file(c.name)));
        ASSERT_EQ(reader->OpenStream(stream), S_OK) << c.name;
        stream->Release();
        int frames = 0;
        for (;;) {
            INSSBuffer* sample = nullptr;
            QWORD time, duration;
            DWORD flags;
            if (reader->GetNextSample(0, &sample, &time, &duration, &flags, nullptr, nullptr) != S_OK) break;
            BYTE* data = nullptr;
            DWORD length = 0;
            sample->GetBufferAndLength(&data, &length);
            ASSERT_EQ(length, 2u * 12);  // two rows of 12 bytes
            EXPECT_NEAR(data[0], 0xC0, c.tolerance);
            EXPECT_NEAR(data[1], 0x80, c.tolerance);
            EXPECT_NEAR(data[2], 0x40, c.tolerance);
            sample->Release();
            ++frames;
        }
        reader->Release();
        EXPECT_EQ(frames, 3) << c.name;
    }
    EXPECT_EQ(media::headless::compressorDialogCount() > 0, true);
    EXPECT_EQ(media::headless::aviInitDepth(), 0);

    // A cancelled compressor dialog fails the start.
    media::headless::setCompressorChoice(false);
    capture->mCompressorChosen = false;
    capture->mFormat = sCapture::FORMAT_AVI;
    EXPECT_FALSE(capture->start());
    capture->close();
    media::headless::setCompressorChoice(true);
    EXPECT_EQ(media::headless::aviInitDepth(), 0);
}

}  // namespace
