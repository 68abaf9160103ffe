#include "engine/app/uMovie.h"

#include <cstring>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rRenderTargetTexture.h"
#include "engine/render/sShader2.h"
#include "engine/sound/sSound.h"
#include "platform/win32/Clock.h"

KZ_DTI_DEFINE(uMovie, cUnit, 0, 0);

namespace {

// The full-target quad: x, y, u, v.
const f32 kQuad[4][4] = {{-1.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f},
                         {1.0f, -1.0f, 1.0f, 1.0f}};
const f32 kZeroColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

uMovie::uMovie() { mDrawMode = 1; }

uMovie::~uMovie() {
    delete mpPlayer;
    mpPlayer = nullptr;
    if (mpMovie) mpMovie->release();
    if (mpRequestedMovie) mpRequestedMovie->release();
    if (mpRenderTarget) mpRenderTarget->release();
    freeTextures();
}

void uMovie::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    constexpr u16 readOnly = P::ATTR_READONLY | P::ATTR_NOSAVE;
    list->add(P::group("Attribute", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::field("mPresentationMode", 0, this, &mPresentationMode));
    list->add(P::field("mLoop", 0, this, &mLoop));
    list->add(P::field("mAudioEnable", 0, this, &mAudioEnable));
    list->add(P::field("mClear", 0, this, &mClear));
    list->add(P::groupEnd());
    KzProperty movie{};
    movie.initCustomAccessor(this, "Movie", "resource", P::getterOf<P::TYPE_CUSTOM, &uMovie::getMovieObject>(),
                             P::setterOf<P::TYPE_CUSTOM, &uMovie::setMovieObject>(), 0, nullptr, nullptr);
    list->add(movie);
    KzProperty target{};
    target.initCustomAccessor(this, "mpRenderTarget", "resource",
                              P::getterOf<P::TYPE_CUSTOM, &uMovie::getRenderTargetObject>(),
                              P::setterOf<P::TYPE_CUSTOM, &uMovie::setRenderTargetObject>(), 0, nullptr, nullptr);
    list->add(target);
    list->add(P::group("VideoDesc", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::field("mVideoWidth", readOnly, this, &mVideoWidth));
    list->add(P::field("mVideoHeight", readOnly, this, &mVideoHeight));
    list->add(P::field("mVideoFrameRate", readOnly, this, &mVideoFrameRate));
    list->add(P::groupEnd());
    list->add(P::group("AudioDesc", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::field("mAudioChannels", readOnly, this, &mAudioChannels));
    list->add(P::field("mAudioSampleRate", readOnly, this, &mAudioSampleRate));
    list->add(P::field("mAudioBitsPerSample", readOnly, this, &mAudioBitsPerSample));
    list->add(P::groupEnd());
    list->add(P::field("mDrawFrame", readOnly, this, &mDrawFrame));
    list->add(P::field("mClipDuration", readOnly, this, &mClipDuration));
    list->add(P::field("mStatus", readOnly, this, &mStatus));
    list->add(P::group("Control", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::event<&uMovie::play>("Play", this));
    list->add(P::event<&uMovie::pause>("Pause", this));
    list->add(P::event<&uMovie::stop>("Stop", this));
    list->add(P::event<&uMovie::shutDown>("ShutDown", this));
    list->add(P::accessor<P::TYPE_U32, &uMovie::getVolume, &uMovie::setVolume>("Volume", 0, this));
    list->add(P::accessor<P::TYPE_U32, &uMovie::getCategory, &uMovie::setCategory>("Category", 0, this));
    list->add(P::event<&uMovie::seek>("Seek", this));
    list->add(P::field("mSeekTime", P::ATTR_NOSAVE, this, &mSeekTime));
    list->add(P::groupEnd());
    list->add(P::group("Debug", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::accessor<P::TYPE_U32, &uMovie::getPlayerStatus, nullptr>("PlayerStatus", readOnly, this));
    list->add(P::field("mDelayVideo", readOnly, this, &mDelayVideo));
}

// ---- Properties and events ----

KzObject* uMovie::getMovieObject() const { return mpRequestedMovie; }

void uMovie::setMovieObject(KzObject* object) {
    setMovie(object && object->isKindOf(rMovie::DTI) ? static_cast<rMovie*>(object) : nullptr);
}

KzObject* uMovie::getRenderTargetObject() const { return mpRenderTarget; }

void uMovie::setRenderTargetObject(KzObject* object) {
    setRenderTarget(object && object->isKindOf(rRenderTargetTexture::DTI) ? static_cast<rRenderTargetTexture*>(object)
                                                                         : nullptr);
}

void uMovie::setMovie(rMovie* movie) {
    if (mStatus != STATE_IDLE && mStatus != STATE_READY && mStatus != STATE_STOPPED) return;
    if (movie) movie->addRef();
    // A request not yet taken up is replaced.
    if (mpRequestedMovie) mpRequestedMovie->release();
    mpRequestedMovie = movie;
    mStatus = STATE_REQUESTED;
}

void uMovie::setRenderTarget(rRenderTargetTexture* target) {
    if (target) target->addRef();
    if (mpRenderTarget) mpRenderTarget->release();
    mpRenderTarget = target;
}

void uMovie::play() {
    if (!mpMovie) return;
    const u32 now = timeGetTime();
    if (mStatus == STATE_READY || mStatus == STATE_STOPPED || mStatus == STATE_SEEK_READY) {
        mPendingDelay = -1;
        mDrawFrame = 0;
        mPendingFetched = now;
        mFrameUploaded = 0;
        mFrameFetched = 0;
        mDelayVideo = false;
        mAudioEnded = 0;
        mStatus = STATE_PLAYING;
    } else if (mStatus == STATE_PAUSED) {
        mPendingDelay -= static_cast<s32>(now - mPauseTime);
        mStatus = STATE_PLAYING;
    }
}

void uMovie::pause() {
    if (!mpMovie || mStatus != STATE_PLAYING) return;
    mStatus = STATE_PAUSING;
    if (mpPlayer) mpPlayer->pause();
    mPauseTime = timeGetTime();
}

void uMovie::stop() {
    if (!mpMovie || (mStatus != STATE_PLAYING && mStatus != STATE_PAUSED)) return;
    mStatus = STATE_STOPPING;
    if (mpPlayer) mpPlayer->stop();
}

void uMovie::shutDown() {
    if (!mpMovie || mStatus == STATE_IDLE || mStatus == STATE_SHUTDOWN) return;
    mStatus = STATE_SHUTDOWN;
    if (mpPlayer) mpPlayer->shutdown();
}

void uMovie::seek() {
    if (!mpMovie) return;
    if (mStatus == STATE_READY || mStatus == STATE_PLAYING || mStatus == STATE_PAUSED || mStatus == STATE_STOPPED ||
        mStatus == STATE_SEEK_READY) {
        mStatus = STATE_SEEKING;
        if (mpPlayer) mpPlayer->seek(mSeekTime);
    }
}

void uMovie::setVolume(u32 volume) {
    mVolume = volume;
    if (mpPlayer) mpPlayer->setVolume(volume);
}

void uMovie::setCategory(u32 category) {
    mCategory = category;
    if (mpPlayer) mpPlayer->setCategory(category);
}

u32 uMovie::getPlayerStatus() const { return mpPlayer ? mpPlayer->getState() : 0; }

// ---- Life of the playback ----

void uMovie::createTextures() {
    const u32 w = mVideoWidth, h = mVideoHeight;
    for (u32 s = 0; s < SET_COUNT; ++s) {
        mpTextures[s][0] = new nDraw::Texture(w, h, 1, PLANE_FORMAT, nDraw::Buffer::USAGE_DYNAMIC);
        mpTextures[s][1] = new nDraw::Texture(w / 2, h / 2, 1, PLANE_FORMAT, nDraw::Buffer::USAGE_DYNAMIC);
        mpTextures[s][2] = new nDraw::Texture(w / 2, h / 2, 1, PLANE_FORMAT, nDraw::Buffer::USAGE_DYNAMIC);
    }
    mpFrameY = static_cast<u8*>(kzDtiAllocate(DTI, w * h));
    mpFrameU = static_cast<u8*>(kzDtiAllocate(DTI, w * h / 4));
    mpFrameV = static_cast<u8*>(kzDtiAllocate(DTI, w * h / 4));
}

void uMovie::freeTextures() {
    for (auto& set : mpTextures) {
        for (nDraw::Texture*& t : set) {
            if (t) t->release();
            t = nullptr;
        }
    }
    for (u8** buffer : {&mpFrameY, &mpFrameU, &mpFrameV}) {
        if (*buffer) kzDtiFree(DTI, *buffer);
        *buffer = nullptr;
    }
}

void uMovie::dropPlayback() {
    delete mpPlayer;
    mpPlayer = nullptr;
    if (mpMovie) mpMovie->release();
    mpMovie = nullptr;
    mVideoWidth = mVideoHeight = 0;
    mVideoFrameRate = 0.0f;
    mClipDuration = 0.0f;
    mAudioChannels = mAudioSampleRate = mAudioBitsPerSample = 0;
    mDrawFrame = static_cast<u32>(-1);
    mFirstShown = 0;
    freeTextures();
}

void uMovie::open() {
    dropPlayback();
    mpMovie = mpRequestedMovie;
    mpRequestedMovie = nullptr;
    if (mpMovie) {
        createPlayer();
        mStatus = STATE_OPENING;
    } else {
        mStatus = STATE_IDLE;
    }
}

void uMovie::close() {
    dropPlayback();
    mStatus = STATE_IDLE;
}

void uMovie::createPlayer() {
    auto* player = new Player;
    if (!player) return;
    mpPlayer = player;
    EnterCriticalSection(&player->mLock);
    player->mCategory = mCategory;
    LeaveCriticalSection(&player->mLock);
    player->mLoop = mLoop;
    player->mAudio = mAudioEnable;
    mpMovie->addRef();
    player->mpMovie = mpMovie;
    player->mState = Player::STATE_OPEN;
    player->mpThread->mpPlayer = player;
    // Without a thread nothing would answer the open: the player fails at
    // once, and the unit closes at its next step.
    if (!player->mpThread->start()) player->releaseAll();
}

bool uMovie::closeCheck() {
    if (mpPlayer && mpPlayer->getState() == Player::STATE_RELEASED) {
        close();
        return true;
    }
    return false;
}

void uMovie::move() {
    switch (mStatus) {
        case STATE_REQUESTED: open(); break;
        case STATE_OPENING: onOpening(); break;
        case STATE_PLAYING: onPlaying(); break;
        case STATE_PAUSING: onPausing(); break;
        case STATE_STOPPING: onStopping(); break;
        case STATE_SEEKING: onSeeking(); break;
        case STATE_READY:
        case STATE_PAUSED:
        case STATE_STOPPED:
        case STATE_SHUTDOWN:
        case STATE_SEEK_READY: closeCheck(); break;
        default: break;
    }
}

void uMovie::onOpening() {
    if (closeCheck() || mpPlayer->getState() != Player::STATE_READY) return;
    mVideoWidth = mpPlayer->mWidth;
    mVideoHeight = mpPlayer->mHeight;
    mVideoFrameRate = mpPlayer->mFrameRate;
    mClipDuration = mpPlayer->mClipDuration;
    mAudioChannels = mpPlayer->mAudioChannels;
    mAudioSampleRate = mpPlayer->mAudioSampleRate;
    mAudioBitsPerSample = mpPlayer->mAudioBitsPerSample;
    createTextures();
    mpPlayer->setVolume(mVolume);
    mStatus = STATE_READY;
}

void uMovie::onPlaying() {
    if (closeCheck()) return;
    if (!mAudioEnded && mpPlayer->mAudio && mpPlayer->isAudioStarted()) {
        sSound* sound = sSound::getInstance();
        if (!sound || !sound->isPcmPlaying(mpPlayer)) mAudioEnded = 1;
    }
    updateFrame();
}

void uMovie::onPausing() {
    if (closeCheck()) return;
    if (mpPlayer->getState() == Player::STATE_PAUSED) mStatus = STATE_PAUSED;
}

void uMovie::onStopping() {
    if (closeCheck()) return;
    if (mpPlayer->getState() == Player::STATE_READY) {
        mStatus = STATE_STOPPED;
        mpPlayer->dropStaleFrames();
    }
}

void uMovie::onSeeking() {
    if (closeCheck()) return;
    if (mpPlayer->getState() == Player::STATE_READY) {
        mStatus = STATE_SEEK_READY;
        mpPlayer->dropStaleFrames();
    }
}

void uMovie::updateFrame() {
    if (mStatus == STATE_PAUSING || mStatus == STATE_STOPPING || !mpFrameY) return;
    const u32 now = timeGetTime();
    // The pending frame is not due yet (with none pending both words are -1).
    if (mPendingDelay >= static_cast<s32>(now - mPendingFetched)) return;
    if (mPendingFetched != static_cast<u32>(-1)) {
        mCurrentSet = (mCurrentSet + 1) % SET_COUNT;
        const u32 widths[3] = {mVideoWidth, mVideoWidth / 2, mVideoWidth / 2};
        const u32 rows[3] = {mVideoHeight, mVideoHeight / 2, mVideoHeight / 2};
        const u8* planes[3] = {mpFrameY, mpFrameU, mpFrameV};
        bool all = true;
        nDraw::Texture::LockInfo locks[3] = {};
        for (u32 p = 0; p < 3; ++p) all = mpTextures[mCurrentSet][p] && mpTextures[mCurrentSet][p]->lock(&locks[p], 0, 3) && all;
        if (all) {
            for (u32 p = 0; p < 3; ++p) {
                for (u32 r = 0; r < rows[p]; ++r) {
                    u8* row = static_cast<u8*>(locks[p].pBits) + static_cast<size_t>(r) * locks[p].pitch;
                    if (mFrameFetched) {
                        std::memcpy(row, planes[p] + static_cast<size_t>(r) * widths[p], widths[p]);
                    } else {
                        std::memset(row, 0, widths[p]);
                    }
                }
            }
            if (mFrameFetched) {
                ++mDrawFrame;
                if (!mFrameUploaded && mFirstShown == 0) mFirstShown = now;
                mFrameUploaded = 1;
            }
        }
        for (u32 p = 0; p < 3; ++p) {
            if (locks[p].pBits) mpTextures[mCurrentSet][p]->unlock(0);
        }
    }
    mPendingDelay = -1;
    bool fetched = false;
    Frame frame{0, mpFrameY, mpFrameU, mpFrameV};
    for (u32 i = 0; i < FETCH_TRIES; ++i) {
        if (mpPlayer->getFrame(&frame)) {
            fetched = true;
            mPendingDelay = mPresentationMode != 0 ? 0 : frame.delay;
            mPendingFetched = now;
            mFrameFetched = 1;
            if (mPendingDelay >= 0) break;  // a late frame is passed over
            continue;
        }
        if (mpPlayer->getState() == Player::STATE_PLAYING && mpPlayer->isEnded() &&
            now - mpPlayer->getClockStart() >= mpPlayer->getLastSampleEnd()) {
            mpPlayer->stop();
            mStatus = STATE_STOPPING;
            fetched = false;
        }
        if (!fetched || mStatus == STATE_STOPPING) {
            mFrameFetched = 0;
            mPendingFetched = static_cast<u32>(-1);
            mPendingDelay = -1;
        }
        break;
    }
    mDelayVideo = mPendingDelay < 0;
}

// ---- Drawing ----

void uMovie::draw(cDraw* draw) {
    nDraw::Texture* target = mpRenderTarget ? mpRenderTarget->getTexture() : nullptr;
    if (!target || !draw) return;
    draw->selectRenderTarget(0);
    if (draw->beginTag(1, "Movie") < 0) return;
    const KzMatrix identity = KzMatrix::identity();
    const s32 viewport[4] = {0, 0, static_cast<s32>(target->getWidth()), static_cast<s32>(target->getHeight())};
    draw->setView(identity, identity, viewport, 100.0f);
    draw->selectRenderTarget(1);
    draw->setRenderTarget(target->getColorView(0), nullptr, 0);
    const bool playing = mpMovie && mStatus == STATE_PLAYING;
    if (playing && mFrameUploaded) {
        draw->clear(cDraw::CLEAR_COLOR0, kZeroColor, 1.0f, 0);
        mClearPending = 0;
        // The movie technique with the Y, U and V planes, as a strip of
        // four (x, y, u, v) vertices.
        const sShader2* shaders = sShader2::getInstance();
        draw->setTechnique(shaders ? shaders->findObjectByName("Movie") : 0, 0);
        static const char* const kPlanes[3] = {"tMovieY", "tMovieU", "tMovieV"};
        for (u32 p = 0; p < 3; ++p) {
            const u32 id = shaders ? shaders->findObjectByName(kPlanes[p]) : 0;
            if (id) draw->setTexture(id & 0xFFF, mpTextures[mCurrentSet][p]);
        }
        draw->setPrimitiveKind(cDraw::PRIMITIVE_TRIANGLE_STRIP);
        draw->commitState();
        if (void* vertices = draw->allocVertices(4, sizeof(kQuad[0]))) std::memcpy(vertices, kQuad, sizeof(kQuad));
        draw->draw();
    } else if (playing) {
        if (mClearPending) {
            draw->clear(cDraw::CLEAR_COLOR0, kZeroColor, 1.0f, 0);
            mClearPending = 0;
        }
    } else if (mStatus == STATE_PAUSING || mStatus == STATE_PAUSED) {
        // The last frame stays.
    } else if (mClear) {
        draw->clear(cDraw::CLEAR_COLOR0, kZeroColor, 1.0f, 0);
        mClearPending = 0;
    }
    draw->endTag();
}
