// Feeds a run of shared-memory messages, as they arrive on channel 5, to an
// object holding two records: each message is a sender byte, a length byte
// and that many bytes (the last takes what is left). Malformed messages must
// be dropped; well-formed ones may lock, queue, write and unlock records.
#include <cstdint>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/network/nNetworkSharedMemory.h"

namespace {

using nNetwork::nSharedMemory2::CRecord;
using nNetwork::nSharedMemory2::Object;

// A record whose data is up to 16 bytes; it reads whatever the message holds.
class BytesRecord : public CRecord {
public:
    void write(KzStream* stream) override { stream->write(mBytes, mLength); }
    void read(KzStream* stream) override { mLength = stream->read(mBytes, sizeof(mBytes)); }
    u8 mBytes[16] = {};
    u32 mLength = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Object object;
    object.init(0);
    for (const char* name : {"hp", "a"}) {
        auto* record = new BytesRecord();
        record->mName = name;
        object.addRecord(record);
    }
    size_t at = 0;
    while (at + 2 <= size) {
        const s32 sender = static_cast<s8>(data[at]);
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        std::vector<u8> message(data + at, data + at + length);
        object.receive(sender, message.empty() ? nullptr : message.data(), static_cast<u32>(message.size()));
        at += length;
    }
    object.onMemberLeave(1);
    object.shutdown();
    return 0;
}
