#include "engine/scene/sCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzSphere.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/rTexture.h"
#include "engine/render/sOccluder.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "engine/scene/sScene.h"
#include "engine/scene/uCamera.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/sUnit.h"

KZ_DTI_DEFINE(sCamera, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sCamera::Viewport, "sCamera::Viewport", KzObject, 0, 0, true);

sCamera* sCamera::spInstance = nullptr;
std::atomic<sCamera::ShakeHook> sCamera::sShakeHook{nullptr};

namespace {

// The view matrices and planes count as one layout: a plane is four floats.
constexpr u32 kViewConstantFloats = 48;
// Shorter cross products are left as they are rather than blown up.
constexpr f32 kNormalizeMin = 1.0f / 8388608.0f;

s32 widthOf(const KzRectS32& r) { return r.x1 - r.x0; }
s32 heightOf(const KzRectS32& r) { return r.y1 - r.y0; }
bool isEmpty(const KzRectS32& r) { return widthOf(r) <= 0 || heightOf(r) <= 0; }
s32 midpoint(s32 a, s32 b) { return static_cast<s32>((static_cast<s64>(a) + b) / 2); }

bool isAlive(const uCamera* camera) {
    const u32 state = camera->getState();
    return state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE;
}

// A weight between the current and the previous frame: 0..1, 0 for no number.
f32 unitRange(f32 value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

KzMatrix blend(const KzMatrix& current, const KzMatrix& previous, f32 f) {
    KzMatrix out;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) out.m[r][c] = current.m[r][c] * (1.0f - f) + previous.m[r][c] * f;
    return out;
}

// Adds w * (dx, dy) to a clip position: the projection followed by a shift
// in clip space.
void shiftClip(KzMatrix* projection, f32 dx, f32 dy) {
    for (u32 r = 0; r < 4; ++r) {
        projection->m[r][0] += projection->m[r][3] * dx;
        projection->m[r][1] += projection->m[r][3] * dy;
    }
}

KzVector3 planeThrough(const KzVector3& eye, const KzVector3& a, const KzVector3& b, const KzVector3& inside) {
    KzVector3 n = (a - eye).cross(b - eye);
    const f32 length = n.length();
    if (length >= kNormalizeMin) n *= 1.0f / length;
    if (n.dot(inside - eye) < 0.0f) n = -n;
    n.w = -n.dot(eye);
    return n;
}

// The render system's frame steps, answered by the live camera system.
void drawViewports(cDraw* context, nDraw::Scene* scene, u32 display) {
    if (sCamera* cameras = sCamera::getInstance()) cameras->draw(context, scene, display);
}

void clearScreen(cDraw* context, const s32 screen[4]) {
    if (sCamera* cameras = sCamera::getInstance())
        cameras->clearUncovered(context, KzRectS32{screen[0], screen[1], screen[2], screen[3]});
}

}  // namespace

// ---- viewports --------------------------------------------------------------

sCamera::Viewport::Viewport() = default;

sCamera::Viewport::~Viewport() { setSceneTexture(nullptr); }

void sCamera::Viewport::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mNo", P::ATTR_NOSAVE, this, &mNo));
    list->add(P::group("Scene"));
    list->add(P::field("mVisible", 0, this, &mVisible));
    list->add(P::field("mDisplay", 0, this, &mDisplay));
    list->add(P::field("mPriority", 0, this, &mPriority));
    list->add(P::field("mMode", 0, this, &mMode));
    list->add(P::field("mRegion", P::TYPE_RECT, 0, this, &mRegion));
    list->add(P::field("mpCamera", P::ATTR_REFERENCE, this, &mpCamera));
    KzProperty texture{};
    texture.initCustomAccessor(this, "mpSceneTexture", "resource",
                               P::getterOf<P::TYPE_CLASSREF, &Viewport::getSceneTextureObject>(),
                               P::setterOf<P::TYPE_CLASSREF, &Viewport::setSceneTextureObject>(), 0, nullptr, nullptr);
    list->add(texture);
    list->add(P::groupEnd());
    list->add(P::group("Debug"));
    list->add(P::field("mpTestCamera", P::ATTR_REFERENCE, this, &mpTestCamera));
    list->add(P::groupEnd());
}

void sCamera::Viewport::setSceneTexture(rTexture* texture) {
    if (texture == mpSceneTexture) return;
    if (texture) texture->addRef();
    if (mpSceneTexture) mpSceneTexture->release();
    mpSceneTexture = texture;
}

KzObject* sCamera::Viewport::getSceneTextureObject() const { return mpSceneTexture; }

void sCamera::Viewport::setSceneTextureObject(KzObject* object) {
    setSceneTexture(object && object->isKindOf(rTexture::DTI) ? static_cast<rTexture*>(object) : nullptr);
}

// ---- the system ---------------------------------------------------------------

void sCamera::setShakeHook(ShakeHook hook) { sShakeHook.store(hook); }

sCamera::ShakeHook sCamera::getShakeHook() { return sShakeHook.load(); }

sCamera::sCamera() {
    for (u32 i = 0; i < VIEWPORT_NUM; ++i) mViewport[i].mNo = static_cast<u8>(i);
    s32 width = 0, height = 0;
    if (const sRender* render = sRender::getInstance()) {
        width = render->mScreenSize[0];
        height = render->mScreenSize[1];
    }
    mScreenRect = KzRectS32{0, 0, width, height};
    mVirtualRect = KzRectS32{0, 0, width * 2, height * 2};
    cleanup();
    spInstance = this;
    sRender::setCameraSteps(&drawViewports, &clearScreen);
}

sCamera::~sCamera() {
    if (spInstance == this) {
        spInstance = nullptr;
        sRender::setCameraSteps(nullptr, nullptr);
    }
}

void sCamera::cleanup() {
    for (u32 i = 0; i < VIEWPORT_NUM; ++i) {
        Viewport& vp = mViewport[i];
        vp.mpCamera = nullptr;
        vp.mVisible = i == 0;
        vp.mMode = MODE_WHOLE;
        vp.setSceneTexture(nullptr);
        vp.mPriority = static_cast<u8>(7 - i);
    }
    mBGColor = 0xFF404040;
    mBlankColor = 0xFF000000;
}

void sCamera::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Viewport"));
    list->add(P::array("mViewport", 0, this, mViewport, VIEWPORT_NUM));
    list->add(P::groupEnd());
    list->add(P::group("ClearColor"));
    list->add(P::field("mBGColor", P::TYPE_COLOR, 0, this, &mBGColor));
    list->add(P::field("mBlankColor", P::TYPE_COLOR, 0, this, &mBlankColor));
    list->add(P::groupEnd());
    list->add(P::field("mVirtualRect", P::TYPE_RECT, 0, this, &mVirtualRect));
    list->add(P::field("mPause", 0, this, &mPause));
}

void sCamera::setCamera(u32 index, uCamera* camera) {
    if (index >= VIEWPORT_NUM) return;
    lock();
    mViewport[index].mpCamera = camera;
    unlock();
}

void sCamera::setCaptureValues(f32 offsetX, f32 offsetY, f32 viewBlur, f32 worldBlur) {
    mCaptureOffsetX = offsetX;
    mCaptureOffsetY = offsetY;
    mCaptureViewBlur = viewBlur;
    mCaptureWorldBlur = worldBlur;
    // The next render: every viewport's projection moves by the picture
    // offset (pixels; x to the right, y down the picture) and its matrices
    // lie that far back towards the previous frame's.
    mOffset[0] = std::isfinite(offsetX) ? offsetX : 0.0f;
    mOffset[1] = std::isfinite(offsetY) ? offsetY : 0.0f;
    mBlendFactor = unitRange(viewBlur);
}

f32 sCamera::getWorldBlurWeight() const { return unitRange(mCaptureWorldBlur); }

bool sCamera::getTargetSize(const rTexture* texture, u32* width, u32* height) {
    const nDraw::Texture* target = texture ? texture->getTexture() : nullptr;
    const nDraw::RenderTargetView* view = target ? target->getColorView(0) : nullptr;
    *width = view ? view->getWidth() : 0;
    *height = view ? view->getHeight() : 0;
    return view != nullptr;
}

// ---- regions and matrices -------------------------------------------------------

void sCamera::updateRegion(Viewport& vp) {
    if (const sRender* render = sRender::getInstance()) {
        if (render->mScreenSize[0] != 0 && render->mScreenSize[1] != 0)
            mScreenRect = KzRectS32{0, 0, render->mScreenSize[0], render->mScreenSize[1]};
    }
    KzRectS32 base = mScreenRect;
    if (vp.mpSceneTexture) {
        u32 width = 0, height = 0;
        getTargetSize(vp.mpSceneTexture, &width, &height);
        base = KzRectS32{0, 0, static_cast<s32>(width), static_cast<s32>(height)};
    }
    const s32 mx = midpoint(base.x0, base.x1);
    const s32 my = midpoint(base.y0, base.y1);
    KzRectS32& r = vp.mRegion;
    switch (vp.mMode) {
        case MODE_WHOLE: r = base; break;
        case MODE_TOP: r = KzRectS32{base.x0, base.y0, base.x1, my}; break;
        case MODE_BOTTOM: r = KzRectS32{base.x0, my, base.x1, base.y1}; break;
        case MODE_LEFT: r = KzRectS32{base.x0, base.y0, mx, base.y1}; break;
        case MODE_RIGHT: r = KzRectS32{mx, base.y0, base.x1, base.y1}; break;
        case MODE_TOP_LEFT: r = KzRectS32{base.x0, base.y0, mx, my}; break;
        case MODE_BOTTOM_LEFT: r = KzRectS32{base.x0, my, mx, base.y1}; break;
        case MODE_TOP_RIGHT: r = KzRectS32{mx, base.y0, base.x1, my}; break;
        case MODE_BOTTOM_RIGHT: r = KzRectS32{mx, my, base.x1, base.y1}; break;
        default: break;  // 1, 10 and unknown modes: the region its owner set
    }
}

bool sCamera::hasArea(const Viewport& vp) const {
    if (isEmpty(vp.mRegion)) return false;
    return vp.mMode != MODE_TILE || !isEmpty(mVirtualRect);
}

f32 sCamera::aspectOf(const Viewport& vp) const {
    const KzRectS32& r = vp.mMode == MODE_TILE ? mVirtualRect : vp.mRegion;
    return static_cast<f32>(widthOf(r)) / static_cast<f32>(heightOf(r));
}

void sCamera::updateMatrices(u32 index) {
    Viewport& vp = mViewport[index];
    uCamera* camera = vp.mpCamera;
    KzMatrix view;
    camera->getView(&view);
    if (ShakeHook hook = sShakeHook.load()) {
        KzMatrix shaken;
        if (hook(index, view, *camera, &shaken)) view = shaken;
    }
    KzMatrix projection;
    camera->getProjection(&projection);
    const f32 p00 = projection.m[0][0];
    const f32 p11 = projection.m[1][1];
    if (vp.mMode == MODE_TILE) {
        // The region's part of the virtual image fills the clip square.
        const f32 wv = static_cast<f32>(widthOf(mVirtualRect));
        const f32 hv = static_cast<f32>(heightOf(mVirtualRect));
        const f32 sx = wv / static_cast<f32>(widthOf(vp.mRegion));
        const f32 sy = hv / static_cast<f32>(heightOf(vp.mRegion));
        const f32 ox = (0.5f - static_cast<f32>(vp.mRegion.x0) / wv) * 2.0f * sx - 1.0f;
        const f32 oy = 1.0f - (0.5f - static_cast<f32>(vp.mRegion.y0) / hv) * 2.0f * sy;
        for (u32 r = 0; r < 4; ++r) {
            projection.m[r][0] *= sx;
            projection.m[r][1] *= sy;
        }
        shiftClip(&projection, ox, oy);
    }
    vp.mView = view;
    vp.mProjection = projection;
    // The planes bound the camera's whole view; a tile is a part of it.
    if (isAlive(camera)) updatePlanes(vp, p00, p11);
}

void sCamera::updatePlanes(Viewport& vp, f32 p00, f32 p11) {
    if (p00 == 0.0f || p11 == 0.0f) return;  // no lens: the planes stay
    const KzMatrix& v = vp.mView;
    const KzVector3 side(v.m[0][0], v.m[1][0], v.m[2][0]);
    const KzVector3 up(v.m[0][1], v.m[1][1], v.m[2][1]);
    // The view's third axis points from the target back to the eye.
    const KzVector3 dir(-v.m[0][2], -v.m[1][2], -v.m[2][2]);
    KzVector3 eye(0.0f, 0.0f, 0.0f);
    for (u32 c = 0; c < 3; ++c) {
        const f32 e = -(v.m[3][0] * v.m[c][0] + v.m[3][1] * v.m[c][1] + v.m[3][2] * v.m[c][2]);
        c == 0 ? eye.x = e : c == 1 ? eye.y = e : eye.z = e;
    }
    const f32 nearDist = vp.mpCamera->mNearPlane;
    const f32 farDist = vp.mpCamera->mFarPlane;
    const KzVector3 centre = eye + dir * nearDist;
    const KzVector3 sx = side * (nearDist / p00);
    const KzVector3 sy = up * (nearDist / p11);
    const KzVector3 topLeft = centre - sx + sy;
    const KzVector3 topRight = centre + sx + sy;
    const KzVector3 bottomLeft = centre - sx - sy;
    const KzVector3 bottomRight = centre + sx - sy;
    vp.mPlane[0] = planeThrough(eye, topLeft, bottomLeft, centre);
    vp.mPlane[1] = planeThrough(eye, bottomRight, topRight, centre);
    vp.mPlane[2] = planeThrough(eye, topRight, topLeft, centre);
    vp.mPlane[3] = planeThrough(eye, bottomLeft, bottomRight, centre);
    vp.mPlane[4] = KzVector3(dir.x, dir.y, dir.z, -dir.dot(eye + dir * nearDist));
    vp.mPlane[5] = KzVector3(-dir.x, -dir.y, -dir.z, dir.dot(eye + dir * farDist));
}

void sCamera::move() {
    const cFrameClock* clock = cFrameClock::getInstance();
    const bool paused = mPause || (clock && clock->isPaused());
    for (u32 i = 0; i < VIEWPORT_NUM; ++i) {
        Viewport& vp = mViewport[i];
        updateRegion(vp);
        if (!hasArea(vp)) continue;
        if (vp.mpCamera) vp.mpCamera->mAspect = aspectOf(vp);
        if (!paused) {
            vp.mPrevView = vp.mView;
            vp.mPrevProjection = vp.mProjection;
        }
        if (!vp.mpCamera) {
            vp.mView = KzMatrix::identity();
            vp.mProjection = KzMatrix::identity();
            continue;
        }
        updateMatrices(i);
        if (!isAlive(vp.mpCamera)) {
            lock();
            vp.mpCamera = nullptr;
            unlock();
        }
    }
}

void sCamera::cameraMoved(uCamera* camera) {
    if (!camera || !isAlive(camera)) return;
    lock();
    for (u32 i = 0; i < VIEWPORT_NUM; ++i) {
        if (mViewport[i].mpCamera == camera && hasArea(mViewport[i])) updateMatrices(i);
    }
    unlock();
}

// ---- visibility -----------------------------------------------------------------

bool sCamera::isSphereVisible(u32 index, const KzSphere& sphere) {
    if (index >= VIEWPORT_NUM || !mViewport[index].mpCamera) return false;
    const KzVector3& c = sphere.pos;
    for (const KzVector3& p : mViewport[index].mPlane) {
        if (p.dot(c) + p.w < -sphere.radius()) return false;
    }
    return true;
}

bool sCamera::isBoxVisible(u32 index, const KzAABB& box) {
    if (index >= VIEWPORT_NUM || !mViewport[index].mpCamera) return false;
    const KzVector3 c = (box.minpos + box.maxpos) * 0.5f;
    const KzVector3 e = (box.maxpos - box.minpos) * 0.5f;
    for (const KzVector3& p : mViewport[index].mPlane) {
        const f32 reach = std::fabs(p.x) * e.x + std::fabs(p.y) * e.y + std::fabs(p.z) * e.z;
        if (p.dot(c) + p.w + reach < 0.0f) return false;
    }
    return true;
}

// ---- drawing -----------------------------------------------------------------------

void sCamera::draw(cDraw* context, nDraw::Scene* scene, u32 display) {
    if (!context) return;
    if (scene) scene->setClearColor(mBGColor);
    if (sOccluder* occluder = sOccluder::getInstance()) occluder->cleanup();
    for (u32 i = 0; i < VIEWPORT_NUM; ++i) {
        const Viewport& vp = mViewport[i];
        if (vp.mVisible && vp.mDisplay == display) drawViewport(context, scene, i);
    }
}

void sCamera::drawViewport(cDraw* context, nDraw::Scene* scene, u32 index) {
    Viewport& vp = mViewport[index];
    updateRegion(vp);
    if (!hasArea(vp)) return;
    const KzRectS32 region = vp.mMode == MODE_TILE ? mScreenRect : vp.mRegion;
    if (isEmpty(region)) return;

    context->selectRenderTarget(0);
    context->setPriority(vp.mPriority);
    context->state().viewNumber = static_cast<u8>(index);

    const KzMatrix view = blend(vp.mView, vp.mPrevView, mBlendFactor);
    KzMatrix projection = blend(vp.mProjection, vp.mPrevProjection, mBlendFactor);
    // Clip y grows up the screen, the offset's y down the picture.
    shiftClip(&projection, 2.0f * mOffset[0] / static_cast<f32>(widthOf(region)),
              -2.0f * mOffset[1] / static_cast<f32>(heightOf(region)));
    const f32 focus = vp.mpCamera ? (vp.mpCamera->mCameraPos - vp.mpCamera->mTargetPos).length() : 100.0f;
    const s32 rect[4] = {region.x0, region.y0, region.x1, region.y1};
    context->setView(view, projection, rect, focus);
    bindSceneForView(context, index);
    writeViewConstant(context, vp, view * projection);

    nDraw::Scene* target = vp.mpSceneTexture ? vp.mpSceneTexture->getScene() : nullptr;
    if (target) {
        context->beginScene(target, context->state().drawMode, vp.mpSceneTexture->getPath());
    } else {
        context->beginScene(scene, context->state().drawMode, "Scene");
    }
    if (sUnit* units = sUnit::getInstance()) units->draw(context);
    context->endScene();
}

void sCamera::bindSceneForView(cDraw* context, u32) {
    // Every fog may serve a camera view, so the environment takes any fog bits.
    if (sScene* scene = sScene::getInstance()) {
        scene->bindToneMap(context);
        scene->bindEnvironment(context, 0xFFFFFFFFu);
    }
}

void sCamera::writeViewConstant(cDraw* context, Viewport& vp, const KzMatrix& viewProjection) {
    // Sized by the shader system's constant count, but never smaller than
    // the three matrices written into it.
    const sShader2* shaders = sShader2::getInstance();
    const u32 count = shaders ? shaders->getObjectNum() : 0;
    const u32 size = std::max((count * 4 + 15) & ~15u, kViewConstantFloats * 4);
    auto* block = static_cast<f32*>(context->allocCommand(size));
    vp.mpViewConstant = block;
    if (!block) return;
    std::memcpy(block, &viewProjection, 64);
    std::memcpy(block + 16, &vp.mPrevView, 64);
    std::memcpy(block + 32, &vp.mPrevProjection, 64);
}

void sCamera::clearUncovered(cDraw* context, const KzRectS32& screen) {
    if (!context) return;
    const f32 color[4] = {static_cast<f32>(mBlankColor & 0xFF) / 255.0f,
                          static_cast<f32>((mBlankColor >> 8) & 0xFF) / 255.0f,
                          static_cast<f32>((mBlankColor >> 16) & 0xFF) / 255.0f,
                          static_cast<f32>(mBlankColor >> 24) / 255.0f};
    auto clearRect = [&](const KzRectS32& r) {
        const s32 rect[4] = {r.x0, r.y0, r.x1, r.y1};
        context->setViewport(rect);
        context->clear(cDraw::CLEAR_COLOR0, color, 1.0f, 0);
    };
    KzRectS32 lists[2][CLEAR_LIST_MAX];
    u32 count = 0;
    if (!isEmpty(screen)) lists[0][count++] = screen;
    u32 current = 0;
    for (const Viewport& vp : mViewport) {
        if (!vp.mVisible || isEmpty(vp.mRegion)) continue;
        KzRectS32* next = lists[current ^ 1];
        u32 nextCount = 0;
        for (u32 i = 0; i < count; ++i) {
            KzRectS32 pieces[4];
            const s32 n = subtractRect(lists[current][i], vp.mRegion, pieces);
            for (s32 k = 0; k < n; ++k) {
                if (isEmpty(pieces[k])) continue;
                // A full list clears the piece now rather than lose it.
                if (nextCount < CLEAR_LIST_MAX) {
                    next[nextCount++] = pieces[k];
                } else {
                    clearRect(pieces[k]);
                }
            }
        }
        current ^= 1;
        count = nextCount;
    }
    for (u32 i = 0; i < count; ++i) clearRect(lists[current][i]);
}
