#include "engine/app/sMouse.h"

#include <algorithm>
#include <cstring>

#include "engine/app/sApp.h"
#include "engine/app/sKeyboard.h"
#include "engine/app/sMain.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/sRender.h"

KZ_DTI_DEFINE(sMouse, cSystem, 0, 0);

namespace {

sMouse* gpMouse = nullptr;

// Motion counts times the base speed, cut toward zero (and kept in range).
s32 scaled(LONG counts, f32 speed) {
    const f64 v = static_cast<f64>(counts) * speed;
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    return v >= 2147483647.0 ? INT32_MAX : static_cast<s32>(v);
}

}  // namespace

sMouse::sMouse() {
    gpMouse = this;
    mReportedOutside = true;
    mActive = true;
    std::memset(&mState, 0, sizeof mState);
    mState.outside = 1;
    mRepeatStartTime = 500;
    mRepeatTime = 100;
    mBaseSpeed = 2.0f;
    sApp* app = sApp::getInstance();
    mpDirectInput = createSystemInputDevice(GUID_SysMouse, &mpDevice);
    if (mpDevice) {
        mpDevice->SetCooperativeLevel(app ? app->getMainWindow() : nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
        mpDevice->SetDataFormat(&c_dfDIMouse2);
        mpDevice->Acquire();
    }
    if (app)
        app->addFloatItem(sApp::SECTION_GAME, KzProperty::field("MouseBaseSpeed", 0, this, &mBaseSpeed),
                          0.1f, 8.0f, nullptr);
    mClipMode = CLIP_CLIENT;
    mDiscard = false;
}

sMouse::~sMouse() {
    releaseSystemInputDevice(&mpDirectInput, &mpDevice);
    if (gpMouse == this) gpMouse = nullptr;
}

sMouse* sMouse::getInstance() { return gpMouse; }

void sMouse::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    const u16 nosave = KzProperty::ATTR_NOSAVE;
    list->add(KzProperty::group("Repeat"));
    list->add(KzProperty::field("mRepeatStartTime", nosave, this, &mRepeatStartTime));
    list->add(KzProperty::field("mRepeatTime", nosave, this, &mRepeatTime));
    list->add(KzProperty::groupEnd());
    list->add(KzProperty::field("mActive", nosave, this, &mActive));
}

bool sMouse::getRenderArea(RenderArea* area) {
    sRender* render = sRender::getInstance();
    if (!render || !area) return false;
    area->present = render->getPresentRect();
    area->screenWidth = render->mScreenSize[0];
    area->screenHeight = render->mScreenSize[1];
    area->backBufferWidth = static_cast<s32>(render->mBackBufferSize[0]);
    area->backBufferHeight = static_cast<s32>(render->mBackBufferSize[1]);
    area->fullScreen = render->isFullScreen();
    return true;
}

void sMouse::toScreenUnits(const POINT& p, const RenderArea& area, const RECT& client, s32* x, s32* y) {
    const s64 aw = static_cast<s64>(area.present.right) - area.present.left;
    const s64 ah = static_cast<s64>(area.present.bottom) - area.present.top;
    const s64 cw = static_cast<s64>(client.right) - client.left;
    const s64 ch = static_cast<s64>(client.bottom) - client.top;
    if (aw != 0 && ah != 0 && cw != 0 && ch != 0) {
        *x = static_cast<s32>((static_cast<s64>(p.x) - area.present.left) * area.screenWidth / aw);
        *y = static_cast<s32>((static_cast<s64>(p.y) - area.present.top) * area.screenHeight / ah);
    } else {
        *x = p.x;
        *y = p.y;
    }
}

RECT sMouse::clipRect(s32 mode, const RECT& client, const RenderArea* area) {
    if (mode != CLIP_PICTURE || !area) return client;
    RECT c = client;
    if (area->fullScreen) {
        const LONG left = (c.left + area->backBufferWidth - c.right) / 2;
        const LONG top = (c.top + area->backBufferHeight - c.bottom) / 2;
        c = RECT{left, top, left + (client.right - client.left), top + (client.bottom - client.top)};
    }
    const LONG width = std::min(area->present.right - area->present.left, c.right - c.left);
    const LONG height = std::min(area->present.bottom - area->present.top, c.bottom - c.top);
    const LONG cx = (c.left + c.right) / 2;
    const LONG cy = (c.top + c.bottom) / 2;
    return RECT{cx - width / 2, cy - height / 2, cx - width / 2 + width, cy - height / 2 + height};
}

void sMouse::move() {
    State& s = mState;
    s.previous = s.held;
    s.held = 0;
    s.dx = s.dy = s.wheel = 0;

    sApp* app = sApp::getInstance();
    HWND window = app ? app->getMainWindow() : nullptr;
    RECT client{0, 0, 0, 0};
    if (window && GetClientRect(window, &client)) {
        POINT p{0, 0};
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        // The right and bottom edges count as inside.
        if (p.x < client.left || p.x > client.right || p.y < client.top || p.y > client.bottom) s.outside = 1;
    }
    const bool outside = s.outside != 0;
    if (outside != mReportedOutside) {
        mReportedOutside = outside;
        if (app) app->requestShowCursor(outside);
    }

    if (window && app->isActive() && mActive && !app->isCaptionDrag() && s.clipEnabled) {
        RenderArea area;
        const bool haveArea = getRenderArea(&area);
        const RECT r = clipRect(mClipMode, client, haveArea ? &area : nullptr);
        POINT topLeft{r.left, r.top};
        ClientToScreen(window, &topLeft);
        const RECT screen{topLeft.x, topLeft.y, topLeft.x + (r.right - r.left), topLeft.y + (r.bottom - r.top)};
        ClipCursor(&screen);
    } else {
        ClipCursor(nullptr);
    }

    // Without an application object there is no window to lose the focus.
    if ((!app || app->isActive()) && mActive) readState(s);

    s.changed = s.held ^ s.previous;
    s.pressed = s.changed & s.held;
    s.released = s.changed & s.previous;
    s.repeat = 0;
    const sMain* main = sMain::getInstance();
    updateKeyRepeat(main ? main->mTimer : 0, mRepeatStartTime, mRepeatTime, s.repeatTimer, BUTTON_NUM, &s.held,
                    &s.repeat);

    if (std::atomic_ref<bool>(mDiscard).exchange(false)) {
        s.dx = s.dy = s.wheel = 0;
        s.pressed = 0;
    }
}

void sMouse::readState(State& s) {
    sApp* app = sApp::getInstance();
    HWND window = app ? app->getMainWindow() : nullptr;
    if (window) {
        POINT p{0, 0};
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        RECT client{0, 0, 0, 0};
        GetClientRect(window, &client);
        RenderArea area{};
        if (getRenderArea(&area)) {
            if (area.fullScreen) client = RECT{0, 0, area.screenWidth, area.screenHeight};
            toScreenUnits(p, area, client, &s.x, &s.y);
        } else {
            s.x = p.x;
            s.y = p.y;
        }
    }
    if (!mpDevice) return;
    if (FAILED(mpDevice->Poll())) {
        HRESULT result;
        do {
            result = mpDevice->Acquire();
        } while (result == DIERR_INPUTLOST);
        if (result == S_FALSE || result == DIERR_UNPLUGGED) return;
    }
    DIMOUSESTATE2 m;
    if (FAILED(mpDevice->GetDeviceState(sizeof m, &m))) return;
    s.dx = scaled(m.lX, mBaseSpeed);
    s.dy = scaled(m.lY, mBaseSpeed);
    s.wheel = scaled(m.lZ, mBaseSpeed);
    for (u32 i = 0; i < BUTTON_NUM; ++i)
        if (m.rgbButtons[i]) s.held |= 1u << i;
}
