// Loads arbitrary bytes as a zone file ("zon"), registers it with the zone
// system, binds a listener and tests it at several points under every
// priority rule, runs the segment and box tests of every element's shape,
// then saves the zone to memory, loads the saved bytes again and removes the
// layout. Nothing may crash or read out of bounds, and a saved zone must
// load. With ZON_SEED_DIR set, writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/zone/ShapeInfoArea.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoRound.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/cZoneExtendObject.h"
#include "engine/zone/cZoneLayout.h"
#include "engine/zone/cZoneListener.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"
#include "tests/support/ZonWriter.h"

namespace {

class ZonFuzzListener : public cZoneListener {
public:
    KzVector3 getPosition() const override { return mAt; }
    void addHit(nZone::cLayoutElement* element) override { mSink += element->mPriority; }
    KzVector3 mAt = KzVector3(0, 0, 0, 0);
    s32 mSink = 0;
};

void zonFuzzWriteSeed(const char* dir, const char* name, const std::vector<u8>& bytes) {
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Every shape kind over a few groups.
testsupport::ZonDesc zonFuzzDesc(u32 mode) {
    testsupport::ZonDesc desc;
    desc.mode = mode;
    desc.name = "seed";
    desc.groups.resize(3);
    for (u32 g = 0; g < 3; ++g) {
        desc.groups[g].id = static_cast<s32>(g + 1);
        desc.groups[g].cells = 3;
    }
    for (u32 type = 0; type < nZone::SHAPE_TYPE_COUNT; ++type) {
        nZone::ShapeInfoBase* shape = nZone::ShapeInfoBase::create(type);
        shape->translate(KzVector3(static_cast<f32>(type) * 40.0f, 0.0f, 0.0f, 0.0f));
        const u32 e = desc.addElement(shape, static_cast<s32>(100 + type % 4));
        desc.join(e, type % 3);
        desc.elements[e].list = static_cast<s32>(type % 2);
        if (type == nZone::SHAPE_GLOBAL) desc.globals.push_back(e);
    }
    desc.elements[3].extension = new cZoneExtendObject();
    desc.lists.resize(2);
    desc.lists[0].contents.push_back(new cZoneContents());
    desc.lookup = {0, 5, 0xFFFFFFFFu};
    return desc;
}

void zonFuzzWriteSeeds(const char* dir) {
    const char* names[] = {"mode0.zon", "mode1.zon", "mode2.zon"};
    for (u32 mode = 0; mode < 3; ++mode) {
        testsupport::ZonDesc desc = zonFuzzDesc(mode);
        zonFuzzWriteSeed(dir, names[mode], testsupport::writeZon(desc));
    }
    testsupport::ZonDesc shared = zonFuzzDesc(2);
    shared.flags = rZone::FLAG_SHARED_POOL | rZone::FLAG_SHARED_SHAPES;
    zonFuzzWriteSeed(dir, "shared.zon", testsupport::writeZon(shared));
    testsupport::ZonDesc broken = zonFuzzDesc(1);
    broken.gridMagic = 0;
    zonFuzzWriteSeed(dir, "bad_grid.zon", testsupport::writeZon(broken));
}

sZone* gZonFuzzSystem = nullptr;

rZone* zonFuzzLoad(std::vector<u8>& bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* zone = new rZone();
    if (!zone->load(&in)) {
        zone->release();
        return nullptr;
    }
    return zone;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("ZON_SEED_DIR")) zonFuzzWriteSeeds(dir);
    gZonFuzzSystem = new sZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x400000) return 0;
    if (gZonFuzzSystem == nullptr) gZonFuzzSystem = new sZone();
    std::vector<u8> input(data, data + size);
    rZone* zone = zonFuzzLoad(input);
    if (zone == nullptr) return 0;

    const u32 handle = gZonFuzzSystem->addLayout(zone, nullptr);
    ZonFuzzListener listener;
    if (gZonFuzzSystem->bindListener(&listener, handle)) {
        const KzVector3 points[] = {KzVector3(0, 0, 0, 0), KzVector3(40, 50, 0, 0), KzVector3(200, 10, -5, 0),
                                    KzVector3(-1000, 0, 1000, 0)};
        for (u32 rule = 0; rule < 4; ++rule) {
            listener.mPriorityRuleType = rule;
            listener.mCallSingleOnContentsGroup = rule == 2;
            for (const KzVector3& p : points) {
                listener.mAt = p;
                gZonFuzzSystem->checkListener(&listener);
            }
        }
        const KzLineSegment segment{KzVector3(-10, 5, 0, 0), KzVector3(400, 5, 0, 0)};
        const KzAABB box{KzVector3(-5, -5, -5, 0), KzVector3(60, 60, 60, 0)};
        for (u32 i = 0; i < zone->getElementNum(); ++i) {
            const nZone::ShapeInfoBase* shape = zone->getElement(i)->getShape();
            if (shape == nullptr) continue;
            listener.mSink += shape->isHitSegment(segment) ? 1 : 0;
            listener.mSink += shape->isHitAABB(box) ? 1 : 0;
        }
        // Moving an element reaches its tree on the next move.
        if (cZoneLayout* layout = gZonFuzzSystem->getLayout(handle)) {
            if (nZone::cLayoutElement* element = layout->getElement(0)) element->setDynamic(true);
        }
        gZonFuzzSystem->move();
        listener.mAt = points[0];
        gZonFuzzSystem->checkListener(&listener);
    }

    std::vector<u8> out(size * 4 + (1u << 16));
    KzMemoryStream save(out.data(), static_cast<u32>(out.size()), KzMemoryStream::MODE_WRITE);
    if (zone->save(&save) && !save.isOverflow()) {
        out.resize(save.tell());
        rZone* again = zonFuzzLoad(out);
        if (again == nullptr) std::abort();  // what was saved must load
        again->release();
    }
    gZonFuzzSystem->removeLayout(handle);
    zone->release();
    return 0;
}
