#pragma once
// Sound sources: resources holding encoded sound data. rSoundSource is the
// abstract base, rSoundSourcePC the concrete base of this platform; the two
// readers ("xsew" MS-ADPCM, "sngw" Ogg Vorbis) derive from it.
//
// A source is loaded in one of three ways: from a file stream it keeps only
// the path and reads its file on demand (streamed); from a memory stream it
// borrows the caller's buffer, which must outlive the source; from any other
// stream it copies the data into a buffer of its own. Every user brackets its
// reads with open and close and reads through its own byte cursor (null
// means the default cursor):
//
//   u32 cursor = 0;
//   source->open();
//   source->seekDataTop(&cursor);
//   u32 got = source->read(buffer, size, &cursor);
//   source->close();
//
// open, close, load and loadToMemory take the source's lock; read relies on
// the caller holding it (lockSource) or being the only user of its cursor.
// The file of a streamed source is open exactly while the open count is
// above 0.
#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/resource/cResource.h"
#include "platform/win32/Kernel.h"

struct OggVorbis_File;
class rSoundSource;

// The stream of a streamed source: a file stream that owns its own file.
class cSoundFileStream : public KzFileStream {
    KZ_DTI_DECLARE(cSoundFileStream)
public:
    cSoundFileStream() = default;
    ~cSoundFileStream() override { close(); }
    // Opens the file for reading and attaches it; false when it is missing.
    bool openFile(const char* path);
    // Reads at an offset in one positioned read (no seek); the bytes read.
    u32 readAt(u32 offset, void* destination, u32 size) const {
        const KzFile* file = getFile();
        return file ? file->readShared(offset, destination, size) : 0;
    }

private:
    KzFile mOwnFile;
};

class rSoundSource : public cResource {
    KZ_DTI_DECLARE(rSoundSource)
public:
    enum : u32 {
        FORMAT_NONE = 0,
        FORMAT_MSADPCM = 2,
        FORMAT_OGG_VORBIS = 3,
    };
    static constexpr u16 MARKER_NONE = 0xFFFF;
    // Marker ids from this one up are kept but not indexed.
    static constexpr u32 MARKER_ID_LIMIT = 127;
    static constexpr u32 NO_LOOP = 0xFFFFFFFF;

    struct Period {
        s32 first;
        s32 second;
    };
    struct Marker {
        u8 id;
        u32 position;  // sample frames
    };
    struct TimeStamp {
        u16 year;
        u8 month, day, hour, minute, second;
    };
    // The information block other code copies as one record.
    struct SourceInfo {
        u32 Channels;
        u32 BitPerSample;
        u32 BitRate;
        u32 SampleRate;
        f32 Duration;
        u32 Format;
        u32 FileSize;
        u32 Samples;
        u32 LoopStart;
        u32 LoopEnd;  // exclusive; equal to LoopStart: no loop
        u32 DataSize;
        u32 MarkerNum;
        u32 PeriodNum;
        Period* pPeriods;
    };
    // What libvorbisfile hands back to a source's callbacks: the source and
    // the user's byte cursor (null: the default cursor).
    struct DecoderSource {
        rSoundSource* source;
        u32* cursor;
    };
    // One call to decode.
    struct DecodeRequest {
        u8* buffer;
        u32 position;     // sample frame, read and advanced
        u32 decoded;      // frames decoded by the call
        u32 bufferIndex;  // carried for the caller
        u32 bufferSize;   // bytes
        OggVorbis_File* decoder;
    };

    rSoundSource();
    ~rSoundSource() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return ""; }
    bool load(KzStream* stream) override;

    // ---- Own operations, in slot order ----
    virtual void rewind(u32* cursor);
    virtual bool loadToMemory();
    virtual u32 seekDataTop(u32* cursor);
    virtual u32 seekLoopTop(u32* cursor);
    virtual u32 getChannels() { return mInfo.Channels; }
    virtual u32 getLoopTopOffset() { return 0; }
    virtual u32 getReservedValue() { return 0; }
    virtual u32 getDataOffset() { return 0; }
    virtual bool testReservedPair(u32, u32) { return false; }
    virtual void setReservedValue(u32) {}
    virtual bool testReservedValue(u32) { return false; }
    virtual u32 getReservedCount() { return 0; }
    virtual void setReservedMode(u32) {}
    // The data address (memory buffer plus data offset) and the length in
    // frames, each only when asked for.
    virtual bool getData(const u8** data, u32* samples, u32 unused);
    virtual void setReservedFlag(u32) {}
    virtual u32 getSamples(u32 unused) { return mInfo.Samples; }
    virtual u32 getBytes(u32 frames) { return mInfo.BitPerSample * mInfo.Channels * frames / 8; }
    virtual u32 getReservedOffset(u32) { return 0; }
    // The class that tells the sound system which kind of voice to build.
    virtual const KzDTI* getSourceType() { return &rSoundSource::DTI; }
    virtual bool isQualityLevel(u32 level) { return true; }
    virtual bool readHeader() { return false; }
    virtual bool decode(DecodeRequest* request) { return false; }

    // ---- Users ----
    bool open();
    bool close();
    // Bytes read at the cursor, which advances; 0 while not open.
    u32 read(void* destination, u32 count, u32* cursor);
    void lockSource() { EnterCriticalSection(&mLock); }
    void unlockSource() { LeaveCriticalSection(&mLock); }
    SourceInfo* getInfo() { return &mInfo; }
    const SourceInfo* getInfo() const { return &mInfo; }

    // ---- Markers (positions in sample frames; numbers are u16) ----
    u16 findMarkerById(u32 id) const;
    // The next marker at or after the position, wrapping through the loop.
    u16 findMarkerByPosition(u32 position) const;
    u32 getMarkerPosition(u32 number) const;
    const Marker* getMarkers() const { return mpMarkers; }

    bool hasLoop() const { return mInfo.LoopStart != mInfo.LoopEnd; }
    bool isOpen() const { return mOpenCount > 0; }
    s32 getOpenCount() const { return mOpenCount; }
    bool isStreamed() const { return mpFileStream != nullptr; }
    bool isInMemory() const { return mpMemory != nullptr; }
    u32 getVersion() const { return mVersion; }
    const TimeStamp& getTimeStamp() const { return mTimeStamp; }
    u32 getDefaultCursor() const { return mDefaultCursor; }
    // The given cursor, or the default cursor for null.
    u32& cursorOf(u32* cursor) { return cursor ? *cursor : mDefaultCursor; }

protected:
    // Sets the cursor to min(target, last byte) while open and answers it;
    // answers the target unmoved while not open.
    u32 moveCursor(u32* cursor, u32 target);
    // Zeroed blocks from the heap of sound sources (null on failure).
    static void* allocateBlock(u64 size);
    static void freeBlock(void* block);
    // Frees the buffer (when owned) and the file stream.
    void releaseData();
    // Empties the source: data, markers, periods and information.
    virtual void clearSource();
    // Builds the marker index; false without markers or memory for it.
    bool buildMarkerIndex();
    void freeMarkers();
    void freePeriods();

    SourceInfo mInfo{};
    u32 mStreamPosition = 0;
    u8* mpMemory = nullptr;
    u32 mMemorySize = 0;
    u32 mDefaultCursor = 0;
    CRITICAL_SECTION mLock;
    cSoundFileStream* mpFileStream = nullptr;
    s32 mOpenCount = 0;
    bool mOwnsBuffer = false;
    TimeStamp mTimeStamp{};
    u32 mVersion = 0;
    Marker* mpMarkers = nullptr;
    u16* mpMarkerIndex = nullptr;
    u16 mMarkerIndexSize = 0;

private:
    u16 findMarkerFrom(u32 position, bool mayWrap) const;
    u16 wrapFromMarker(u32 marker, bool mayWrap) const;
};

class rSoundSourcePC : public rSoundSource {
    KZ_DTI_DECLARE(rSoundSourcePC)
public:
    const char* getExtension() override { return ""; }
};
