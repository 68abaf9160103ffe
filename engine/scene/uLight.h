#pragma once
// uLight: base of every light, and the lights without a position
// (directional, ambient, hemisphere and back lights). What is here is what
// the scene system reads of a light: its flag word, light groups, reach and
// shading function, and the two operations the scene's lighting queries
// call. How each kind fills them is the lights' own business.
//
// Flag word: bits 0-7 attributes (bit 1: SH light), 8-13 kind code, 14 has a
// reach (local light: it goes into the scene's light tree), 15 frame parity,
// 16-31 priority.
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzSphere.h"
#include "engine/scene/sSceneTypes.h"
#include "engine/unit/cUnit.h"

class rTexture;

class uLight : public cUnit {
    KZ_DTI_DECLARE(uLight)
public:
    enum : u32 {
        LIGHT_SH = 1u << 1,
        LIGHT_KIND_SHIFT = 8,
        LIGHT_KIND_MASK = 0x3Fu << LIGHT_KIND_SHIFT,
        LIGHT_LOCAL = 1u << 14,
        LIGHT_PARITY = 1u << 15,
        LIGHT_PRIORITY_SHIFT = 16,
    };
    enum : u32 {
        KIND_NONE = 0,
        KIND_INFINITE = 1,
        KIND_POINT = 2,
        KIND_SPOT = 3,
        KIND_AMBIENT = 4,
        KIND_CAPSULE = 5,
        KIND_CUBOID = 6,
    };

    // Registers the light with the scene.
    uLight();
    // Leaves the scene's light tree and its list.
    ~uLight() override;

    void createProperty(KzPropertyList* list) override;
    // Kind 0 for a local light (flag bit 14), else 1; order 255 minus the
    // priority's low byte.
    void getSceneKind(u32* kind, u32* order) override;

    // The light's SH contribution (three channels of twelve floats) at a
    // receiver's bounding sphere; false when it does not reach it.
    virtual bool calcSH(cDraw* draw, const KzSphere& sphere, f32* sh);
    // Binds the light into light slot 0-7 of the draw context.
    virtual void setShaderConstants(cDraw* draw, u32 slot);

    u32 getLightFlags() const { return mLightFlags; }
    void setLightFlags(u32 flags) { mLightFlags = flags; }
    u32 getAttr() const { return mLightFlags & 0xFF; }
    void setAttr(u32 attr) { mLightFlags = (mLightFlags & ~0xFFu) | (attr & 0xFF); }
    u32 getKindCode() const { return (mLightFlags & LIGHT_KIND_MASK) >> LIGHT_KIND_SHIFT; }
    void setKindCode(u32 code) {
        mLightFlags = (mLightFlags & ~LIGHT_KIND_MASK) | ((code << LIGHT_KIND_SHIFT) & LIGHT_KIND_MASK);
    }
    bool isLocal() const { return (mLightFlags & LIGHT_LOCAL) != 0; }
    void setLocal(bool on) { mLightFlags = on ? (mLightFlags | LIGHT_LOCAL) : (mLightFlags & ~LIGHT_LOCAL); }
    u32 getPriority() const { return mLightFlags >> LIGHT_PRIORITY_SHIFT; }
    void setPriority(u32 priority) {
        mLightFlags = (mLightFlags & 0xFFFFu) | ((priority & 0xFFFFu) << LIGHT_PRIORITY_SHIFT);
    }

    u32 mGroup = 1;
    KzVector3 mColor = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    u32 mFunctionId = 0;
    KzAABB mBox = {KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0)};
    KzSphere mSphere = {KzVector3(0, 0, 0, 0)};
    SceneTreeHandle mSceneEntry;

private:
    u32 getPriorityProperty() const { return getPriority(); }
    void setPriorityProperty(u32 p) { setPriority(p); }
    u32 getAttrProperty() const { return getAttr(); }
    void setAttrProperty(u32 a) { setAttr(a); }

    u32 mLightFlags;
};

// A directional light drawn per pixel.
class uInfiniteLight : public uLight {
    KZ_DTI_DECLARE(uInfiniteLight)
public:
    uInfiniteLight();
    KzVector3 mDir = KzVector3(0.0f, -1.0f, 0.0f, 0.0f);
};

// The scene's ambient colour and environment cube.
class uAmbientLight : public uLight {
    KZ_DTI_DECLARE(uAmbientLight)
public:
    uAmbientLight();
    ~uAmbientLight() override;
    // Kind 3, order 255 minus the priority's low byte.
    void getSceneKind(u32* kind, u32* order) override;

    rTexture* getEnvCubeTexture() const { return mpEnvCubeTexture; }
    // Holds `texture` with a reference of its own and releases the old one.
    void setEnvCubeTexture(rTexture* texture);

    f32 mLightMapAtten = 1.0f;
    f32 mEnvMapAtten = 0.75f;

private:
    rTexture* mpEnvCubeTexture = nullptr;
};

// An SH-only light with a sky and a ground colour.
class uHemiSphereLight : public uLight {
    KZ_DTI_DECLARE(uHemiSphereLight)
public:
    uHemiSphereLight();
    KzVector3 mRevColor = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    KzVector3 mDir = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
};

// An SH-only directional light that follows the camera.
class uBackLight : public uLight {
    KZ_DTI_DECLARE(uBackLight)
public:
    uBackLight();
};
