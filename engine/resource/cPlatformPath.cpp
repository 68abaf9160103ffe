#include "engine/resource/cPlatformPath.h"

#include <cstring>

#include "engine/resource/sResource.h"

namespace {

// Removes the platform folder that starts at `at`, when one does.
void platformPathDropFolder(char* at) {
    for (const char* folder : cPlatformPath::FOLDERS) {
        const size_t n = std::strlen(folder);
        if (std::strncmp(at, folder, n) == 0) {
            std::memmove(at, at + n, std::strlen(at + n) + 1);
            return;
        }
    }
}

// Puts the current platform folder at `at` unless it is there; false when
// the path would no longer fit.
bool platformPathEnsureFolder(char* path, char* at) {
    const char* folder = cPlatformPath::CURRENT;
    const size_t n = std::strlen(folder);
    if (std::strncmp(at, folder, n) == 0) return true;
    const size_t length = std::strlen(path);
    if (length + n > sResource::PATH_MAX_LENGTH) return false;
    std::memmove(at + n, at, std::strlen(at) + 1);
    std::memcpy(at, folder, n);
    return true;
}

}  // namespace

void cPlatformPath::rewrite(char* path) {
    if (char* at = std::strstr(path, "\\archive\\")) platformPathDropFolder(at + std::strlen("\\archive\\"));
    if (char* at = std::strstr(path, "dlc\\archive\\")) platformPathDropFolder(at + std::strlen("dlc\\archive\\"));
    for (const char* tree : {"resource\\archive\\", "resource\\dlc\\archive\\"}) {
        char* at = std::strstr(path, tree);
        if (at && !platformPathEnsureFolder(path, at + std::strlen(tree))) {
            path[0] = '\0';
            return;
        }
    }
}
