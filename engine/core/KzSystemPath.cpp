// The engine's paths at the boundary to the operating system.
//
// Inside the engine a path is code page 932 text with backslash separators.
// The system's paths are bytes, in practice UTF-8, in which any byte but '/'
// and NUL may stand in a name. The two forms are translated here, and only
// here, so that a path the system gave reaches it again byte for byte:
// - a character code page 932 has is held as that character;
// - any other byte of a system path (a character code page 932 lacks, a
//   byte that is no UTF-8 at all) and the bytes the engine reads as path
//   syntax ('\' and ':') are held as an escape: a two-byte code of the user-
//   defined area, which no character of the engine's own text uses. Being
//   double-byte codes whose second byte is 0x80-0xBF, escapes never look
//   like a separator, a dot or a drive colon to the engine's path routines.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzCodePage.h"
#include "engine/core/KzPath.h"

namespace {

bool systemPathIsLeadByte(char c) {
    const u8 b = static_cast<u8>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Escapes: 0xF0 0x80-0xBF stands for the byte 0x80-0xBF, 0xF1 0x80-0xBF for
// 0xC0-0xFF, 0xF2 0x80 for a backslash and 0xF2 0x81 for ':'.
constexpr u8 ESCAPE_LOW = 0xF0;
constexpr u8 ESCAPE_HIGH = 0xF1;
constexpr u8 ESCAPE_SYNTAX = 0xF2;

void appendEscape(std::string& out, u8 byte) {
    if (byte == '\\' || byte == ':') {
        out += static_cast<char>(ESCAPE_SYNTAX);
        out += static_cast<char>(byte == '\\' ? 0x80 : 0x81);
    } else {
        out += static_cast<char>(byte < 0xC0 ? ESCAPE_LOW : ESCAPE_HIGH);
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

// The byte an escape stands for, or -1 when the pair is none.
int escapedByte(u8 lead, u8 second) {
    if (second < 0x80 || second > 0xBF) return -1;
    if (lead == ESCAPE_LOW) return second;
    if (lead == ESCAPE_HIGH) return second + 0x40;
    if (lead == ESCAPE_SYNTAX && second == 0x80) return '\\';
    if (lead == ESCAPE_SYNTAX && second == 0x81) return ':';
    return -1;
}

// The character of a well-formed UTF-8 sequence of at most three bytes at
// `s` (its shortest form, no surrogate), with its length; 0 when there is none.
u32 decodeUtf8(const u8* s, size_t left, size_t& length) {
    const u8 b0 = s[0];
    if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && (s[1] & 0xC0) == 0x80) {
        length = 2;
        return u32(b0 & 0x1F) << 6 | (s[1] & 0x3F);
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && left >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
        const u32 value = u32(b0 & 0x0F) << 12 | u32(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
        if (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
        length = 3;
        return value;
    }
    return 0;
}

// The code page 932 form of a character when it turns back into exactly the
// same character; 0 when there is none.
u16 engineCodeOf(u32 value) {
    if (value > 0xFFFF) return 0;
    const u16 code = cp932CodeOf(static_cast<u16>(value));
    if (code == 0) return 0;
    const KzCp932Record* r = code < 0x100 ? cp932Record(0, static_cast<u8>(code))
                                          : cp932Record(static_cast<u8>(code >> 8), static_cast<u8>(code));
    if (!r || r->utf16 != value) return 0;
    // Plain ASCII stays ASCII, and escapes stay escapes.
    if (code < 0x80 || escapedByte(static_cast<u8>(code >> 8), static_cast<u8>(code)) >= 0) return 0;
    return code;
}

// The system's bytes of an engine path: separators become '/', characters
// their UTF-8 form, escapes the bytes they stand for. A code without a
// character is passed on as it is.
std::string systemBytes(const char* path) {
    std::string out;
    if (!path) return out;
    const size_t n = std::strlen(path);
    out.reserve(n + n / 2);
    for (size_t i = 0; i < n;) {
        const u8 b = static_cast<u8>(path[i]);
        if (b < 0x80) {
            out += b == '\\' ? '/' : static_cast<char>(b);
            ++i;
            continue;
        }
        const bool pair = systemPathIsLeadByte(path[i]) && i + 1 < n;
        const u8 second = pair ? static_cast<u8>(path[i + 1]) : 0;
        const int escaped = pair ? escapedByte(b, second) : -1;
        if (escaped >= 0) {
            out += static_cast<char>(escaped);
        } else if (const KzCp932Record* r = cp932Record(pair ? b : 0, pair ? second : b)) {
            out.append(reinterpret_cast<const char*>(r->utf8), r->utf8Length);
        } else {
            out.append(path + i, pair ? 2 : 1);
        }
        i += pair ? 2 : 1;
    }
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool equalNoCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return !a[i] && i == b.size();
}

// The entry of `folder` whose name equals `name` without regard to case; the
// first in byte order when several do. Empty when there is none.
std::string findNoCase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::string();
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        if (equalNoCase(entry->d_name, name) && (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0)) {
            best = entry->d_name;
        }
    }
    ::closedir(dir);
    return best;
}

}  // namespace

std::string fromSystemPath(const char* path) {
    std::string out;
    if (!path) return out;
    const u8* s = reinterpret_cast<const u8*>(path);
    const size_t n = std::strlen(path);
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const u8 b = s[i];
        if (b == '/') {
            // Runs of slashes name what one slash names; the engine would
            // take a doubled separator for a broken path.
            out += '\\';
            while (i < n && s[i] == '/') ++i;
            continue;
        }
        if (b == '\\' || b == ':') {
            appendEscape(out, b);
            ++i;
            continue;
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        size_t length = 0;
        const u32 value = decodeUtf8(s + i, n - i, length);
        const u16 code = value ? engineCodeOf(value) : 0;
        if (code >= 0x100) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else if (code != 0) {
            out += static_cast<char>(code);
        } else {
            // No character of the engine's text: every byte is kept as an escape.
            if (length == 0) length = 1;
            for (size_t k = 0; k < length; ++k) appendEscape(out, s[i + k]);
        }
        i += length;
    }
    return out;
}

std::string toSystemPath(const char* path) {
    std::string out = systemBytes(path);
    if (out.empty() || exists(out)) return out;

    // Folder by folder: the exact name when it exists, else a name that
    // differs only in case, else the rest as written.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= out.size(); ++i) {
        if (i == out.size() || out[i] == '/') {
            parts.push_back(out.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string result;
    bool found = true;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        const std::string folder = result;
        if (k != 0) result += '/';
        if (part.empty() || part == "." || part == ".." || !found) {
            result += part;
            continue;
        }
        const std::string exact = result + part;
        if (exists(exact)) {
            result = exact;
            continue;
        }
        const std::string match = findNoCase(k == 0 ? std::string() : (folder.empty() ? "/" : folder), part);
        if (match.empty()) {
            found = false;
            result += part;
        } else {
            result += match;
        }
    }
    return result;
}
