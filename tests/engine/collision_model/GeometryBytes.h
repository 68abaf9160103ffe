#pragma once
// Bytes written by a resource or a compact form, and streams over them.
#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"

namespace jointgeo {

using Bytes = std::vector<u8>;

template <class Fn>
Bytes writeBytes(Fn&& write) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    write(out);
    return Bytes(out.getBuffer(), out.getBuffer() + out.tell());
}

struct ReadStream {
    explicit ReadStream(Bytes b) : bytes(std::move(b)), stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ) {}
    Bytes bytes;
    KzMemoryStream stream;
};

}  // namespace jointgeo
