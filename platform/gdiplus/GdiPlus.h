#pragma once
// The GDI+ stand-in: start-up, the list of image encoders, and images loaded
// from BMP files that are saved with an encoder. Encoders: BMP ("image/bmp")
// and JPEG ("image/jpeg", on libjpeg-turbo, with the quality parameter).
#include <cstdint>

#include "platform/com/Com.h"

namespace Gdiplus {

enum Status : std::int32_t {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    FileNotFound = 10,
    ValueOverflow = 11,
    UnknownImageFormat = 13,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

struct GdiplusStartupInput {
    std::uint32_t GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const wchar_t* CodecName;
    const wchar_t* DllName;
    const wchar_t* FormatDescription;
    const wchar_t* FilenameExtension;
    const wchar_t* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

constexpr ULONG EncoderParameterValueTypeLong = 4;

struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};

struct EncoderParameters {
    UINT Count;
    EncoderParameter Parameter[1];
};

extern const GUID EncoderQuality;
extern const GUID EncoderColorDepth;

class GpImage;

// Version 1 only; the token identifies the start-up for the shutdown.
Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(std::uintptr_t token);

Status GetImageEncodersSize(UINT* count, UINT* size);
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);

// Loads an uncompressed BMP of 24 or 32 bits per pixel (either row order).
// Malformed files give UnknownImageFormat.
Status GdipLoadImageFromFile(const wchar_t* fileName, GpImage** image);
Status GdipSaveImageToFile(GpImage* image, const wchar_t* fileName, const CLSID* encoder,
                           const EncoderParameters* parameters);
Status GdipDisposeImage(GpImage* image);

}  // namespace Gdiplus

namespace gdiplus::headless {
// Start-ups not yet shut down.
int startupDepth();
// Images alive now.
int liveImages();
// The next save fails with this status.
void failNextSave(Gdiplus::Status status);
}  // namespace gdiplus::headless
