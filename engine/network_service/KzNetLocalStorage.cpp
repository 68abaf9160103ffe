#include "engine/network_service/KzNetLocalStorage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"
#include "engine/network_service/KzNetContext.h"

namespace {

// The user id as a folder name: anything but letters, digits, "-" and "_"
// becomes "_", so an id can never name another folder.
std::string folderName(const KzNetUniqueId& id) {
    char text[65] = {};
    id.toText(text, sizeof(text));
    std::string name(text);
    for (char& c : name) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                           c == '_';
        if (!plain) c = '_';
    }
    return name.empty() ? "_" : name;
}

}  // namespace

KzNetLocalStorage::KzNetLocalStorage(KzNetContext* context, s32 kind) : KzNetStorage(context) {
    if (kind == KIND_USER) {
        mFolder = "KzNetLocalUserStorage\\";
        mFolder += folderName(context ? context->getUniqueId() : KzNetUniqueId());
        mFolder += "\\";
    } else {
        mFolder = "KzNetLocalTitleStorage\\";
    }
}

KzNetLocalStorage::~KzNetLocalStorage() { close(); }

void KzNetLocalStorage::update() {
    updateState();
    checkDead();
}

s32 KzNetLocalStorage::fail(KzNetRequest* request, s32 no, s32 cause, s32 native) {
    request->setFatal(no, cause, native);
    request->mPhase = 1;
    return 0;
}

bool KzNetLocalStorage::pathOf(const char* name, char* out) const {
    if (!name[0] || std::strpbrk(name, "\\/") || std::strstr(name, "..")) return false;
    if (mFolder.size() + std::strlen(name) >= PATH_SIZE) return false;
    std::snprintf(out, PATH_SIZE, "%s%s", mFolder.c_str(), name);
    return true;
}

s32 KzNetLocalStorage::openFile(KzNetRequest* request) {
    if (answerFailure(request)) return -1;
    char path[PATH_SIZE];
    if (!requestPath(request, path)) return 0;  // failed: answered at the next step
    std::memcpy(mPath, path, sizeof(mPath));
    mIsOpen = true;
    reportOpenDone(request);
    return 1;
}

bool KzNetLocalStorage::requestPath(KzNetRequest* request, char* out) const {
    const char* name = reinterpret_cast<const char*>(request->getArgument(0));
    const s32 cause = !name ? 1 : !pathOf(name, out) ? 3 : 0;
    if (cause) fail(request, ERROR_ARGUMENT, cause, KZ_NET_NO_NATIVE);
    return cause == 0;
}

bool KzNetLocalStorage::answerFailure(KzNetRequest* request) {
    if (request->mPhase != 1) return false;
    notify(request);
    return true;
}

bool KzNetLocalStorage::checkTransfer(KzNetRequest* request, const void* data, s32 size) const {
    const s32 cause = !data ? 1 : size <= 0 ? 2 : 0;
    if (cause) fail(request, ERROR_ARGUMENT, cause, KZ_NET_NO_NATIVE);
    else if (!mIsOpen) fail(request, ERROR_NOT_OPEN, 0, KZ_NET_NO_NATIVE);
    return cause == 0 && mIsOpen;
}

s32 KzNetLocalStorage::closeFile(KzNetRequest* request) {
    mIsOpen = false;
    reportCloseDone(request);
    return 1;
}

s32 KzNetLocalStorage::deleteFile(KzNetRequest* request) {
    if (answerFailure(request)) return -1;
    char path[PATH_SIZE];
    if (!requestPath(request, path)) return 0;  // failed: answered at the next step
    ::deleteFile(path);  // done whatever the file system answers
    reportDeleteDone(request);
    return 1;
}

s32 KzNetLocalStorage::writeFile(KzNetRequest* request) {
    if (answerFailure(request)) return -1;
    const void* data = reinterpret_cast<const void*>(request->getArgument(0));
    const s32 size = static_cast<s32>(request->getArgument(1));
    if (!checkTransfer(request, data, size)) return 0;  // failed: answered at the next step
    if (!fileExists(mPath)) createFolders(mPath);
    std::FILE* file = std::fopen(toSystemPath(mPath).c_str(), "wb");
    // A file that cannot be written is reported, not taken for stored.
    if (!file) return fail(request, ERROR_IO, 1, errno);
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(size), file);
    const bool closed = std::fclose(file) == 0;
    if (written != static_cast<size_t>(size) || !closed) return fail(request, ERROR_IO, 1, errno);
    reportWriteDone(request);
    return 1;
}

s32 KzNetLocalStorage::readFile(KzNetRequest* request) {
    if (answerFailure(request)) return -1;
    void* buffer = reinterpret_cast<void*>(request->getArgument(0));
    const s32 size = static_cast<s32>(request->getArgument(1));
    if (!checkTransfer(request, buffer, size)) return 0;  // failed: answered at the next step
    u32 bytes = 0;
    if (std::FILE* file = std::fopen(toSystemPath(mPath).c_str(), "rb")) {
        bytes = static_cast<u32>(std::fread(buffer, 1, static_cast<size_t>(size), file));
        std::fclose(file);
    }
    reportReadDone(request, bytes);
    return 1;
}

s32 KzNetLocalStorage::enumerateFiles(KzNetRequest* request) {
    if (answerFailure(request)) return -1;
    if (static_cast<s32>(request->getArgument(0)) <= 0) return fail(request, ERROR_ARGUMENT, 1, KZ_NET_NO_NATIVE);
    mTable.clear();
    const std::string pattern = mFolder + "*";
    KzFile::FileInfo info;
    // "." and ".." and folders are passed over wherever the listing puts them.
    for (bool more = info.find(pattern.c_str()); more && mTable.mCount < KzNetStorageFileTable::ENTRY_MAX;
         more = info.find(nullptr)) {
        const char* name = info.getName().c_str();
        if (name[0] == '.' || (info.getAttr() & KzFile::FileInfo::ATTR_DIRECTORY)) continue;
        mTable.add(name, info.getLastWrite());
    }
    info.closeSearch();
    reportEnumerateDone(request, &mTable);
    return 1;
}
