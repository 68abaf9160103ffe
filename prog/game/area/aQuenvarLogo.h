#pragma once
// aQuenvarLogo: the start screen (the press-start prompt), shown above the
// in-game area once it has loaded. It loads the start archive, runs the
// start screen and then asks for the title area.
//   step 0  started
//   step 1  waiting for the start screen to be ready
//   step 2  start screen running; at its end, the title
#include "prog/game/area/game_flow/cFlowManageArea.h"

class cResource;

class aQuenvarLogo : public cFlowManageArea {
    KZ_DTI_DECLARE(aQuenvarLogo)
public:
    static constexpr const char* START_ARCHIVE = "archive\\id_gqr\\20_title\\start_xb";

    aQuenvarLogo() = default;
    ~aQuenvarLogo() override;

    bool load() override;
    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    s32 getStep() const { return mStep; }

private:
    cResource* mpStartArchive = nullptr;
    s32 mStep = 0;
};
