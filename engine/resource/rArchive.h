#pragma once
// rArchive: one "arc" file that packs many resources of any class, each a
// zlib stream. Loading it creates, registers and loads every member under its
// own key and holds one reference on each; releasing the archive releases
// them. The "ARCS" form packs no data but lists the keys of resources that
// must already be loaded; holding it keeps them alive.
//
// File layout (little-endian):
//   header  u32 tag ("ARC\0" or "ARCS"), u16 version 7, u16 member count n
//   "ARC":  n entries of 80 bytes: char path[64] (NUL-terminated), u32 class
//           id, u32 packed size, u32 unpacked size (bits 0-28) | q << 29,
//           u32 offset of the member's zlib stream; then the members' data in
//           entry order
//   "ARCS": n u64 resource keys
//
// The entry table is outside input: it must fit the file (offsets at or past
// the table, in order, without overlap, inside the file) before any member is
// touched; a table that does not fails the load and says why (getError).
//
// Members are decoded on the loading thread (DecompressStream, double
// buffered 128 KiB blocks) when the archive has mAttr 0x200, the stream is
// not an asynchronous file stream, or the archive has more members than the
// decompression workers' job table holds; otherwise by the workers.
#include "engine/core/KzStream.h"
#include "engine/resource/cResource.h"

struct z_stream_s;

class rArchive : public cResource {
    KZ_DTI_DECLARE(rArchive)
public:
    static constexpr u32 TAG_ARC = 0x00435241;   // "ARC\0"
    static constexpr u32 TAG_ARCS = 0x53435241;  // "ARCS"
    static constexpr u16 VERSION = 7;
    static constexpr u32 HEADER_SIZE = 8;
    static constexpr u32 ENTRY_SIZE = 80;
    static constexpr u32 ENTRY_PATH_SIZE = 64;
    static constexpr u32 KEY_SIZE = 8;
    static constexpr u32 MEMBER_MAX = 0xFFFF;
    static constexpr u32 UNPACKED_MASK = 0x1FFFFFFF;  // 512 MiB - 1 at most
    static constexpr u32 QUALITY_SHIFT = 29;
    static constexpr u32 BLOCK_SIZE = 128u << 10;
    static constexpr u32 COMPRESS_BUFFER_SIZE = 4096;
    static constexpr int COMPRESS_LEVEL = 6;

    // One entry of a packed archive, read field by field.
    struct Entry {
        char mPath[ENTRY_PATH_SIZE];
        u32 mClassId;
        u32 mPackedSize;
        u32 mUnpackedSize;
        u32 mQuality;  // the adjustment q, 0-7
        u32 mOffset;
    };

    // Reads the 8-byte header; false (and the reason) when it is short, its
    // tag is neither form's or its version is not 7.
    static bool readHeader(KzStream* stream, u32* tag, u32* count, const char** error);
    // Reads n entries and checks them against a file of `fileSize` bytes:
    // every path NUL-terminated and acceptable as a resource path, every
    // offset at or past the end of the table, in entry order without overlap,
    // and every member's data inside the file. False and the reason otherwise.
    static bool readEntries(KzStream* stream, u32 count, u32 fileSize, Entry* out, const char** error);
    // Quality of a member: clamp(archive quality + q - 2, 0, 4).
    static u32 memberQuality(u32 archiveQuality, u32 q);

    rArchive();
    ~rArchive() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "arc"; }
    bool load(KzStream* stream) override;
    void unload() override;

    u32 getResourceNum() const { return mResourceNum; }
    // Member i, null when it was not loaded (an unknown class on the
    // parallel path, a key of the key list that is not loaded).
    cResource* getResource(u32 index) const { return index < mResourceNum ? mpResources[index] : nullptr; }
    // Sum of the loaded members' sizes; a member that is itself an archive
    // counts 8 + 8 per member.
    u32 getTotalSize() const;
    u64 getUnpackedTotal() const { return mUnpackedTotal; }
    u64 getUnpackedDone() const { return mUnpackedDone; }
    // Why the last load failed; empty after a successful one.
    const char* getError() const { return mError; }

    // The stream a member's load reads on the loading thread: unpacks the
    // member's zlib stream out of the archive file, which it reads in 128 KiB
    // blocks at multiples of 128 KiB into two buffers, reading the next block
    // ahead. A member whose data starts in a block already read (by the
    // previous member) reads nothing again.
    class DecompressStream : public KzStream {
        KZ_DTI_DECLARE(DecompressStream)
    public:
        DecompressStream() = default;
        // Over a seekable archive stream, which it never closes.
        explicit DecompressStream(KzStream* file);
        ~DecompressStream() override;

        // Starts a member: its packed data at `offset` of the file. False
        // when the stream cannot serve it.
        bool setMember(u32 offset, u32 packedSize, u32 unpackedSize);
        bool isReadable() override { return true; }
        u32 tell() override { return mPosition; }
        u32 getSize() override { return mUnpackedSize; }
        // Up to n unpacked bytes of the member. A member whose data ends
        // early gives what it produced and counts as failed; a zlib data
        // error gives 0.
        u32 read(void* buffer, u32 size) override;
        // Ends the member's inflate stream and flushes the file stream.
        void close() override;
        bool hasFailed() const { return mFailed; }
        // Inflates whatever is left of the member and checks that its zlib
        // stream ends, with its check value, exactly at the unpacked size.
        bool finish();

    private:
        // Hands inflate the next piece of the member's packed data.
        bool takeInput();
        void startReadAhead(u32 block);

        KzStream* mpFile = nullptr;
        u32 mFileSize = 0;
        u8* mpBuffer[2] = {};
        u32 mFilled[2] = {};
        u32 mBlock[2] = {NO_BLOCK, NO_BLOCK};  // file position of each buffer's block
        s32 mPendingBuffer = -1;                // buffer a read-ahead is filling
        u32 mCurrent = 0;                       // buffer being read from
        u32 mPosition = 0;
        u32 mUnpackedSize = 0;
        u32 mPackedSize = 0;
        u32 mDataOffset = 0;
        u32 mInput = 0;  // file position of the next packed byte to hand to inflate
        z_stream_s* mpZ = nullptr;
        bool mEnded = false;
        bool mFailed = false;
        static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;
    };

    // Deflates what is written to it (level 6) into a target stream, 4,096
    // bytes at a time:
    //
    //   rArchive::CompressStream packed;
    //   packed.open(&file);          // attaches the target
    //   packed.write(data, size);
    //   packed.close();              // finishes the zlib stream, flushes
    class CompressStream : public KzStream {
        KZ_DTI_DECLARE(CompressStream)
    public:
        CompressStream() = default;
        ~CompressStream() override;
        // Attaches the target and starts a zlib stream; false when zlib
        // cannot start.
        bool open(KzStream* target);
        bool isWritable() override { return mpZ != nullptr; }
        // Bytes written into it.
        u32 tell() override { return mWritten; }
        // n, or 0 on a zlib error or a target that took less than given.
        u32 write(const void* buffer, u32 size) override;
        // Finishes the zlib stream, writes what is buffered, ends the stream
        // and flushes the target.
        void close() override;
        bool hasFailed() const { return mFailed; }

    private:
        bool drain(bool all);

        u8 mBuffer[COMPRESS_BUFFER_SIZE] = {};
        KzStream* mpTarget = nullptr;
        z_stream_s* mpZ = nullptr;
        u32 mWritten = 0;
        bool mFailed = false;
    };

private:
    bool fail(const char* error);
    bool loadKeys(KzStream* stream);
    bool loadPacked(KzStream* stream, u32 count);
    bool decodeHere(KzStream* stream, const Entry* entries);
    bool decodeParallel(KzStream* stream, const Entry* entries);
    u32 getTotalSizeValue() const { return getTotalSize(); }
    u32 getResourceNumValue() const { return mResourceNum; }

    cResource** mpResources = nullptr;
    u32 mResourceNum = 0;
    u64 mUnpackedTotal = 0;
    u64 mUnpackedDone = 0;
    f32 mElapsedTime = 0.0f;
    char mError[256] = {};
};
