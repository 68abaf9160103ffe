#pragma once
// sScene: the scene system. It lists the units that shape a frame's
// lighting environment (lights, ambient lights, shadow regions, shadows,
// fogs, tone-map controls and grass winds), which add themselves when they
// are made and take themselves out when they go. Once a frame `move` sorts
// the list by scene kind and order, so that every draw-time query walks one
// kind as a contiguous range; local lights and local winds also sit in two
// bounding-volume trees for the spatial queries.
//
//   sScene* scene = sScene::getInstance();
//   scene->addObject(unit);                 // in the unit's constructor
//   scene->move();                          // once a frame: sort and range
//   scene->setLighting(draw, mask, 7, sphere);  // while drawing
//
// The list and the trees change under the system's lock; `move` and the
// queries read them without it (drawing never overlaps the scene's move).
//
// Lighting and scene constants are in sSceneLighting.cpp; shadow, fog,
// tone-map and wind queries in sSceneEnvironment.cpp.
#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/core/KzString.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzSphere.h"
#include "engine/render/cSceneBase.h"
#include "engine/scene/sSceneTypes.h"

class cUnit;
class rTexture;
class uLight;
class uGrassWind;
class uShadow;

class sScene : public cSceneBase {
    KZ_DTI_DECLARE(sScene)
public:
    static constexpr u32 KIND_NUM = 10;
    static constexpr u32 UNIT_MAX = 1024;
    static constexpr u32 DEFAULT_CAPACITY = 2048;
    static constexpr u32 TEXTURE_INFO_MAX = 128;
    static constexpr u32 LIGHT_SLOT_NUM = 8;
    static constexpr u32 WIND_MAX = 8;

    enum : u32 {
        KIND_LOCAL_LIGHT = 0,
        KIND_LIGHT = 1,
        KIND_SHADOW_REGION = 2,
        KIND_AMBIENT = 3,
        KIND_SHADOW = 4,
        KIND_FOG = 5,
        KIND_TONE_MAP = 6,
        KIND_WIND = 7,
        KIND_DIRECTION_WIND = 8,
        KIND_OTHER = 9,
    };
    enum : u32 { TREE_LIGHT = 0, TREE_WIND = 1 };

    // The roles of the shader package's objects the scene writes. Each is
    // found by its name (kShaderObjectNames) when the scene is made; a role
    // the package lacks stays 0 and its writes are skipped. A switch's
    // default variant is its own object; the variants it is set to are
    // roles of their own.
    enum ShaderObject : u32 {
        SO_LIGHTING_BLOCK,     // 36 floats of setLighting
        SO_LIGHTING_SWITCH,
        SO_LIGHTING_SWITCH_ON,
        SO_ENV_CUBE,           // environment cube sampler
        SO_LIGHT_RANGE,        // 6 floats of setLights
        SO_LIGHT_MASK,         // 1 float
        SO_SCENE_TEST_BLOCK,   // 16 floats of the test values
        SO_TEST_TEXTURE,
        SO_SCENE_BLOCK,        // first word all ones
        SO_SCENE_SWITCH,
        SO_SCENE_SWITCH_SRGB,  // the variant for sRGB reads
        SO_TONE_MAP_BLOCK,     // 4 floats
        SO_TONE_MAP_SWITCH,
        SO_WIND_BLOCK,         // 100 floats
        SO_WIND_SWITCH,
        SO_WIND_SWITCH_ON,
        SO_WIND_DIRECTION_SWITCH,
        SO_WIND_DIRECTION_SWITCH_ON,
        SO_WIND_TYPE2_SWITCH,
        SO_WIND_TYPE2_SWITCH_ON,
        SO_WIND_OTHER_SWITCH,
        SO_WIND_OTHER_SWITCH_ON,
        // Per light slot j: program switch, second switch, 2D texture, cube
        // texture at SO_LIGHT_SLOT_BASE + 4 j.
        SO_LIGHT_SLOT_BASE,
        // The fog switches that bindEnvironment resets without a fog.
        SO_FOG_SWITCH_0 = SO_LIGHT_SLOT_BASE + 4 * LIGHT_SLOT_NUM,
        SO_FOG_SWITCH_1,
        SO_FOG_SWITCH_2,
        SO_NUM
    };
    static const char* const kShaderObjectNames[SO_NUM];
    // The object index of a role (0: the package has none).
    u32 getShaderObject(u32 role) const { return role < SO_NUM ? mShaderObject[role] : 0; }

    struct KindRange {
        u32 start;
        u32 count;
    };

    // One shader-system object of kind 1 that tools can switch off.
    class TextureInfo : public KzObject {
        KZ_DTI_DECLARE(TextureInfo)
    public:
        void createProperty(KzPropertyList* list) override;
        bool mEnable = true;
        KzString mName;
        u32 mIndex = 0;
    };

    explicit sScene(u32 capacity = DEFAULT_CAPACITY);
    ~sScene() override;

    static sScene* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;
    // Forgets every unit and empties both trees; units that stay alive add
    // themselves again.
    void cleanup() override;
    // Sorts the list, finds the kind ranges and keeps the trees in step.
    void move() override;
    void createMenu(KzPropertyList* list) override;
    // Moves both trees' boxes.
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;

    // The per-frame scene constants (sSceneLighting.cpp).
    void setSceneConstants(cDraw* draw) override;
    // "GROUP_0" .. "GROUP_31" with the values 1 << i.
    virtual const SceneGroupName* getLightGroupNames();
    virtual const SceneGroupName* getLightGroupNames2() { return nullptr; }
    // "GROUP_0" .. "GROUP_7" with the values 1 << i.
    virtual const SceneGroupName* getWindGroupNames();
    virtual const SceneGroupName* getWindGroupNames2() { return nullptr; }
    // The detail and mip limit a texture loads with; the base ignores the path.

    // ---- the list and the trees ----
    // Appends a unit; ignored for null or when UNIT_MAX units are listed.
    void addObject(cUnit* unit);
    // Replaces the unit by the last listed one; the index where it was, or
    // the count when absent.
    u32 removeObject(cUnit* unit);
    bool insertLight(uLight* light, SceneTreeHandle* handle);
    bool insertWind(uGrassWind* wind, SceneTreeHandle* handle);
    void updateTreeNode(const KzAABB& box, SceneTreeHandle* handle);
    void removeFromTree(SceneTreeHandle* handle);

    u32 getUnitNum() const { return mUnitNum; }
    cUnit* getUnit(u32 i) const { return i < mUnitNum ? mppUnits[i] : nullptr; }
    const KindRange& getKindRange(u32 kind) const { return mKindRange[kind < KIND_NUM ? kind : KIND_OTHER]; }
    cDynamicBVHCollision* getTree(u32 i) const { return i < 2 ? mpTree[i] : nullptr; }
    // The unit's sort key: kind, order and address bits 4-23.
    static u32 makeSortKey(cUnit* unit);
    // The scene kind and order as move counts them (kind 9, order 0 for units
    // that are neither new nor moving).
    static void getUnitKind(cUnit* unit, u32* kind, u32* order);

    // ---- lighting queries (sSceneLighting.cpp) ----
    enum : u32 { LIGHTING_SH = 1, LIGHTING_SHADOW_REGION = 2, LIGHTING_ENV_CUBE = 4 };
    void setLighting(cDraw* draw, u32 groupMask, u32 options, const KzSphere& sphere) override;
    void setLights(cDraw* draw, u32 groupMask, u32 most, const KzSphere& sphere) override;
    void setLightMaskConstant(cDraw* draw, u32 groupMask);

    // ---- shadow, fog, tone-map and wind queries (sSceneEnvironment.cpp) ----
    bool bindShadow(cDraw* draw, u32 group);
    void bindShadows(cDraw* draw, u32 groupMask, u32 most0, u32 most1, const KzSphere& bounds);
    void clearShadows(cDraw* draw);
    uShadow* findShadow(const uLight* light) const;
    bool hasMultipleShadows() const;
    void bindToneMap(cDraw* draw);
    void bindEnvironment(cDraw* draw, u32 fogMask) override;
    u32 gatherUnits(u32 most, const KzAABB& box, uGrassWind** out, u32 typeMask, u32 groupMask);
    void setWind(cDraw* draw, u32 most, const KzAABB& box, u32 typeMask, u32 groupMask, f32 frequencyScale,
                 f32 directionScale, f32 localScale);

    bool mShowLightTree = false;
    bool mShowWindTree = false;
    s32 mDebugView = -1;
    bool mWireFrame = false;
    s32 mUberWindThreshold = 8;
    KzVector3 mTestParam = KzVector3(0, 0, 0, 0);
    KzVector3 mTestPosition = KzVector3(0, 0, 0, 0);
    KzVector3 mTestDirection = KzVector3(0, 1, 0, 0);
    KzVector3 mTestColor = KzVector3(1, 1, 1, 1);
    KzVector3 mDummyColor = KzVector3(1, 1, 1, 1);
    f32 mTestType = 0.0f;
    rTexture* mpTestTexture = nullptr;
    bool mUseBVH = true;
    // The reflected "mpTestTexture": the setter holds the new texture
    // before it releases the old one; anything but a texture clears it.
    KzObject* getTestTextureObject() const;
    void setTestTextureObject(KzObject* object);

    u32 getTextureInfoNum() const { return mTextureInfoNum; }
    const TextureInfo& getTextureInfo(u32 i) const { return mTextureInfos[i < TEXTURE_INFO_MAX ? i : 0]; }

protected:
    bool isCameraPaused() const override;
    f32 getPreviousFrameWeight() const override;

private:
    // Sorts the list and finds the kind ranges.
    void sortAndRange();
    // Collects the local winds acting on a box into `out` (at most `most`),
    // by descending priority value; the count.
    u32 collectLocalWinds(const KzAABB& box, u32 typeMask, u32 groupMask, u32 most, uGrassWind** out);

    static sScene* spInstance;

    u32 mUnitNum = 0;
    u32 mCapacity = 0;
    KindRange mKindRange[KIND_NUM] = {};
    cUnit** mppUnits = nullptr;
    TextureInfo mTextureInfos[TEXTURE_INFO_MAX];
    u32 mTextureInfoNum = 0;
    u32 mShaderObject[SO_NUM] = {};
    cDynamicBVHCollision* mpTree[2] = {nullptr, nullptr};
};
