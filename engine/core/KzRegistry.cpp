#include "engine/core/KzRegistry.h"

#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"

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
        size_t nl = text.find('\n', at);
        line.begin = at;
        line.next = nl == std::string::npos ? text.size() : nl + 1;
        line.end = nl == std::string::npos ? text.size() : nl;
        if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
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

    const char* newline() const {
        size_t nl = text.find('\n');
        if (nl != std::string::npos && (nl == 0 || text[nl - 1] != '\r')) return "\n";
        return "\r\n";
    }
};

bool loadFile(const char* path, std::string& out) {
    out.clear();
    std::string osPath = toSystemPath(path);
    FILE* f = std::fopen(osPath.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return true;
}

// Writes the whole file beside the old one and then puts it in its place, so
// a failed write never leaves half a settings file behind.
bool storeFile(const char* path, const std::string& data) {
    std::string osPath = toSystemPath(path);
    std::string temp = osPath + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), osPath.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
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
    char path[PATH_SIZE * 2];
    std::snprintf(path, sizeof(path), "%s\\%s", getCurrentFolder(), kFileNames[LOCATION_INI]);
    if (setPath(mPath, path)) createFolders(mPath);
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
        // A path longer than the holder keeps the old location rather than a
        // cut one that names some other file.
        if (setPath(mPath, path)) createFolders(mPath);
    } else if (kind == LOCATION_PATH) {
        if (subfolder) setPath(mPath, subfolder);
    }
}

u32 KzRegistry::readRaw(const char* section, const char* key, char* out) const {
    out[0] = '\0';
    if (!section || !key) return 0;
    Profile p;
    if (!loadFile(mPath, p.text)) return 0;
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
    return std::atoi(buffer);
}

bool KzRegistry::readBool(const char* section, const char* key, bool defaultValue) {
    char buffer[VALUE_SIZE];
    u32 n = readRaw(section, key, buffer);
    if (n == 0) return defaultValue;
    if (equalsNoCase(buffer, n, "on") || equalsNoCase(buffer, n, "true")) return true;
    if (equalsNoCase(buffer, n, "off") || equalsNoCase(buffer, n, "false")) return false;
    return std::atoi(buffer) != 0;
}

bool KzRegistry::writeString(const char* section, const char* key, const char* text) {
    if (isFixed(section, key)) return true;
    if (!section || !key) return false;
    if (!text) text = "";
    Profile p;
    loadFile(mPath, p.text);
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
        if (!out.empty() && out.back() != '\n') out += nl;
        out += key;
        out += '=';
        out += text;
        out += nl;
        out += p.text.substr(f.sectionEnd);
    } else {
        out = p.text;
        if (!out.empty() && out.back() != '\n') out += nl;
        out += '[';
        out += section;
        out += ']';
        out += nl;
        out += key;
        out += '=';
        out += text;
        out += nl;
    }
    return storeFile(mPath, out);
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
