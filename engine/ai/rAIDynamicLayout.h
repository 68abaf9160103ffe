#pragma once
// rAIDynamicLayout ("dpth"): named oriented boxes, the volumes that objects
// of a stage occupy, for the dynamic side of path finding. Its own small
// binary file: "DPH", version 1, the count, then per path the box, the name
// length and the name with its terminating zero.
#include "engine/core/KzString.h"
#include "engine/geometry/KzOBB.h"
#include "engine/resource/cResource.h"

class rAIDynamicLayout : public cResource {
    KZ_DTI_DECLARE(rAIDynamicLayout)
public:
    static constexpr u32 MAGIC = 0x00485044;  // "DPH"
    static constexpr u32 VERSION = 1;
    // Names are at most this long (the reader's buffer holds 256 bytes).
    static constexpr u32 MAX_NAME_LENGTH = 255;

    class ObjPath : public KzObject {
        KZ_DTI_DECLARE(ObjPath)
    public:
        void createProperty(KzPropertyList* list) override;
        KzString mName;
        KzOBB mOBB{};
    };

    rAIDynamicLayout();
    ~rAIDynamicLayout() override;

    const char* getExtension() override { return "dpth"; }
    // A wrong header, a count the bytes left cannot hold or a name of 256
    // bytes or more refuses the file and keeps the paths held before.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override {}
    void createProperty(KzPropertyList* list) override;

    u32 getPathCount() const { return mNumberOfPath; }
    ObjPath* getPath(u32 index) const { return mpObjPath && index < mNumberOfPath ? &mpObjPath[index] : nullptr; }
    // Destroys the old paths and makes n empty ones; false without memory.
    bool resizePaths(u32 count);

private:
    KzObject* getPathObject(u32 index) const { return getPath(index); }
    void setPathObject(KzObject* object, u32 index);
    void resizePathsValue(u32 count) { resizePaths(count); }

    ObjPath* mpObjPath = nullptr;
    u32 mNumberOfPath = 0;
};
