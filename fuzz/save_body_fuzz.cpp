// Feeds arbitrary bytes to the save body's readers: the slot parse of a
// deciphered body, the header block and every procedure's walk over its
// kind's blocks. Nothing may crash or read out of bounds; a parse that
// fails must leave its buffers as they were.
//
// Input: 8 bytes for the body's magic and version, then chunks {u8 kind,
// u8 slot, u16 length, bytes} each written at the start of that slot of a
// zeroed body (so the chunk's first 8 bytes are the slot's tag and length).
// With SAVE_SEED_DIR set, writes seeds there first, made from a real pack.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "prog/game/campaign/sCampaignManager.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/common/sGameCommon.h"
#include "prog/game/game_config/sGameConfig.h"
#include "prog/game/save/GreSaveData.h"
#include "prog/game/save/sSaveManager.h"

namespace {

struct World {
    sGameConfig config;
    sGameCommon common;
    sCampaignManager campaign;
    sCheckPoint checkpoint;
    sSaveManager manager;  // registers the procedures above
    GreSaveData file;
    std::vector<u8> body;
    World() {
        file.request(0);  // the header task fills the item table
        file.update();
        body.assign(GreSaveData::bodyLength(file.getItems()), 0);
    }
};

World& world() {
    static World* w = new World;
    return *w;
}

void chunk(std::vector<u8>& out, u8 kind, u8 slot, const u8* bytes, u32 n, u32 tag) {
    const u32 total = n + 8;
    out.push_back(kind);
    out.push_back(slot);
    out.push_back(static_cast<u8>(total));
    out.push_back(static_cast<u8>(total >> 8));
    for (u32 v : {tag, n})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
    out.insert(out.end(), bytes, bytes + n);
}

void writeFile(const char* dir, const char* name, const std::vector<u8>& bytes) {
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void writeSeeds(const char* dir) {
    World& w = world();
    w.campaign.addAvoidCount();
    w.checkpoint.getData(0).mLastCheckpoint = 2;
    if (!w.manager.save(SaveFlag::System | SaveFlag::Coop | SaveFlag::Campaign, 0, Attr::Cache)) return;
    for (int i = 0; i < 10 && w.manager.isExec(); ++i) w.manager.move();
    w.manager.getHeaderBuffer(0).setDataLength(0);
    w.manager.packHeaderBlock(7, 0);
    std::vector<u8> seed = {'G', 'Q', 'D', 'R', 5, 0, 0, 0};
    cSaveBuffer& header = w.manager.getHeaderBuffer(0);
    chunk(seed, save::Header, 0, header.getBuffer(), header.getDataLength(), GreSaveData::gHeaderData[4].magic);
    for (s32 k = 0; k < 3; ++k) {
        cSaveBuffer* data = w.manager.getDataBuffer(k);
        if (data) chunk(seed, static_cast<u8>(k), 0, data->getBuffer(), data->getDataLength(), GreSaveData::gHeaderData[k].magic);
    }
    writeFile(dir, "whole.bin", seed);
    std::vector<u8> foreign = seed;
    foreign[0] = 'X';
    writeFile(dir, "magic.bin", foreign);
    std::vector<u8> cut(seed.begin(), seed.begin() + static_cast<long>(seed.size() / 2));
    writeFile(dir, "cut.bin", cut);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("SAVE_SEED_DIR")) writeSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 8 || size > 0x40000) return 0;
    World& w = world();
    std::fill(w.body.begin(), w.body.end(), 0);
    std::memcpy(w.body.data(), data, 8);
    s32 campaignSlot = 0;
    for (size_t at = 8; at + 4 <= size;) {
        const u8 kind = data[at] % 5;
        const u8 slot = data[at + 1];
        u32 n = static_cast<u32>(data[at + 2] | data[at + 3] << 8);
        at += 4;
        if (n > size - at) n = static_cast<u32>(size - at);
        const GreSaveData::KindRow& row = GreSaveData::gHeaderData[kind];
        const GreSaveData::Item& item = w.file.getItems()[row.item];
        if (slot < item.cnt && n <= item.size) {
            std::memcpy(w.body.data() + item.offset + slot * item.size, data + at, n);
            if (kind == save::NewCampaign) campaignSlot = slot;
        }
        at += n;
    }
    cSaveBuffer header(16), system(16), coop(16), campaign(16);
    const GreSaveData::Request requests[] = {{save::Header, 0, &header},
                                             {save::System, 0, &system},
                                             {save::Coop, 0, &coop},
                                             {save::NewCampaign, campaignSlot, &campaign}};
    const s32 result = w.file.parseBody(w.body.data(), static_cast<u32>(w.body.size()), requests, 4);
    if (result != save::RESULT_OK && result != save::RESULT_BROKEN) std::abort();

    // The header block, then each kind's blocks through the real procedures.
    cSaveBuffer& block = w.manager.getHeaderBuffer(0);
    block.growTo(header.getDataLength());
    if (header.getDataLength()) std::memcpy(block.getBuffer(), header.getBuffer(), header.getDataLength());
    block.setDataLength(header.getDataLength());
    if (w.manager.splitHeaderBlock()) w.manager.readCampaignHeaders();
    cSaveBuffer* kinds[3] = {&system, &coop, &campaign};
    for (s32 k = 0; k < 3; ++k) {
        s32 walk = 0;
        int frames = 0;
        while (w.manager.applyKind(k, kinds[k]->getBuffer(), kinds[k]->getDataLength(), 0, &walk) ==
                   sSaveManager::WalkState::Again &&
               ++frames < 8) {
        }
        if (walk != save::RESULT_OK && walk != save::RESULT_BROKEN) std::abort();
    }
    return 0;
}
