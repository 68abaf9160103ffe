#pragma once
// cMoviePlayer: plays a movie full screen for the game. It makes the movie
// unit and a drawer unit that puts the movie's render target on the screen,
// and keeps the demo archive that holds that render target loaded while the
// movie plays.
//
//   cMoviePlayer player("game\\movie\\op");   // opens; the units run on move line 0
//   ... each frame: if (player.isReady()) player.play();
//   ... each frame: if (player.isFinished()) player.close();
#include "engine/app/uMovie.h"
#include "engine/render/rRenderTargetTexture.h"

class cMoviePlayer : public KzObject {
    KZ_DTI_DECLARE(cMoviePlayer)
public:
    // Puts the render-target texture on the screen as one sprite of the
    // primitive system (nothing without a texture or a primitive system).
    class uDrawer : public cUnit {
        KZ_DTI_DECLARE(uDrawer)
    public:
        // The sprites' layer in the primitive system.
        static constexpr u32 LAYER = 22;
        static constexpr u32 SPRITE_VERTICES = 4;
        static constexpr u32 VERTEX_SIZE = 32;

        uDrawer();
        ~uDrawer() override;
        void draw(cDraw* draw) override;
        // Takes one reference.
        void setTexture(rRenderTargetTexture* texture);
        rRenderTargetTexture* getTexture() const { return mpTexture; }

    private:
        rRenderTargetTexture* mpTexture = nullptr;
    };

    static constexpr const char* ARCHIVE_PATH = "archive\\demo\\d5_common";
    static constexpr const char* TARGET_PATH = "game\\movie\\movie";

    cMoviePlayer() = default;
    explicit cMoviePlayer(const char* path);
    ~cMoviePlayer() override;

    bool open(const char* path);
    void close();
    bool play();
    bool isReady() const;
    bool isFinished() const;
    u32 getDrawFrame() const;

    uMovie* getMovieUnit() const { return mpMovie; }
    uDrawer* getDrawer() const { return mpDrawer; }
    cResource* getArchive() const { return mpArchive; }

private:
    // Hands the unit to the unit system for deletion (or deletes it when
    // there is no unit system to hand it to).
    static void dropUnit(cUnit* unit);

    uMovie* mpMovie = nullptr;
    uDrawer* mpDrawer = nullptr;
    cResource* mpArchive = nullptr;
};
