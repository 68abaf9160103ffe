#pragma once
// A read-only IStream over bytes, for tests that hand a reader its data. It
// may be told to deliver at most n bytes per Read (short reads).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/Com.h"

namespace testsupport {

inline std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

class MemoryIStream final : public com::Object<IStream> {
public:
    explicit MemoryIStream(std::vector<unsigned char> bytes, ULONG maxRead = 0)
        : mBytes(std::move(bytes)), mMaxRead(maxRead) {}
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        ULONG n = static_cast<ULONG>(std::min<std::size_t>(size, mBytes.size() - mPos));
        if (mMaxRead) n = std::min(n, mMaxRead);
        if (n) std::memcpy(buffer, mBytes.data() + mPos, n);
        mPos += n;
        if (read) *read = n;
        return n == size ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        std::int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(mPos)
                                                                                       : static_cast<std::int64_t>(mBytes.size());
        std::int64_t to = base + move.QuadPart;
        if (to < 0) return E_INVALIDARG;
        mPos = std::min<std::size_t>(static_cast<std::size_t>(to), mBytes.size());
        if (position) position->QuadPart = mPos;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = mBytes.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<unsigned char> mBytes;
    std::size_t mPos = 0;
    ULONG mMaxRead;
};

}  // namespace testsupport
