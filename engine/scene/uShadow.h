#pragma once
// uShadow: base of every shadow-map shadow, with what the scene reads of it:
// its shadow group, the light it may be mapped to, its priority value and
// the operations through which the scene binds it for receivers. Rendering
// the map and the kinds' receiver bodies are the shadows' own business.
#include "engine/geometry/KzSphere.h"
#include "engine/unit/cUnit.h"

class uLight;

class uShadow : public cUnit {
    KZ_DTI_DECLARE(uShadow)
public:
    static constexpr u32 RECEIVER_SLOT_NUM = 4;

    // Registers the shadow with the scene.
    uShadow();
    // Leaves the scene's list.
    ~uShadow() override;

    void createProperty(KzPropertyList* list) override;
    // Kind 4, order 0.
    void getSceneKind(u32* kind, u32* order) override;

    // Whether the shadow reaches a receiver's sphere (always in the base).
    virtual bool overlapsSphere(const KzSphere& sphere);
    // Binds the shadow for the context's receivers (single binding).
    virtual u32 bindReceiver(cDraw* draw, u32 lightView, u32 limitRange);
    // Binds the shadow into receiver slot 0-3 (slots 0-1 group 0, 2-3
    // group 1); higher slots are ignored.
    virtual void bindReceiverSlot(cDraw* draw, u32 slot);
    // Empties receiver slot 0-3; higher slots are ignored. The slot's
    // objects are the shadow kinds'; until they exist there is nothing bound
    // to empty.
    static void clearReceiverSlot(cDraw* draw, u32 slot);

    // True when the shadow is mapped and mapped to this light.
    bool isMappedToLight(const uLight* light) const {
        return mMappedToLight && light && mpTargetLight == light;
    }

    u32 mShadowGroup = 0;
    bool mMappedToLight = false;
    uLight* mpTargetLight = nullptr;
    // The current priority value; lower comes first.
    u32 mPriority = 0;
};
