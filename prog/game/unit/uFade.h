#pragma once
// uFade: a full-screen colour fade. A fade runs from a source to a target
// colour (ARGB, alpha in the top byte) over a time in seconds of the main
// object's frame clock; every channel, alpha included, is blended by the
// elapsed share in steps of 1/256. A fade that ends transparent turns
// itself off on the following move; one that ends opaque keeps covering the
// screen until another fade or stop.
//
//   fade->fadeOut(0.5f, false);    // transparent black to opaque black
//   ... once fade->mIsEnd:
//   fade->fadeIn(0.5f, false);     // and back
//
// sFadeManager: the game system that owns the main fade on the "Fade" line.
#include "engine/core/KzMatrix.h"
#include "engine/unit/cUnit.h"
#include "prog/game/utility/cGameSystem.h"
#include "prog/system/utility/tiny_timer.h"

class uFade : public cUnit {
    KZ_DTI_DECLARE(uFade)
public:
    static constexpr u32 FADE_COLOR = 0x000000;
    static constexpr u32 WHITE = 0xFFFFFF;
    static constexpr s32 DEFAULT_PRIORITY = 134215000;

    // One corner of the screen quad: position and colour, 24 bytes.
    struct Vertex {
        f32 x, y, z;
        u32 color;
        f32 u, v;
    };

    static constexpr u32 opaque(u32 color) { return (color & 0xFFFFFF) | 0xFF000000u; }
    static constexpr u32 transparent(u32 color) { return color & 0xFFFFFF; }
    static constexpr u32 alphaOf(u32 color) { return color >> 24; }
    // Channel by channel: src + ((dst - src) x d >> 8), d in 0..256.
    static u32 blend(u32 src, u32 dst, s32 d);

    uFade();

    void createProperty(KzPropertyList* list) override;
    void move() override;
    // Fills the screen quad in the current colour; the GUI system that
    // draws it is not part of this program yet, so nothing is recorded.
    void draw(cDraw* draw) override;

    void fade(u32 src, u32 dst, f32 time, bool wait);
    void fadeTo(u32 dst, f32 time, bool wait);
    void fadeOutColor(u32 color, f32 time, bool wait);
    void fadeOutColorFromCurrent(f32 time, bool wait);
    void fadeInColorFromCurrent(f32 time, bool wait);
    void fadeOutWhite(f32 time, bool wait);
    void fadeOut(f32 time, bool wait);
    void fadeOutFromCurrent(f32 time, bool wait);
    void fadeIn(f32 time, bool wait);
    void fadeInFromCurrent(f32 time, bool wait);
    void stop() { mIsActive = false; }
    bool isEnd() const { return !mIsActive; }
    void setPriority(s32 priority) { mPriority = priority; }
    void resetPriority() { mPriority = DEFAULT_PRIORITY; }

    // The quad's corners for a screen of width x height in mCurColor.
    void fillVertices(f32 width, f32 height);
    const Vertex* getVertices() const { return mVertices; }

    KzMatrix mMatrix;
    u32 mCurColor = FADE_COLOR;
    u32 mSrcColor = FADE_COLOR;
    u32 mDstColor = FADE_COLOR;
    cGameTimer mTimer;
    bool mIsActive = false;
    bool mIsEnd = false;
    bool mIsWait = false;
    s32 mPriority = DEFAULT_PRIORITY;

private:
    // Starts a fade from src to dst; `endAtOnce` ends it when both are equal.
    void start(u32 src, u32 dst, f32 time, bool wait, bool endAtOnce);

    Vertex mVertices[4] = {};
};

class sFadeManager : public cGameSystem<sFadeManager> {
    KZ_DTI_DECLARE(sFadeManager)
public:
    // Kinds 0 and 2 drive the main fade; kind 1 does nothing and its
    // queries answer true.
    enum : u32 { KIND_MAIN = 0, KIND_NONE = 1, KIND_MAIN2 = 2 };

    sFadeManager();
    ~sFadeManager() override;

    void createProperty(KzPropertyList* list) override;

    void fadeTo(u32 color, f32 time, u32 kind);
    void fadeOutColor(u32 color, f32 time, u32 kind);
    void fadeOutColorFromCurrent(f32 time, u32 kind);
    void fadeInColorFromCurrent(f32 time, u32 kind);
    void fadeOutWhite(f32 time, u32 kind);
    void fadeOut(f32 time, u32 kind);
    void fadeOutFromCurrent(f32 time, u32 kind);
    void fadeIn(f32 time, u32 kind);
    void fadeInFromCurrent(f32 time, u32 kind);
    void stop(u32 kind);
    bool isFadeComplete(u32 kind) const;
    bool isFadeEnd(u32 kind) const;
    bool isFadingIn(u32 kind) const;
    bool isFadingInWhite(u32 kind) const;
    bool isFadingOut(u32 kind) const;
    void setPriority(s32 priority, u32 kind);
    void resetPriority(u32 kind);

    uFade* getMainFade() const { return mMainFade; }

private:
    uFade* fadeOf(u32 kind) const { return kind == KIND_NONE ? nullptr : mMainFade; }

    uFade* mMainFade = nullptr;
};
