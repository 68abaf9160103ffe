#pragma once
// sCamera: the camera system. It owns the eight viewports the scene is drawn
// through. Each viewport has a camera unit, a screen region chosen by a
// layout mode, an optional scene texture drawn into instead of the screen,
// a display number and a priority. Every frame move() derives each
// viewport's region, aspect, view and projection matrices (keeping the
// previous frame's pair) and the six planes of its view volume; draw() sets
// a draw context up for every visible viewport of a display and runs the
// unit draw pass into it; clearUncovered() clears what no viewport covers.
//
//   sCamera::getInstance()->setCamera(0, camera);   // viewport 0 shows it
//   if (sCamera::getInstance()->isSphereVisible(0, sphere)) ...
//
// A viewport whose region (or, in mode 10, the virtual rectangle) has no
// width or height is skipped for the frame: it has no aspect to compute.
//
// It also takes the four values the capture hands to the next render (all 0
// outside a capture): the picture offset in pixels becomes every viewport's
// projection offset (mOffset), the view blur the weight of the previous
// frame's view and projection (mBlendFactor), and the world blur the weight
// the scene gives the joint palette's previous frame (getWorldBlurWeight).
// Both weights are kept within 0..1; the mCapture fields hold the values as
// given.
#include <atomic>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzPerformance.h"
#include "engine/core/KzVector3.h"
#include "engine/system/cSystem.h"

class cDraw;
class rTexture;
class uCamera;
struct KzAABB;
struct KzSphere;
namespace nDraw {
class Scene;
}

class sCamera : public cSystem {
    KZ_DTI_DECLARE(sCamera)
public:
    static constexpr u32 VIEWPORT_NUM = 8;
    // Rectangles clearUncovered keeps in one list.
    static constexpr u32 CLEAR_LIST_MAX = 32;
    // Layout modes.
    enum : u8 {
        MODE_WHOLE = 0,
        MODE_FREE = 1,
        MODE_TOP = 2,
        MODE_BOTTOM = 3,
        MODE_LEFT = 4,
        MODE_RIGHT = 5,
        MODE_TOP_LEFT = 6,
        MODE_BOTTOM_LEFT = 7,
        MODE_TOP_RIGHT = 8,
        MODE_BOTTOM_RIGHT = 9,
        // mRegion is a part of mVirtualRect, drawn over the whole screen.
        MODE_TILE = 10,
    };

    class Viewport : public KzObject {
        KZ_DTI_DECLARE(Viewport)
    public:
        Viewport();
        ~Viewport() override;
        Viewport(const Viewport&) = delete;
        Viewport& operator=(const Viewport&) = delete;

        void createProperty(KzPropertyList* list) override;
        // Holds the texture with a reference of its own; the old one is
        // released.
        void setSceneTexture(rTexture* texture);

        // Plain pointers: a camera that dies is dropped at the next move.
        uCamera* mpCamera = nullptr;
        uCamera* mpTestCamera = nullptr;
        rTexture* mpSceneTexture = nullptr;
        bool mVisible = false;
        u8 mNo = 0;
        u8 mPriority = 0;
        u8 mMode = MODE_WHOLE;
        u8 mDisplay = 0;
        KzRectS32 mRegion{0, 0, 0, 0};
        // The view volume: normal (x, y, z) and distance (w), facing inwards
        // (a point p is inside when n.p + d >= 0).
        KzVector3 mPlane[6] = {};
        KzMatrix mView = KzMatrix::identity();
        KzMatrix mProjection = KzMatrix::identity();
        KzMatrix mPrevView = KzMatrix::identity();
        KzMatrix mPrevProjection = KzMatrix::identity();
        // The view constant block the last draw wrote into frame memory
        // (blended view x projection, previous view, previous projection:
        // 48 floats); null before the first draw.
        const f32* mpViewConstant = nullptr;

    private:
        KzObject* getSceneTextureObject() const;
        void setSceneTextureObject(KzObject* object);
    };

    // The shaken view of viewport `index`'s camera, answered by the vibration
    // system (it lives above this floor and installs the hook); false while
    // it shakes nothing there.
    using ShakeHook = bool (*)(u32 index, const KzMatrix& view, const uCamera& camera, KzMatrix* out);
    static void setShakeHook(ShakeHook hook);
    static ShakeHook getShakeHook();

    sCamera();
    ~sCamera() override;

    static sCamera* getInstance() { return spInstance; }

    void cleanup() override;
    void move() override;
    void createProperty(KzPropertyList* list) override;
    // Draws every visible viewport of `display` into the context, in index
    // order; `scene` is the render system's primary scene.
    virtual void draw(cDraw* context, nDraw::Scene* scene, u32 display);

    Viewport* getViewport(u32 index) { return index < VIEWPORT_NUM ? &mViewport[index] : nullptr; }
    // Stores a viewport's camera under the system's lock.
    void setCamera(u32 index, uCamera* camera);

    // Tests against the viewport's view volume; false for a viewport without
    // a camera.
    bool isSphereVisible(u32 index, const KzSphere& sphere);
    bool isBoxVisible(u32 index, const KzAABB& box);
    // Called by a camera unit after it moved: recomputes the matrices and
    // planes of every viewport that shows it, while it is alive.
    void cameraMoved(uCamera* camera);
    // Clears, in mBlankColor, the parts of `screen` that no visible viewport
    // covers.
    void clearUncovered(cDraw* context, const KzRectS32& screen);

    // The size of a draw target: its first colour view's width and height;
    // false (sizes 0) without a draw texture or a colour view.
    static bool getTargetSize(const rTexture* texture, u32* width, u32* height);

    const KzRectS32& getScreenRect() const { return mScreenRect; }

    void setCaptureValues(f32 offsetX, f32 offsetY, f32 viewBlur, f32 worldBlur);
    // The capture's world blur as the weight of the previous frame: 0..1.
    f32 getWorldBlurWeight() const;

    // Projection offset in pixels (x to the right, y down the picture) and
    // the blend factor between the current and the previous frame's
    // matrices (0 the current ones).
    f32 mOffset[2] = {0.0f, 0.0f};
    f32 mBlendFactor = 0.0f;
    KzRectS32 mVirtualRect{0, 0, 0, 0};
    // Colours are 32-bit with the bytes red, green, blue, alpha in memory order.
    u32 mBlankColor = 0xFF000000;
    u32 mBGColor = 0xFF404040;
    bool mPause = false;
    f32 mCaptureOffsetX = 0.0f;
    f32 mCaptureOffsetY = 0.0f;
    f32 mCaptureViewBlur = 0.0f;
    f32 mCaptureWorldBlur = 0.0f;

private:
    void updateRegion(Viewport& vp);
    // Whether the viewport has a size to derive an aspect from this frame.
    bool hasArea(const Viewport& vp) const;
    f32 aspectOf(const Viewport& vp) const;
    // The camera's view (shaken when the vibration system says so) and
    // projection (mode 10's tile scale applied), then the planes.
    void updateMatrices(u32 index);
    void updatePlanes(Viewport& vp, f32 p00, f32 p11);
    void drawViewport(cDraw* context, nDraw::Scene* scene, u32 index);
    void writeViewConstant(cDraw* context, Viewport& vp, const KzMatrix& viewProjection);
    // The scene system binds its tone map and environment for the view and
    // the shadow system sets up its per-view data. Neither system exists on
    // this floor yet, so the step does nothing.
    void bindSceneForView(cDraw* context, u32 index);

    static sCamera* spInstance;
    static std::atomic<ShakeHook> sShakeHook;

    Viewport mViewport[VIEWPORT_NUM];
    KzRectS32 mScreenRect{0, 0, 0, 0};
};
