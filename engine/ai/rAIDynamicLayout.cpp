#include "engine/ai/rAIDynamicLayout.h"

#include <cstring>
#include <utility>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rAIDynamicLayout, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rAIDynamicLayout::ObjPath, "rAIDynamicLayout::ObjPath", KzObject, 0, 0, true);

void rAIDynamicLayout::ObjPath::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mName", 0, this, &mName));
    list->add(KzProperty::field("mOBB", 0, this, &mOBB));
}

rAIDynamicLayout::rAIDynamicLayout() { setAttr(0x16); }

rAIDynamicLayout::~rAIDynamicLayout() { resizePaths(0); }

bool rAIDynamicLayout::resizePaths(u32 count) {
    delete[] mpObjPath;
    mpObjPath = nullptr;
    mNumberOfPath = 0;
    if (!count) return true;
    mpObjPath = new ObjPath[count];
    if (!mpObjPath) return false;
    mNumberOfPath = count;
    return true;
}

void rAIDynamicLayout::setPathObject(KzObject* object, u32 index) {
    ObjPath* path = getPath(index);
    if (!path || !object || !object->isKindOf(ObjPath::DTI) || object == path) return;
    const auto* from = static_cast<const ObjPath*>(object);
    path->mName = from->mName;
    path->mOBB = from->mOBB;
}

bool rAIDynamicLayout::load(KzStream* stream) {
    if (!stream || !stream->isReadable()) return false;
    const u32 size = stream->getSize();
    KzBufferedReader reader(stream, 4096);
    const u32 magic = reader.readU32();
    const u32 version = reader.readU32();
    if (magic != MAGIC || version != VERSION) return false;
    const u32 count = reader.readU32();
    // Every path takes at least its box, its length word and a zero byte.
    constexpr u32 kLeast = 80 + 4 + 1;
    const u32 at = reader.tell();
    if (size && (at > size || count > (size - at) / kLeast)) return false;

    rAIDynamicLayout read;
    if (!read.resizePaths(count)) return false;
    char name[MAX_NAME_LENGTH + 1];
    for (u32 i = 0; i < count; ++i) {
        ObjPath& path = read.mpObjPath[i];
        if (reader.read(&path.mOBB, sizeof(KzOBB)) != sizeof(KzOBB)) return false;
        const u32 length = reader.readU32();
        if (length > MAX_NAME_LENGTH) return false;
        if (reader.read(name, length + 1) != length + 1) return false;
        name[length] = '\0';
        path.mName = name;
    }
    std::swap(mpObjPath, read.mpObjPath);
    std::swap(mNumberOfPath, read.mNumberOfPath);
    return true;
}

bool rAIDynamicLayout::save(KzStream* stream) {
    if (!stream || !stream->isWritable()) return false;
    KzBufferedWriter writer(stream, 4096, 4096);
    writer.writeU32(MAGIC);
    writer.writeU32(VERSION);
    writer.writeU32(mNumberOfPath);
    for (u32 i = 0; i < mNumberOfPath; ++i) {
        const ObjPath& path = mpObjPath[i];
        writer.write(&path.mOBB, sizeof(KzOBB));
        const u32 length = path.mName.length();
        writer.writeU32(length);
        writer.write(path.mName.c_str(), length + 1);
    }
    return true;
}

void rAIDynamicLayout::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cResource::createProperty(list);
    list->add(P::field("mNumberOfPath", P::ATTR_READONLY, this, &mNumberOfPath));
    KzProperty* paths =
        list->add(P::accessorArray<P::TYPE_CLASS, &rAIDynamicLayout::getPathObject, &rAIDynamicLayout::setPathObject,
                                   &rAIDynamicLayout::getPathCount, &rAIDynamicLayout::resizePathsValue>("mpObjPath", 0,
                                                                                                       this));
    if (paths) paths->mpClass = &ObjPath::DTI;
}
