#pragma once
// aTitle: the sample title, a plain area below the root. It plays the
// timeline "sample\title\title" once and goes to the viewer area two frames
// before the timeline's end.
#include "engine/scene/cArea.h"
#include "engine/unit/cUnitRef.h"

class cResource;

class aTitle : public cArea {
    KZ_DTI_DECLARE(aTitle)
public:
    static constexpr const char* ARCHIVE = "sample\\title\\title";

    aTitle() = default;
    ~aTitle() override;

    bool load() override;
    void begin() override;
    void move() override;
    void unload() override;

    cUnit* getTimelineUnit() const { return mTimeline.get(); }

private:
    // The timeline unit; reads null once the unit has left the alive states.
    cUnitRef mTimeline;
    cResource* mpArchive = nullptr;
};
