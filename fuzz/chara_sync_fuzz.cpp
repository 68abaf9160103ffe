// Reads arbitrary bytes as one co-op message, limited to the character's
// position and damage messages, and hands what was made to a test
// character's procedure. Nothing may crash or read out of bounds, and no
// message may leave a non-finite number in the character's vitality or
// position. With CHARA_SYNC_SEED_DIR set, writes one message of each class
// there first as seeds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/cCharaSyncData.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/system/utility/float16.h"

namespace {

using SyncPosition = uCharaBase::cNetSyncData::cPositionSyncData;
using SyncDamage = uCharaBase::cNetSyncData::cDamageSyncData;

// An object-model class that takes a received position at once.
class uSyncFuzzChara : public uCharaBase {
    KZ_DTI_DECLARE(uSyncFuzzChara)
};
KZ_DTI_DEFINE_NAMED(uSyncFuzzChara, "uSyncFuzzChara", uCharaBase, 0x80061705u, 0, true);

void syncSeed(const char* dir, const char* name, const cRemoteCall& message) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!cRemoteCall::writeMessage(&out, &message)) return;
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

// The readers are limited to the two character messages.
cRemoteCall* syncReadKinds(KzStream* in) {
    const u32 start = in->tell();
    if (cRemoteCall* m = cRemoteCall::readMessage(in, &SyncPosition::DTI)) return m;
    in->seek(static_cast<s32>(start), KzStream::FROM_BEGIN);
    return cRemoteCall::readMessage(in, &SyncDamage::DTI);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("CHARA_SYNC_SEED_DIR")) {
        SyncPosition position;
        position.mPos = KzVector3{100.0f, 0.0f, -50.0f, 0.0f};
        position.mAngleY = packFloat16(1.5f);
        syncSeed(dir, "position.bin", position);
        SyncDamage damage;
        damage.mDamage = 12.0f;
        damage.mAttackerSerial = 2;
        damage.mPosNum = 2;
        damage.mPositions = {KzVector3{1.0f, 2.0f, 3.0f, 0.0f}, KzVector3{4.0f, 5.0f, 6.0f, 0.0f}};
        syncSeed(dir, "damage.bin", damage);
        damage.mDamage = std::nanf("");
        syncSeed(dir, "damage_nan.bin", damage);
        SyncPosition far;
        far.mPos = KzVector3{std::numeric_limits<f32>::infinity(), 0.0f, 0.0f, 0.0f};
        syncSeed(dir, "position_inf.bin", far);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x10000) return 0;
    static sCharaBase* charas = new sCharaBase;
    (void)charas;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    cRemoteCall* message = syncReadKinds(&in);
    if (!message) return 0;
    uSyncFuzzChara chara;
    chara.mSerialID = 2;
    chara.flag |= uCharaBase::FLAG_NET_SYNC | uCharaBase::FLAG_NO_THINK;
    chara.setMaxVitality(1000.0f);
    chara.setVitality(1000.0f);
    chara.getHitInfoPool()->allocate(10);
    chara.setup();
    chara.getProcedure()->receive(message, 0);
    delete message;
    const f32 v = chara.getVitality();
    if (!std::isfinite(v) || v < 0.0f || v > 1000.0f) std::abort();
    if (!std::isfinite(chara.mPos.x) || !std::isfinite(chara.mPos.y) || !std::isfinite(chara.mPos.z)) std::abort();
    return 0;
}
