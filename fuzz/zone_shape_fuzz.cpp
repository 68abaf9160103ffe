// Reads arbitrary bytes as a zone shape record: the first byte picks the
// shape type (of the twelve), the rest is the record. Every const operation
// and the decay rate run on the result; the shape is written, read back and
// written again to the same bytes. No crash, no read past the record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/zone/ShapeInfoBase.h"

namespace {

struct ZoneFuzzShape {
    alignas(16) u8 block[512];
    nZone::ShapeInfoBase* shape = nullptr;
    explicit ZoneFuzzShape(u32 type) { shape = nZone::ShapeInfoBase::createInPlace(type, block); }
    ~ZoneFuzzShape() {
        if (shape) shape->~ShapeInfoBase();
    }
};

std::vector<u8> zoneFuzzWrite(const nZone::ShapeInfoBase* shape) {
    std::vector<u8> out(512, 0);
    KzMemoryStream stream(out.data(), static_cast<u32>(out.size()), KzMemoryStream::MODE_WRITE);
    {
        KzBufferedWriter writer(stream);
        shape->write(&writer);
        writer.flush();
    }
    out.resize(stream.tell());
    return out;
}

void zoneFuzzRead(nZone::ShapeInfoBase* shape, std::vector<u8> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(stream);
    shape->read(&reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const u32 type = data[0] % nZone::SHAPE_TYPE_COUNT;
    if (nZone::ShapeInfoBase::getShapeSize(type) > sizeof(ZoneFuzzShape::block)) std::abort();
    ZoneFuzzShape made(type);
    if (!made.shape) return 0;
    nZone::ShapeInfoBase* shape = made.shape;
    zoneFuzzRead(shape, std::vector<u8>(data + 1, data + size));

    const KzVector3 points[] = {shape->getCenterPos(), KzVector3(0.0f, 0.0f, 0.0f), KzVector3(10.0f, 50.0f, -3.0f)};
    for (const KzVector3& p : points) {
        (void)shape->isHitPoint(p);
        (void)shape->getDecayRate(p);
        ClosestPointResult r;
        r.prepare();
        (void)shape->calcContactPoint(p, &r);
    }
    (void)shape->isHitSegment(KzLineSegment{points[1], points[2]});
    (void)shape->isHitGeometry(nullptr);
    const KzAABB box = shape->getAABB();
    (void)shape->isHitAABB(box);
    (void)shape->getBoundingSphere();
    (void)shape->getShapeType();

    const std::vector<u8> first = zoneFuzzWrite(shape);
    ZoneFuzzShape again(type);
    zoneFuzzRead(again.shape, first);
    const std::vector<u8> second = zoneFuzzWrite(again.shape);
    if (first != second) std::abort();
    return 0;
}
