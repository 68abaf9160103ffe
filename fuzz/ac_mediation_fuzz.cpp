// Reads arbitrary bytes as one message on the action commands' mediation
// procedure and hands what was made to the procedure of an action-command
// system that holds two parameters and has a waiting command, in a session.
// Nothing may crash or read out of bounds; the held list grows by at most
// one. With AC_MEDIATION_SEED_DIR set, writes one message of each class
// there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/player/cActionCommandNetSync.h"
#include "prog/game/chara/player/sActionCommand.h"

namespace {

using AcFuzzNet = sActionCommand::cNetSyncData;

// A session in which this machine is the host, member 0; sends go nowhere.
struct AcFuzzLink : cActionCommandNetLink {
    bool isInSession() override { return true; }
    bool isCoopPlay() override { return true; }
    s32 getMemberNum() override { return 2; }
};

void acFuzzSeed(const char* dir, const char* name, const cRemoteCall& message) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!cRemoteCall::writeMessage(&out, &message)) return;
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

cActionCommand::cNetSyncParamZoneSphere* acFuzzSphere(f32 x, s32 player) {
    auto* p = new cActionCommand::cNetSyncParamZoneSphere();
    p->mPos = KzVector3(x, 0.0f, 0.0f, 0.0f);
    p->mRadius = 1.0f;
    p->mPlayerID = player;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("AC_MEDIATION_SEED_DIR")) {
        AcFuzzNet::cMediateData ask;
        ask.mpParam = acFuzzSphere(0.5f, 1);
        ask.mOwnsParam = true;
        acFuzzSeed(dir, "mediate_sphere.bin", ask);
        AcFuzzNet::cMediateResultData result;
        result.mResult = 1;
        result.mMemberIndex = 0;
        auto* serial = new cActionCommand::cNetSyncParamSerial();
        serial->mSerialID = 12;
        result.mpParam = serial;
        result.mOwnsParam = true;
        acFuzzSeed(dir, "result_serial.bin", result);
        AcFuzzNet::cUnlockData unlock;
        auto* box = new cActionCommand::cNetSyncParamZoneOBB();
        box->mExtent = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
        unlock.mpParam = box;
        unlock.mOwnsParam = true;
        acFuzzSeed(dir, "unlock_box.bin", unlock);
        AcFuzzNet::cMediateData capsule;
        auto* c = new cActionCommand::cNetSyncParamZoneCapsule();
        c->mRadius = 2.0f;
        capsule.mpParam = c;
        capsule.mOwnsParam = true;
        acFuzzSeed(dir, "mediate_capsule.bin", capsule);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x10000) return 0;
    static AcFuzzLink link;
    sActionCommand::setNetLink(&link);
    sActionCommand* system = new sActionCommand;
    system->holdParam(acFuzzSphere(0.0f, 1));
    auto* held = new cActionCommand::cNetSyncParamSerial();
    held->mSerialID = 12;
    system->holdParam(held);
    cActionCommand waiting;
    waiting.setTriggerButton(0x1, cActionCommand::FLAG_FORCE_SUCCESS);
    waiting.createNetSyncParam(10004, 2.0f);
    system->addCommand(&waiting);
    waiting.update(0.1f);  // in session: waits for the answer

    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    cRemoteCall* message = cRemoteCall::readMessage(&in, &AcFuzzNet::cParamMessage::DTI);
    const u32 before = system->getHeldNum();
    if (message && system->mpProcedure) system->mpProcedure->receive(message, 1);
    delete message;
    if (system->getHeldNum() > before + 1) std::abort();
    waiting.update(0.1f);
    system->removeCommand(&waiting);
    delete system;
    return 0;
}
