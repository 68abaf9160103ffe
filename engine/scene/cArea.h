#pragma once
// cArea: one top-level piece of the program's flow (the title, the game, a
// cut scene, ...). Each area class names the area class it runs inside
// (getParentArea); the area system (sArea) keeps a stack of live areas along
// one path of that tree. An area may come with a shader archive
// "sa\<platform>\<area name>", requested when it first loads.
#include <mutex>

#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"

class cResource;

class cArea : public KzObject {
    KZ_DTI_DECLARE(cArea)
public:
    static constexpr u32 NAME_SIZE = 256;

    cArea();
    ~cArea() override;

    void createProperty(KzPropertyList* list) override;

    // True when the area's data is ready: its shader archive loaded or
    // failed, or there is none to load.
    virtual bool load();
    // Once, after load first answered true.
    virtual void begin();
    // Every frame once the area is started.
    virtual void move();
    // Releases the area's archive.
    virtual void unload();
    // The area class this one runs inside; cArea's own is the root.
    virtual KzDTI* getParentArea();
    // The class name.
    virtual const char* getName();
    // The class name without a leading "a" before a capital letter, angle
    // brackets turned into "_" (aTitle gives "Title"); made on first call.
    virtual const char* getAreaName();

    std::recursive_mutex& getLock() { return mLock; }
    cResource* getShaderArchive() const { return mpShaderArchive; }

    u32 mRno = 0;
    bool mInit = false;
    s32 mAreaPt = 0;

private:
    KzObject* getShaderArchiveObject() const;

    std::recursive_mutex mLock;
    char mName[NAME_SIZE] = {};
    cResource* mpShaderArchive = nullptr;
};
