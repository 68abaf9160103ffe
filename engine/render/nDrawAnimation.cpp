#include "engine/render/nDrawAnimation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/KzCrc.h"
#include "engine/core/KzCurve.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sShader2.h"

KZ_DTI_DEFINE_NAMED(nDraw::Animation, "nDraw::Animation", nDraw::Resource, 0, 0, true);

namespace nDraw {

namespace {

u32 readU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

f32 asFloat(u32 word) { return std::bit_cast<f32>(word); }

// Reads words of the animation block with every offset checked.
struct Reader {
    const u8* base;
    u32 size;  // bytes from base to the end of the image

    bool word(u64 at, u32* out) const {
        if (at + 4 > size) return false;
        *out = readU32(base + at);
        return true;
    }
    bool words(u64 at, u64 count, std::vector<u32>* out) const {
        if (at > size || count > (size - at) / 4) return false;
        out->resize(count);
        for (u64 i = 0; i < count; ++i) (*out)[i] = readU32(base + at + 4 * i);
        return true;
    }
};

bool fail(const char** error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

Animation::~Animation() {
    for (Track& track : mTracks)
        for (Block& block : track.blocks)
            for (Texture* texture : block.textures)
                if (texture) texture->release();
}

u32 Animation::keyWords(u32 kind) {
    switch (kind) {
        case KIND_FLOAT:
        case KIND_WORD:
        case KIND_TEXTURE:
        case KIND_OBJECT: return 2;
        case KIND_VECTOR: return 5;
        case KIND_PROCEDURAL: return CHANNEL_WORDS;
        case KIND_UV:
        case KIND_UV_PRODUCT: return 6;
        default: return 0;
    }
}

Animation* Animation::create(const u8* image, u32 imageSize, u32 offset, const char** error) {
    if (!image || offset >= imageSize) {
        fail(error, "animation block outside the file");
        return nullptr;
    }
    const Reader r{image + offset, imageSize - offset};
    Animation* animation = new Animation;
    if (!animation) return nullptr;
    auto reject = [&](const char* why) -> Animation* {
        fail(error, why);
        animation->release();
        return nullptr;
    };
    u32 trackNum;
    if (!r.word(0, &trackNum)) return reject("animation root cut short");
    std::vector<u32> trackOffsets;
    if (!r.words(4, trackNum, &trackOffsets)) return reject("animation track list cut short");
    u64 copied = 4 + 4ull * trackNum;
    animation->mTracks.resize(trackNum);
    for (u32 t = 0; t < trackNum; ++t) {
        Track& track = animation->mTracks[t];
        const u64 at = trackOffsets[t];
        u32 bufferOffset;
        if (!r.word(at, &track.length) || !r.word(at + 4, &track.word) || !r.word(at + 8, &bufferOffset) ||
            !r.word(at + 12, &track.nameCrc))
            return reject("animation track cut short");
        track.blockNum = (track.word >> 2) & 0xFFFF;
        const u32 bufferNum = track.word >> 18;
        std::vector<u32> blockOffsets;
        if (!r.words(at + 16, track.blockNum, &blockOffsets)) return reject("animation block list cut short");
        if (bufferNum && !r.words(bufferOffset, bufferNum, &track.buffers))
            return reject("animation buffer list cut short");
        copied += 16 + 4ull * (track.blockNum + bufferNum);
        for (u32 b = 0; b < track.blockNum; ++b) {
            const u64 blockAt = blockOffsets[b];
            Block block;
            if (!r.word(blockAt, &block.target) || !r.word(blockAt + 4, &block.word))
                return reject("animation block cut short");
            // A switched-off block carries nothing and is skipped.
            if (block.word & 8) continue;
            const u32 kind = block.kind();
            const u32 stride = keyWords(kind);
            if (stride == 0) return reject("animation block of an unknown kind");
            u64 keysAt = blockAt + 8;
            if (hasLocation(kind)) {
                if (!r.word(keysAt, &block.location)) return reject("animation block cut short");
                keysAt += 4;
            }
            const u64 words = static_cast<u64>(block.keyNum()) * stride;
            copied += (keysAt - blockAt) + 4 * words;
            if (copied > COPY_MAX) return reject("animation too large");
            if (!r.words(keysAt, words, &block.keys)) return reject("animation keys cut short");
            track.blocks.push_back(std::move(block));
        }
    }
    animation->mSize = static_cast<u32>(copied);
    return animation;
}

bool Animation::resolve(TextureLookup texture, void* context) {
    const sShader2* shaders = sShader2::getInstance();
    auto find = [&](u32 id) { return shaders ? shaders->findObjectById(id) : 0; };
    for (Track& track : mTracks) {
        for (u32& id : track.buffers)
            if (!(id = find(id))) return false;
        for (Block& block : track.blocks) {
            if (!(block.target = find(block.target))) return false;
            if (block.kind() == KIND_TEXTURE) {
                block.textures.assign(block.keyNum(), nullptr);
                for (u32 k = 0; k < block.keyNum(); ++k) {
                    Texture* t = nullptr;
                    if (!texture || !texture(context, block.keys[2 * k + 1], &t)) return false;
                    if (t) t->addRef();
                    block.textures[k] = t;
                }
            } else if (block.kind() == KIND_OBJECT) {
                for (u32 k = 0; k < block.keyNum(); ++k)
                    if (!(block.keys[2 * k + 1] = find(block.keys[2 * k + 1]))) return false;
            }
        }
    }
    return true;
}

u32 Animation::findTrack(const char* name) const {
    if (!name) return 0xFFFFFFFFu;
    const u32 crc = crc32Text(name, 0xFFFFFFFFu);
    for (u32 t = 0; t < mTracks.size(); ++t)
        if (mTracks[t].nameCrc == crc) return t;
    return 0xFFFFFFFFu;
}

namespace {

// The key `i` of the last key whose frame is at most the time's whole frame
// (key 0 when none is).
u32 segmentOf(const u32* keys, u32 count, u32 stride, f32 time) {
    const f32 f = std::trunc(time);
    u32 i = 0;
    for (u32 k = 0; k < count; ++k) {
        if (static_cast<f32>(keys[k * stride]) <= f) {
            i = k;
        } else {
            break;
        }
    }
    return i;
}

}  // namespace

f32 Animation::interpolate(const u32* keys, u32 count, u32 stride, u32 component, u32 interpolation, f32 time,
                           u32 length) {
    if (count == 0) return 0.0f;
    const bool loop = interpolation == INTERP_LINEAR_LOOP || interpolation == INTERP_HERMITE_LOOP;
    const f32 L = static_cast<f32>(length);
    // Key k of the curve; looping curves continue past both ends by one
    // track length.
    auto frameAt = [&](s64 k) {
        if (k < 0) return static_cast<f32>(keys[(count - 1) * stride]) - L;
        if (k >= count) return static_cast<f32>(keys[(k - count) * stride]) + L;
        return static_cast<f32>(keys[k * stride]);
    };
    auto valueAt = [&](s64 k) {
        const s64 real = k < 0 ? count - 1 : k >= count ? k - count : k;
        return asFloat(keys[real * stride + 1 + component]);
    };
    const s64 i = segmentOf(keys, count, stride, time);
    const f32 vi = valueAt(i);
    if (interpolation == INTERP_STEP || interpolation > INTERP_HERMITE_LOOP) return vi;
    const s64 next = i + 1;
    if (next >= count && !loop) return vi;
    const f32 fi = frameAt(i), fn = frameAt(next);
    const f32 d = fn - fi;
    if (!(d > 0.0f)) return vi;
    const f32 vn = valueAt(next);
    const f32 s = (time - fi) / d;
    if (interpolation == INTERP_LINEAR || interpolation == INTERP_LINEAR_LOOP) return vi * (1.0f - s) + vn * s;

    f32 m0 = vn - vi;
    if (i > 0 || loop) {
        const f32 fp = frameAt(i - 1);
        const f32 vp = valueAt(i - 1);
        if (fi - fp > 0.0f) m0 = 0.5f * (vn - (vp + (1.0f - d / (fi - fp)) * (vi - vp)));
    }
    f32 m1 = vn - vi;
    const s64 after = next + 1;
    if (after < count || loop) {
        // A looping curve of one key wraps twice.
        const f32 fa = after >= 2 * static_cast<s64>(count) ? frameAt(after - count) + L : frameAt(after);
        const f32 va = valueAt(after >= 2 * static_cast<s64>(count) ? after - count : after);
        if (fa - fn > 0.0f) m1 = 0.5f * (vn + d / (fa - fn) * (va - vn) - vi);
    }
    const f32 s2 = s * s, s3 = s2 * s;
    return (2 * vi - 2 * vn + m0 + m1) * s3 + (3 * vn - 3 * vi - 2 * m0 - m1) * s2 + m0 * s + vi;
}

f32 Animation::evaluateChannel(const u32* channel, f32 time) {
    const u32 word = channel[0];
    const u32 period = word >> 8;
    const u32 mode = (word >> 4) & 0xF;
    f32 u = 0.0f;
    if (period) {
        const f32 P = static_cast<f32>(period);
        f32 t = std::fmod(time, P);
        if (t < 0.0f) t += P;
        if (mode == 0) {
            u = t / P;
        } else if (mode == 2) {
            u = 1.0f - t / P;
        } else {
            // Ping-pong: up over the first half of the period, down over the
            // second.
            const u32 h = period / 2;
            const u32 w = std::min(static_cast<u32>(t), period - 1);
            if (h) u = w > h ? 1.0f - static_cast<f32>(w - h) / static_cast<f32>(h) : static_cast<f32>(w) / static_cast<f32>(h);
        }
    }
    const f32 a = asFloat(channel[1]), b = asFloat(channel[2]), p = asFloat(channel[3]);
    switch (word & 0xF) {
        case 1: return a + (b - a) * u;
        case 2: return a + (b - a) * std::pow(u, p);
        case 3: return a + (b - a) * (std::sin(2.0f * 3.14159265358979f * u * p) + 1.0f) * 0.5f;
        case 4: {
            KzHermiteCurve curve;
            for (u32 k = 0; k < 8; ++k) {
                curve.x[k] = asFloat(channel[4 + k]);
                curve.y[k] = asFloat(channel[12 + k]);
            }
            return a + (b - a) * evalKeyCurve8(curve, u);
        }
        default: return a;
    }
}

void Animation::evaluate(Material* material, u32 trackIndex, f32 time) const {
    const Track* track = getTrack(trackIndex);
    if (!material || !track) return;
    for (const Block& block : track->blocks) {
        const u32 n = block.keyNum();
        const u32 kind = block.kind();
        const u32* keys = block.keys.data();
        const u32 interp = block.interpolation();
        if (n == 0) continue;
        switch (kind) {
            case KIND_FLOAT: {
                const f32 v = interpolate(keys, n, 2, 0, interp, time, track->length);
                material->setParameterWord(block.target, block.location, std::bit_cast<u32>(v));
                break;
            }
            case KIND_VECTOR: {
                f32 v[4];
                for (u32 c = 0; c < 4; ++c) v[c] = interpolate(keys, n, 5, c, interp, time, track->length);
                material->setParameterVector(block.target, block.location, v);
                break;
            }
            case KIND_WORD:
                material->setParameterWord(block.target, block.location, keys[2 * segmentOf(keys, n, 2, time) + 1]);
                break;
            case KIND_TEXTURE: {
                const u32 i = segmentOf(keys, n, 2, time);
                material->setTextureParameter(block.target, i < block.textures.size() ? block.textures[i] : nullptr);
                break;
            }
            case KIND_OBJECT:
                material->setObjectParameter(block.target, keys[2 * segmentOf(keys, n, 2, time) + 1]);
                break;
            case KIND_PROCEDURAL: {
                // The setters read at most four vectors of four words.
                f32 values[16] = {};
                for (u32 c = 0; c < n && c < 16; ++c) values[c] = evaluateChannel(keys + CHANNEL_WORDS * c, time);
                if ((block.location >> 8) & 3) {
                    material->setParameterArray(block.target, block.location, values);
                } else if (n > 1) {
                    material->setParameterVector(block.target, block.location, values);
                } else {
                    material->setParameterWord(block.target, block.location, std::bit_cast<u32>(values[0]));
                }
                break;
            }
            case KIND_UV:
            case KIND_UV_PRODUCT: {
                f32 v[5];
                for (u32 c = 0; c < 5; ++c) v[c] = interpolate(keys, n, 6, c, interp, time, track->length);
                const f32 tu = v[0], tv = v[1], su = v[2], sv = v[3], r = v[4];
                f32 rows[8] = {su, 0.0f, 0.0f, tu, 0.0f, sv, 0.0f, tv};
                if (r != 0.0f) {
                    const f32 c = std::cos(r), s = std::sin(r);
                    if (kind == KIND_UV) {
                        // Turned about the texture's centre.
                        const f32 r0[4] = {c * su, -s * sv, 0.0f, 0.5f - 0.5f * c + 0.5f * s + tu};
                        const f32 r1[4] = {s * su, c * sv, 0.0f, 0.5f - 0.5f * s - 0.5f * c + tv};
                        std::memcpy(rows, r0, sizeof(r0));
                        std::memcpy(rows + 4, r1, sizeof(r1));
                    } else {
                        // Offset x rotation x scale: scaled first, then turned
                        // about the origin, then moved.
                        const f32 r0[4] = {c * su, -s * sv, 0.0f, tu};
                        const f32 r1[4] = {s * su, c * sv, 0.0f, tv};
                        std::memcpy(rows, r0, sizeof(r0));
                        std::memcpy(rows + 4, r1, sizeof(r1));
                    }
                }
                material->setParameterArray(block.target, block.location, rows);
                break;
            }
            default: break;
        }
    }
}

f32 Animation::advance(u32 trackIndex, f32 time, f32 step) const {
    const Track* track = getTrack(trackIndex);
    if (!track) return time;
    const f32 L = static_cast<f32>(track->length);
    time += step;
    if (!std::isfinite(time)) return 0.0f;
    if (time >= L) {
        if (!track->loops()) return L;
        time = L > 0.0f ? std::fmod(time, L) : 0.0f;
    } else if (time < 0.0f) {
        if (!track->loops()) return 0.0f;
        if (L <= 0.0f) return 0.0f;
        time = std::fmod(time, L);
        if (time < 0.0f) time += L;
        if (time >= L) time = 0.0f;
    }
    return time;
}

}  // namespace nDraw
