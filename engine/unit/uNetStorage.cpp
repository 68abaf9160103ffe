#include "engine/unit/uNetStorage.h"

KZ_DTI_DEFINE(uNetStorage, cUnit, 0, 0);

uNetStorage::uNetStorage() : mpOperation(new KzNetAsyncFile()) {}

uNetStorage::~uNetStorage() { delete mpOperation; }

bool uNetStorage::startRead(const char* path, void* buffer, u32 size) {
    if (busy() || !mpOperation->startRead(path, buffer, size)) return false;
    mKind = KIND_READ;
    return true;
}

bool uNetStorage::startWrite(const char* path, const void* data, u32 size) {
    if (busy() || !mpOperation->startWrite(path, data, size)) return false;
    mKind = KIND_WRITE;
    return true;
}

bool uNetStorage::startEnumerate(const char* pattern, KzNetStorageFileTable* table) {
    if (busy() || !mpOperation->startEnumerate(pattern, table)) return false;
    mKind = KIND_ENUMERATE;
    return true;
}

bool uNetStorage::startInstant() {
    if (busy() || !mpOperation->startInstant()) return false;
    mKind = KIND_INSTANT;
    return true;
}

void uNetStorage::move() {
    if (mpOperation->isFatal()) {
        if (mKind == KIND_FAILED) return;  // reported once
        KzNetErrorRecord error;
        mpOperation->getFatal(&error);
        onFileError(&error);
        mKind = KIND_FAILED;
        return;
    }
    if (!busy()) return;
    if (mpOperation->poll(&mOutput) != 1) return;
    switch (mKind) {
        case KIND_WRITE:
            onSecondDone();
            break;
        case KIND_READ:
            onFirstDone();
            break;
        case KIND_ENUMERATE:
            onThirdDone();
            break;
        case KIND_INSTANT:
            onFourthDone();
            break;
        default:
            break;
    }
    mKind = KIND_IDLE;
}
