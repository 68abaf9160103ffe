#pragma once
// Streams backed by files: KzFileStream presents a KzFile as a stream, and
// KzMemoryCachedStream keeps one page of data in memory and spills pages to
// a scratch file.
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"
#include "engine/core/KzTypes.h"

class KzFile;

class KzFileStream : public KzStream {
    KZ_DTI_DECLARE(KzFileStream)
public:
    KzFileStream() = default;
    // Over a file that the stream neither closes on destruction nor deletes.
    explicit KzFileStream(KzFile* file) : mFile(file) {}
    ~KzFileStream() override = default;

    bool isReadable() override;
    bool isWritable() override;
    // Readable or writable.
    bool isSeekable() override;
    bool isAsync() override;
    u32 tell() override;
    // Closes the file and forgets it (the KzFile object stays its owner's).
    void close() override;
    u32 read(void* buffer, u32 size) override;
    u32 readAsync(void* buffer, u32 size) override;
    void wait() override;
    bool isBusy() override;
    u32 write(const void* buffer, u32 size) override;
    u32 getSize() override;
    // Stream origins 0, 1, 2 are the file's 1, 2, 3: an offset from the end
    // is added to the size.
    u32 seek(s32 offset, u32 origin) override;

    virtual void setFile(KzFile* file) { mFile = file; }
    KzFile* getFile() const { return mFile; }

private:
    KzFile* mFile = nullptr;
};

// A stream that holds one page in memory; the other pages live in a scratch
// file created (mode 21, so emptied) on the first page change or flush. A
// stream without a scratch path keeps what fits one page: a read or write
// that would cross into another page stops at the page's end.
class KzMemoryCachedStream : public KzStream {
    KZ_DTI_DECLARE(KzMemoryCachedStream)
public:
    static constexpr u32 DEFAULT_PAGE_SIZE = 0x10000;

    KzMemoryCachedStream() = default;
    // A page size of 0 is taken as the default.
    KzMemoryCachedStream(u32 pageSize, const char* path);
    ~KzMemoryCachedStream() override;

    bool isReadable() override;
    bool isWritable() override;
    bool isSeekable() override;
    u32 tell() override { return mPosition; }
    // Writes the page back, frees it and closes the scratch file.
    void close() override;
    // Writes the page to the scratch file.
    void flush() override;
    u32 read(void* buffer, u32 size) override;
    u32 write(const void* buffer, u32 size) override;
    // Cuts the data to the size when that is smaller.
    void reserve(u32 size) override;
    u32 getSize() override { return mEnd; }
    // Within 0..size; a target past the end changes nothing. Moving to
    // another page writes this one back and loads that one; 0 (and no move)
    // when there is no scratch file to hold the pages.
    u32 seek(s32 offset, u32 origin) override;

    u32 getPageSize() const { return mPageSize; }
    const KzString& getPath() const { return mPath; }

private:
    // Creates the scratch file when there is none; false when it cannot be had.
    bool openFile();
    // Writes the whole page at its start; false without a writable file.
    bool writePage();
    // Copies up to `n` bytes between the page and `data` page by page; the
    // count moved.
    u32 walk(u8* readInto, const u8* writeFrom, u32 n);

    u8* mPage = nullptr;
    u32 mPosition = 0;
    u32 mPageSize = DEFAULT_PAGE_SIZE;
    u32 mPageStart = 0;
    u32 mEnd = 0;
    KzString mPath;
    KzFile* mFile = nullptr;
};
