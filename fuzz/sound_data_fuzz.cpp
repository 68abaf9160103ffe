// Loads arbitrary bytes as one of the sound data files; the first byte picks
// the format (sbkr, srqr, stqr, scsr, equr, revr, sdsr, spjr, spsr, sprr, sdcr.xml,
// scvr.xml). Nothing may crash
// or read out of bounds; an accepted file is queried, and one with a saver
// saves to bytes that load again and save the same.
#include <cstdlib>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/sound/rSoundBank.h"
#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundCurveXml.h"
#include "engine/sound/rSoundDirectionalSet.h"
#include "engine/sound/rSoundEQ.h"
#include "engine/sound/rSoundPhysicsJoint.h"
#include "engine/sound/rSoundPhysicsRigidBody.h"
#include "engine/sound/rSoundPhysicsSoftBody.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundReverb.h"
#include "engine/sound/rSoundStreamRequest.h"

namespace {

template <class R>
bool loadFrom(R& resource, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return resource.load(&in);
}

template <class R>
std::vector<u8> savedBytes(R& resource) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!resource.save(&out)) std::abort();
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

// Saved bytes load again and save the same.
template <class R>
void checkRoundTrip(R& resource) {
    const std::vector<u8> first = savedBytes(resource);
    R again;
    if (!loadFrom(again, first) || savedBytes(again) != first) std::abort();
}

bool countNote(const rSoundBank::Entry* entry, void* user, u32) {
    if (!entry) std::abort();
    ++*static_cast<u32*>(user);
    return true;
}

void fuzzBank(const std::vector<u8>& body) {
    rSoundBank bank;
    if (!loadFrom(bank, body)) return;
    for (u32 s = 0; s < bank.getSoundNum() && s < 64; ++s) {
        const u16 number = bank.getSound(s)->getNumber();
        for (u32 draw : {0u, 7u, 0xFFFFFFFFu}) {
            u32 seen = 0;
            const u32 handed = bank.forEachNoteDrawn(countNote, &seen, number, 255, 64, draw);
            if (handed != seen) std::abort();
        }
    }
    bank.findGroup(0);
    checkRoundTrip(bank);
}

void fuzzRequest(const std::vector<u8>& body) {
    rSoundRequest request;
    if (!loadFrom(request, body)) return;
    for (u32 n = 0; n < request.getIdMapLength() && n < 4096; ++n)
        if (const rSoundRequest::Entry* entry = request.getEntry(n)) {
            if (entry->getRequestNo() != n) std::abort();
            entry->getOutputBus();
        }
    checkRoundTrip(request);
}

void fuzzStream(const std::vector<u8>& body) {
    rSoundStreamRequest stream;
    if (!loadFrom(stream, body)) return;
    for (u32 n = 0; n < stream.getIdMapLength() && n < 4096; ++n)
        if (const rSoundStreamRequest::Request* request = stream.getRequest(n))
            if (request->getRequestNo() != n) std::abort();
    checkRoundTrip(stream);
}

void fuzzCurveSet(const std::vector<u8>& body) {
    rSoundCurveSet set;
    if (!loadFrom(set, body)) return;
    for (u32 e = 0; e < set.getEntryNum() && e < 256; ++e)
        for (f32 d : {-1.0f, 0.0f, 3.0f, 1e30f})
            for (s32 a : {0, 2047, 2048, 4095}) {
                set.getGain(e, d, a);
                set.getReverbSend(e, d, a);
                set.getLfeSend(e, d, a);
            }
    checkRoundTrip(set);
}

void fuzzDirectional(const std::vector<u8>& body) {
    rSoundDirectionalSet set;
    if (!loadFrom(set, body)) return;
    for (u32 id = 0; id < set.getIdMapLength() + 1 && id < 4096; ++id)
        for (f32 x : {-1.0f, 0.0f, 0.3f, 0.99f, 2.0f}) set.getValue(id, x);
    checkRoundTrip(set);
}

template <class R>
void fuzzTable(const std::vector<u8>& body) {
    R table;
    if (!loadFrom(table, body)) return;
    for (u32 id = 0; id < table.getIdMapLength() + 1 && id < 4096; ++id)
        if (auto* entry = table.findEntry(static_cast<s32>(id)))
            if (entry->mId != id) std::abort();
}

void fuzzJoint(const std::vector<u8>& body) {
    rSoundPhysicsJoint joint;
    if (!loadFrom(joint, body)) return;
    for (u32 j = 0; j < rSoundPhysicsJoint::JOINT_MAX; ++j) {
        const s32 first = joint.getFirstIndex(j);
        if (first >= 0 && (!joint.getRequest(static_cast<u32>(first)) ||
                           joint.getRequest(static_cast<u32>(first))->mJointNo != j))
            std::abort();
    }
    savedBytes(joint);
}

void fuzzSoftBody(const std::vector<u8>& body) {
    rSoundPhysicsSoftBody soft;
    if (!loadFrom(soft, body)) return;
    for (u32 id = 0; id <= rSoundPhysicsSoftBody::ID_MAX; ++id)
        for (f32 d : {-1.0f, 0.0f, 5.0f, 1e30f}) soft.findRequest(id, d);
    savedBytes(soft);
}

void fuzzRigidBody(const std::vector<u8>& body) {
    rSoundPhysicsRigidBody rigid;
    if (!loadFrom(rigid, body)) return;
    for (u32 l = 0; l < rSoundPhysicsRigidBody::LIST_NUM; ++l)
        for (s32 m = -2; m <= 64; ++m) {
            const s32 index = rigid.getIndex(l, m);
            if (index >= 0 && !rigid.getRequest(l, static_cast<u32>(index))) std::abort();
        }
    savedBytes(rigid);
}

template <class R>
void fuzzXml(const std::vector<u8>& body) {
    R xml;
    if (!loadFrom(xml, body)) return;
    savedBytes(xml);
    xml.unload();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    const std::vector<u8> body(data + 1, data + size);
    switch (data[0] % 12) {
        case 0: fuzzBank(body); break;
        case 1: fuzzRequest(body); break;
        case 2: fuzzStream(body); break;
        case 3: fuzzCurveSet(body); break;
        case 4: fuzzTable<rSoundEQ>(body); break;
        case 5: fuzzTable<rSoundReverb>(body); break;
        case 6: fuzzDirectional(body); break;
        case 7: fuzzJoint(body); break;
        case 8: fuzzSoftBody(body); break;
        case 9: fuzzRigidBody(body); break;
        case 10: fuzzXml<rSoundDirectionalCurveXml>(body); break;
        default: fuzzXml<rSoundCurveXml>(body); break;
    }
    return 0;
}
