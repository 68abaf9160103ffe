// Loads arbitrary bytes as a scheduler ("sdl") and plays it on a scheduler
// unit for a few frames, with the unit system running the units its tracks
// make. Nothing may crash, read out of bounds or walk without end. With
// SDL_SEED_DIR set, writes a valid file there first as a seed: a unit track
// of the fuzz unit class and value tracks of every kind into its fields.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"

namespace {

using P = KzProperty;

class cFuzzPart : public KzObject {
    KZ_DTI_DECLARE(cFuzzPart)
public:
    s32 mValue = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mValue", 0, this, &mValue));
    }
};
KZ_DTI_DEFINE(cFuzzPart, KzObject, 0, 0);

class uFuzzTarget : public cUnit {
    KZ_DTI_DECLARE(uFuzzTarget)
public:
    s32 mValue = 0;
    f32 mReal = 0;
    f32 mVector[4] = {};
    bool mFlag = false;
    KzObject* mRef = nullptr;
    KzString mText;
    KzMatrix mMatrix;
    cFuzzPart mPart;
    u32 mEvents = 0;
    u32 mArray[3] = {};
    void onEvent(u32) { ++mEvents; }
    void createProperty(KzPropertyList* list) override {
        cUnit::createProperty(list);
        list->add(P::field("mValue", 0, this, &mValue));
        list->add(P::field("mReal", 0, this, &mReal));
        list->add(P::field("mVector", P::TYPE_VECTOR4, 0, this, &mVector));
        list->add(P::field("mFlag", 0, this, &mFlag));
        list->add(P::field("mRef", 0, this, &mRef));
        list->add(P::field("mText", 0, this, &mText));
        list->add(P::field("mMatrix", 0, this, &mMatrix));
        list->add(P::field("mPart", 0, this, &mPart));
        list->add(P::event32<&uFuzzTarget::onEvent>("Fire", this, 0));
        list->add(P::array("mArray", 0, this, mArray, 3));
    }
};
KZ_DTI_DEFINE(uFuzzTarget, cUnit, 0, 0);

struct Out {
    std::vector<u8> b;
    void u32w(u32 v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    }
    void at(u32 offset, u32 v) { std::memcpy(b.data() + offset, &v, 4); }
};

void writeSeed(const char* dir) {
    struct T {
        u8 kind, type;
        u32 owner;
        const char* name;
        u32 word12;
        u32 valueSize;
    };
    const T tracks[] = {
        {2, 0, 3, "unit", uFuzzTarget::DTI.getID(), 0},
        {6, P::TYPE_S32, 0, "mValue", 0, 4},
        {8, P::TYPE_F32, 0, "mReal", 0, 4},
        {7, P::TYPE_VECTOR4, 0, "mVector", 0, 16},
        {9, P::TYPE_BOOL, 0, "mFlag", 0, 1},
        {5, 0, 0, "mPart", 0, 0},
        {6, P::TYPE_S32, 5, "mValue", 0, 4},
        {10, P::TYPE_CLASSREF, 0, "mRef", 0, 4},
        {12, P::TYPE_STRING, 0, "mText", 0, 4},
        {13, P::TYPE_EVENT32, 0, "Fire", 0, 4},
        {14, P::TYPE_MATRIX44, 0, "mMatrix", 0, 64},
        {6, P::TYPE_U32, 0, "mArray", 2, 4},
    };
    const u32 n = sizeof(tracks) / sizeof(tracks[0]);
    Out o;
    o.u32w(0x004C4453);
    o.b.push_back(19);
    o.b.push_back(0);
    o.b.push_back(static_cast<u8>(n));
    o.b.push_back(0);
    o.u32w(0);
    o.u32w(60);
    o.u32w(1);  // the integer track's keys are the markers
    o.u32w(0);  // pool, patched below
    std::string pool(1, '\0');
    std::vector<u32> names;
    for (const T& t : tracks) {
        names.push_back(static_cast<u32>(pool.size()));
        pool += t.name;
        pool += '\0';
    }
    const u32 textAt = static_cast<u32>(pool.size());
    pool += "text";
    pool += '\0';
    for (u32 i = 0; i < n; ++i) {
        o.b.push_back(tracks[i].kind);
        o.b.push_back(tracks[i].type);
        o.b.push_back(tracks[i].valueSize ? 3 : 0);
        o.b.push_back(0);
        o.u32w(tracks[i].owner);
        o.u32w(names[i]);
        o.u32w(tracks[i].word12);
        o.u32w(0);
        o.u32w(0);
    }
    const u32 codes[3] = {3, 5, 2};
    for (u32 i = 0; i < n; ++i) {
        if (!tracks[i].valueSize) continue;
        o.at(24 + i * 24 + 16, static_cast<u32>(o.b.size()));
        for (u32 k = 0; k < 3; ++k) o.u32w(k * 20 | codes[k] << 24);
        o.at(24 + i * 24 + 20, static_cast<u32>(o.b.size()));
        for (u32 k = 0; k < 3; ++k) {
            for (u32 w = 0; w < tracks[i].valueSize; w += 4) {
                u32 v = k + 1;
                if (tracks[i].kind == 12) v = k == 1 ? 0 : textAt;
                if (tracks[i].kind == 10) v = k == 0 ? 0 : 5;
                if (tracks[i].valueSize == 1) {
                    o.b.push_back(static_cast<u8>(k & 1));
                    break;
                }
                o.u32w(v);
            }
        }
        while (o.b.size() % 4) o.b.push_back(0);
    }
    o.at(20, static_cast<u32>(o.b.size()));
    o.b.insert(o.b.end(), pool.begin(), pool.end());
    const std::string path = std::string(dir) + "/sample.sdl";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(o.b.data(), 1, o.b.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("SDL_SEED_DIR")) writeSeed(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    KzMemoryStream in(const_cast<u8*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    auto* resource = new rScheduler;
    if (!resource->load(&in)) {
        resource->release();
        return 0;
    }
    {
        sUnit units;
        auto* scheduler = new uScheduler;
        units.addUnit(1, scheduler, 0);
        scheduler->setScheduler(resource);
        resource->release();
        scheduler->setPause(false);
        // The last bytes steer the playback: speed, looping, a jump.
        const u8 steer = size ? data[size - 1] : 0;
        scheduler->mSpeed = (steer & 1) ? -1.5f : 2.5f;
        scheduler->mLoop = (steer & 2) != 0;
        scheduler->mMarkerAdjust = (steer & 4) != 0;
        for (int frame = 0; frame < 12; ++frame) {
            getUnitRefList().checkAll();
            units.move();
            units.lateMove();
            units.finalMove();
            if (frame == 5) scheduler->jumpToMarker(steer >> 3);
            if (frame == 8) scheduler->setMarkerFrame(static_cast<f32>(steer));
        }
        // The unit system deletes the scheduler and every unit its tracks made.
    }
    return 0;
}
