#include "prog/game/demo/cMoviePlayer.h"

#include <cstring>

#include "engine/core/KzColorConstants.h"
#include "engine/render/cDraw.h"
#include "engine/render/sPrimitive.h"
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

void cMoviePlayer::uDrawer::draw(cDraw* context) {
    sPrimitive* primitives = sPrimitive::getInstance();
    if (!mpTexture || !context || !primitives) return;
    cPrim* prim = primitives->getCommand(context, LAYER, this);
    if (!prim) return;
    const u32 handle = prim->setDrawStateKey(mpTexture, nullptr, nullptr, nullptr);
    // One sprite over the whole texture: four corners of 32 bytes, position,
    // colour and texture coordinates.
    u8* vertices = prim->getBuffer()->beginWrite(SPRITE_VERTICES * VERTEX_SIZE);
    if (!vertices) return;
    const f32 w = static_cast<f32>(mpTexture->getWidth());
    const f32 h = static_cast<f32>(mpTexture->getHeight());
    const f32 corners[SPRITE_VERTICES][4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, h, 1, 1}};
    for (u32 i = 0; i < SPRITE_VERTICES; ++i) {
        const f32 position[3] = {corners[i][0], corners[i][1], 0.0f};
        const f32 uv[4] = {corners[i][2], corners[i][3], 0.0f, 0.0f};
        u8* v = vertices + i * VERTEX_SIZE;
        std::memcpy(v, position, sizeof(position));
        std::memcpy(v + 12, &KzColors::white, 4);
        std::memcpy(v + 16, uv, sizeof(uv));
    }
    prim->getBuffer()->commit();
    cPrimRecord record{};
    // The default header with the texture handle in bits 16-25.
    record.kind = (kDefaultPrimitiveHeader[0] & ~0x03FF0000u) | ((handle & 0x3FF) << 16);
    record.attribute = kDefaultPrimitiveHeader[1];
    record.vertices = vertices;
    record.vertexCount = SPRITE_VERTICES;
    record.indexCount = SPRITE_VERTICES;
    prim->push(record);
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
