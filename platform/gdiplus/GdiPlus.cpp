#include "platform/gdiplus/GdiPlus.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace Gdiplus {

const GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
const GUID EncoderColorDepth = {0x66087055, 0xAD66, 0x4C7C, {0x9A, 0x18, 0x38, 0xA2, 0x31, 0x0B, 0x83, 0x37}};

// A loaded picture: top-down rows of blue, green, red.
class GpImage {
public:
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> pixels;
};

namespace {

const CLSID kBmpEncoder = {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const CLSID kJpegEncoder = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const GUID kBmpFormat = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const GUID kJpegFormat = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr UINT kMaxSide = 32768;

std::mutex gLock;
std::vector<std::uintptr_t> gTokens;
std::uintptr_t gNextToken = 1;
std::atomic<int> gLiveImages{0};
std::optional<Status> gSaveFailure;

struct EncoderText {
    const wchar_t* name;
    const wchar_t* extension;
    const wchar_t* mime;
};
const EncoderText kEncoderTexts[2] = {
    {L"Built-in BMP Codec", L"*.BMP;*.DIB;*.RLE", L"image/bmp"},
    {L"Built-in JPEG Codec", L"*.JPG;*.JPEG;*.JPE;*.JFIF", L"image/jpeg"},
};

bool started() {
    std::lock_guard<std::mutex> lock(gLock);
    return !gTokens.empty();
}

std::string systemName(const wchar_t* name) {
    std::string out;
    for (const wchar_t* p = name; *p; ++p) {
        const char c = static_cast<unsigned>(*p) <= 0xFF ? static_cast<char>(*p) : '?';
        out.push_back(c == '\\' ? '/' : c);
    }
    return out;
}

std::uint32_t readU32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t readU16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

Status saveBmp(const GpImage& image, std::FILE* file) {
    const std::uint32_t row = (image.width * 3 + 3) & ~3u;
    const std::uint64_t dataSize = static_cast<std::uint64_t>(row) * image.height;
    if (dataSize + 54 > 0xFFFFFFFFull) return ValueOverflow;
    std::vector<BYTE> header(54, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, static_cast<std::uint32_t>(dataSize + 54));
    put32(10, 54);
    put32(14, 40);
    put32(18, image.width);
    put32(22, image.height);
    header[26] = 1;
    header[28] = 24;
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return Win32Error;
    std::vector<BYTE> line(row, 0);
    for (UINT y = image.height; y-- > 0;) {
        std::memcpy(line.data(), &image.pixels[static_cast<std::size_t>(y) * image.width * 3], image.width * 3);
        if (std::fwrite(line.data(), 1, row, file) != row) return Win32Error;
    }
    return Ok;
}

Status saveJpeg(const GpImage& image, std::FILE* file, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<BYTE*>(&image.pixels[static_cast<std::size_t>(cinfo.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::ferror(file) ? Win32Error : Ok;
}

}  // namespace

Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void*) {
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    std::lock_guard<std::mutex> lock(gLock);
    *token = gNextToken++;
    gTokens.push_back(*token);
    return Ok;
}

void GdiplusShutdown(std::uintptr_t token) {
    std::lock_guard<std::mutex> lock(gLock);
    for (auto it = gTokens.begin(); it != gTokens.end(); ++it) {
        if (*it == token) {
            gTokens.erase(it);
            return;
        }
    }
}

Status GetImageEncodersSize(UINT* count, UINT* size) {
    if (!count || !size) return InvalidParameter;
    if (!started()) return GdiplusNotInitialized;
    *count = 2;
    *size = 2 * sizeof(ImageCodecInfo);
    return Ok;
}

Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) {
    if (!encoders) return InvalidParameter;
    if (!started()) return GdiplusNotInitialized;
    if (count != 2 || size < 2 * sizeof(ImageCodecInfo)) return InsufficientBuffer;
    const CLSID ids[2] = {kBmpEncoder, kJpegEncoder};
    const GUID formats[2] = {kBmpFormat, kJpegFormat};
    for (int i = 0; i < 2; ++i) {
        ImageCodecInfo info{};
        info.Clsid = ids[i];
        info.FormatID = formats[i];
        info.CodecName = kEncoderTexts[i].name;
        info.FilenameExtension = kEncoderTexts[i].extension;
        info.MimeType = kEncoderTexts[i].mime;
        info.Flags = 0x10007;  // encoder, decoder, built in
        info.Version = 1;
        encoders[i] = info;
    }
    return Ok;
}

Status GdipLoadImageFromFile(const wchar_t* fileName, GpImage** image) {
    if (!fileName || !image) return InvalidParameter;
    *image = nullptr;
    if (!started()) return GdiplusNotInitialized;
    std::FILE* file = std::fopen(systemName(fileName).c_str(), "rb");
    if (!file) return FileNotFound;
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    // Every size in the header is checked against the file before a pixel is read.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return UnknownImageFormat;
    const std::uint32_t dataOffset = readU32(&bytes[10]);
    const std::uint32_t infoSize = readU32(&bytes[14]);
    const std::int32_t width = static_cast<std::int32_t>(readU32(&bytes[18]));
    const std::int32_t rawHeight = static_cast<std::int32_t>(readU32(&bytes[22]));
    const std::uint16_t planes = readU16(&bytes[26]);
    const std::uint16_t bits = readU16(&bytes[28]);
    const std::uint32_t compression = readU32(&bytes[30]);
    if (infoSize < 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0) return UnknownImageFormat;
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return UnknownImageFormat;
    const std::uint32_t height = static_cast<std::uint32_t>(rawHeight < 0 ? -rawHeight : rawHeight);
    if (static_cast<UINT>(width) > kMaxSide || height > kMaxSide) return UnknownImageFormat;
    const std::uint64_t row = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    if (dataOffset < 14 + infoSize || dataOffset > bytes.size() || row * height > bytes.size() - dataOffset) {
        return UnknownImageFormat;
    }
    auto* loaded = new GpImage;
    loaded->width = static_cast<UINT>(width);
    loaded->height = height;
    loaded->pixels.resize(static_cast<std::size_t>(width) * height * 3);
    const UINT step = bits / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t source = rawHeight > 0 ? height - 1 - y : y;
        const BYTE* in = &bytes[dataOffset + source * row];
        BYTE* out = &loaded->pixels[static_cast<std::size_t>(y) * width * 3];
        for (std::int32_t x = 0; x < width; ++x) std::memcpy(out + x * 3, in + x * step, 3);
    }
    gLiveImages.fetch_add(1);
    *image = loaded;
    return Ok;
}

Status GdipSaveImageToFile(GpImage* image, const wchar_t* fileName, const CLSID* encoder,
                           const EncoderParameters* parameters) {
    if (!image || !fileName || !encoder) return InvalidParameter;
    if (!started()) return GdiplusNotInitialized;
    const bool jpeg = IsEqualGUID(*encoder, kJpegEncoder);
    if (!jpeg && !IsEqualGUID(*encoder, kBmpEncoder)) return FileNotFound;
    int quality = 75;
    if (parameters) {
        for (UINT i = 0; i < parameters->Count; ++i) {
            const EncoderParameter& p = parameters->Parameter[i];
            if (p.Type != EncoderParameterValueTypeLong || p.NumberOfValues != 1 || !p.Value) return InvalidParameter;
            const ULONG value = *static_cast<const ULONG*>(p.Value);
            if (IsEqualGUID(p.Guid, EncoderQuality)) {
                if (value > 100) return InvalidParameter;
                quality = static_cast<int>(value);
            } else if (IsEqualGUID(p.Guid, EncoderColorDepth)) {
                if (value != 24) return InvalidParameter;  // the pictures have 24 bits
            } else {
                return InvalidParameter;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (gSaveFailure) {
            Status s = *gSaveFailure;
            gSaveFailure.reset();
            return s;
        }
    }
    std::FILE* file = std::fopen(systemName(fileName).c_str(), "wb");
    if (!file) return Win32Error;
    Status status = jpeg ? saveJpeg(*image, file, quality) : saveBmp(*image, file);
    if (std::fclose(file) != 0 && status == Ok) status = Win32Error;
    return status;
}

Status GdipDisposeImage(GpImage* image) {
    if (!image) return InvalidParameter;
    delete image;
    gLiveImages.fetch_sub(1);
    return Ok;
}

}  // namespace Gdiplus

namespace gdiplus::headless {

int startupDepth() {
    std::lock_guard<std::mutex> lock(Gdiplus::gLock);
    return static_cast<int>(Gdiplus::gTokens.size());
}

int liveImages() { return Gdiplus::gLiveImages.load(); }

void failNextSave(Gdiplus::Status status) {
    std::lock_guard<std::mutex> lock(Gdiplus::gLock);
    Gdiplus::gSaveFailure = status;
}

}  // namespace gdiplus::headless
