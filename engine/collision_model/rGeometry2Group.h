#pragma once
// rGeometry2Group ("geog"): several geometry-2 resources in one file, so that
// one model can carry many separately placed shape sets. The contained
// resources are made by the object reader, not by the resource manager; each
// points back to its group, which tells its users not to count references
// on it.
//
// File: "geog", u32 0x0BFB7B00, then the group in the binary object form.
#include "engine/core/KzArray.h"
#include "engine/resource/cResource.h"

class rGeometry2;

class rGeometry2Group : public cResource {
    KZ_DTI_DECLARE(rGeometry2Group)
public:
    static constexpr u32 MAGIC = 0x676F6567u;  // "geog"
    static constexpr u32 VERSION = 0x0BFB7B00u;

    rGeometry2Group();
    ~rGeometry2Group() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "geog"; }
    // Unloads first; a wrong magic or version or a failed body read fails
    // and leaves the group empty (the words keep what was read).
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    u32 getGeometryResourceNum() const { return mGeometryResourceArray.mLength; }
    // Null past the count.
    rGeometry2* getGeometryResource(u32 index) const;
    // The group owns the resource and becomes its parent.
    void addGeometryResource(rGeometry2* resource);

    u32 mMagic = MAGIC;
    u32 mVersion = VERSION;

private:
    KzArray mGeometryResourceArray;
};
