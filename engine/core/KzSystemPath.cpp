// The engine's paths at the boundary to the operating system.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzPath.h"

namespace {

bool isLeadByte(char c) {
    const u8 b = static_cast<u8>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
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

std::string toSystemPath(const char* path) {
    std::string out(path ? path : "");
    for (size_t i = 0; i < out.size(); ++i) {
        if (isLeadByte(out[i]) && i + 1 < out.size()) {
            ++i;
        } else if (out[i] == '\\') {
            out[i] = '/';
        }
    }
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
