// RIFF AVI files of uncompressed DIB frames.
#include "platform/media/Vfw.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/Internal.h"

namespace {

std::mutex gLock;
bool gAccept = true;
DWORD gHandler = comptypeDIB;
std::atomic<int> gDialogs{0};
std::atomic<int> gInitDepth{0};

void putU16(std::vector<BYTE>& out, std::uint32_t v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}
void putU32(std::vector<BYTE>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void setU32(std::vector<BYTE>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

class IAVIStream;

class IAVIFile : public media::detail::Counted<IUnknown> {
public:
    explicit IAVIFile(std::FILE* file) : mFile(file) {}
    ~IAVIFile() override;
    HRESULT createStream(const AVISTREAMINFOA& info, PAVISTREAM* stream);
    HRESULT setFormat(const BITMAPINFOHEADER& header);
    HRESULT writeFrame(LONG position, const void* data, DWORD size, DWORD flags);
    bool hasStream() const { return mHasStream; }

private:
    // Writes the headers; called at the first frame and again at the end
    // with the final counts.
    bool writeHeaders();
    bool writeChunk(DWORD id, const void* data, DWORD size);

    std::FILE* mFile;
    bool mHasStream = false;
    bool mHasFormat = false;
    bool mFailed = false;
    AVISTREAMINFOA mInfo{};
    BITMAPINFOHEADER mHeader{};
    long mMoviStart = 0;  // offset of the "movi" list's size field
    struct IndexEntry {
        DWORD flags;
        DWORD offset;
        DWORD size;
    };
    std::vector<IndexEntry> mIndex;
    DWORD mLargest = 0;
};

class IAVIStream : public media::detail::Counted<IUnknown> {
public:
    IAVIStream(IAVIFile* file, IAVIStream* source) : mFile(file), mSource(source) {
        mFile->AddRef();
        if (mSource) mSource->AddRef();
    }
    ~IAVIStream() override {
        if (mSource) mSource->Release();
        mFile->Release();
    }
    IAVIFile* file() const { return mFile; }

private:
    IAVIFile* mFile;
    IAVIStream* mSource;
};

IAVIFile::~IAVIFile() {
    if (mHasFormat && !mFailed) writeHeaders();
    std::fclose(mFile);
}

HRESULT IAVIFile::createStream(const AVISTREAMINFOA& info, PAVISTREAM* stream) {
    if (mHasStream) return AVIERR_UNSUPPORTED;  // one video stream per file
    if (info.fccType != streamtypeVIDEO || info.dwScale == 0 || info.dwRate == 0) return AVIERR_BADPARAM;
    mInfo = info;
    mHasStream = true;
    *stream = new IAVIStream(this, nullptr);
    return S_OK;
}

HRESULT IAVIFile::setFormat(const BITMAPINFOHEADER& header) {
    if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight <= 0 ||
        header.biWidth > 16384 || header.biHeight > 16384 || header.biPlanes != 1 || header.biBitCount != 24 ||
        header.biCompression != BI_RGB) {
        return AVIERR_BADFORMAT;
    }
    if (mHasFormat) {
        // The format cannot change once frames are stored.
        return std::memcmp(&header, &mHeader, sizeof(header)) == 0 ? S_OK : AVIERR_UNSUPPORTED;
    }
    mHeader = header;
    mHeader.biSizeImage = media::detail::dibRowSize(header.biWidth, 24) * static_cast<DWORD>(header.biHeight);
    mHasFormat = true;
    if (!writeHeaders()) {
        mFailed = true;
        return AVIERR_FILEWRITE;
    }
    return S_OK;
}

bool IAVIFile::writeHeaders() {
    const DWORD frames = static_cast<DWORD>(mIndex.size());
    std::vector<BYTE> h;
    auto fourcc = [&](const char* s) { h.insert(h.end(), s, s + 4); };
    fourcc("RIFF");
    putU32(h, 0);  // patched at the end
    fourcc("AVI ");
    fourcc("LIST");
    const std::size_t hdrlSize = h.size();
    putU32(h, 0);
    fourcc("hdrl");
    fourcc("avih");
    putU32(h, 56);
    putU32(h, static_cast<std::uint32_t>(static_cast<std::uint64_t>(1000000) * mInfo.dwScale / mInfo.dwRate));
    putU32(h, 0);  // largest data rate
    putU32(h, 0);
    putU32(h, 0x10);  // has an index
    putU32(h, frames);
    putU32(h, 0);
    putU32(h, 1);
    putU32(h, mLargest ? mLargest : mHeader.biSizeImage);
    putU32(h, static_cast<std::uint32_t>(mHeader.biWidth));
    putU32(h, static_cast<std::uint32_t>(mHeader.biHeight));
    for (int i = 0; i < 4; ++i) putU32(h, 0);
    fourcc("LIST");
    const std::size_t strlSize = h.size();
    putU32(h, 0);
    fourcc("strl");
    fourcc("strh");
    putU32(h, 56);
    putU32(h, mInfo.fccType);
    putU32(h, mInfo.fccHandler);
    putU32(h, mInfo.dwFlags);
    putU16(h, mInfo.wPriority);
    putU16(h, mInfo.wLanguage);
    putU32(h, mInfo.dwInitialFrames);
    putU32(h, mInfo.dwScale);
    putU32(h, mInfo.dwRate);
    putU32(h, mInfo.dwStart);
    putU32(h, frames);
    putU32(h, mHeader.biSizeImage);
    putU32(h, mInfo.dwQuality);
    putU32(h, 0);
    putU16(h, static_cast<std::uint16_t>(mInfo.rcFrame.left));
    putU16(h, static_cast<std::uint16_t>(mInfo.rcFrame.top));
    putU16(h, static_cast<std::uint16_t>(mInfo.rcFrame.right));
    putU16(h, static_cast<std::uint16_t>(mInfo.rcFrame.bottom));
    fourcc("strf");
    putU32(h, sizeof(BITMAPINFOHEADER));
    const auto* bytes = reinterpret_cast<const BYTE*>(&mHeader);
    h.insert(h.end(), bytes, bytes + sizeof(BITMAPINFOHEADER));
    char name[sizeof(mInfo.szName) + 1] = {};
    std::memcpy(name, mInfo.szName, sizeof(mInfo.szName));
    const DWORD nameLength = static_cast<DWORD>(std::strlen(name) + 1);
    fourcc("strn");
    putU32(h, nameLength);
    h.insert(h.end(), name, name + nameLength);
    if (nameLength & 1) h.push_back(0);
    setU32(h, strlSize, static_cast<std::uint32_t>(h.size() - strlSize - 4));
    setU32(h, hdrlSize, static_cast<std::uint32_t>(h.size() - hdrlSize - 4));
    fourcc("LIST");
    const std::size_t moviSize = h.size();
    putU32(h, 0);
    fourcc("movi");

    const bool closing = mMoviStart != 0;
    long moviBytes = 0;
    if (closing) {
        // Append the index, then rewrite the headers with the final sizes.
        if (std::fseek(mFile, 0, SEEK_END) != 0) return false;
        const long end = std::ftell(mFile);
        moviBytes = end - (mMoviStart + 4);
        std::vector<BYTE> index;
        const char* id = "00db";
        index.insert(index.end(), "idx1", "idx1" + 4);
        putU32(index, static_cast<std::uint32_t>(mIndex.size() * 16));
        for (const IndexEntry& e : mIndex) {
            index.insert(index.end(), id, id + 4);
            putU32(index, e.flags);
            putU32(index, e.offset);
            putU32(index, e.size);
        }
        if (std::fwrite(index.data(), 1, index.size(), mFile) != index.size()) return false;
        const long total = std::ftell(mFile);
        setU32(h, 4, static_cast<std::uint32_t>(total - 8));
        setU32(h, moviSize, static_cast<std::uint32_t>(moviBytes));
        if (static_cast<long>(h.size()) != mMoviStart + 8) return false;
    }
    if (std::fseek(mFile, 0, SEEK_SET) != 0) return false;
    if (std::fwrite(h.data(), 1, h.size(), mFile) != h.size()) return false;
    if (!closing) mMoviStart = static_cast<long>(moviSize);
    return std::fflush(mFile) == 0 && std::fseek(mFile, 0, SEEK_END) == 0;
}

bool IAVIFile::writeChunk(DWORD id, const void* data, DWORD size) {
    std::vector<BYTE> head;
    putU32(head, id);
    putU32(head, size);
    if (std::fwrite(head.data(), 1, head.size(), mFile) != head.size()) return false;
    if (size && std::fwrite(data, 1, size, mFile) != size) return false;
    if (size & 1) return std::fputc(0, mFile) != EOF;
    return true;
}

HRESULT IAVIFile::writeFrame(LONG position, const void* data, DWORD size, DWORD flags) {
    if (!mHasFormat || mFailed) return AVIERR_UNSUPPORTED;
    if (position < 0 || static_cast<std::size_t>(position) < mIndex.size()) return AVIERR_BADPARAM;
    if (size != mHeader.biSizeImage) return AVIERR_BADPARAM;
    const DWORD id = makeFourCC('0', '0', 'd', 'b');
    // Offsets in the index count from the "movi" fourcc.
    auto offsetNow = [&]() { return static_cast<DWORD>(std::ftell(mFile) - (mMoviStart + 4)); };
    while (mIndex.size() < static_cast<std::size_t>(position)) {
        const DWORD offset = offsetNow();
        if (!writeChunk(id, nullptr, 0)) {
            mFailed = true;
            return AVIERR_FILEWRITE;
        }
        mIndex.push_back(IndexEntry{0, offset, 0});
    }
    const DWORD offset = offsetNow();
    if (!writeChunk(id, data, size)) {
        mFailed = true;
        return AVIERR_FILEWRITE;
    }
    mIndex.push_back(IndexEntry{flags & AVIIF_KEYFRAME, offset, size});
    if (size > mLargest) mLargest = size;
    return S_OK;
}

void AVIFileInit() { gInitDepth.fetch_add(1); }

void AVIFileExit() {
    if (gInitDepth.load() > 0) gInitDepth.fetch_sub(1);
}

HRESULT AVIFileOpenA(PAVIFILE* file, const char* fileName, UINT mode, CLSID*) {
    if (!file || !fileName) return AVIERR_BADPARAM;
    *file = nullptr;
    if (gInitDepth.load() == 0) return AVIERR_UNSUPPORTED;
    if ((mode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE)) return AVIERR_UNSUPPORTED;  // writing only
    std::string path(fileName);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (!f) return AVIERR_FILEOPEN;
    *file = new IAVIFile(f);
    return S_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info) {
    if (!file || !stream || !info) return AVIERR_BADPARAM;
    *stream = nullptr;
    return file->createStream(*info, stream);
}

ULONG AVIFileRelease(PAVIFILE file) { return file ? file->Release() : 0; }

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options, CLSID*) {
    if (!compressed || !source || !options) return AVIERR_BADPARAM;
    *compressed = nullptr;
    if (options->fccHandler != comptypeDIB && options->fccHandler != 0) return AVIERR_NOCOMPRESSOR;
    *compressed = new IAVIStream(source->file(), source);
    return S_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG, void* format, LONG formatSize) {
    if (!stream || !format || formatSize < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) return AVIERR_BADPARAM;
    BITMAPINFOHEADER header;
    std::memcpy(&header, format, sizeof(header));
    return stream->file()->setFormat(header);
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten) {
    if (samplesWritten) *samplesWritten = 0;
    if (bytesWritten) *bytesWritten = 0;
    if (!stream || !buffer || samples != 1 || bufferSize <= 0) return AVIERR_BADPARAM;
    HRESULT hr = stream->file()->writeFrame(start, buffer, static_cast<DWORD>(bufferSize), flags);
    if (SUCCEEDED(hr)) {
        if (samplesWritten) *samplesWritten = 1;
        if (bytesWritten) *bytesWritten = bufferSize;
    }
    return hr;
}

ULONG AVIStreamRelease(PAVISTREAM stream) { return stream ? stream->Release() : 0; }

BOOL ICCompressorChoose(HWND, UINT, void*, void*, COMPVARS* choice, const char*) {
    gDialogs.fetch_add(1);
    if (!choice || choice->cbSize != static_cast<LONG>(sizeof(COMPVARS))) return FALSE;
    std::lock_guard<std::mutex> lock(gLock);
    if (!gAccept) return FALSE;
    choice->dwFlags |= ICMF_COMPVARS_VALID;
    choice->fccType = ICTYPE_VIDEO;
    choice->fccHandler = gHandler;
    if (choice->lQ == 0) choice->lQ = ICQUALITY_DEFAULT;
    return TRUE;
}

void ICCompressorFree(COMPVARS* choice) {
    if (!choice) return;
    choice->hic = nullptr;
    choice->dwFlags &= ~ICMF_COMPVARS_VALID;
}

namespace media::headless {

void setCompressorChoice(bool accept, DWORD handler) {
    std::lock_guard<std::mutex> lock(gLock);
    gAccept = accept;
    gHandler = handler;
}

int compressorDialogCount() { return gDialogs.load(); }

int aviInitDepth() { return gInitDepth.load(); }

}  // namespace media::headless
