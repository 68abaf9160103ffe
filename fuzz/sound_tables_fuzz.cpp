// Loads arbitrary bytes as one of the sound tables; the first byte picks the
// format (0 "mser", 1 "aser", 2 "ssqr"). Nothing may crash or read out of
// bounds: an accepted table is looked up entry by entry, and a sequence
// resource is run by a sequence unit for 200 frames.
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound_unit/rSoundAttributeSe.h"
#include "engine/sound_unit/rSoundMotionSe.h"
#include "engine/sound_unit/rSoundSequenceSe.h"
#include "engine/sound_unit/uSoundSequenceSe.h"

namespace {

template <class R>
R* loadTable(const u8* data, size_t size) {
    std::vector<u8> bytes(data, data + size);
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* resource = new R();
    resource->load(&in);
    return resource;
}

void fuzzMotion(const u8* data, size_t size) {
    rSoundMotionSe* table = loadTable<rSoundMotionSe>(data, size);
    for (u32 id = 0; id < 0x10000; id += 7) {
        const rSoundMotionSe::cSoundMotionSeData* e = table->findData(static_cast<u16>(id));
        if (e != nullptr && static_cast<u16>(e->mUniqueID) != id) __builtin_trap();
    }
    table->release();
}

void fuzzAttribute(const u8* data, size_t size) {
    rSoundAttributeSe* table = loadTable<rSoundAttributeSe>(data, size);
    for (s32 i = -1; i < table->mAttributeSeDataNum + 2 && i < 4096; ++i) {
        table->isUseFindIntersect(i);
        for (s32 a = -1; a <= 16; ++a) table->getReqId(i, a);
    }
    table->release();
}

void fuzzSequence(const u8* data, size_t size) {
    rSoundSequenceSe* sequence = loadTable<rSoundSequenceSe>(data, size);
    auto* bank = new rSoundRequest();
    if (sequence->getSeResource() == nullptr) sequence->setSeResource(bank);
    auto* unit = new uSoundSequenceSe();
    unit->setSequenceSe(sequence);
    unit->mSeqState = uSoundSequenceSe::STATE_PLAY;
    unit->mRequestMode = uSoundSequenceSe::MODE_CALL_POS;
    for (int frame = 0; frame < 200; ++frame) {
        unit->move();
        if (frame == 120) unit->mSeqState = uSoundSequenceSe::STATE_RESET;
        if (frame == 121) unit->mSeqState = uSoundSequenceSe::STATE_PLAY;
    }
    delete unit;
    sequence->release();
    bank->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 3) {
        case 0:
            fuzzMotion(data + 1, size - 1);
            break;
        case 1:
            fuzzAttribute(data + 1, size - 1);
            break;
        default:
            fuzzSequence(data + 1, size - 1);
            break;
    }
    return 0;
}
