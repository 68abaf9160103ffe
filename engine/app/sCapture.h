#pragma once
// sCapture: offline frame capture, driven from the tools through its
// reflected fields. "Start Capture" records mCaptureFrame output frames into
// numbered image files (BMP, TGA, JPEG) or one movie file (AVI, WMV). It does
// not run in real time: it holds the game's clock on every frame but one per
// output frame, renders each output frame several times (anti-aliasing
// jitter, motion-blur steps and, for enlarged output, tiles), reads each
// render back and adds it into a store of 16-bit sums per channel, in memory
// or in a temporary file. The main object calls move once per frame, after
// the frame's drawing.
//
// A capture that a 16-bit sum could overflow in (more than 257 additions into
// one output pixel), whose store would pass 4 GiB, or that has no renders per
// output frame is refused at the start. An output pixel is divided by the
// number of additions it really received. A frame whose file cannot be written
// is reported (getFailedWrites and the error stream) and the capture goes on.
#include <cstdint>
#include <vector>

#include "engine/system/cSystem.h"
#include "engine/core/KzRandom.h"
#include "engine/core/KzString.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/media/Vfw.h"
#include "platform/media/WindowsMedia.h"

class KzFile;
class KzStream;

class sCapture : public cSystem {
    KZ_DTI_DECLARE(sCapture)
public:
    enum : u32 {
        FORMAT_AVI = 0,
        FORMAT_BMP = 1,
        FORMAT_TGA = 2,
        FORMAT_WMV = 3,
        FORMAT_JPEG = 4,
    };
    enum : u32 {
        VIDEO_RGB24 = 0,
        VIDEO_IYUV = 1,
        VIDEO_WMV3 = 2,
        VIDEO_WVC1 = 3,
    };
    // The most additions a 16-bit sum of 0..255 values holds.
    static constexpr u32 MAX_DIVISOR = 257;
    // The store is read and written through 32-bit stream offsets.
    static constexpr u64 MAX_STORE = 0xFFFFFFFFull;
    static constexpr u32 PATH_LENGTH = 259;

    sCapture();
    ~sCapture() override;

    static sCapture* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;
    void move() override;

    bool start();
    void close();
    // Adds one read-back picture into the store.
    void accumulate(const u8* bits, u32 pitch, u32 format);
    // Writes the finished output frame; false when its file could not be written.
    bool writeFrame();

    void setFilePath(const char* path);
    const char* getFilePath() const { return mFilePath.c_str(); }
    // The output file's name for the current capture and frame numbers.
    void makeFileName(char* out) const;
    void startCaptureEvent();

    void setAlpha(u32 alpha);
    u32 getAlpha() const { return mAlpha; }
    u32 getCurrentFrame() const;
    void setCurrentFrame(u32 frame);

    bool isCapturing() const { return mCapturing; }
    s32 getSubFrame() const { return mSubFrame; }
    s32 getSubFrameNum() const { return mSubFrameNum; }
    s32 getCaptureNumber() const { return mCaptureNo; }
    s32 getFrameNumber() const { return mFrameNo; }
    s32 getOutputWidth() const { return mDstWidth; }
    s32 getOutputHeight() const { return mDstHeight; }
    u32 getFailedWrites() const { return mFailedWrites; }
    // The divisor of one output pixel's sums.
    u32 getDivisor() const;

    u32 VideoFormat = VIDEO_WMV3;
    u32 mVbrQuality = 90;
    bool mUsePredictedFrame = false;
    u32 mJpegColorDepth = 24;
    u32 mJpegEncoderQuality = 90;
    KzString mFileName;
    u32 mFormat = FORMAT_BMP;
    f32 mFps = 30.0f;
    u32 mScaling = 0;
    u32 mAntiAliasing = 1;
    u32 mMotionBlur = 1;
    f32 mViewBlurPower = 0.0f;
    f32 mWorldBlurPower = 0.5f;
    u32 mBGColor = 0;
    s32 mCaptureFrame = 1;
    bool mUseTempFile = false;
    bool mFileOverWrite = false;
    u32 mTarget = 4;
    // The compressor dialog is skipped once a compressor was chosen.
    bool mCompressorChosen = false;

private:
    // How far start came, so close restores only what start changed.
    enum : u32 {
        SAVED_NOTHING = 0,
        SAVED_CAMERA = 1,
        SAVED_MAIN = 2,
        SAVED_STORE = 3,
        SAVED_OUTPUT = 4,
        SAVED_RENDER = 5,
    };

    bool openAvi();
    bool openWmv();
    bool openJpeg();
    void closeOutput();
    // Tiles per side for the scaling (1 when not enlarged).
    u32 tilesPerSide() const;
    bool seekStore(u64 offset);
    bool readStoreRow(s32 row, u16* out);
    bool writeStoreRow(s32 row, const u16* in);
    // One output row as 8-bit channels (blue, green, red, alpha), sums
    // divided; rows never added into are zero.
    void outputRow(s32 row, u8* bgra, u32 divisor);
    bool writeBmp(const char* name);
    bool writeTga(const char* name);
    bool writeJpeg(const char* name);
    bool writeAvi();
    bool writeWmv();
    // The 24-bit bottom-up picture of the output frame (rows of rowSize24 bytes).
    bool fillBottomUp24(u8* data, u32 divisor);
    u32 rowSize24() const { return (static_cast<u32>(mDstWidth) * 3 + 3) & ~3u; }
    void noteFailure(const char* what);
    // Source pixels per output column and row when made smaller.
    void countSources();

    static sCapture* spInstance;

    // Video for Windows.
    PAVISTREAM mpAviStream = nullptr;
    PAVISTREAM mpAviCompressed = nullptr;
    COMPVARS mCompVars{};
    PAVIFILE mpAviFile = nullptr;
    bool mAviStarted = false;
    // Windows Media.
    IWMWriter* mpWriter = nullptr;
    // GDI+.
    std::uintptr_t mGdiplusToken = 0;
    Gdiplus::GdiplusStartupInput mGdiplusInput{};
    Gdiplus::EncoderParameters* mpEncoderParams = nullptr;
    CLSID mJpegClsid{};
    ULONG mEncoderValues[2] = {};
    bool mGdiplusStarted = false;

    KzString mFilePath;
    u32 mAlpha = 0;
    u32 mSavedBGColor = 0;
    s32 mSubFrame = -2;
    s32 mSubFrameNum = 1;
    bool mCapturing = false;
    bool mSavedFrameWait = false;
    bool mSavedPause = false;
    f32 mSavedMipLODBias = 0.0f;
    s32 mCaptureNo = 0;
    s32 mFrameNo = 0;
    s32 mSrcWidth = 0;
    s32 mSrcHeight = 0;
    s32 mDstWidth = 0;
    s32 mDstHeight = 0;
    u16* mpRowBuffer = nullptr;
    u8* mpMemoryStore = nullptr;
    KzFile* mpTempFile = nullptr;
    KzStream* mpStore = nullptr;
    u8* mpRowStarted = nullptr;
    u32 mSaved = SAVED_NOTHING;
    u32 mFailedWrites = 0;
    KzRandom mRandom;
    std::vector<u32> mCountX;
    std::vector<u32> mCountY;
    u32 mMaxCount = 1;

    // Reflected accessors.
    const char* getFilePathText() const { return mFilePath.c_str(); }
    void setFilePathText(const KzString* path) { setFilePath(path ? path->c_str() : ""); }
};
