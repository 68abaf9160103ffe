#include "engine/core/KzRegistry.h"

#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

KZ_DTI_DEFINE(KzRegistry, KzObject, 0, 0);

namespace {

const char* const kFileNames[] = {"config.xml", "config.ini"};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

bool equalsNoCase(const char* a, size_t an, const char* b) {
    size_t bn = std::strlen(b);
    if (an != bn) return false;
    for (size_t i = 0; i < an; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A profile file held whole in memory, looked at line by line.
struct Profile {
    std::string text;

    struct Line {
        size_t begin;  // first byte
        size_t end;    // one past the last byte before the line end
        size_t next;   // first byte of the next line
    };

    bool nextLine(size_t at, Line& line) const {
        if (at >= text.size()) return false;
        // A line ends at LF, CR LF or a lone CR.
        size_t nl = text.find_first_of("\r\n", at);
        line.begin = at;
        if (nl == std::string::npos) {
            line.end = line.next = text.size();
        } else {
            line.end = nl;
            line.next = nl + 1;
            if (text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n') ++line.next;
        }
        return true;
    }

    void trim(size_t& b, size_t& e) const {
        while (b < e && isSpace(text[b])) ++b;
        while (e > b && isSpace(text[e - 1])) --e;
    }

    // The section name of a header line, or false for any other line.
    bool sectionOf(const Line& l, size_t& b, size_t& e) const {
        b = l.begin;
        e = l.end;
        trim(b, e);
        if (b >= e || text[b] != '[') return false;
        ++b;
        size_t close = text.find(']', b);
        if (close == std::string::npos || close > e) close = e;
        e = close;
        trim(b, e);
        return true;
    }

    // Key and value of a "key=value" line; comment lines and lines without an
    // equals sign are no keys.
    bool keyOf(const Line& l, size_t& kb, size_t& ke, size_t& vb, size_t& ve) const {
        kb = l.begin;
        size_t e = l.end;
        while (kb < e && isSpace(text[kb])) ++kb;
        if (kb >= e || text[kb] == ';') return false;
        size_t eq = text.find('=', kb);
        if (eq == std::string::npos || eq >= e) return false;
        ke = eq;
        trim(kb, ke);
        vb = eq + 1;
        ve = e;
        trim(vb, ve);
        return true;
    }

    // Finds the section and, within it, the key. sectionEnd is one past the
    // last non-blank line of the section.
    struct Found {
        bool section = false;
        bool key = false;
        size_t sectionEnd = 0;
        Line keyLine{};
        size_t valueBegin = 0, valueEnd = 0;
    };

    Found find(const char* section, const char* key) const {
        Found f;
        Line l;
        bool inSection = false;
        for (size_t at = 0; nextLine(at, l); at = l.next) {
            size_t b, e;
            if (sectionOf(l, b, e)) {
                if (inSection) break;  // the first section of that name is the one used
                inSection = equalsNoCase(text.data() + b, e - b, section);
                if (inSection) {
                    f.section = true;
                    f.sectionEnd = l.next;
                }
                continue;
            }
            if (!inSection) continue;
            size_t tb = l.begin, te = l.end;
            trim(tb, te);
            if (tb < te) f.sectionEnd = l.next;
            size_t kb, ke, vb, ve;
            if (!f.key && keyOf(l, kb, ke, vb, ve) && equalsNoCase(text.data() + kb, ke - kb, key)) {
                f.key = true;
                f.keyLine = l;
                f.valueBegin = vb;
                f.valueEnd = ve;
            }
        }
        return f;
    }

    // A value in matching quotes loses them.
    static void unquote(const std::string& t, size_t& b, size_t& e) {
        if (e - b >= 2 && (t[b] == '"' || t[b] == '\'') && t[e - 1] == t[b]) {
            ++b;
            --e;
        }
    }

    // The file's own line end, CR LF for a file that has none yet.
    const char* newline() const {
        size_t nl = text.find_first_of("\r\n");
        if (nl == std::string::npos) return "\r\n";
        if (text[nl] == '\n') return "\n";
        return nl + 1 < text.size() && text[nl + 1] == '\n' ? "\r\n" : "\r";
    }
};

enum class Load { OK, MISSING, UNREADABLE };

// Reads a regular file of at most `limit` bytes without ever blocking: a
// pipe, a device or a folder is refused before anything is read.
Load loadFile(const std::string& osPath, u32 limit, std::string& out, std::string& why) {
    out.clear();
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return Load::MISSING;
        why = std::strerror(errno);
        return Load::UNREADABLE;
    }
    struct stat st;
    Load result = Load::OK;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        result = Load::UNREADABLE;
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        result = Load::UNREADABLE;
    } else if (st.st_size > static_cast<off_t>(limit)) {
        why = "larger than the settings file may be";
        result = Load::UNREADABLE;
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                result = Load::UNREADABLE;
                break;
            }
            if (n == 0) break;
            out.append(buffer, static_cast<size_t>(n));
            if (out.size() > limit) {  // it grew while being read
                why = "larger than the settings file may be";
                result = Load::UNREADABLE;
                break;
            }
        }
    }
    ::close(fd);
    if (result != Load::OK) out.clear();
    return result;
}

// The file a path finally names, symbolic links followed (also a link whose
// target does not exist yet). False for a loop of links.
bool finalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof(link) - 1);
        if (n < 0) return false;
        link[n] = '\0';
        if (link[0] == '/') {
            target = link;
        } else {
            const size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    return false;
}

// Writes the whole file beside the old one and then puts it in its place, so
// a failed write never leaves half a settings file behind. A link is written
// through to its target, the target keeps its mode and owner, and a file that
// is read-only (no write bit, or no write permission) is not replaced.
bool storeFile(const std::string& osPath, const std::string& data) {
    std::string target;
    if (osPath.empty() || !finalTarget(osPath, target)) return false;
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return false;
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // A temporary left behind by an interrupted write is replaced.
    const std::string temp = target + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    bool ok = true;
    if (exists) {
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
        if (ok && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Another owner cannot be given away; the mode is what matters.
        }
    }
    size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Line ends inside a text written to the file would start new keys or
// sections: they become spaces.
std::string oneLine(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

bool setPath(char* dst, const char* src) {
    size_t n = std::strlen(src);
    if (n >= KzRegistry::PATH_SIZE) return false;
    std::memcpy(dst, src, n + 1);
    return true;
}

}  // namespace

KzRegistry::KzRegistry() {
    mPath[0] = '\0';
    const char* base = getCurrentFolder();
    char path[PATH_SIZE * 2];
    // Without a current folder there is no place for the file at all.
    if (base[0]) std::snprintf(path, sizeof(path), "%s\\%s", base, kFileNames[LOCATION_INI]);
    if (base[0] && setPath(mPath, path)) createFolders(mPath);
}

KzRegistry::~KzRegistry() = default;

KzRegistry& KzRegistry::instance() {
    static KzRegistry registry;
    return registry;
}

namespace {
// Builds the program's registry during static initialisation.
[[maybe_unused]] KzRegistry& gRegistryAtStart = KzRegistry::instance();
}  // namespace

void KzRegistry::setLocation(s32 kind, const char* subfolder, s32 mode) {
    mKind = kind;
    if (kind == LOCATION_XML || kind == LOCATION_INI) {
        const char* base = mode == 1 ? getLocalAppDataFolder() : getCurrentFolder();
        char path[PATH_SIZE * 3];
        if (subfolder)
            std::snprintf(path, sizeof(path), "%s\\%s\\%s", base, subfolder, kFileNames[kind]);
        else
            std::snprintf(path, sizeof(path), "%s\\%s", base, kFileNames[kind]);
        // A folder that cannot be named (no data folder, or a path longer
        // than the holder) leaves the registry without a file: it never falls
        // back to the current folder or the root, which are someone else's.
        if (!base[0] || !setPath(mPath, path)) {
            mPath[0] = '\0';
            // Say what does not fit: the data folder itself, or the settings
            // file's path under it.
            char why[96];
            if (base[0])
                std::snprintf(why, sizeof(why), "the settings file's path is too long: %zu bytes, at most %u",
                              std::strlen(path), PATH_SIZE - 1);
            else if (mode == 1 && isLocalAppDataFolderTooLong())
                std::snprintf(why, sizeof(why), "the data folder's path is too long: at most %u bytes",
                              KzFile::PATH_SIZE - 1);
            else
                std::snprintf(why, sizeof(why), "no data folder");
            std::fprintf(stderr, "quenvar: the settings folder cannot be used (%s); settings are not saved\n", why);
        } else {
            createFolders(mPath);
        }
    } else if (kind == LOCATION_PATH) {
        if (subfolder && !setPath(mPath, subfolder)) mPath[0] = '\0';
    }
    std::lock_guard<std::mutex> guard(mCacheLock);
    mCacheValid = false;
    mWarned = false;
}

bool KzRegistry::load(std::string& text) {
    text.clear();
    if (!isUsable()) return true;
    const std::string osPath = toSystemPath(mPath);
    std::lock_guard<std::mutex> guard(mCacheLock);
    // The file is read again only when it changed since the last reading.
    struct stat st;
    u64 stamp[5] = {};
    if (::stat(osPath.c_str(), &st) == 0) {
        stamp[0] = static_cast<u64>(st.st_dev);
        stamp[1] = static_cast<u64>(st.st_ino);
        stamp[2] = static_cast<u64>(st.st_size);
        stamp[3] = static_cast<u64>(st.st_mtim.tv_sec) * 1000000000u + static_cast<u64>(st.st_mtim.tv_nsec);
        stamp[4] = static_cast<u64>(st.st_ctim.tv_sec) * 1000000000u + static_cast<u64>(st.st_ctim.tv_nsec);
        // A file changed within the last seconds may change again without its
        // stamp moving (coarse file-system clocks): it is read again.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const bool settled = now.tv_sec - st.st_mtim.tv_sec > 2 && now.tv_sec - st.st_ctim.tv_sec > 2;
        if (settled && mCacheValid && mCachePath == osPath &&
            std::memcmp(stamp, mCacheStamp, sizeof(stamp)) == 0) {
            text = mCacheText;
            return true;
        }
    }
    std::string why;
    const Load result = loadFile(osPath, MAX_FILE_BYTES, text, why);
    if (result == Load::UNREADABLE) {
        mCacheValid = false;
        if (!mWarned) {
            mWarned = true;
            std::fprintf(stderr, "quenvar: the settings file %s cannot be read (%s); running with default settings\n",
                         osPath.c_str(), why.c_str());
        }
        return false;
    }
    mCacheValid = result == Load::OK;
    mCachePath = osPath;
    mCacheText = text;
    std::memcpy(mCacheStamp, stamp, sizeof(stamp));
    return true;
}

void KzRegistry::noteWriteResult(bool ok) {
    if (!ok) mWriteFailed = true;
}

u32 KzRegistry::readRaw(const char* section, const char* key, char* out) {
    out[0] = '\0';
    if (!section || !key) return 0;
    Profile p;
    if (!load(p.text)) return 0;
    Profile::Found f = p.find(section, key);
    if (!f.key) return 0;
    size_t b = f.valueBegin, e = f.valueEnd;
    Profile::unquote(p.text, b, e);
    size_t n = e - b;
    if (n > VALUE_SIZE - 1) n = VALUE_SIZE - 1;
    std::memcpy(out, p.text.data() + b, n);
    out[n] = '\0';
    return static_cast<u32>(n);
}

KzString KzRegistry::readString(const char* section, const char* key, const char* defaultText) {
    char buffer[VALUE_SIZE];
    KzString result;
    result.set(readRaw(section, key, buffer) > 0 ? buffer : defaultText);
    return result;
}

s32 KzRegistry::readInt(const char* section, const char* key, s32 defaultValue) {
    char buffer[VALUE_SIZE];
    if (readRaw(section, key, buffer) == 0) return defaultValue;
    // A number past the integer range is no value of this key.
    errno = 0;
    const long long value = std::strtoll(buffer, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return defaultValue;
    return static_cast<s32>(value);
}

bool KzRegistry::readBool(const char* section, const char* key, bool defaultValue) {
    char buffer[VALUE_SIZE];
    u32 n = readRaw(section, key, buffer);
    if (n == 0) return defaultValue;
    if (equalsNoCase(buffer, n, "on") || equalsNoCase(buffer, n, "true")) return true;
    if (equalsNoCase(buffer, n, "off") || equalsNoCase(buffer, n, "false")) return false;
    errno = 0;
    const long long value = std::strtoll(buffer, nullptr, 10);
    return errno == ERANGE || value != 0;
}

bool KzRegistry::writeString(const char* section, const char* key, const char* value) {
    if (isFixed(section, key)) return true;
    if (!section || !key) return false;
    const std::string line = oneLine(value);
    const char* text = line.c_str();
    Profile p;
    // A file that exists but cannot be read is never replaced.
    if (!isUsable() || !load(p.text)) {
        noteWriteResult(false);
        return false;
    }
    Profile::Found f = p.find(section, key);
    const char* nl = p.newline();
    std::string out;
    if (f.key) {
        size_t b = f.valueBegin, e = f.valueEnd;
        Profile::unquote(p.text, b, e);
        // The same value again leaves the file exactly as it is.
        if (p.text.compare(b, e - b, text) == 0 && std::strlen(text) == e - b) return true;
        out = p.text.substr(0, f.keyLine.begin);
        out += key;
        out += '=';
        out += text;
        out += p.text.substr(f.keyLine.end);
    } else if (f.section) {
        out = p.text.substr(0, f.sectionEnd);
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += nl;
        out += key;
        out += '=';
        out += text;
        out += nl;
        out += p.text.substr(f.sectionEnd);
    } else {
        out = p.text;
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += nl;
        out += '[';
        out += section;
        out += ']';
        out += nl;
        out += key;
        out += '=';
        out += text;
        out += nl;
    }
    const bool ok = storeFile(toSystemPath(mPath), out);
    noteWriteResult(ok);
    return ok;
}

bool KzRegistry::writeInt(const char* section, const char* key, s32 value) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return writeString(section, key, buffer);
}

bool KzRegistry::isFixed(const char* section, const char* key) const {
    if (!mFixedKeys || !section || !key) return false;
    for (const KzRegistryFixedKey* k = mFixedKeys; k->section; ++k) {
        if (std::strcmp(k->section, section) == 0 && std::strcmp(k->key, key) == 0) return true;
    }
    return false;
}
