#include "engine/network_service/KzNetAsyncFile.h"

#include <cerrno>
#include <cstdio>

#include "engine/core/KzPath.h"

KzNetAsyncFile::~KzNetAsyncFile() {
    if (mWork.valid()) mWork.wait();
}

bool KzNetAsyncFile::startRead(const char* path, void* buffer, u32 size) {
    if (!idle() || !path || !buffer) return false;
    const std::string systemPath = toSystemPath(path);
    mWork = std::async(std::launch::async, [systemPath, buffer, size] {
        Done done;
        std::FILE* file = std::fopen(systemPath.c_str(), "rb");
        if (!file) return done;  // nothing could be read: 0 bytes
        done.bytes = static_cast<u32>(std::fread(buffer, 1, size, file));
        done.ok = true;
        std::fclose(file);
        return done;
    });
    mState = STATE_READ;
    return true;
}

bool KzNetAsyncFile::startWrite(const char* path, const void* data, u32 size) {
    if (!idle() || !path || !data) return false;
    if (!fileExists(path)) createFolders(path);
    const std::string systemPath = toSystemPath(path);
    mWork = std::async(std::launch::async, [systemPath, data, size] {
        Done done;
        // Opened to be emptied: the file ends where the written bytes end.
        std::FILE* file = std::fopen(systemPath.c_str(), "wb");
        if (!file) {
            done.error = errno;
            return done;
        }
        done.bytes = static_cast<u32>(std::fwrite(data, 1, size, file));
        const bool closed = std::fclose(file) == 0;
        done.ok = done.bytes == size && closed;
        if (!done.ok) done.error = errno;
        return done;
    });
    mState = STATE_WRITE;
    return true;
}

bool KzNetAsyncFile::startEnumerate(const char* pattern, KzNetStorageFileTable* table) {
    if (!idle() || !pattern || !table) return false;
    mPattern = pattern;
    mpTable = table;
    mSearchStarted = false;
    mState = STATE_ENUMERATE;
    return true;
}

bool KzNetAsyncFile::startInstant() {
    if (!idle()) return false;
    mState = STATE_INSTANT;
    return true;
}

s32 KzNetAsyncFile::poll(Output* out) {
    if (!out) {
        setFatal(KzNetStorage::ERROR_ARGUMENT, 0, KZ_NET_NO_NATIVE);
        return KzNetStorage::ERROR_ARGUMENT;
    }
    switch (mState) {
        case STATE_READ: {
            if (mWork.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return 0;
            const Done done = mWork.get();
            *out = {100, done.bytes};
            mState = STATE_NONE;
            return 1;
        }
        case STATE_WRITE: {
            if (mWork.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return 0;
            const Done done = mWork.get();
            mState = STATE_NONE;
            if (!done.ok) {
                *out = {100, 0};
                setFatal(KzNetStorage::ERROR_IO, 2, done.error);
                return KzNetStorage::ERROR_IO;
            }
            *out = {100, done.bytes};
            return 1;
        }
        case STATE_ENUMERATE: {
            const bool more = mSearchStarted ? mSearch.find(nullptr) : mSearch.find(mPattern.c_str());
            mSearchStarted = true;
            if (!more) {
                mSearch.closeSearch();
                mState = STATE_NONE;
                return 1;
            }
            const char* name = mSearch.getName().c_str();
            if (name[0] != '.' && !(mSearch.getAttr() & KzFile::FileInfo::ATTR_DIRECTORY))
                mpTable->add(name, mSearch.getLastWrite());
            return 0;
        }
        case STATE_INSTANT:
            mState = STATE_NONE;
            return 1;
        default:
            return 0;
    }
}
