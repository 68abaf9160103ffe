#pragma once
// The icon units of the action commands. Every registered command owns one:
// a flat HUD button (uActionIcon2D) or, for the floating prompts of action
// types 12 and 13 under the pad, a picture placed in the world
// (uActionIcon3D). The icons hang on no move line: the action-command
// system moves the icons of the visible commands and its drawer unit draws
// them, at most one a frame (the first drawable one in the system's order).
//
// The pictures belong to the in-game GUI's icon units. Until those are in
// the program each icon keeps the record of what its picture would show
// (picture type, alternative look, playing) and counts its draws; the
// drawing itself is left to them.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "engine/unit/cUnit.h"

class cActionCommand;

class uActionIcon : public cUnit {
    KZ_DTI_DECLARE(uActionIcon)
public:
    // Where and how a command's icon shows; embedded in every command.
    class cIconParam : public KzObject {
        KZ_DTI_DECLARE(cIconParam)
    public:
        cIconParam() = default;
        void createProperty(KzPropertyList* list) override;
        void reset() { *this = cIconParam(); }
        cIconParam& operator=(const cIconParam& o) {
            mType = o.mType;
            mIconPos = o.mIconPos;
            mIconNormal = o.mIconNormal;
            mpParent = o.mpParent;
            mParentNo = o.mParentNo;
            return *this;
        }
        cIconParam(const cIconParam& o) : KzObject() { *this = o; }

        // Prompt class; non-zero on a context TriggerButton marks the action button used on success.
        s32 mType = 0;
        // The prompt's position: world position of a 3D icon, or relative to the parent joint.
        KzVector3 mIconPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mIconNormal{0.0f, 0.0f, 1.0f, 0.0f};
        cUnit* mpParent = nullptr;
        s32 mParentNo = -1;
    };

    // The state of a GUI picture the icon shows.
    struct cPicture {
        s32 mType = STOPPED;
        bool mAlternative = false;
        bool mPlaying = false;
        // Draws since the icon was made (what the GUI unit would have drawn).
        u32 mDrawCount = 0;
        void show(s32 type, bool alternative) {
            mType = type;
            mAlternative = alternative;
            mPlaying = type != STOPPED;
        }
        void stop() {
            mType = STOPPED;
            mPlaying = false;
        }
    };
    static constexpr s32 STOPPED = 22;

    explicit uActionIcon(cActionCommand* command = nullptr);
    ~uActionIcon() override;

    void init() override;
    void move() override {}
    void finalMove() override {}
    void lateMove() override {}
    void draw(cDraw*) override {}
    virtual void refresh() {}
    // The system's icon pass (move and final move of the GUI units).
    virtual void moveIcon() {}
    virtual void finalMoveIcon() {}
    // Draws when the drawing rule allows; true when it drew.
    virtual bool drawIcon() { return false; }
    virtual void relayout() {}
    // Stops the picture (reaching success or failure, or a reset to idle).
    virtual void stopPicture() {}
    virtual bool isPlaying() const { return false; }

    // The picture of a 2D icon for an action type (STOPPED for none).
    static s32 pictureOf(s32 actionType);

    cActionCommand* mpCommand;

protected:
    // Steps 1 to 6 of the drawing rule; the icon state to draw with, or -1.
    s32 checkDraw();
};

class uActionIcon2D : public uActionIcon {
    KZ_DTI_DECLARE(uActionIcon2D)
public:
    explicit uActionIcon2D(cActionCommand* command = nullptr) : uActionIcon(command) {}
    void refresh() override;
    void moveIcon() override;
    void finalMoveIcon() override {}
    bool drawIcon() override;
    void relayout() override;
    void stopPicture() override { mGUIActionIcon.stop(); }
    bool isPlaying() const override { return mGUIActionIcon.mPlaying; }

    s32 mIconState = 0;
    cPicture mGUIActionIcon;
    cPicture mGUIActionIconBlur;
    // Frame time handed to the pictures by the last icon move.
    f32 mFrameTime = 0.0f;
};

class uActionIcon3D : public uActionIcon {
    KZ_DTI_DECLARE(uActionIcon3D)
public:
    explicit uActionIcon3D(cActionCommand* command = nullptr) : uActionIcon(command) {}
    void refresh() override;
    void moveIcon() override;
    void finalMoveIcon() override {}
    bool drawIcon() override;
    void relayout() override;
    void stopPicture() override { mGUIFloatIcon.stop(); }
    bool isPlaying() const override { return mGUIFloatIcon.mPlaying; }
    // The world position of the icon for this frame; false when it is not
    // placed (its parent joint points straight up).
    bool computeWorldPosition(KzVector3* out) const;

    s32 mIconState = 0;
    cPicture mGUIFloatIcon;
    // Where the last draw placed the picture (w 1).
    KzVector3 mWorldPos{0.0f, 0.0f, 0.0f, 1.0f};
    f32 mFrameTime = 0.0f;
};
