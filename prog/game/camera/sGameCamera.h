#pragma once
// sGameCamera: the game's camera system. The engine's camera system with the
// game's two camera managers: the self manager follows this machine's
// player, the partner manager the partner; viewport 0 shows one of them and
// switching the view wakes one and puts the other to sleep. It also keeps
// the free debug camera in viewport 4, hands camera lists to motion camera
// units and, during cut scenes, tells its listeners when the camera goes
// under or comes out of water.
#include <vector>

#include "engine/scene/sCamera.h"

class rCameraList;
class uCameraManage;
class uFreeCamera;
class uMotionCamera;

class sGameCamera : public sCamera {
    KZ_DTI_DECLARE(sGameCamera)
public:
    static constexpr u32 GAME_VIEWPORT = 0;
    static constexpr u32 FREE_VIEWPORT = 4;
    static constexpr u32 MOVE_LINE = 12;
    static constexpr u32 UNIT_GROUP = 25;
    enum : u32 { FLAG_UNDER_WATER = 1u << 0, FLAG_SURVEY_WATCH_OFF = 1u << 1 };

    // Told when the camera goes under water and when it comes out.
    class WaterListener {
    public:
        virtual ~WaterListener() = default;
        virtual void onUnderWater() = 0;
        virtual void onAboveWater() = 0;
    };
    // The water surface height above the block at a point; false where there
    // is none. The game collision manager installs it.
    using WaterQuery = bool (*)(const KzVector3& point, f32* surface);
    static void setWaterQuery(WaterQuery query);

    sGameCamera();
    ~sGameCamera() override;

    static sGameCamera* getInstance() { return spGameInstance; }

    void move() override;
    void createProperty(KzPropertyList* list) override;

    void createCameraManages();
    void clearViews();
    void switchView(uCameraManage* manager);
    void setSelfView();
    void setPartnerView();
    uCamera* getCamera();
    uCameraManage* getCameraManage();
    uCameraManage* getSelfManage() const { return mpSelf; }
    uCameraManage* getPartnerManage() const { return mpPartner; }
    void playCameraMotion(uMotionCamera* unit, rCameraList* list);
    void addWaterListener(WaterListener* listener);
    void removeWaterListener(WaterListener* listener);

    u32 mFlag = 0;
    f32 mWaterTimer = 0.0f;

private:
    void testWater();

    static sGameCamera* spGameInstance;
    uCameraManage* mpSelf = nullptr;
    uCameraManage* mpPartner = nullptr;
    std::vector<WaterListener*> mWaterListeners;
};
