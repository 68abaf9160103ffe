#pragma once
// cUnit: base of every scene object. It carries the bookkeeping the unit
// system (sUnit) needs to run it: the life state, the move line it hangs on
// and that line's links, its delta time, its unit-group mask and the
// switches that decide whether it moves and is drawn.
//
// Flags word: bits 0-2 life state (0 out of service, 1 new, 2 active, 3 kill
// requested, 4 dying), 3-9 move line (127: none), 10 Move, 11 Draw, 13 Fix,
// 14 Show, 16-25 view mask; bits 26-31 belong to derived classes.
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/core/KzVector3.h"

class cDraw;

class cUnit : public KzObject {
    KZ_DTI_DECLARE(cUnit)
public:
    enum : u32 {
        STATE_OUT = 0,
        STATE_NEW = 1,
        STATE_ACTIVE = 2,
        STATE_KILL = 3,
        STATE_DYING = 4,
    };
    enum : u32 {
        FLAG_STATE_MASK = 0x7,
        FLAG_LINE_SHIFT = 3,
        FLAG_LINE_MASK = 0x7F << FLAG_LINE_SHIFT,
        FLAG_MOVE = 1u << 10,
        FLAG_DRAW = 1u << 11,
        FLAG_FIX = 1u << 13,
        FLAG_SHOW = 1u << 14,
        FLAG_VIEW_SHIFT = 16,
        FLAG_VIEW_MASK = 0x3FFu << FLAG_VIEW_SHIFT,
        FLAG_BASE_MASK = 0x3FFFFFF,
    };
    static constexpr u32 NO_LINE = 127;

    cUnit();
    ~cUnit() override;

    bool isValid() override;
    void createProperty(KzPropertyList* list) override;

    virtual void init();
    virtual u64 getDefaultUnitGroup();
    virtual u64 getFixedUnitGroup();
    virtual void move();
    virtual void finalMove();
    virtual void lateMove();
    virtual void draw(cDraw* draw);
    // The bounds as centre (x, y, z) and radius (w); false when the unit has none.
    virtual bool getBoundingSphere(KzVector3* sphere);
    virtual const char* getName();
    virtual void shiftPosition(const KzVector3* offset, u32 word);
    virtual void kill();
    virtual void getSceneKind(u32* kind, u32* order);

    bool isMoveEnable() const { return getState() == STATE_ACTIVE && (mFlags & FLAG_MOVE); }
    bool isActiveShown() const {
        return getState() == STATE_ACTIVE && (mFlags & FLAG_DRAW) && (mFlags & FLAG_SHOW);
    }
    bool isUnitGroup(u32 n) const { return n < 64 && ((mUnitGroup >> n) & 1); }

    u32 getState() const { return mFlags & FLAG_STATE_MASK; }
    void setState(u32 state) { mFlags = (mFlags & ~FLAG_STATE_MASK) | (state & FLAG_STATE_MASK); }
    u32 getMoveLine() const { return (mFlags & FLAG_LINE_MASK) >> FLAG_LINE_SHIFT; }
    void setMoveLine(u32 line) { mFlags = (mFlags & ~FLAG_LINE_MASK) | ((line << FLAG_LINE_SHIFT) & FLAG_LINE_MASK); }
    u32 getFlags() const { return mFlags; }
    void setFlagBits(u32 bits, bool on) { mFlags = on ? (mFlags | bits) : (mFlags & ~bits); }
    bool isFix() const { return (mFlags & FLAG_FIX) != 0; }
    void setFix(bool on) { setFlagBits(FLAG_FIX, on); }
    u32 getDrawView() const { return (mFlags & FLAG_VIEW_MASK) >> FLAG_VIEW_SHIFT; }
    void setDrawView(u32 views) { mFlags = (mFlags & ~FLAG_VIEW_MASK) | ((views << FLAG_VIEW_SHIFT) & FLAG_VIEW_MASK); }

    u32 mRno = 0;
    u32 mUnitParam = 0;
    u32 mDrawMode = 0;
    cUnit* mpNext = nullptr;
    cUnit* mpPrev = nullptr;
    f32 mDeltaTime = 1.0f;
    u64 mUnitGroup = 0;

private:
    u32 mFlags;

    // Reflected accessors.
    bool getMoveProperty() const { return isMoveEnable(); }
    void setMoveProperty(bool on) { setFlagBits(FLAG_MOVE, on); }
    bool getDrawProperty() const { return (mFlags & FLAG_DRAW) != 0; }
    void setDrawProperty(bool on) { setFlagBits(FLAG_DRAW, on); }
    bool getFixProperty() const { return isFix(); }
    void setFixProperty(bool on) { setFix(on); }
    u32 getDrawModeProperty() const { return mDrawMode; }
    void setDrawModeProperty(u32 mode) { mDrawMode = mode; }
    u32 getDrawViewProperty() const { return getDrawView(); }
    void setDrawViewProperty(u32 views) { setDrawView(views); }
    const char* getNameProperty() { return getName(); }
    void setNameProperty(const KzString*) {}
    u32 getMoveLineProperty() const { return getMoveLine(); }
    void setMoveLineProperty(u32 line) { setMoveLine(line); }
    u32 getStateProperty() const { return getState(); }
    void setStateProperty(u32 state) { setState(state); }
};
