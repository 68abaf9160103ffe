// Reads arbitrary bytes as a joint-bound geometry file. The first byte picks
// the reader: 0 "geo2", 1 "geo3", 2 "geog", 3 the compact form of a geo2
// entry, 4 that of a geo2 root. Nothing may crash, read out of bounds or
// make an object of a class a file must not make. What loads is copied into
// live objects, updated without a model, saved, and the saved bytes must
// load again. GEOMETRY_FILE_SEED_DIR=<folder> writes the seeds first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/cGeometryJointGroup.h"
#include "engine/collision_model/cMotionSequenceSupport.h"
#include "engine/collision_model/rGeometry2.h"
#include "engine/collision_model/rGeometry2Group.h"
#include "engine/collision_model/rGeometry3.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

using GeoBytes = std::vector<uint8_t>;

template <class Fn>
GeoBytes geoFuzzWrite(Fn&& write) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    write(out);
    return GeoBytes(out.getBuffer(), out.getBuffer() + out.tell());
}

rGeometry2::cGeometryArray* geoFuzzRoot() {
    auto* root = new rGeometry2::cGeometryArray;
    KzGeomSphere sphere(KzSphere{KzVector3(0, 1, 0, 0.5f)});
    KzGeomCapsule capsule(KzCapsule{KzVector3(0, 0, 0, 0), KzVector3(0, 1, 0, 0), 0.2f});
    KzGeomLineSweptSphere swept;
    swept.mCapsule = KzCapsule{KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0), 0.1f};
    root->addGeometry(&sphere, true);
    root->addGeometry(&capsule, true);
    root->addGeometry(&swept, true);
    root->getEntry(1)->mAttachMode = 2;
    root->getEntry(1)->setAddonObject(new nCollision::cMotionSequenceSupport);
    root->setAddonObject(new nCollision::cMotionSequenceSupport);
    root->mFlgEnableSequence = true;
    return root;
}

void geoFuzzSeed(const char* dir, const char* name, uint8_t kind, const GeoBytes& body) {
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputc(kind, f);
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
    }
}

void geoFuzzSeeds(const char* dir) {
    rGeometry2 geo2;
    geo2.setGeometry(geoFuzzRoot());
    geoFuzzSeed(dir, "geo2.bin", 0, geoFuzzWrite([&](KzStream& s) { geo2.save(&s); }));

    rGeometry3 geo3;
    auto* group = new nCollision::cGeometryJointGroup;
    KzGeomOBB box;
    box.mOBB.coord = KzMatrix::identity();
    box.mOBB.extent = KzVector3(1, 2, 3, 0);
    group->addGeometry(&box, true);
    group->setUniqueIdCount(2);
    group->setMotionSequenceSupport(new nCollision::cMotionSequenceSupport);
    geo3.addGroup(group);
    geo3.setUniqueIdCount(3);
    geo3.setUniqueId(0, 0);
    geoFuzzSeed(dir, "geo3.bin", 1, geoFuzzWrite([&](KzStream& s) { geo3.save(&s); }));

    rGeometry2Group geog;
    for (int i = 0; i < 2; ++i) {
        auto* res = new rGeometry2;
        res->setGeometry(geoFuzzRoot());
        geog.addGeometryResource(res);
    }
    geoFuzzSeed(dir, "geog.bin", 2, geoFuzzWrite([&](KzStream& s) { geog.save(&s); }));

    std::unique_ptr<rGeometry2::cGeometryArray> root(geoFuzzRoot());
    geoFuzzSeed(dir, "entry.bin", 3, geoFuzzWrite([&](KzStream& s) {
                    KzBufferedWriter w(s);
                    root->getEntry(1)->save(w, s);
                    w.flush();
                }));
    geoFuzzSeed(dir, "root.bin", 4, geoFuzzWrite([&](KzStream& s) {
                    KzBufferedWriter w(s);
                    root->save(w, s);
                    w.flush();
                }));
}

template <class Resource>
bool geoFuzzLoad(Resource& res, GeoBytes& bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return res.load(&in);
}

// A live array copied from a loaded root, updated without a model.
void geoFuzzLive(const rGeometry2::cGeometryArray* root) {
    if (!root) return;
    rGeometry2::cGeometryArray live;
    live.copyFrom(root);
    live.setAttachModel(nullptr);
    live.resetSweptSpheres();
    live.update();
    live.recalcBoundingAABB();
}

void geoFuzzGeo2(GeoBytes& input) {
    rGeometry2 res;
    if (!geoFuzzLoad(res, input)) {
        if (res.getGeometry()) __builtin_trap();
        return;
    }
    geoFuzzLive(res.getGeometry());
    GeoBytes saved = geoFuzzWrite([&](KzStream& s) { res.save(&s); });
    rGeometry2 again;
    if (res.getGeometry() && (!geoFuzzLoad(again, saved) || again.getGeometryCount() != res.getGeometryCount()))
        __builtin_trap();
}

void geoFuzzGeo3(GeoBytes& input) {
    rGeometry3 res;
    if (!geoFuzzLoad(res, input)) return;
    for (u32 i = 0; i < res.getGroupNum(); ++i) {
        nCollision::cGeometryJointGroup live;
        live.copyFromGroup(res.getGroup(i), true, true, true);
        live.update();
        (void)res.getGroupByUniqueID(i);
    }
    GeoBytes saved = geoFuzzWrite([&](KzStream& s) { res.save(&s); });
    rGeometry3 again;
    if (!geoFuzzLoad(again, saved) || again.getGroupNum() != res.getGroupNum()) __builtin_trap();
}

void geoFuzzGeog(GeoBytes& input) {
    rGeometry2Group res;
    if (!geoFuzzLoad(res, input)) {
        if (res.getGeometryResourceNum() != 0) __builtin_trap();
        return;
    }
    for (u32 i = 0; i < res.getGeometryResourceNum(); ++i) {
        if (res.getGeometryResource(i)->getParentResource() != &res) __builtin_trap();
        geoFuzzLive(res.getGeometryResource(i)->getGeometry());
    }
    GeoBytes saved = geoFuzzWrite([&](KzStream& s) { res.save(&s); });
    rGeometry2Group again;
    if (!geoFuzzLoad(again, saved) || again.getGeometryResourceNum() != res.getGeometryResourceNum())
        __builtin_trap();
}

template <class Form>
void geoFuzzCompact(GeoBytes& input) {
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    Form form;
    {
        KzBufferedReader reader(&in);
        if (!form.load(reader, in)) return;
    }
    form.update();
    GeoBytes saved = geoFuzzWrite([&](KzStream& s) {
        KzBufferedWriter w(s);
        form.save(w, s);
        w.flush();
    });
    KzMemoryStream again(saved.data(), static_cast<u32>(saved.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&again);
    Form back;
    if (!back.load(reader, again)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("GEOMETRY_FILE_SEED_DIR")) geoFuzzSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    GeoBytes input(data + 1, data + size);
    switch (data[0] % 5) {
        case 0: geoFuzzGeo2(input); break;
        case 1: geoFuzzGeo3(input); break;
        case 2: geoFuzzGeog(input); break;
        case 3: geoFuzzCompact<rGeometry2::cGeometry>(input); break;
        default: geoFuzzCompact<rGeometry2::cGeometryArray>(input); break;
    }
    return 0;
}
