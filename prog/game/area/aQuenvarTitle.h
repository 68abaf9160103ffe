#pragma once
// aQuenvarTitle: the title screen, above the in-game area. It loads the
// title archive and the region's logo archive (with its logo texture),
// opens the page of the title menu that fits how the player arrived (first
// start, or back from a game: Game flag 4) and leaves it to the menus to ask
// for the next area. The live title area is reachable through getCurrent
// for the title menus and screens.
#include "prog/game/area/game_flow/cFlowManageArea.h"

class cResource;

class aQuenvarTitle : public cFlowManageArea {
    KZ_DTI_DECLARE(aQuenvarTitle)
public:
    static constexpr const char* TITLE_ARCHIVE = "archive\\gui\\title";
    static constexpr const char* LOGO_ARCHIVE_US = "archive\\id_gqr\\20_title\\logo_US";
    static constexpr const char* LOGO_ARCHIVE_JP = "archive\\id_gqr\\20_title\\logo_JP";
    static constexpr const char* LOGO_ARCHIVE_EU = "archive\\id_gqr\\20_title\\logo_EU";

    aQuenvarTitle();
    ~aQuenvarTitle() override;

    static aQuenvarTitle* getCurrent() { return spCurrent; }
    // The logo archive of a logo region: 1 Japan, 3 Europe, any other the US.
    static const char* getLogoArchivePath(s32 region);

    bool load() override;
    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    cResource* getLogoTexture() const { return mpLogoTexture; }
    bool areTablesReady() const { return mbTablesReady; }

private:
    static aQuenvarTitle* spCurrent;

    cResource* mpTitleArchive = nullptr;
    cResource* mpLogoArchive = nullptr;
    cResource* mpLogoTexture = nullptr;
    bool mbTablesReady = false;
};
