#include "engine/app/sCapture.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/sMain.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzPath.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/sRender.h"
#include "engine/resource/sResource.h"
#include "engine/scene/sCamera.h"

KZ_DTI_DEFINE(sCapture, cSystem, 0, 0);

sCapture* sCapture::spInstance = nullptr;

namespace {

constexpr f32 kGamma = 0.45454544f;
const char* const kExtensions[5] = {"avi", "bmp", "tga", "wmv", "jpg"};

// A half float (1 sign, 5 exponent, 10 mantissa bits) as a float.
f32 halfToFloat(u16 h) {
    const u32 sign = (h >> 15) & 1;
    const u32 exponent = (h >> 10) & 0x1F;
    const u32 mantissa = h & 0x3FF;
    f32 value;
    if (exponent == 0) {
        value = std::ldexp(static_cast<f32>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    } else {
        value = std::ldexp(static_cast<f32>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    }
    return sign ? -value : value;
}

// A small unsigned float of `mantissaBits` (5-bit exponent) widened to a half.
u16 smallFloatToHalf(u32 bits, u32 mantissaBits) {
    const u32 exponent = (bits >> mantissaBits) & 0x1F;
    const u32 mantissa = bits & ((1u << mantissaBits) - 1);
    return static_cast<u16>((exponent << 10) | (mantissa << (10 - mantissaBits)));
}

u32 clamp255(f32 v) {
    if (!(v <= 255.0f)) return 255;  // above 255, and NaN
    if (v < 0.0f) return 255;
    return static_cast<u32>(v);
}

void put16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
void put32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// A file written through the C library: every write is checked.
class OutFile {
public:
    explicit OutFile(const char* enginePath) : mFile(std::fopen(toSystemPath(enginePath).c_str(), "wb")) {}
    ~OutFile() {
        if (mFile) std::fclose(mFile);
    }
    bool ok() const { return mFile && mOk; }
    void write(const void* data, size_t size) {
        if (mFile && mOk && size) mOk = std::fwrite(data, 1, size, mFile) == size;
    }
    bool close() {
        if (!mFile) return false;
        const bool closed = std::fclose(mFile) == 0;
        mFile = nullptr;
        return closed && mOk;
    }

private:
    std::FILE* mFile;
    bool mOk = true;
};

}  // namespace

sCapture::sCapture() {
    spInstance = this;
    mFileName.set("capture");
    if (sResource* resources = sResource::getInstance()) mFilePath = resources->mResourcePath;
    if (sMain* main = sMain::getInstance()) mFps = main->mFps;
    mGdiplusInput.GdiplusVersion = 1;
}

sCapture::~sCapture() {
    if (mCapturing || mSaved != SAVED_NOTHING) close();
    delete mpStore;
    delete mpTempFile;
    delete[] mpRowBuffer;
    delete[] mpMemoryStore;
    delete[] mpRowStarted;
    if (spInstance == this) spInstance = nullptr;
}

void sCapture::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    constexpr u16 config = P::ATTR_CONFIG;
    list->add(P::accessor<P::TYPE_STRING, &sCapture::getFilePathText, &sCapture::setFilePathText>("mFilePath", config,
                                                                                                  this));
    list->add(P::field("mFileName", config, this, &mFileName));
    list->add(P::group("Desc", static_cast<u16>(P::ATTR_NOSAVE | config)));
    list->add(P::field("mTarget", config, this, &mTarget));
    list->add(P::field("mFormat", config, this, &mFormat));
    list->add(P::field("mScaling", config, this, &mScaling));
    list->add(P::field("mAntiAliasing", config, this, &mAntiAliasing));
    list->add(P::accessor<P::TYPE_U32, &sCapture::getAlpha, &sCapture::setAlpha>("mAlpha", config, this));
    list->add(P::field("mMotionBlur", config, this, &mMotionBlur));
    list->add(P::field("mViewBlurPower", config, this, &mViewBlurPower));
    list->add(P::field("mWorldBlurPower", config, this, &mWorldBlurPower));
    list->add(P::field("mFps", config, this, &mFps));
    list->add(P::field("mUseTempFile", config, this, &mUseTempFile));
    list->add(P::groupEnd());
    list->add(P::field("mBGColor", P::TYPE_COLOR, config, this, &mBGColor));
    list->add(P::group("WMV Format", static_cast<u16>(P::ATTR_NOSAVE | config)));
    list->add(P::field("VideoFormat", config, this, &VideoFormat));
    list->add(P::field("mVbrQuality", config, this, &mVbrQuality));
    list->add(P::field("mUsePredictedFrame", config, this, &mUsePredictedFrame));
    list->add(P::groupEnd());
    list->add(P::group("JPEG Format", static_cast<u16>(P::ATTR_NOSAVE | config)));
    list->add(P::field("mJpegEncoderQuality", config, this, &mJpegEncoderQuality));
    list->add(P::groupEnd());
    list->add(P::group("Capture"));
    list->add(P::accessor<P::TYPE_U32, &sCapture::getCurrentFrame, &sCapture::setCurrentFrame>("mCurrentFrame", 0,
                                                                                               this));
    list->add(P::field("mCaptureFrame", 0, this, &mCaptureFrame));
    list->add(P::event<&sCapture::startCaptureEvent>("Start Capture", this));
    list->add(P::field("mFileOverWrite", 0, this, &mFileOverWrite));
    list->add(P::groupEnd());
}

// ---- Settings ----

void sCapture::setFilePath(const char* path) {
    char folder[PATH_LENGTH + 1];
    std::snprintf(folder, sizeof(folder), "%s", path ? path : "");
    const size_t n = std::strlen(folder);
    if (n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/')) folder[n - 1] = '\0';
    char probe[KzFile::PATH_SIZE + 8];
    std::snprintf(probe, sizeof(probe), "%s\\d.tmp", folder);
    createFolders(probe);
    mFilePath.set(folder);
}

void sCapture::setAlpha(u32 alpha) {
    mAlpha = alpha;
    sRender* render = sRender::getInstance();
    if (!render) return;
    const u32 attribute = render->getSceneAttribute();
    const u32 wanted = alpha ? (attribute | sRender::SCENE_ATTRIBUTE_CAPTURE_ALPHA)
                             : (attribute & ~sRender::SCENE_ATTRIBUTE_CAPTURE_ALPHA);
    if (wanted != attribute) render->setSceneAttribute(wanted);
}

u32 sCapture::getCurrentFrame() const {
    return mSubFrameNum > 0 ? static_cast<u32>(mSubFrame / mSubFrameNum) : 0;
}

void sCapture::setCurrentFrame(u32 frame) { mSubFrame = static_cast<s32>(frame) * mSubFrameNum; }

void sCapture::startCaptureEvent() {
    // A capture that runs is left to finish.
    if (mCapturing) return;
    if (!start()) close();
}

u32 sCapture::tilesPerSide() const {
    switch (mScaling) {
        case 3: return 2;
        case 4: return 4;
        case 5: return 8;
        case 6: return 16;
        default: return 1;
    }
}

u32 sCapture::getDivisor() const {
    u32 d = mMotionBlur * mAntiAliasing;
    if (mScaling == 1) d *= 4;
    if (mScaling == 2) d *= 16;
    return d;
}

void sCapture::countSources() {
    mCountX.assign(static_cast<size_t>(mDstWidth), 1);
    mCountY.assign(static_cast<size_t>(mDstHeight), 1);
    mMaxCount = 1;
    if (mScaling != 1 && mScaling != 2) return;
    // Which source pixels fall into each output pixel, as accumulate maps them.
    std::fill(mCountX.begin(), mCountX.end(), 0);
    std::fill(mCountY.begin(), mCountY.end(), 0);
    const s32 stepX = mDstWidth * 256 / mSrcWidth;
    const s32 stepY = mDstHeight * 256 / mSrcHeight;
    for (s32 x = 0; x < mSrcWidth; ++x) {
        const s32 column = x * stepX / 256;
        if (column < mDstWidth) ++mCountX[static_cast<size_t>(column)];
    }
    for (s32 y = 0; y < mSrcHeight; ++y) {
        const s32 row = y * stepY / 256;
        if (row < mDstHeight) ++mCountY[static_cast<size_t>(row)];
    }
    const u32 maxX = *std::max_element(mCountX.begin(), mCountX.end());
    const u32 maxY = *std::max_element(mCountY.begin(), mCountY.end());
    mMaxCount = maxX * maxY;
}

void sCapture::makeFileName(char* out) const {
    char folder[PATH_LENGTH + 1];
    std::snprintf(folder, sizeof(folder), "%s", mFilePath.c_str());
    const size_t n = std::strlen(folder);
    if (n > 0 && folder[n - 1] == '\\') folder[n - 1] = '\0';
    if (mFormat > FORMAT_JPEG) {
        out[0] = '\0';
        return;
    }
    const char* ext = kExtensions[mFormat];
    const char* name = mFileName.c_str();
    int length;
    if (mFormat == FORMAT_AVI || mFormat == FORMAT_WMV) {
        length = std::snprintf(out, KzFile::PATH_SIZE, "%s\\%s%04d.%s", folder, name, mCaptureNo, ext);
    } else if (!mFileOverWrite) {
        length = std::snprintf(out, KzFile::PATH_SIZE, "%s\\%s%04d-%05d.%s", folder, name, mCaptureNo, mFrameNo, ext);
    } else if (mCaptureFrame == 1) {
        length = std::snprintf(out, KzFile::PATH_SIZE, "%s\\%s.%s", folder, name, ext);
    } else {
        length = std::snprintf(out, KzFile::PATH_SIZE, "%s\\%s-%05d.%s", folder, name, mFrameNo, ext);
    }
    // A name that does not fit is no name: writing it fails and is reported.
    if (length < 0 || length >= static_cast<int>(KzFile::PATH_SIZE)) out[0] = '\0';
}

// ---- Start and close ----

bool sCapture::start() {
    if (mCapturing) return false;
    sRender* render = sRender::getInstance();
    nDraw::Scene* scene = render ? render->getPrimaryScene() : nullptr;
    nDraw::Texture* target = scene ? scene->getColorTarget() : nullptr;
    if (!target) return false;
    mSrcWidth = static_cast<s32>(target->getWidth());
    mSrcHeight = static_cast<s32>(target->getHeight());
    s32 n = static_cast<s32>(mAntiAliasing * mMotionBlur);
    mDstWidth = mSrcWidth;
    mDstHeight = mSrcHeight;
    switch (mScaling) {
        case 1: mDstWidth = mSrcWidth >> 1; mDstHeight = mSrcHeight / 2; break;
        case 2: mDstWidth = mSrcWidth >> 2; mDstHeight = mSrcHeight / 4; break;
        case 3: mDstWidth = mSrcWidth * 2; mDstHeight = mSrcHeight * 2; n *= 4; break;
        case 4: mDstWidth = mSrcWidth * 4; mDstHeight = mSrcHeight * 4; n *= 16; break;
        case 5: mDstWidth = mSrcWidth * 8; mDstHeight = mSrcHeight * 8; n *= 64; break;
        case 6: mDstWidth = mSrcWidth * 16; mDstHeight = mSrcHeight * 16; n *= 256; break;
        default: break;
    }
    mSubFrameNum = n;
    // No renders per frame, sums that could wrap, or a store beyond the
    // stream offsets: the capture cannot be made.
    const u64 storeSize = static_cast<u64>(mDstWidth) * static_cast<u64>(mDstHeight) * 8;
    if (n <= 0 || mDstWidth <= 0 || mDstHeight <= 0 || storeSize > MAX_STORE || mCaptureFrame <= 0) return false;
    countSources();
    if (static_cast<u64>(mAntiAliasing) * mMotionBlur * mMaxCount > MAX_DIVISOR) return false;

    if (sCamera* camera = sCamera::getInstance()) {
        mSavedBGColor = camera->mBGColor;
        camera->mBGColor = mBGColor | 0xFF000000u;
        camera->setCaptureValues(0.0f, 0.0f, 0.0f, 0.0f);
    }
    mSaved = SAVED_CAMERA;
    mSubFrame = -2;
    mCapturing = true;
    sMain* main = sMain::getInstance();
    mSavedPause = main && main->isPaused();
    mSavedFrameWait = main && main->getFrameWait();
    mCaptureNo = 0;
    mFrameNo = 0;

    static const char* const kFirst[5] = {"%s\\%s%04d.avi", "%s\\%s%04d-00000.bmp", "%s\\%s%04d-00000.tga",
                                          "%s\\%s%04d.wmv", "%s\\%s%04d-00000.jpg"};
    if (mFormat <= FORMAT_JPEG) {
        char name[KzFile::PATH_SIZE];
        for (;;) {
            std::snprintf(name, sizeof(name), kFirst[mFormat], mFilePath.c_str(), mFileName.c_str(), mCaptureNo);
            if (!fileExists(name)) break;
            ++mCaptureNo;
        }
    }
    if (main) {
        main->setFrameWait(true);
        main->mPause = true;
    }
    mSaved = SAVED_MAIN;

    mpRowBuffer = new (std::nothrow) u16[static_cast<size_t>(mDstWidth) * 4];
    mpRowStarted = new (std::nothrow) u8[static_cast<size_t>(mDstHeight)];
    if (!mpRowBuffer || !mpRowStarted) return false;
    std::memset(mpRowStarted, 0, static_cast<size_t>(mDstHeight));
    if (mUseTempFile) {
        sResource* resources = sResource::getInstance();
        char name[KzFile::PATH_SIZE];
        std::snprintf(name, sizeof(name), "%s\\acctemp.bin", resources ? resources->mResourcePath.c_str() : ".");
        mpTempFile = new KzFile(name, KzFile::MODE_READ_WRITE);
        mpTempFile->setSize(static_cast<u32>(storeSize));
        mpStore = new KzFileStream(mpTempFile);
    } else {
        mpMemoryStore = new (std::nothrow) u8[static_cast<size_t>(storeSize)];
        if (!mpMemoryStore) return false;
        mpStore = new KzMemoryStream(mpMemoryStore, static_cast<u32>(storeSize),
                                     KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE);
    }
    mSaved = SAVED_STORE;

    bool opened = true;
    if (mFormat == FORMAT_AVI) opened = openAvi();
    if (mFormat == FORMAT_WMV) opened = openWmv();
    if (mFormat == FORMAT_JPEG) opened = openJpeg();
    mSaved = SAVED_OUTPUT;
    if (!opened) return false;

    mSavedMipLODBias = render->mMipLODBias;
    const bool aa = mAntiAliasing != 0;
    switch (mScaling) {
        case 0: render->mMipLODBias = aa ? -1.0f : 0.0f; break;
        case 3: render->mMipLODBias = aa ? -2.0f : -1.0f; break;
        case 4: render->mMipLODBias = aa ? -3.0f : -2.0f; break;
        case 5: render->mMipLODBias = aa ? -4.0f : -3.0f; break;
        case 6: render->mMipLODBias = aa ? -5.0f : -4.0f; break;
        default: render->mMipLODBias = 0.0f; break;
    }
    mSaved = SAVED_RENDER;
    return true;
}

void sCapture::closeOutput() {
    if (mpAviCompressed) AVIStreamRelease(mpAviCompressed);
    if (mpAviStream) AVIStreamRelease(mpAviStream);
    if (mpAviFile) AVIFileRelease(mpAviFile);
    mpAviCompressed = mpAviStream = nullptr;
    mpAviFile = nullptr;
    if (mAviStarted) {
        ICCompressorFree(&mCompVars);
        AVIFileExit();
        mAviStarted = false;
    }
    if (mpWriter) {
        if (FAILED(mpWriter->EndWriting())) noteFailure("the movie file's end");
        mpWriter->Release();
        mpWriter = nullptr;
    }
    if (mGdiplusStarted) {
        Gdiplus::GdiplusShutdown(mGdiplusToken);
        mGdiplusStarted = false;
    }
    delete[] reinterpret_cast<u8*>(mpEncoderParams);
    mpEncoderParams = nullptr;
}

void sCapture::close() {
    closeOutput();
    mCapturing = false;
    // Only what the start changed is put back.
    if (mSaved >= SAVED_MAIN) {
        if (sMain* main = sMain::getInstance()) {
            main->setFrameWait(mSavedFrameWait);
            main->mPause = mSavedPause;
        }
    }
    if (mSaved >= SAVED_CAMERA) {
        if (sCamera* camera = sCamera::getInstance()) {
            camera->setCaptureValues(0.0f, 0.0f, 0.0f, 0.0f);
            camera->mBGColor = mSavedBGColor;
        }
    }
    if (mSaved >= SAVED_RENDER) {
        if (sRender* render = sRender::getInstance()) render->mMipLODBias = mSavedMipLODBias;
    }
    mSaved = SAVED_NOTHING;
    delete[] mpMemoryStore;
    mpMemoryStore = nullptr;
    delete[] mpRowBuffer;
    mpRowBuffer = nullptr;
    delete[] mpRowStarted;
    mpRowStarted = nullptr;
    delete mpStore;
    mpStore = nullptr;
    if (mpTempFile) {
        char name[KzFile::PATH_SIZE];
        std::snprintf(name, sizeof(name), "%s", mpTempFile->getPath());
        mpTempFile->close();
        delete mpTempFile;
        mpTempFile = nullptr;
        deleteFile(name);
    }
}

bool sCapture::openAvi() {
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = comptypeDIB;
    info.dwScale = 1000;
    info.dwRate = static_cast<DWORD>(mFps * 1000.0f);
    info.dwLength = static_cast<DWORD>(mCaptureFrame);
    info.dwQuality = static_cast<DWORD>(-1);
    info.rcFrame = RECT{0, 0, mDstWidth, mDstHeight};
    std::snprintf(info.szName, sizeof(info.szName), "Video #1");
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = mDstWidth;
    header.biHeight = mDstHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(((static_cast<u64>(mDstWidth) * 24 + 31) / 32) * 4 * mDstHeight);

    AVIFileInit();
    mAviStarted = true;
    if (!mCompressorChosen) {
        mCompVars = COMPVARS{};
        mCompVars.cbSize = sizeof(COMPVARS);
        mCompVars.dwFlags = ICMF_COMPVARS_VALID;
        mCompVars.fccHandler = comptypeDIB;
        mCompVars.lQ = ICQUALITY_DEFAULT;
        HWND window = nullptr;
        if (!ICCompressorChoose(window, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, nullptr, nullptr, &mCompVars,
                                nullptr)) {
            return false;
        }
        mCompressorChosen = true;
    }
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mCompVars.fccHandler;
    options.dwKeyFrameEvery = static_cast<DWORD>(mCompVars.lKey);
    options.dwQuality = static_cast<DWORD>(mCompVars.lQ);
    options.dwBytesPerSecond = static_cast<DWORD>(mCompVars.lDataRate);
    if (mCompVars.lDataRate > 0) options.dwFlags |= AVICOMPRESSF_DATARATE;
    if (mCompVars.lKey > 0) options.dwFlags |= AVICOMPRESSF_KEYFRAMES;
    options.lpParms = mCompVars.lpState;
    options.cbParms = static_cast<DWORD>(mCompVars.cbState);

    char name[KzFile::PATH_SIZE];
    makeFileName(name);
    if (FAILED(AVIFileOpenA(&mpAviFile, toSystemPath(name).c_str(), OF_WRITE | OF_CREATE, nullptr))) return false;
    if (FAILED(AVIFileCreateStreamA(mpAviFile, &mpAviStream, &info))) return false;
    if (FAILED(AVIMakeCompressedStream(&mpAviCompressed, mpAviStream, &options, nullptr))) return false;
    return SUCCEEDED(AVIStreamSetFormat(mpAviCompressed, 0, &header, sizeof(header)));
}

bool sCapture::openWmv() {
    if (FAILED(WMCreateWriter(nullptr, &mpWriter)) || !mpWriter) return false;
    IWMProfileManager* manager = nullptr;
    if (FAILED(WMCreateProfileManager(&manager)) || !manager) return false;
    IWMProfile* profile = nullptr;
    IWMStreamConfig* stream = nullptr;
    bool ok = SUCCEEDED(manager->CreateEmptyProfile(WMT_VER_9_0, &profile)) && profile &&
              SUCCEEDED(profile->SetName(L"Custom Profile")) &&
              SUCCEEDED(profile->CreateNewStream(WMMEDIATYPE_Video, &stream)) && stream;
    manager->Release();
    if (ok) {
        const s64 area = static_cast<s64>(mDstWidth) * mDstHeight;
        GUID subtype = WMMEDIASUBTYPE_WMV3;
        DWORD compression = makeFourCC('W', 'M', 'V', '3');
        WORD bits = 24;
        DWORD image = 0, bitrate = 100000;
        s32 window = -1;
        switch (VideoFormat) {
            case VIDEO_RGB24:
                subtype = WMMEDIASUBTYPE_RGB24;
                compression = BI_RGB;
                image = static_cast<DWORD>(area * 3);
                bitrate = static_cast<DWORD>(static_cast<f64>(area) * 24 * mFps);
                window = 1000;
                break;
            case VIDEO_IYUV:
                subtype = WMMEDIASUBTYPE_IYUV;
                compression = makeFourCC('I', 'Y', 'U', 'V');
                bits = 12;
                image = static_cast<DWORD>(area * 12 / 8);
                bitrate = static_cast<DWORD>(static_cast<f64>(area) * 12 * mFps);
                window = 1000;
                break;
            case VIDEO_WVC1:
                subtype = WMMEDIASUBTYPE_WVC1;
                compression = makeFourCC('W', 'V', 'C', '1');
                break;
            default:
                break;
        }
        VIDEOINFOHEADER info{};
        info.rcSource = RECT{0, 0, mDstWidth, mDstHeight};
        info.rcTarget = info.rcSource;
        info.dwBitRate = bitrate;
        info.AvgTimePerFrame = mFps > 0.0f ? static_cast<REFERENCE_TIME>(10000000.0 / mFps) : 0;
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = mDstWidth;
        info.bmiHeader.biHeight = mDstHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = bits;
        info.bmiHeader.biCompression = compression;
        info.bmiHeader.biSizeImage = image;
        WM_MEDIA_TYPE type{};
        type.majortype = WMMEDIATYPE_Video;
        type.subtype = subtype;
        type.bFixedSizeSamples = image != 0;
        type.lSampleSize = image;
        type.formattype = WMFORMAT_VideoInfo;
        type.cbFormat = sizeof(info);
        type.pbFormat = reinterpret_cast<BYTE*>(&info);
        ok = SUCCEEDED(stream->SetQuality(100)) &&
             SUCCEEDED(stream->SetMaxKeyFrameSpacing(mUsePredictedFrame ? 30000000 : 0)) &&
             SUCCEEDED(stream->SetMediaType(&type)) && SUCCEEDED(stream->SetBitrate(bitrate)) &&
             SUCCEEDED(stream->SetBufferWindow(static_cast<DWORD>(window))) && SUCCEEDED(stream->SetStreamNumber(1)) &&
             SUCCEEDED(stream->SetStreamName(L"Video Stream")) && SUCCEEDED(stream->SetConnectionName(L"Video Stream")) &&
             SUCCEEDED(stream->SetLanguage(L"ja"));
        if (ok && (VideoFormat == VIDEO_WMV3 || VideoFormat == VIDEO_WVC1)) {
            const BOOL on = TRUE;
            const DWORD quality = mVbrQuality, zero = 0;
            ok = SUCCEEDED(stream->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&on), sizeof(on))) &&
                 SUCCEEDED(stream->SetProperty(g_wszVBRQuality, WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&quality), 4)) &&
                 SUCCEEDED(stream->SetProperty(g_wszVBRBitrateMax, WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&zero), 4)) &&
                 SUCCEEDED(stream->SetProperty(g_wszVBRBufferWindowMax, WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&zero), 4));
        }
        ok = ok && SUCCEEDED(profile->AddStream(stream)) && SUCCEEDED(mpWriter->SetProfile(profile));
    }
    if (stream) stream->Release();
    if (profile) profile->Release();
    if (!ok) return false;
    char name[KzFile::PATH_SIZE];
    makeFileName(name);
    if (FAILED(mpWriter->SetOutputFilename(media::widen(toSystemPath(name).c_str()).c_str()))) return false;
    IWMInputMediaProps* input = nullptr;
    if (FAILED(mpWriter->GetInputProps(0, &input)) || !input) return false;
    VIDEOINFOHEADER in{};
    in.rcSource = RECT{0, 0, mDstWidth, mDstHeight};
    in.rcTarget = in.rcSource;
    in.dwBitRate = static_cast<DWORD>(static_cast<f64>(rowSize24()) * mDstHeight * mFps * 8);
    in.AvgTimePerFrame = mFps > 0.0f ? static_cast<REFERENCE_TIME>(10000000.0 / mFps) : 0;
    in.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    in.bmiHeader.biWidth = mDstWidth;
    in.bmiHeader.biHeight = mDstHeight;
    in.bmiHeader.biPlanes = 1;
    in.bmiHeader.biBitCount = 24;
    in.bmiHeader.biCompression = BI_RGB;
    in.bmiHeader.biSizeImage = rowSize24() * static_cast<DWORD>(mDstHeight);
    WM_MEDIA_TYPE inType{};
    inType.majortype = WMMEDIATYPE_Video;
    inType.subtype = WMMEDIASUBTYPE_RGB24;
    inType.bFixedSizeSamples = TRUE;
    inType.lSampleSize = in.bmiHeader.biSizeImage;
    inType.formattype = WMFORMAT_VideoInfo;
    inType.cbFormat = sizeof(in);
    inType.pbFormat = reinterpret_cast<BYTE*>(&in);
    const bool set = SUCCEEDED(input->SetMediaType(&inType)) && SUCCEEDED(mpWriter->SetInputProps(0, input));
    input->Release();
    return set && SUCCEEDED(mpWriter->BeginWriting());
}

bool sCapture::openJpeg() {
    if (Gdiplus::GdiplusStartup(&mGdiplusToken, &mGdiplusInput, nullptr) != Gdiplus::Ok) return false;
    mGdiplusStarted = true;
    // Count 2: the record and one more parameter.
    const size_t size = sizeof(Gdiplus::EncoderParameters) + sizeof(Gdiplus::EncoderParameter);
    mpEncoderParams = reinterpret_cast<Gdiplus::EncoderParameters*>(new u8[size]());
    mpEncoderParams->Count = 2;
    mEncoderValues[0] = mJpegEncoderQuality;
    mEncoderValues[1] = mJpegColorDepth;
    mpEncoderParams->Parameter[0] = Gdiplus::EncoderParameter{Gdiplus::EncoderQuality, 1,
                                                              Gdiplus::EncoderParameterValueTypeLong, &mEncoderValues[0]};
    mpEncoderParams->Parameter[1] = Gdiplus::EncoderParameter{Gdiplus::EncoderColorDepth, 1,
                                                              Gdiplus::EncoderParameterValueTypeLong, &mEncoderValues[1]};
    UINT count = 0, bytes = 0;
    bool found = false;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) == Gdiplus::Ok && bytes) {
        std::vector<u8> storage(bytes);
        auto* list = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
        if (Gdiplus::GetImageEncoders(count, bytes, list) == Gdiplus::Ok) {
            for (UINT i = 0; i < count && !found; ++i) {
                if (list[i].MimeType && std::wstring(list[i].MimeType) == L"image/jpeg") {
                    mJpegClsid = list[i].Clsid;
                    found = true;
                }
            }
        }
    }
    if (!found) {
        Gdiplus::GdiplusShutdown(mGdiplusToken);
        mGdiplusStarted = false;
        delete[] reinterpret_cast<u8*>(mpEncoderParams);
        mpEncoderParams = nullptr;
    }
    return found;
}

// ---- Per frame ----

void sCapture::move() {
    if (!mCapturing) return;
    s32& n = mSubFrame;
    if (n < 0) {
        ++n;
        return;
    }
    const s32 count = mSubFrameNum;
    if (n >= 2) {
        sRender* render = sRender::getInstance();
        nDraw::Scene* scene = render ? render->getPrimaryScene() : nullptr;
        nDraw::Texture* target = scene ? scene->getColorTarget() : nullptr;
        nDraw::Texture::LockInfo lock{};
        if (target && target->lock(&lock, 0, 0)) {
            accumulate(static_cast<const u8*>(lock.pBits), lock.pitch, target->getFormat());
            target->unlock(0);
        }
        if ((n - 2) % count == count - 1) writeFrame();
    }
    // The next render's jitter, tile and blur.
    const s32 r = n % count;
    const s32 perTile = static_cast<s32>(mAntiAliasing * mMotionBlur);
    const s32 tile = r / perTile;
    const s32 j = r % static_cast<s32>(mAntiAliasing);
    const s32 b = (r / static_cast<s32>(mAntiAliasing)) % static_cast<s32>(mMotionBlur);
    const u32 k = tilesPerSide();
    const f32 s = 1.0f / static_cast<f32>(k);
    f32 tileX = k > 1 ? static_cast<f32>(tile % k) * s : 0.0f;
    f32 tileY = k > 1 ? static_cast<f32>(tile / k) * s : 0.0f;
    if (mAntiAliasing > 1) {
        const s32 g = static_cast<s32>(std::sqrt(static_cast<f32>(mAntiAliasing)));
        const f32 u1 = static_cast<f32>(mRandom.next()) * (1.0f / 4294967296.0f);
        const f32 u2 = static_cast<f32>(mRandom.next()) * (1.0f / 4294967296.0f);
        tileX += s * ((u1 + static_cast<f32>(j % g)) / static_cast<f32>(g));
        tileY += s * ((u2 + static_cast<f32>(j / g)) / static_cast<f32>(g));
    }
    const f32 fade = 1.0f - static_cast<f32>(b + 1) / static_cast<f32>(mMotionBlur);
    if (sCamera* camera = sCamera::getInstance()) {
        camera->setCaptureValues(1.0f - tileX, tileY, fade * mViewBlurPower, fade * mWorldBlurPower);
    }
    sMain* main = sMain::getInstance();
    if (main) main->mPause = !(n != 0 && n % count == 0);
    ++n;
    if (n >= mCaptureFrame * count + 1 && main) main->mPause = mSavedPause;
    if (n >= mCaptureFrame * count + 2) close();
}

void sCapture::accumulate(const u8* bits, u32 pitch, u32 format) {
    if (!mpStore || !bits) return;
    const s32 stepX = mDstWidth * 256 / mSrcWidth;
    const s32 stepY = mDstHeight * 256 / mSrcHeight;
    s32 startX = 0, startY = 0;
    const u32 k = tilesPerSide();
    if (k > 1) {
        const s32 tile = ((mSubFrame - 2) % mSubFrameNum) / static_cast<s32>(mAntiAliasing * mMotionBlur);
        startX = (tile % static_cast<s32>(k)) * 256;
        startY = (tile / static_cast<s32>(k)) * 256;
    }
    const bool linear = sRender::getInstance() && sRender::getInstance()->isLinearColor();
    u8 table[256];
    for (u32 i = 0; i < 256; ++i) {
        table[i] = linear ? static_cast<u8>(std::pow(static_cast<f32>(i) * (1.0f / 255.0f), kGamma) * 255.0f)
                          : static_cast<u8>(i);
    }
    const u32 bytes = format == 2 ? 8 : 4;
    // Pixels beyond the pitch are not read.
    const s32 width = static_cast<s32>(pitch / bytes) < mSrcWidth ? static_cast<s32>(pitch / bytes) : mSrcWidth;
    const f32 k10 = 1.0f / 1023.0f;
    for (s32 y = 0; y < mSrcHeight; ++y) {
        const s32 row = (startY + y * stepY) / 256;
        // A source row or pixel past the output (odd sizes made smaller) is left out.
        if (row >= mDstHeight) continue;
        if (mpRowStarted[row]) {
            readStoreRow(row, mpRowBuffer);
        } else {
            mpRowStarted[row] = 1;
            std::memset(mpRowBuffer, 0, static_cast<size_t>(mDstWidth) * 8);
        }
        const u8* in = bits + static_cast<size_t>(y) * pitch;
        for (s32 x = 0; x < width; ++x) {
            const s32 column = (startX + x * stepX) / 256;
            if (column >= mDstWidth) continue;
            const u8* p = in + static_cast<size_t>(x) * bytes;
            u32 add[4];
            switch (format) {
                case 7:
                case 9: add[0] = p[0]; add[1] = p[1]; add[2] = p[2]; add[3] = p[3]; break;
                case 39:
                case 40: add[0] = p[2]; add[1] = p[1]; add[2] = p[0]; add[3] = p[3]; break;
                case 45: add[0] = table[p[1]]; add[1] = table[p[2]]; add[2] = table[p[3]]; add[3] = p[0]; break;
                case 6:
                case 46: {
                    u32 word;
                    std::memcpy(&word, p, 4);
                    for (int c = 0; c < 3; ++c) {
                        const f32 v = static_cast<f32>((word >> (10 * c)) & 0x3FF) * k10;
                        add[c] = static_cast<u32>(linear ? std::pow(v, kGamma) * 255.0f : v * 255.0f);
                    }
                    add[3] = (word >> 30) * 255 / 3;
                    break;
                }
                case 38: {
                    u32 word;
                    std::memcpy(&word, p, 4);
                    const u16 h[3] = {smallFloatToHalf(word & 0x7FF, 6), smallFloatToHalf((word >> 11) & 0x7FF, 6),
                                      smallFloatToHalf(word >> 22, 5)};
                    for (int c = 0; c < 3; ++c) {
                        const f32 v = std::fabs(halfToFloat(h[c])) * 255.0f;
                        add[c] = v > 255.0f ? 255 : static_cast<u32>(v);
                    }
                    add[3] = 255;
                    break;
                }
                case 2: {
                    u16 h[4];
                    std::memcpy(h, p, 8);
                    for (int c = 0; c < 4; ++c) add[c] = clamp255(halfToFloat(h[c]) * 255.0f);
                    break;
                }
                default:
                    continue;  // the row is still marked and written back
            }
            u16* sums = mpRowBuffer + static_cast<size_t>(column) * 4;
            for (int c = 0; c < 4; ++c) sums[c] = static_cast<u16>(sums[c] + add[c]);
        }
        writeStoreRow(row, mpRowBuffer);
    }
}

bool sCapture::seekStore(u64 offset) {
    mpStore->seek(0, KzStream::FROM_BEGIN);
    // Offsets beyond the signed 32-bit range are reached in steps.
    while (offset > 0) {
        const u32 step = offset > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<u32>(offset);
        mpStore->seek(static_cast<s32>(step), KzStream::FROM_CURRENT);
        offset -= step;
    }
    return true;
}

bool sCapture::readStoreRow(s32 row, u16* out) {
    const u32 size = static_cast<u32>(mDstWidth) * 8;
    seekStore(static_cast<u64>(row) * size);
    return mpStore->read(out, size) == size;
}

bool sCapture::writeStoreRow(s32 row, const u16* in) {
    const u32 size = static_cast<u32>(mDstWidth) * 8;
    seekStore(static_cast<u64>(row) * size);
    return mpStore->write(in, size) == size;
}

void sCapture::outputRow(s32 row, u8* bgra, u32 divisor) {
    if (!mpRowStarted[row] || !readStoreRow(row, mpRowBuffer)) {
        std::memset(bgra, 0, static_cast<size_t>(mDstWidth) * 4);
        return;
    }
    // Each output pixel is divided by the renders and the source pixels that
    // went into it: on sides that do not halve evenly that is not always
    // the nominal 4 or 16.
    const u32 base = mMotionBlur * mAntiAliasing;
    const bool counted = mScaling == 1 || mScaling == 2;
    // The sums are red, green, blue and alpha, as the render core's formats
    // lay out their channels; files take blue, green, red.
    for (s32 x = 0; x < mDstWidth; ++x) {
        const u32 d = counted ? base * mCountX[static_cast<size_t>(x)] * mCountY[static_cast<size_t>(row)] : divisor;
        const u16* sums = mpRowBuffer + static_cast<size_t>(x) * 4;
        const u32 order[4] = {2, 1, 0, 3};
        for (int c = 0; c < 4; ++c) {
            const u32 v = d ? sums[order[c]] / d : 0;
            bgra[x * 4 + c] = static_cast<u8>(v > 255 ? 255 : v);
        }
    }
}

bool sCapture::fillBottomUp24(u8* data, u32 divisor) {
    std::vector<u8> bgra(static_cast<size_t>(mDstWidth) * 4);
    const u32 rowSize = rowSize24();
    for (s32 y = mDstHeight - 1, out = 0; y >= 0; --y, ++out) {
        outputRow(y, bgra.data(), divisor);
        u8* line = data + static_cast<size_t>(out) * rowSize;
        std::memset(line, 0, rowSize);
        for (s32 x = 0; x < mDstWidth; ++x) std::memcpy(line + x * 3, &bgra[static_cast<size_t>(x) * 4], 3);
    }
    return true;
}

bool sCapture::writeBmp(const char* name) {
    const u32 rowSize = rowSize24();
    u8 header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, rowSize * static_cast<u32>(mDstHeight) + 54);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, static_cast<u32>(mDstWidth));
    put32(header + 22, static_cast<u32>(mDstHeight));
    put16(header + 26, 1);
    put16(header + 28, 24);
    OutFile file(name);
    file.write(header, sizeof(header));
    std::vector<u8> bgra(static_cast<size_t>(mDstWidth) * 4);
    std::vector<u8> line(rowSize, 0);
    const u32 d = getDivisor();
    for (s32 y = mDstHeight - 1; y >= 0 && file.ok(); --y) {
        outputRow(y, bgra.data(), d);
        for (s32 x = 0; x < mDstWidth; ++x) std::memcpy(&line[static_cast<size_t>(x) * 3], &bgra[static_cast<size_t>(x) * 4], 3);
        file.write(line.data(), rowSize);
    }
    return file.close();
}

bool sCapture::writeTga(const char* name) {
    u8 header[18] = {};
    header[2] = 2;
    put16(header + 12, static_cast<u32>(mDstWidth));
    put16(header + 14, static_cast<u32>(mDstHeight));
    header[16] = 32;
    OutFile file(name);
    file.write(header, sizeof(header));
    std::vector<u8> bgra(static_cast<size_t>(mDstWidth) * 4);
    const u32 d = getDivisor();
    const bool linear = sRender::getInstance() && sRender::getInstance()->isLinearColor();
    for (s32 y = mDstHeight - 1; y >= 0 && file.ok(); --y) {
        outputRow(y, bgra.data(), d);
        for (s32 x = 0; x < mDstWidth; ++x) {
            u8* px = &bgra[static_cast<size_t>(x) * 4];
            if (mAlpha == 0) {
                px[3] = 255;
            } else if (mAlpha == 1) {
                // Alpha is how much the background covers: the colour is taken
                // back out of it and brought to full strength.
                const f32 a = static_cast<f32>(px[3]) / 255.0f;
                f32 c[3];
                for (int i = 0; i < 3; ++i) {
                    c[i] = static_cast<f32>(px[i]) / 255.0f;
                    if (linear) c[i] = std::pow(c[i], 2.2f);
                    if (a < 1.0f) c[i] /= 1.0f - a;
                }
                f32 largest = 1.0f;
                for (f32 v : c) largest = v > largest ? v : largest;
                for (int i = 0; i < 3; ++i) {
                    f32 v = c[i] / largest;
                    if (linear) v = std::pow(v, kGamma);
                    px[i] = static_cast<u8>(v * 255.0f);
                }
                px[3] = static_cast<u8>((1.0f - a) * 255.0f);
            }
        }
        file.write(bgra.data(), bgra.size());
    }
    return file.close();
}

bool sCapture::writeJpeg(const char* name) {
    if (!writeBmp(name)) return false;
    char folder[KzFile::PATH_SIZE];
    std::snprintf(folder, sizeof(folder), "%s", name);
    char* slash = std::strrchr(folder, '\\');
    if (slash) *slash = '\0';
    char temporary[KzFile::PATH_SIZE];
    const int length = std::snprintf(temporary, sizeof(temporary), "%s\\_temporary.bmp", slash ? folder : ".");
    if (length < 0 || length >= static_cast<int>(sizeof(temporary))) return false;
    if (fileExists(temporary)) deleteFile(temporary);
    if (!moveFile(name, temporary)) return false;
    bool saved = false;
    Gdiplus::GpImage* image = nullptr;
    if (Gdiplus::GdipLoadImageFromFile(media::widen(toSystemPath(temporary).c_str()).c_str(), &image) == Gdiplus::Ok) {
        saved = Gdiplus::GdipSaveImageToFile(image, media::widen(toSystemPath(name).c_str()).c_str(), &mJpegClsid,
                                             mpEncoderParams) == Gdiplus::Ok;
        Gdiplus::GdipDisposeImage(image);
    }
    if (!saved && fileExists(name)) deleteFile(name);
    deleteFile(temporary);
    return saved;
}

bool sCapture::writeAvi() {
    if (!mpAviCompressed) return false;
    const size_t size = static_cast<size_t>(rowSize24()) * mDstHeight;
    std::vector<u8> data(size);
    fillBottomUp24(data.data(), getDivisor());
    return SUCCEEDED(AVIStreamWrite(mpAviCompressed, mFrameNo, 1, data.data(), static_cast<LONG>(size), AVIIF_KEYFRAME,
                                    nullptr, nullptr));
}

bool sCapture::writeWmv() {
    if (!mpWriter) return false;
    const DWORD size = rowSize24() * static_cast<DWORD>(mDstHeight);
    INSSBuffer* sample = nullptr;
    if (FAILED(mpWriter->AllocateSample(size, &sample)) || !sample) return false;
    BYTE* data = nullptr;
    bool ok = SUCCEEDED(sample->GetBuffer(&data)) && data && SUCCEEDED(sample->SetLength(size));
    if (ok) {
        fillBottomUp24(data, getDivisor());
        const QWORD time = mFps > 0.0f ? static_cast<QWORD>(static_cast<f64>(mSubFrame / mSubFrameNum) * 10000000.0 / mFps) : 0;
        ok = SUCCEEDED(mpWriter->WriteSample(0, time, 0, sample));
    }
    sample->Release();
    return ok;
}

void sCapture::noteFailure(const char* what) {
    ++mFailedWrites;
    std::fprintf(stderr, "sCapture: could not write %s\n", what);
}

bool sCapture::writeFrame() {
    if (!mpStore) return false;
    char name[KzFile::PATH_SIZE];
    makeFileName(name);
    bool written = false;
    switch (mFormat) {
        case FORMAT_AVI: written = writeAvi(); break;
        case FORMAT_BMP: written = writeBmp(name); break;
        case FORMAT_TGA: written = writeTga(name); break;
        case FORMAT_WMV: written = writeWmv(); break;
        case FORMAT_JPEG: written = writeJpeg(name); break;
        default: break;
    }
    if (!written) noteFailure(mFormat == FORMAT_AVI || mFormat == FORMAT_WMV ? "a movie frame" : name);
    ++mFrameNo;
    std::memset(mpRowStarted, 0, static_cast<size_t>(mDstHeight));
    return written;
}
