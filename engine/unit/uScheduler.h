#pragma once
// uScheduler: a unit that plays a scheduler resource (rScheduler). Each move
// it evaluates every track at its current frame (unit tracks create and keep
// units on move lines, system tracks find systems of the main object, object
// tracks follow class fields to sub-objects, value tracks write keyed values
// into reflected fields of those targets), then advances the frame by its
// speed and the unit's delta time, looping or stopping at the end. The keys
// of the resource's marker track are named positions for jumps and for
// marker-relative frames.
//
// Targets that live in units (the units of unit tracks, objects held in
// them) are held through cUnitRef: a target whose unit has left the alive
// states reads as gone and is never touched again.
#include "engine/core/KzProperty.h"
#include "engine/unit/cUnit.h"
#include "engine/unit/cUnitRef.h"
#include "engine/unit/rScheduler.h"

class uScheduler : public cUnit {
    KZ_DTI_DECLARE(uScheduler)
public:
    static constexpr u32 NO_TRACK = 0xFFFFFFFFu;

    uScheduler();
    ~uScheduler() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void kill() override;

    void setScheduler(rScheduler* scheduler);
    rScheduler* getScheduler() const { return mpScheduler; }
    void setPause(bool pause);
    u32 getFrameNum() const;
    KzObject* getUnitList(u32 index) const;
    void setUnitList(KzObject* unit, u32 index);
    u32 getUnitListNum() const { return mUnitTrackNum; }
    u32 findUnitTrack(const KzDTI* dti, const char* name) const;

    u32 getMarkerNo() const;
    void jumpToMarker(u32 index);
    f32 getMarkerFrame() const;
    void setMarkerFrame(f32 offset);

    f32 getFrame() const { return mFrame; }
    void setFrame(f32 frame) { mFrame = frame; }
    f32 getPrevFrame() const { return mPrevFrame; }
    // The target of a track (null when it has none or it is gone).
    KzObject* getTrackTarget(u32 index) const;
    bool isTrackActive(u32 index) const;
    // Field and object tracks that gave up because their owner had no such
    // field yet take part again, and every field is looked up anew at the
    // next evaluation (for owners whose fields appear once they are bound).
    // The units of unit tracks stay as they are.
    void refreshTracks();

    bool getKillUnits() const { return mKillUnits; }
    void setKillUnits(bool on) { mKillUnits = on; }

    f32 mSpeed = 1.0f;
    bool mPause = true;
    bool mLoop = true;
    bool mFloorFrame = false;
    bool mMarkerAdjust = true;

private:
    struct State {
        const rScheduler::Track* mpTrack = nullptr;  // null once deactivated
        u8 mKind = 0;
        u32 mKeyIndex = 0;
        KzObject* mpTarget = nullptr;
        // The unit the target lives in (or is); `mAnchored` false for targets
        // outside units (systems), which live as long as the program.
        cUnitRef mAnchor;
        bool mAnchored = false;
        KzObject* mpFieldOwner = nullptr;
        KzProperty mField{};
        bool mResolved = false;
    };

    void rebuildStates();
    void releaseStates(bool force);
    void evaluate(bool changed);
    // The target of a state, or null when its unit is gone.
    KzObject* targetOf(State& s) const;
    void setTarget(State& s, KzObject* target, const State* anchorFrom);
    bool resolveField(State& s, KzObject* owner);
    void applyKey(State& s, s32 n, f32 f, f32 p);
    f32 markerAdjust(f32 f) const;
    u32 markerCount() const;
    u32 markerFrame(u32 i) const;
    void evaluateUnitTrack(State& s);
    void evaluateSystemTrack(State& s);

    // Reflected accessors.
    KzObject* getSchedulerObject() const { return reinterpret_cast<KzObject*>(mpScheduler); }
    void setSchedulerObject(KzObject* object);
    u32 getFrameU32() const;
    void setFrameU32(u32 frame);
    f32 getFrameF() const { return mFrame; }
    void setFrameF(f32 frame) { mFrame = frame; }
    u32 getUnitListCount() const { return mUnitTrackNum; }
    void setUnitListCount(u32) {}

    f32 mFrame = 0.0f;
    f32 mPrevFrame = -1.0f;
    bool mKillUnits = true;
    State* mpStates = nullptr;
    u32 mTrackNum = 0;
    State** mpUnitList = nullptr;
    u32 mUnitTrackNum = 0;
    rScheduler* mpScheduler = nullptr;
};

class uSchedulerEdit : public uScheduler {
    KZ_DTI_DECLARE(uSchedulerEdit)
};
