#pragma once
// The Video for Windows stand-in: AVI files with one video stream of
// uncompressed DIB frames ("DIB "), written as RIFF AVI with an index. The
// compressor dialog is answered without a window: by default with the
// uncompressed handler and the dialog's default quality; tests may make it
// cancel or pick another handler.
#include <cstdint>

#include "platform/media/Types.h"

constexpr DWORD streamtypeVIDEO = makeFourCC('v', 'i', 'd', 's');
constexpr DWORD comptypeDIB = makeFourCC('D', 'I', 'B', ' ');
constexpr DWORD ICTYPE_VIDEO = makeFourCC('v', 'i', 'd', 'c');

constexpr UINT OF_WRITE = 0x00000001;
constexpr UINT OF_CREATE = 0x00001000;

constexpr DWORD AVIIF_KEYFRAME = 0x00000010;

constexpr DWORD AVICOMPRESSF_DATARATE = 0x00000002;
constexpr DWORD AVICOMPRESSF_KEYFRAMES = 0x00000004;
constexpr DWORD AVICOMPRESSF_VALID = 0x00000008;

constexpr DWORD ICMF_COMPVARS_VALID = 0x00000001;
constexpr UINT ICMF_CHOOSE_KEYFRAME = 0x0001;
constexpr UINT ICMF_CHOOSE_DATARATE = 0x0002;
constexpr LONG ICQUALITY_DEFAULT = -1;

constexpr HRESULT AVIERR_UNSUPPORTED = static_cast<HRESULT>(0x80044065u);
constexpr HRESULT AVIERR_BADFORMAT = static_cast<HRESULT>(0x80044066u);
constexpr HRESULT AVIERR_FILEWRITE = static_cast<HRESULT>(0x8004406Du);
constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x8004406Fu);
constexpr HRESULT AVIERR_NOCOMPRESSOR = static_cast<HRESULT>(0x80044071u);
constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0x8004406Au);

struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};

struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    void* lpFormat;
    DWORD cbFormat;
    void* lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

using HIC = void*;

// The compressor choice. Its pointer members make it larger than the
// platform's 64 bytes here; cbSize holds sizeof(COMPVARS).
struct COMPVARS {
    LONG cbSize;
    DWORD dwFlags;
    HIC hic;
    DWORD fccType;
    DWORD fccHandler;
    void* lpbiIn;
    void* lpbiOut;
    void* lpBitsOut;
    void* lpBitsPrev;
    LONG lFrame;
    LONG lKey;
    LONG lDataRate;
    LONG lQ;
    LONG lKeyCount;
    void* lpState;
    LONG cbState;
};

class IAVIFile;
class IAVIStream;
using PAVIFILE = IAVIFile*;
using PAVISTREAM = IAVIStream*;

void AVIFileInit();
void AVIFileExit();
HRESULT AVIFileOpenA(PAVIFILE* file, const char* fileName, UINT mode, CLSID* handler);
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);
ULONG AVIFileRelease(PAVIFILE file);
// Only the uncompressed handler ("DIB " or 0) exists: other handlers give
// AVIERR_NOCOMPRESSOR.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options, CLSID* handler);
// A 40-byte BITMAPINFOHEADER of 24 bits, no compression, positive height.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, void* format, LONG formatSize);
// One frame at `start` (frames before it that were never written are stored
// empty); the data must be one whole image.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);
ULONG AVIStreamRelease(PAVISTREAM stream);

BOOL ICCompressorChoose(HWND window, UINT flags, void* input, void* state, COMPVARS* choice, const char* title);
void ICCompressorFree(COMPVARS* choice);

namespace media::headless {

// How the next compressor dialogs answer: accept with the handler, or cancel.
void setCompressorChoice(bool accept, DWORD handler = comptypeDIB);
// Dialogs shown since the start of the process.
int compressorDialogCount();
// AVIFileInit calls not yet matched by AVIFileExit.
int aviInitDepth();

}  // namespace media::headless
