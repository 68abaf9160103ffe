#include "engine/core/KzFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzPath.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzLocalTimeCache.h"

KZ_DTI_DEFINE(KzFile, KzObject, 0, 0);
KZ_DTI_DEFINE_NAMED(KzFile::FileInfo, "KzFile::FileInfo", KzObject, 0, 0, true);

thread_local u32 fileLastError = 0;

namespace {

constexpr char FAILED_OPEN[] = "Failed open file. %s %d\n";

KzAllocator* fileTemporaryAllocator() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

// Shift-JIS lead bytes: the byte after one belongs to the same character.
bool isLeadByte(char c) {
    const u8 b = static_cast<u8>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

u32 clampSize(off_t size) { return size < 0 ? 0 : size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<u32>(size); }

u32 errnoValue() { return static_cast<u32>(errno); }

// Copies at most `size` - 1 bytes; false (and an empty holder) when the text does not fit.
bool copyFitting(char* holder, size_t size, const std::string& text) {
    if (text.size() + 1 > size) {
        holder[0] = '\0';
        return false;
    }
    std::memcpy(holder, text.c_str(), text.size() + 1);
    return true;
}

// Logical sector size of the volume that holds the folder, from the block
// device behind it; false when the system cannot tell.
bool sectorSize(const std::string& folder, u32& bytes) {
    struct stat st;
    if (::stat(folder.empty() ? "/" : folder.c_str(), &st) != 0) return false;
    const unsigned major = ::major(st.st_dev), minor = ::minor(st.st_dev);
    char name[96];
    for (const char* where : {"queue", "../queue"}) {
        std::snprintf(name, sizeof(name), "/sys/dev/block/%u:%u/%s/logical_block_size", major, minor, where);
        if (FILE* f = std::fopen(name, "r")) {
            unsigned value = 0;
            const bool ok = std::fscanf(f, "%u", &value) == 1 && value != 0;
            std::fclose(f);
            if (ok) {
                bytes = value;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---- KzFile -------------------------------------------------------------------

KzFile::KzFile() = default;

KzFile::KzFile(const char* path, u32 mode) {
    if (path) open(path, mode);
    mLastError = 0;
}

KzFile::~KzFile() { close(); }

bool KzFile::isReadableMode(u32 mode) {
    return mode == MODE_READ || mode == MODE_READ_ASYNC || mode == MODE_READ_WRITE || mode == MODE_READ_WRITE_OPEN;
}

bool KzFile::isWritableMode(u32 mode) {
    return mode == MODE_WRITE || mode == MODE_WRITE_OPEN || mode == MODE_READ_WRITE || mode == MODE_READ_WRITE_OPEN;
}

bool KzFile::isAsyncMode(u32 mode) { return mode == MODE_READ_ASYNC; }

bool KzFile::open(const char* path, u32 mode) {
    close();
    if (!path) path = "";
    if (mode == MODE_READ_ASYNC) {
        // Block reads of 2,048 bytes need sectors no larger than a block.
        KzPathParts parts;
        fullPath(&parts, path);
        u32 sector = 0;
        if (sectorSize(toSystemPath(parts.folder), sector) && sector > BLOCK_SIZE) mode = MODE_READ;
    }
    char checked[PATH_SIZE];
    checkPath(checked, path);
    int flags = -1;
    switch (mode) {
    case MODE_READ:
    case MODE_READ_ASYNC: flags = O_RDONLY; break;
    case MODE_WRITE: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case MODE_WRITE_OPEN: flags = O_WRONLY | O_CREAT; break;
    case MODE_READ_WRITE: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case MODE_READ_WRITE_OPEN: flags = O_RDWR | O_CREAT; break;
    default: break;
    }
    int handle = -1;
    u32 error = EINVAL;
    if (flags != -1) {
        // O_NONBLOCK keeps the open of a FIFO from waiting for its other
        // end; what is not a regular file is refused below.
        handle = checked[0] ? ::open(toSystemPath(checked).c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666) : -1;
        error = handle >= 0 ? 0 : checked[0] ? errnoValue() : ENOENT;
        struct stat st = {};
        const bool reading = flags == O_RDONLY;
        if (handle >= 0 && (::fstat(handle, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
                            S_ISSOCK(st.st_mode) || (reading && !S_ISREG(st.st_mode)))) {
            // A folder, a FIFO or a device read from is not a file: one
            // would fail late, block or never end.
            error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
            ::close(handle);
            handle = -1;
        }
        if (handle >= 0) ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    }
    std::memcpy(mPath, checked, PATH_SIZE);
    mLastError = error;
    if (handle < 0) {
        mPath[0] = '\0';
        fatalError(FAILED_OPEN, path, static_cast<int>(error));
    }
    mHandle = handle;
    mMode = mode;
    mSize = 0;
    mPosition = 0;
    mScratch = nullptr;
    if (mode == MODE_READ_ASYNC) {
        struct stat st;
        mSize = ::fstat(mHandle, &st) == 0 ? clampSize(st.st_size) : 0;
        KzAllocator* allocator = fileTemporaryAllocator();
        mScratch = allocator ? static_cast<u8*>(allocator->alloc(BLOCK_SIZE, 16)) : nullptr;
        // Without a scratch block the file is read the plain way.
        if (!mScratch) mMode = MODE_READ;
        mLastError = 0;
    }
    return true;
}

void KzFile::close() {
    if (mHandle >= 0 && ::close(mHandle) != 0) mLastError = errnoValue();
    mHandle = -1;
    mPath[0] = '\0';
    mMode = MODE_CLOSED;
    mPosition = 0;
    mSize = 0;
    mPending = false;
    if (mScratch) {
        if (KzAllocator* allocator = fileTemporaryAllocator()) allocator->free(mScratch);
        mScratch = nullptr;
    }
}

u32 KzFile::readAt(u32 offset, void* dst, u32 size) {
    u8* out = static_cast<u8*>(dst);
    u32 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(mHandle, out + done, size - done, static_cast<off_t>(offset) + done);
        if (got < 0) {
            if (errno == EINTR) continue;
            mLastError = errnoValue();
            break;
        }
        if (got == 0) break;
        done += static_cast<u32>(got);
    }
    return done;
}

u32 KzFile::readShared(u32 offset, void* dst, u32 size) const {
    u8* out = static_cast<u8*>(dst);
    u32 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(mHandle, out + done, size - done, static_cast<off_t>(offset) + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<u32>(got);
    }
    return done;
}

u32 KzFile::readBlocks(u8* dst, u32 n, bool direct) {
    wait();
    if (mPosition >= mSize) return 0;
    if (n > mSize - mPosition) n = mSize - mPosition;
    if (n == 0) return 0;
    const u32 start = mPosition;
    const u32 end = start + n;  // within the size, so no wrap
    u32 done = 0;

    // Head: the part of the first block when the position is inside one.
    const u32 inBlock = start % BLOCK_SIZE;
    if (inBlock != 0) {
        const u32 take = std::min(n, BLOCK_SIZE - inBlock);
        const u32 got = readAt(start - inBlock, mScratch, BLOCK_SIZE);
        const u32 usable = got > inBlock ? std::min(take, got - inBlock) : 0;
        std::memcpy(dst, mScratch + inBlock, usable);
        done = usable;
        if (usable < take || done == n) {
            mPosition += done;
            return done;
        }
    }

    // Middle: whole blocks, straight into the destination when it is
    // word-aligned (or asked to), else one block at a time through the scratch block.
    const u32 middleEnd = end - end % BLOCK_SIZE;
    u32 at = start + done;
    if (middleEnd > at) {
        if (direct || reinterpret_cast<uintptr_t>(dst + done) % 4 == 0) {
            const u32 want = middleEnd - at;
            const u32 got = readAt(at, dst + done, want);
            done += got;
            if (got < want) {
                mPosition += done;
                return done;
            }
        } else {
            for (; at < middleEnd; at += BLOCK_SIZE) {
                const u32 got = readAt(at, mScratch, BLOCK_SIZE);
                const u32 usable = std::min(got, BLOCK_SIZE);
                std::memcpy(dst + done, mScratch, usable);
                done += usable;
                if (usable < BLOCK_SIZE) {
                    mPosition += done;
                    return done;
                }
            }
        }
    }

    // Tail: the front of the block that holds the end.
    if (done < n) {
        const u32 want = end - middleEnd;
        const u32 got = readAt(middleEnd, mScratch, BLOCK_SIZE);
        const u32 usable = std::min(want, got);
        std::memcpy(dst + done, mScratch, usable);
        done += usable;
    }
    mPosition += done;
    return done;
}

u32 KzFile::read(void* buffer, u32 size) {
    if (mMode == MODE_READ_ASYNC) return readBlocks(static_cast<u8*>(buffer), size, false);
    u8* out = static_cast<u8*>(buffer);
    u32 done = 0;
    while (done < size) {
        const ssize_t got = ::read(mHandle, out + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            mLastError = errnoValue();
            fatalError(FAILED_OPEN, mPath, static_cast<int>(mLastError));
        }
        if (got == 0) break;
        done += static_cast<u32>(got);
    }
    mLastError = 0;
    return done;
}

u32 KzFile::readAsync(void* buffer, u32 size) {
    // The read completes before the call returns: the count is what is in the buffer.
    if (mMode == MODE_READ_ASYNC) return readBlocks(static_cast<u8*>(buffer), size, true);
    return read(buffer, size);
}

void KzFile::wait() { mPending = false; }

bool KzFile::isBusy() { return mPending; }

u32 KzFile::write(const void* buffer, u32 size) {
    const u8* in = static_cast<const u8*>(buffer);
    u32 done = 0;
    while (done < size) {
        const ssize_t put = ::write(mHandle, in + done, size - done);
        if (put <= 0) {
            if (put < 0 && errno == EINTR) continue;
            mLastError = put < 0 ? errnoValue() : ENOSPC;
            fatalError(FAILED_OPEN, mPath, static_cast<int>(mLastError));
        }
        done += static_cast<u32>(put);
    }
    mLastError = 0;
    return done;
}

u32 KzFile::seek(s32 offset, u32 origin) {
    if (mMode == MODE_READ_ASYNC) {
        const u32 off = static_cast<u32>(offset);
        switch (origin) {
        case ORIGIN_BEGIN:
            mPosition = off;  // past the size, reads give 0
            break;
        case ORIGIN_CURRENT: {
            const u32 target = mPosition + off;
            mPosition = target > mSize ? mSize : target;
            break;
        }
        case ORIGIN_END:
            mPosition = off >= mSize ? 0 : mSize - off;
            break;
        default:
            return 0;
        }
        return mPosition;
    }
    int whence;
    switch (origin) {
    case ORIGIN_BEGIN: whence = SEEK_SET; break;
    case ORIGIN_CURRENT: whence = SEEK_CUR; break;
    case ORIGIN_END: whence = SEEK_END; break;
    default: return 0;
    }
    off_t result = ::lseek(mHandle, offset, whence);
    if (result < 0) {
        mLastError = errnoValue();
        // The pointer did not move: report where it stands.
        result = ::lseek(mHandle, 0, SEEK_CUR);
        return result < 0 ? 0 : clampSize(result);
    }
    mLastError = 0;
    return clampSize(result);
}

u32 KzFile::tell() {
    if (mMode == MODE_READ_ASYNC) return mPosition;
    return seek(0, ORIGIN_CURRENT);
}

u32 KzFile::getSize() {
    if (mMode == MODE_READ_ASYNC) return mSize;
    struct stat st;
    if (::fstat(mHandle, &st) != 0) {
        mLastError = errnoValue();
        return 0;
    }
    return clampSize(st.st_size);
}

void KzFile::setSize(u32 size) {
    mLastError = ::ftruncate(mHandle, static_cast<off_t>(size)) == 0 ? 0 : errnoValue();
}

// ---- KzFile::FileInfo ---------------------------------------------------------

struct KzFile::FileInfo::Search {
    struct Entry {
        std::string system;  // the name as the system holds it
        std::string engine;  // the same name in the engine's form
    };
    std::string folder;  // system form, ends with '/' unless empty
    std::vector<Entry> entries;
    size_t next = 0;
};

namespace {

// Bytes of the engine character at `text` (a double-byte character is one).
size_t charLength(const char* text) { return isLeadByte(text[0]) && text[1] ? 2 : 1; }

// Both texts in the engine's form. '*' matches any text, '?' any one
// character; ASCII letters match without regard to case, and a double-byte
// character only the same character.
bool matchesPattern(const char* pattern, const char* name) {
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        const size_t pn = *pattern ? charLength(pattern) : 0;
        const size_t nn = charLength(name);
        bool same = false;
        if (pn == 1 && nn == 1) {
            same = std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name));
        } else if (pn == 2 && nn == 2) {
            same = pattern[0] == name[0] && pattern[1] == name[1];
        }
        if (*pattern == '*') {
            starP = pattern++;
            starN = name;
        } else if (pn != 0 && (*pattern == '?' || same)) {
            pattern += pn;
            name += nn;
        } else if (starP) {
            pattern = starP + 1;
            starN += charLength(starN);
            name = starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Position just after the last separator of the text (0 when it has none),
// stepping over double-byte characters.
size_t afterLastSeparator(const char* text) {
    size_t after = 0;
    for (size_t i = 0; text[i]; ++i) {
        if (isLeadByte(text[i]) && text[i + 1]) {
            ++i;
        } else if (isSeparator(text[i])) {
            after = i + 1;
        }
    }
    return after;
}

}  // namespace

KzFile::FileInfo::FileInfo() = default;

KzFile::FileInfo::~FileInfo() {
    closeSearch();
    mName.release();
}

void KzFile::FileInfo::closeSearch() {
    delete mSearch;
    mSearch = nullptr;
}

bool KzFile::FileInfo::find(const char* pattern) {
    if (pattern) {
        closeSearch();
        char checked[KzFile::PATH_SIZE];
        checkPath(checked, pattern);
        if (!checked[0]) {
            mLastError = fileLastError = ENOENT;
            return false;
        }
        const size_t split = afterLastSeparator(checked);
        std::string folder = split ? toSystemPath(std::string(checked, split).c_str()) : std::string();
        std::string names(checked + split);
        if (names == "*.*") names = "*";  // every entry, with or without an extension
        DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (!dir) {
            mLastError = fileLastError = errnoValue();
            return false;
        }
        auto* search = new Search;
        search->folder = folder;
        while (const dirent* entry = ::readdir(dir)) {
            // Names are matched and handed out in the engine's form; opening
            // one again reaches the same bytes.
            std::string engineName = fromSystemPath(entry->d_name);
            if (matchesPattern(names.c_str(), engineName.c_str())) {
                search->entries.push_back({entry->d_name, std::move(engineName)});
            }
        }
        ::closedir(dir);
        std::stable_sort(search->entries.begin(), search->entries.end(),
                         [](const Search::Entry& a, const Search::Entry& b) { return lessNoCase(a.engine, b.engine); });
        if (search->entries.empty()) {
            delete search;
            mLastError = fileLastError = ENOENT;
            return false;
        }
        mSearch = search;
        mLastError = fileLastError = 0;
    } else if (!mSearch) {
        return false;
    }
    return readEntry();
}

bool KzFile::FileInfo::readEntry() {
    while (mSearch->next < mSearch->entries.size()) {
        const Search::Entry& entry = mSearch->entries[mSearch->next++];
        const std::string& name = entry.system;
        const std::string full = mSearch->folder + name;
        struct stat st;
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;  // gone meanwhile
        char checked[KzFile::PATH_SIZE];
        mName = checkPath(checked, entry.engine.c_str());
        mSize = static_cast<u64>(st.st_size);
        u32 attr = 0;
        if (S_ISDIR(st.st_mode)) attr |= ATTR_DIRECTORY;
        if (name[0] == '.' && name != "." && name != "..") attr |= ATTR_HIDDEN;
        if (!(st.st_mode & S_IWUSR)) attr |= ATTR_READONLY;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) attr |= ATTR_SYSTEM;
        if (attr == 0) attr = ATTR_NORMAL;
        mAttr = attr;
        mLastAccess = static_cast<u64>(st.st_atime);
        mLastWrite = static_cast<u64>(st.st_mtime);
        mCreation = mLastWrite;
        struct statx sx;
        if (::statx(AT_FDCWD, full.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
            mCreation = static_cast<u64>(sx.stx_btime.tv_sec);
        }
        return true;
    }
    return false;
}

void KzFile::FileInfo::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mName", P::ATTR_READONLY, this, &mName));
    list->add(P::field("mSize", P::ATTR_READONLY, this, &mSize));
    list->add(P::field("mAttr", P::ATTR_READONLY, this, &mAttr));
    list->add(P::accessor<P::TYPE_CSTRING, &FileInfo::getType>("Type", P::ATTR_READONLY, this));
    list->add(P::field("mCreation", P::TYPE_TIME, P::ATTR_READONLY, this, &mCreation));
    list->add(P::field("mLastAccess", P::TYPE_TIME, P::ATTR_READONLY, this, &mLastAccess));
    list->add(P::field("mLastWrite", P::TYPE_TIME, P::ATTR_READONLY, this, &mLastWrite));
}

const char* KzFile::FileInfo::getType() const {
    if (mAttr & ATTR_DIRECTORY) return "Folder";
    const char* name = mName.c_str();
    if (name[0] == '.') return "";
    const char* dot = std::strchr(name, '.');
    return dot ? dot + 1 : "";
}

// ---- Helpers ------------------------------------------------------------------

namespace {

char gCurrentFolder[KzFile::PATH_SIZE];
bool gCurrentFolderSet = false;
char gLocalAppDataFolder[KzFile::PATH_SIZE];
bool gLocalAppDataTooLong = false;

bool isAbsolute(const char* path) {
    if (isSeparator(path[0])) return true;
    for (const char* c = path; *c; ++c) {
        if (isLeadByte(*c) && c[1]) {
            ++c;
        } else if (*c == ':') {
            return true;
        }
    }
    return false;
}

bool rememberProcessFolder() {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof(cwd))) return false;
    return copyFitting(gCurrentFolder, sizeof(gCurrentFolder), fromSystemPath(cwd));
}

bool isRealDirectory(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies the file's bytes over the target, which is created or emptied.
bool copyBytes(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat src, dst;
    if (::fstat(in, &src) != 0 || S_ISDIR(src.st_mode)) {
        const int error = S_ISDIR(src.st_mode) ? EISDIR : errno;
        ::close(in);
        errno = error;
        return false;
    }
    if (::stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        // Emptying the target would destroy the source.
        ::close(in);
        errno = EINVAL;
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::write(out, buffer + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            put += n;
        }
        if (!ok) break;
    }
    const int error = errno;
    if (::close(out) != 0) ok = false;
    ::close(in);
    if (!ok) errno = error ? error : EIO;
    return ok;
}

}  // namespace

char* checkPath(char* holder, const char* path) {
    holder[0] = '\0';
    if (!path) return holder;
    const size_t length = std::strlen(path);
    if (length >= KzFile::PATH_SIZE) return holder;
    size_t i = (path[0] == '\\' && path[1] == '\\') ? 2 : 0;
    bool previousSeparator = false;
    for (; i < length; ++i) {
        if (isLeadByte(path[i]) && path[i + 1]) {
            ++i;
            previousSeparator = false;
            continue;
        }
        const bool separator = isSeparator(path[i]);
        if (separator && previousSeparator) return holder;
        previousSeparator = separator;
    }
    std::memcpy(holder, path, length + 1);
    return holder;
}

bool fileExists(const char* path) {
    char checked[KzFile::PATH_SIZE];
    checkPath(checked, path);
    struct stat st;
    const bool ok = checked[0] && ::stat(toSystemPath(checked).c_str(), &st) == 0;
    fileLastError = ok ? 0 : checked[0] ? errnoValue() : ENOENT;
    return ok;
}

bool createDirectory(const char* path) {
    if (fileExists(path)) {
        fileLastError = EEXIST;
        return false;
    }
    char checked[KzFile::PATH_SIZE];
    checkPath(checked, path);
    const bool ok = checked[0] && ::mkdir(toSystemPath(checked).c_str(), 0777) == 0;
    fileLastError = ok ? 0 : checked[0] ? errnoValue() : ENOENT;
    return ok;
}

bool deleteFile(const char* path) {
    char checked[KzFile::PATH_SIZE];
    checkPath(checked, path);
    const std::string target = toSystemPath(checked);
    // Only files: a folder is not deleted this way.
    const bool ok = checked[0] && !isRealDirectory(target) && ::unlink(target.c_str()) == 0;
    fileLastError = ok ? 0 : !checked[0] ? ENOENT : isRealDirectory(target) ? EISDIR : errnoValue();
    return ok;
}

bool moveFile(const char* from, const char* to) {
    char checkedFrom[KzFile::PATH_SIZE], checkedTo[KzFile::PATH_SIZE];
    checkPath(checkedFrom, from);
    checkPath(checkedTo, to);
    if (!checkedFrom[0] || !checkedTo[0]) {
        fileLastError = ENOENT;
        return false;
    }
    const std::string source = toSystemPath(checkedFrom), target = toSystemPath(checkedTo);
    int result = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // The file system cannot refuse to replace by itself.
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) {
            errno = EEXIST;
        } else {
            result = ::rename(source.c_str(), target.c_str());
        }
    }
    if (result != 0 && errno == EXDEV && !isRealDirectory(source)) {
        // Another volume: a file moves by copy and delete.
        result = copyBytes(source, target) && ::unlink(source.c_str()) == 0 ? 0 : -1;
    }
    fileLastError = result == 0 ? 0 : errnoValue();
    return result == 0;
}

bool copyFile(const char* from, const char* to) {
    const bool ok = from && to && copyBytes(toSystemPath(from), toSystemPath(to));
    fileLastError = ok ? 0 : (from && to) ? errnoValue() : ENOENT;
    return ok;
}

const char* getCurrentFolder() {
    if (!gCurrentFolderSet) gCurrentFolderSet = rememberProcessFolder();
    return gCurrentFolder;
}

bool setCurrentFolder(const char* path) {
    if (!path || !path[0] || std::strlen(path) >= KzFile::PATH_SIZE) {
        fileLastError = path && path[0] ? ENAMETOOLONG : ENOENT;
        return false;
    }
    if (::chdir(toSystemPath(path).c_str()) != 0) {
        fileLastError = errnoValue();
        return false;
    }
    fileLastError = 0;
    // A relative text is remembered as the folder it led to.
    gCurrentFolderSet = isAbsolute(path) ? copyFitting(gCurrentFolder, sizeof(gCurrentFolder), path)
                                         : rememberProcessFolder();
    return true;
}

const char* getLocalAppDataFolder() {
    std::string folder;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (home && home[0] == '/') folder = std::string(home) + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    gLocalAppDataTooLong =
        !copyFitting(gLocalAppDataFolder, sizeof(gLocalAppDataFolder), fromSystemPath(folder.c_str())) && !folder.empty();
    return gLocalAppDataFolder;
}

bool isLocalAppDataFolderTooLong() { return gLocalAppDataTooLong; }

bool createFolders(const char* path) {
    if (!path) return false;
    KzPathParts parts;
    fullPath(&parts, path);
    const std::string folder = parts.folder;
    if (folder.empty()) return true;
    std::string w = folder;
    while (!w.empty()) {
        if (!fileExists(w.c_str()) && createDirectory(w.c_str())) {
            w = folder;
            continue;
        }
        const size_t cut = w.rfind('\\');
        if (cut == std::string::npos) break;
        w.erase(cut);
    }
    struct stat st;
    char checked[KzFile::PATH_SIZE];
    checkPath(checked, folder.c_str());
    const bool ok = checked[0] && ::stat(toSystemPath(checked).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (ok) fileLastError = 0;
    return ok;
}

bool deleteFolderTree(const char* path) {
    if (!path) return false;
    if (!fileExists(path)) return fileLastError == ENOENT || fileLastError == ENOTDIR;
    char pattern[KzFile::PATH_SIZE];
    const int patternLength = std::snprintf(pattern, sizeof(pattern), "%s\\*", path);
    if (patternLength > 0 && static_cast<size_t>(patternLength) < sizeof(pattern)) {
        KzFile::FileInfo info;
        for (bool more = info.find(pattern); more; more = info.find(nullptr)) {
            const char* name = info.getName().c_str();
            if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            char child[KzFile::PATH_SIZE];
            const int childLength = std::snprintf(child, sizeof(child), "%s\\%s", path, name);
            // A name that does not fit is left alone rather than cut into another name.
            if (childLength < 0 || static_cast<size_t>(childLength) >= sizeof(child)) continue;
            char checked[KzFile::PATH_SIZE];
            checkPath(checked, child);
            // A link to a folder is removed as a link; what it points at stays.
            if (isRealDirectory(toSystemPath(checked))) {
                deleteFolderTree(child);
            } else {
                deleteFile(child);
            }
        }
    }
    char checked[KzFile::PATH_SIZE];
    checkPath(checked, path);
    if (checked[0] && ::rmdir(toSystemPath(checked).c_str()) != 0) fileLastError = errnoValue();
    const int keptError = static_cast<int>(fileLastError);
    const bool gone = !fileExists(path);
    if (!gone) fileLastError = static_cast<u32>(keptError);
    return gone;
}

namespace {

const KzLocalTimeCache* localTime(u64 time) {
    const KzLocalTimeCache& cache = getLocalTimeCache();
    if (cache.valid && cache.time == time) return &cache;
    return cacheLocalTime(time) ? &getLocalTimeCache() : nullptr;
}

}  // namespace

s32 timeGetHour(u64 time) {
    const KzLocalTimeCache* t = localTime(time);
    return t ? t->hour : 0;
}

s32 timeGetMinute(u64 time) {
    const KzLocalTimeCache* t = localTime(time);
    return t ? t->minute : 0;
}

s32 timeGetSecond(u64 time) {
    const KzLocalTimeCache* t = localTime(time);
    return t ? t->second : 0;
}
