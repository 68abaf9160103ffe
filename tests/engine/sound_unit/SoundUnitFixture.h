#pragma once
// Shared fixture of the sound unit tests: the unit, zone and sound systems
// (the sound system is never moved, so every request stays queued where the
// test reads it), zones built with the zone writer, and request look-ups.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSound.h"
#include "engine/unit/sUnit.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoPanel.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"
#include "tests/support/ZonWriter.h"

namespace soundunittest {

inline KzVector3 v3(f32 x, f32 y, f32 z) { return KzVector3(x, y, z, 0.0f); }

// A square panel in the plane z = `z`, centred on (cx, cy), corners in order
// (-,-), (+,-), (+,+), (-,+).
inline nZone::ShapeInfoPanel* squarePanel(f32 z, f32 half, f32 cx = 0.0f, f32 cy = 0.0f) {
    auto* p = new nZone::ShapeInfoPanel();
    p->mVertex[0] = v3(cx - half, cy - half, z);
    p->mVertex[1] = v3(cx + half, cy - half, z);
    p->mVertex[2] = v3(cx + half, cy + half, z);
    p->mVertex[3] = v3(cx - half, cy + half, z);
    return p;
}

inline nZone::ShapeInfoAABB* box(const KzVector3& lo, const KzVector3& hi) {
    auto* b = new nZone::ShapeInfoAABB();
    b->mAABB.minpos = lo;
    b->mAABB.maxpos = hi;
    return b;
}

// Builds a zone of sound elements: each element gets its own contents list
// and its layout info, and joins a group; its unique id is its index.
class SoundZoneBuilder {
public:
    // Groups are made in the order asked: id -1 for elements acting alone.
    u32 addGroup(s32 id) {
        testsupport::ZonGroup g;
        g.id = id;
        desc.groups.push_back(g);
        return static_cast<u32>(desc.groups.size() - 1);
    }
    u32 addElement(u32 group, nZone::ShapeInfoBase* shape, std::vector<cZoneContents*> contents, KzObject* info) {
        const u32 e = desc.addElement(shape);
        desc.join(e, group);
        desc.elements[e].extension = info;
        desc.elements[e].uniqueId = e;
        testsupport::ZonList list;
        list.groupId = desc.groups[group].id;
        list.contents = std::move(contents);
        desc.lists.push_back(list);
        desc.elements[e].list = static_cast<s32>(desc.lists.size() - 1);
        desc.lookup.push_back(e);
        return e;
    }
    rZone* load() {
        std::vector<u8> bytes = testsupport::writeZon(desc);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        auto* zone = new rZone();
        if (!zone->load(&stream)) {
            zone->release();
            return nullptr;
        }
        return zone;
    }
    testsupport::ZonDesc desc;
};

class SoundUnitTest : public ::testing::Test {
protected:
    void TearDown() override {
        sound.discardSeRequests();
        sound.discardStreamRequests();
    }
    std::vector<sSound::Request> queued(bool stream) const {
        std::vector<sSound::Request> out;
        sSound::Request r;
        for (u32 i = 0; sound.peekQueued(stream, i, &r); ++i) out.push_back(r);
        return out;
    }
    // Queued plays (command 1) of a bank.
    std::vector<sSound::Request> plays(bool stream, const cResource* bank = nullptr) const {
        std::vector<sSound::Request> out;
        for (const sSound::Request& r : queued(stream))
            if (r.command == sSound::CMD_PLAY && (bank == nullptr || r.resource == bank)) out.push_back(r);
        return out;
    }
    std::vector<sSound::Request> commands(bool stream, u32 command, u32 sub) const {
        std::vector<sSound::Request> out;
        for (const sSound::Request& r : queued(stream))
            if (r.command == command && r.subcommand == sub) out.push_back(r);
        return out;
    }
    void clearQueues() {
        sound.discardSeRequests();
        sound.discardStreamRequests();
    }

    sUnit units{35};
    sZone zone;
    sSound sound;
};

}  // namespace soundunittest
