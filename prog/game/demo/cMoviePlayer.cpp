#include "prog/game/demo/cMoviePlayer.h"

#include "engine/render/cDraw.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/unit/sUnit.h"

KZ_DTI_DEFINE(cMoviePlayer, KzObject, 0, 0);
KZ_DTI_DEFINE_NAMED(cMoviePlayer::uDrawer, "cMoviePlayer::uDrawer", cUnit, 0, 0, true);

namespace {

constexpr u32 LOAD_NOW = 1;

cResource* load(KzDTI* dti, const char* path) {
    sResource* manager = sResource::getInstance();
    return manager && dti ? manager->create(dti, path, LOAD_NOW) : nullptr;
}

void addFixed(cUnit* unit) {
    unit->setFix(true);
    if (sUnit* units = sUnit::getInstance()) units->addUnit(0, unit, 0);
}

}  // namespace

// ---- uDrawer ----

cMoviePlayer::uDrawer::uDrawer() { mDrawMode = 1; }

cMoviePlayer::uDrawer::~uDrawer() {
    if (mpTexture) mpTexture->release();
}

void cMoviePlayer::uDrawer::setTexture(rRenderTargetTexture* texture) {
    if (texture) texture->addRef();
    if (mpTexture) mpTexture->release();
    mpTexture = texture;
}

void cMoviePlayer::uDrawer::draw(cDraw*) {
    // The movie's image is a sprite of the primitive system on layer LAYER;
    // the primitive system joins with its issue, and until then there is
    // nothing to record it into.
}

// ---- cMoviePlayer ----

cMoviePlayer::cMoviePlayer(const char* path) {
    if (path) open(path);
}

cMoviePlayer::~cMoviePlayer() { close(); }

void cMoviePlayer::dropUnit(cUnit* unit) {
    unit->setFix(false);
    if (sUnit::getInstance() && unit->getMoveLine() != cUnit::NO_LINE) {
        unit->kill();
    } else {
        delete unit;
    }
}

bool cMoviePlayer::open(const char* path) {
    if (mpMovie) close();
    mpMovie = new uMovie;
    if (!mpMovie) return false;
    addFixed(mpMovie);
    // The demo's common archive, held while the movie plays.
    mpArchive = load(&rArchive::DTI, ARCHIVE_PATH);
    cResource* movie = load(&rMovieOnDisk::DTI, path);
    if (!movie) {
        close();
        return false;
    }
    mpMovie->setAudioEnable(false);
    mpMovie->setMovie(static_cast<rMovie*>(movie));
    movie->release();
    mpDrawer = new uDrawer;
    if (mpDrawer) addFixed(mpDrawer);
    auto* target = static_cast<rRenderTargetTexture*>(load(&rRenderTargetTexture::DTI, TARGET_PATH));
    if (mpDrawer) mpDrawer->setTexture(target);
    mpMovie->setRenderTarget(target);
    if (target) target->release();
    return true;
}

void cMoviePlayer::close() {
    if (mpMovie) {
        mpMovie->shutDown();
        dropUnit(mpMovie);
    }
    if (mpDrawer) dropUnit(mpDrawer);
    if (mpArchive) mpArchive->release();
    mpMovie = nullptr;
    mpDrawer = nullptr;
    mpArchive = nullptr;
}

bool cMoviePlayer::play() {
    if (!mpMovie) return false;
    mpMovie->play();
    return true;
}

bool cMoviePlayer::isReady() const { return mpMovie && mpMovie->getStatus() == uMovie::STATE_READY; }

bool cMoviePlayer::isFinished() const {
    if (!mpMovie) return true;
    const u32 status = mpMovie->getStatus();
    return status == uMovie::STATE_IDLE || status == uMovie::STATE_STOPPING || status == uMovie::STATE_STOPPED;
}

u32 cMoviePlayer::getDrawFrame() const { return mpMovie ? mpMovie->getDrawFrame() : 0; }
