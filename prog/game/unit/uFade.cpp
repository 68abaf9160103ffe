#include "prog/game/unit/uFade.h"

#include "engine/core/KzPropertyList.h"
#include "engine/scene/sCamera.h"
#include "engine/unit/sUnit.h"

KZ_DTI_DEFINE(uFade, cUnit, 0, 0);
KZ_DTI_DEFINE(sFadeManager, cSystem, 0, 0);

namespace {

constexpr u32 kFadeLine = 29;  // the game's "Fade" line

}  // namespace

u32 uFade::blend(u32 src, u32 dst, s32 d) {
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const s32 s = static_cast<s32>((src >> shift) & 0xFF);
        const s32 t = static_cast<s32>((dst >> shift) & 0xFF);
        const s32 c = s + (((t - s) * d) >> 8);
        out |= static_cast<u32>(c & 0xFF) << shift;
    }
    return out;
}

uFade::uFade() {
    mMatrix = KzMatrix::identity();
    mDrawMode = 1;
}

void uFade::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mCurColor", P::TYPE_COLOR, 0, this, &mCurColor));
    list->add(P::field("mSrcColor", P::TYPE_COLOR, 0, this, &mSrcColor));
    list->add(P::field("mDstColor", P::TYPE_COLOR, 0, this, &mDstColor));
    list->add(P::field("mIsActive", 0, this, &mIsActive));
    list->add(P::field("mIsEnd", 0, this, &mIsEnd));
    list->add(P::field("mIsWait", 0, this, &mIsWait));
    list->add(P::field("mPriority", 0, this, &mPriority));
}

void uFade::start(u32 src, u32 dst, f32 time, bool wait, bool endAtOnce) {
    mSrcColor = src;
    mDstColor = dst;
    mTimer.set(time > 0.0f ? time : 0.0f, true);
    mIsWait = wait;
    mIsActive = true;
    mIsEnd = endAtOnce && src == dst;
}

void uFade::fade(u32 src, u32 dst, f32 time, bool wait) {
    mCurColor = src;
    start(src, dst, time, wait, false);
}

void uFade::fadeTo(u32 dst, f32 time, bool wait) { start(mCurColor, dst, time, wait, true); }

void uFade::fadeOutColor(u32 color, f32 time, bool wait) { fade(transparent(color), opaque(color), time, wait); }

void uFade::fadeOutColorFromCurrent(f32 time, bool wait) { start(mCurColor, opaque(mCurColor), time, wait, true); }

void uFade::fadeInColorFromCurrent(f32 time, bool wait) {
    start(mCurColor, transparent(mCurColor), time, wait, true);
}

void uFade::fadeOutWhite(f32 time, bool wait) { fade(transparent(WHITE), opaque(WHITE), time, wait); }

void uFade::fadeOut(f32 time, bool wait) { fade(transparent(FADE_COLOR), opaque(FADE_COLOR), time, wait); }

void uFade::fadeOutFromCurrent(f32 time, bool wait) { start(mCurColor, opaque(FADE_COLOR), time, wait, true); }

void uFade::fadeIn(f32 time, bool wait) { fade(opaque(FADE_COLOR), transparent(FADE_COLOR), time, wait); }

void uFade::fadeInFromCurrent(f32 time, bool wait) {
    start(mCurColor, transparent(FADE_COLOR), time, wait, true);
}

void uFade::move() {
    if (!mIsActive) return;
    if (!mIsEnd) {
        if (mIsWait) return;
        const bool done = mTimer.updateSeconds();
        f32 r = mTimer.getRate();
        r = r < 0.0f ? 0.0f : r > 1.0f ? 1.0f : r;
        mCurColor = blend(mSrcColor, mDstColor, static_cast<s32>(r * 256.0f));
        if (done) mIsEnd = true;
        return;
    }
    if (alphaOf(mCurColor) == 0) mIsActive = false;
}

void uFade::fillVertices(f32 width, f32 height) {
    const f32 corners[4][2] = {{0.0f, 0.0f}, {width, 0.0f}, {0.0f, height}, {width, height}};
    for (u32 i = 0; i < 4; ++i) mVertices[i] = Vertex{corners[i][0], corners[i][1], 0.0f, mCurColor, 0.0f, 0.0f};
}

void uFade::draw(cDraw*) {
    if (!mIsActive || alphaOf(mCurColor) == 0) return;
    if (const sCamera* cameras = sCamera::getInstance()) {
        const KzRectS32& screen = cameras->getScreenRect();
        fillVertices(static_cast<f32>(screen.x1 - screen.x0), static_cast<f32>(screen.y1 - screen.y0));
    }
    // The quad goes to the GUI system's drawing, which this program does not
    // have yet: nothing is recorded.
}

// ---- sFadeManager ---------------------------------------------------------------

sFadeManager::sFadeManager() : mMainFade(new uFade) {
    mMainFade->setFix(true);
    if (sUnit* units = sUnit::getInstance()) units->addUnit(kFadeLine, mMainFade, 0);
    mMainFade->setDrawView(0xF);
}

sFadeManager::~sFadeManager() {
    uFade* fade = mMainFade;
    mMainFade = nullptr;
    if (!fade) return;
    fade->setFix(false);
    // On a line the unit system deletes it once killed; off every line
    // nobody else will.
    if (fade->getMoveLine() != cUnit::NO_LINE && sUnit::getInstance()) {
        fade->kill();
    } else {
        delete fade;
    }
}

void sFadeManager::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::objectField("mMainFade", KzProperty::TYPE_CLASSREF, KzProperty::ATTR_NOSAVE, this,
                                      &mMainFade, &uFade::DTI));
}

void sFadeManager::fadeTo(u32 color, f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeTo(color, time, false);
}
void sFadeManager::fadeOutColor(u32 color, f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeOutColor(color, time, false);
}
void sFadeManager::fadeOutColorFromCurrent(f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeOutColorFromCurrent(time, false);
}
void sFadeManager::fadeInColorFromCurrent(f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeInColorFromCurrent(time, false);
}
void sFadeManager::fadeOutWhite(f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeOutWhite(time, false);
}
void sFadeManager::fadeOut(f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeOut(time, false);
}
void sFadeManager::fadeOutFromCurrent(f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeOutFromCurrent(time, false);
}
void sFadeManager::fadeIn(f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeIn(time, false);
}
void sFadeManager::fadeInFromCurrent(f32 time, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->fadeInFromCurrent(time, false);
}
void sFadeManager::stop(u32 kind) {
    if (uFade* f = fadeOf(kind)) f->stop();
}
bool sFadeManager::isFadeComplete(u32 kind) const {
    const uFade* f = fadeOf(kind);
    return !f || f->mIsEnd;
}
bool sFadeManager::isFadeEnd(u32 kind) const {
    const uFade* f = fadeOf(kind);
    return !f || !f->mIsActive;
}
bool sFadeManager::isFadingIn(u32 kind) const {
    const uFade* f = fadeOf(kind);
    return !f || (f->mIsActive && f->mDstColor == 0x00000000u);
}
bool sFadeManager::isFadingInWhite(u32 kind) const {
    const uFade* f = fadeOf(kind);
    return !f || (f->mIsActive && f->mDstColor == 0x00FFFFFFu);
}
bool sFadeManager::isFadingOut(u32 kind) const {
    const uFade* f = fadeOf(kind);
    return !f || (f->mIsActive && uFade::alphaOf(f->mDstColor) == 0xFF);
}
void sFadeManager::setPriority(s32 priority, u32 kind) {
    if (uFade* f = fadeOf(kind)) f->setPriority(priority);
}
void sFadeManager::resetPriority(u32 kind) {
    if (uFade* f = fadeOf(kind)) f->resetPriority();
}
