#pragma once
// Files of the operating system, directory listings and the file and folder
// helpers.
//
// Paths are in the engine's own form (backslashes, either slash accepted) and
// become the system's form only when the system is called. Failing to open,
// read or write a file is fatal ("Failed open file. %s %d\n" through
// fatalError); callers that expect a missing file test fileExists first.
// Sizes and offsets are unsigned 32-bit: files up to 4 GiB minus one byte.
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/core/KzTypes.h"

class KzFile : public KzObject {
    KZ_DTI_DECLARE(KzFile)
public:
    // Open modes.
    enum : u32 {
        MODE_CLOSED = 16,
        MODE_READ = 17,                  // read an existing file
        MODE_READ_ASYNC = 18,            // read an existing file in 2,048-byte blocks
        MODE_WRITE = 19,                 // write a new or emptied file
        MODE_WRITE_OPEN = 20,            // write a file, created when missing
        MODE_READ_WRITE = 21,            // read and write a new or emptied file
        MODE_READ_WRITE_OPEN = 22,       // read and write a file, created when missing
    };
    // Seek origins.
    enum : u32 {
        ORIGIN_BEGIN = 1,
        ORIGIN_CURRENT = 2,
        ORIGIN_END = 3,  // the offset is added to the size
    };
    static constexpr u32 PATH_SIZE = 260;
    static constexpr u32 BLOCK_SIZE = 2048;

    KzFile();
    // Opens when a path is given (fatal when that fails).
    KzFile(const char* path, u32 mode);
    ~KzFile() override;

    // Opens the file in the mode; fatal when it cannot be opened (a missing
    // file in mode 17 or 18, a mode outside 17 to 22, a folder). True.
    virtual bool open(const char* path, u32 mode);
    // Closes: handle invalid, path empty, mode 16, position and size 0.
    virtual void close();
    // Bytes read; fewer at the end of the file. Outside mode 18 a failed read
    // is fatal; in mode 18 a failed block read ends the read early, and the
    // count says how many bytes are really in the buffer.
    virtual u32 read(void* buffer, u32 size);
    // Mode 18: the same as read, completed before the call returns, so the
    // count is the real outcome. Other modes: read.
    virtual u32 readAsync(void* buffer, u32 size);
    virtual void wait();
    virtual bool isBusy();
    // Bytes written; a failed write is fatal.
    virtual u32 write(const void* buffer, u32 size);
    virtual u32 seek(s32 offset, u32 origin);
    virtual u32 tell();
    virtual u32 getSize();
    // Sets the end of the file; the position stays.
    virtual void setSize(u32 size);
    virtual bool isReadable() { return isReadableMode(mMode); }
    virtual bool isWritable() { return isWritableMode(mMode); }
    virtual bool isAsync() { return isAsyncMode(mMode); }
    virtual bool isReadableMode(u32 mode);
    virtual bool isWritableMode(u32 mode);
    virtual bool isAsyncMode(u32 mode);

    bool isOpen() const { return mHandle >= 0; }
    u32 getMode() const { return mMode; }
    const char* getPath() const { return mPath; }
    // The system's error number after the most recent call (0 for none).
    u32 getLastError() const { return mLastError; }

    class FileInfo;

    // Reads up to `size` bytes at `offset` without moving the position and
    // without recording an error: other threads may read the same open file
    // at the same time. The bytes read (fewer at the end of the file or on
    // an error).
    u32 readShared(u32 offset, void* dst, u32 size) const;

private:
    // Mode 18: reads through 2,048-byte blocks at the kept position.
    u32 readBlocks(u8* dst, u32 n, bool direct);
    // Reads up to `size` bytes at `offset` without moving the file pointer;
    // the bytes read (fewer at the end of the file or on an error).
    u32 readAt(u32 offset, void* dst, u32 size);

    int mHandle = -1;
    u32 mMode = MODE_CLOSED;
    u32 mSize = 0;
    u32 mPosition = 0;
    char mPath[PATH_SIZE] = {};
    bool mPending = false;
    u8* mScratch = nullptr;
    u32 mLastError = 0;
};

// One entry of a directory listing.
class KzFile::FileInfo : public KzObject {
    KZ_DTI_DECLARE(FileInfo)
public:
    // mAttr bits.
    enum : u32 {
        ATTR_DIRECTORY = 1,
        ATTR_ARCHIVE = 2,
        ATTR_HIDDEN = 4,
        ATTR_NORMAL = 8,
        ATTR_READONLY = 0x10,
        ATTR_SYSTEM = 0x20,
    };

    FileInfo();
    ~FileInfo() override;

    // mName, mSize, mAttr, Type, mCreation, mLastAccess, mLastWrite, all read-only.
    void createProperty(KzPropertyList* list) override;

    // With a pattern ("folder\*", "folder\*.arc"; '*' and '?' match any
    // text and any one character, without regard to case) starts a new
    // listing and reads its first entry; with null reads the next entry.
    // False when the listing cannot start, when none is open, and at its end.
    bool find(const char* pattern);
    // Ends the listing.
    void closeSearch();

    // The entry's name in the engine's form (see fromSystemPath): joined to
    // the listed folder, it opens the entry again.
    const KzString& getName() const { return mName; }
    u64 getSizeBytes() const { return mSize; }
    u32 getAttr() const { return mAttr; }
    // "Folder" for a folder; otherwise the text after the first dot of the
    // name, empty when there is none or the name starts with one.
    const char* getType() const;
    u64 getCreation() const { return mCreation; }
    u64 getLastAccess() const { return mLastAccess; }
    u64 getLastWrite() const { return mLastWrite; }
    u32 getLastError() const { return mLastError; }

private:
    struct Search;
    bool readEntry();

    u64 mSize = 0;
    KzString mName;
    u32 mAttr = 0;
    u64 mCreation = 0;
    u64 mLastAccess = 0;
    u64 mLastWrite = 0;
    Search* mSearch = nullptr;
    u32 mLastError = 0;
};

// ---- Helpers ------------------------------------------------------------------

// The system's error number after the helpers' most recent system call, per thread.
extern thread_local u32 fileLastError;

// Copies the path into `holder` (KzFile::PATH_SIZE bytes) and returns it. The
// holder is left empty, so the call that follows fails, when two separators
// ('\' or '/') follow each other after an optional leading pair of
// backslashes, or when the path does not fit.
char* checkPath(char* holder, const char* path);
// True when the path names a file or folder.
bool fileExists(const char* path);
// Creates the folder; false when the path exists already or creating failed.
bool createDirectory(const char* path);
bool deleteFile(const char* path);
// Moves (renames) a file or folder; false when the target exists.
bool moveFile(const char* from, const char* to);
// Copies a file, overwriting the target.
bool copyFile(const char* from, const char* to);
// The remembered current folder (the process's current folder until one is set).
const char* getCurrentFolder();
// Makes the path the process's current folder; it is remembered only when
// that worked.
bool setCurrentFolder(const char* path);
// The current user's local application-data folder (empty when unknown).
const char* getLocalAppDataFolder();
// True when the last getLocalAppDataFolder found a data folder whose path
// does not fit its holder (it then answered empty).
bool isLocalAppDataFolderTooLong();
// Creates every missing folder on the way to the folder part of the path
// (the text after the last backslash is a file name and is never created).
// True when that folder exists afterwards.
bool createFolders(const char* path);
// Deletes a folder with everything in it. True when it is gone (also when it
// never existed).
bool deleteFolderTree(const char* path);
// Hour, minute and second of a calendar time in local time.
s32 timeGetHour(u64 time);
s32 timeGetMinute(u64 time);
s32 timeGetSecond(u64 time);
