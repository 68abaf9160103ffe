// The scene's built-in textures and meshes: plain colours, noise, dither and
// lookup textures, three textures from the system folder, unit spheres, a
// rounded box, a cone and the screen quad.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <strings.h>
#include <tuple>

#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"
#include "engine/core/KzRandom.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rTexture.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "engine/resource/sResource.h"

namespace {

constexpr u32 FORMAT_COLOR = 39;   // A8R8G8B8: alpha in the top byte
constexpr u32 FORMAT_TWO16 = 12;   // G16R16: first channel in the low half
constexpr f32 SHORT_VECTOR = 1.0f / 8388608.0f;  // 2^-23

struct V3 {
    f32 x, y, z;
};

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 scale(V3 a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32 length(V3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// A vector shorter than 2^-23 stays as it is.
V3 normalize(V3 a) {
    const f32 l = length(a);
    return l < SHORT_VECTOR ? a : scale(a, 1.0f / l);
}

using Triangle = std::array<V3, 3>;

// The element's semantic, by name without regard to case.
enum Semantic { SEM_POSITION, SEM_NORMAL, SEM_TANGENT, SEM_TEXCOORD, SEM_COLOR, SEM_OTHER };

Semantic semanticOf(const char* name) {
    if (!name) return SEM_OTHER;
    if (strcasecmp(name, "Position") == 0) return SEM_POSITION;
    if (strcasecmp(name, "Normal") == 0) return SEM_NORMAL;
    if (strcasecmp(name, "Tangent") == 0) return SEM_TANGENT;
    if (strcasecmp(name, "TexCoord") == 0 || strncasecmp(name, "UV_", 3) == 0) return SEM_TEXCOORD;
    if (strcasecmp(name, "Color") == 0) return SEM_COLOR;
    return SEM_OTHER;
}

// Writes vertices through the layout: every element from the four-float
// value the mesh gives for its semantic. Elements that would reach past a
// four-float value are left out; the writer works in a scratch vertex large
// enough for any element offset, so a layout cannot write outside a vertex.
class VertexWriter {
public:
    VertexWriter(const cSceneBase::MeshElement* elements, u32 count, u32 stride, u32 vertices)
        : mElements(elements), mCount(elements ? count : 0), mStride(stride),
          mScratch(static_cast<size_t>(stride) + 512 + 64) {
        mOut.reserve(static_cast<size_t>(stride) * vertices);
    }
    template <class ValueOf>
    void vertex(ValueOf valueOf) {
        std::fill(mScratch.begin(), mScratch.end(), 0);
        for (u32 i = 0; i < mCount; ++i) {
            nDraw::InputLayout::Element e{0, mElements[i].packed};
            if (e.count() > 4 || e.source() + e.count() > 4) continue;
            f32 value[4];
            valueOf(semanticOf(mElements[i].name), value);
            nDraw::InputLayout::writeVertexElement(mScratch.data(), e, value);
        }
        mOut.insert(mOut.end(), mScratch.begin(), mScratch.begin() + mStride);
    }
    std::vector<u8> take() { return std::move(mOut); }

private:
    const cSceneBase::MeshElement* mElements;
    u32 mCount;
    u32 mStride;
    std::vector<u8> mScratch;
    std::vector<u8> mOut;
};

void set4(f32* out, f32 x, f32 y, f32 z, f32 w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

nDraw::VertexBuffer* toBuffer(const std::vector<u8>& bytes) {
    return new nDraw::VertexBuffer(static_cast<u32>(bytes.size()), nDraw::Buffer::USAGE_STATIC, bytes.data());
}

// Each triangle (a, b, c) into four, through the midpoints `mid` makes.
template <class Mid>
std::vector<Triangle> split4(const std::vector<Triangle>& in, Mid mid) {
    std::vector<Triangle> out;
    out.reserve(in.size() * 4);
    for (const Triangle& t : in) {
        const V3 ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
        out.push_back({t[0], ab, ca});
        out.push_back({ab, t[1], bc});
        out.push_back({ab, bc, ca});
        out.push_back({bc, t[2], ca});
    }
    return out;
}

// Subdivision counts beyond these make no sense for the meshes and would
// only exhaust memory.
constexpr u32 MAX_SPLIT4 = 8;
constexpr u32 MAX_SPLIT2 = 16;

std::vector<u32> twoSixteen(u32 first, u32 second) { return {(first & 0xFFFF) | (second & 0xFFFF) << 16}; }

}  // namespace

// ---- meshes ----

std::vector<u8> cSceneBase::buildSphereVertices(u32 subdivisions, const MeshElement* elements, u32 count,
                                                u32 stride) {
    const V3 px{1, -1, 0}, pp{1, 1, 0}, mp{-1, 1, 0}, mm{-1, -1, 0}, top{0, 0, 1}, bottom{0, 0, -1};
    std::vector<Triangle> tris = {{mm, px, top}, {px, pp, top},    {pp, mp, top},    {mp, mm, top},
                                  {bottom, px, mm}, {bottom, pp, px}, {bottom, mp, pp}, {bottom, mm, mp}};
    for (Triangle& t : tris)
        for (V3& v : t) v = normalize(v);
    for (u32 i = 0; i < std::min(subdivisions, MAX_SPLIT4); ++i)
        tris = split4(tris, [](V3 a, V3 b) { return normalize(scale(a + b, 0.5f)); });

    VertexWriter writer(elements, count, stride, static_cast<u32>(tris.size() * 3));
    const f32 twoPi = 2.0f * std::numbers::pi_v<f32>;
    auto sOf = [&](V3 v) { return std::atan2(v.z, v.x) / twoPi + 0.5f; };
    for (const Triangle& t : tris) {
        for (u32 c = 0; c < 3; ++c) {
            const V3 p = t[c];
            const V3 n = normalize(p);
            f32 s = sOf(p);
            // The seam: a vertex at s = 1 in a triangle reaching across it
            // takes s = 0.
            if (s == 1.0f && (std::fabs(sOf(t[(c + 1) % 3]) - s) > 0.5f || std::fabs(sOf(t[(c + 2) % 3]) - s) > 0.5f))
                s = 0.0f;
            const f32 v = 1.0f - (std::atan2(p.y, std::sqrt(p.x * p.x + p.z * p.z)) / std::numbers::pi_v<f32> + 0.5f);
            writer.vertex([&](Semantic sem, f32* out) {
                switch (sem) {
                    case SEM_POSITION: set4(out, p.x, p.y, p.z, 0.0f); break;
                    case SEM_NORMAL: set4(out, n.x, n.y, n.z, 0.0f); break;
                    case SEM_TANGENT: {
                        const V3 tg = normalize(V3{n.z, 0.0f, -n.x});
                        set4(out, tg.x, tg.y, tg.z, 1.0f);
                        break;
                    }
                    case SEM_TEXCOORD: set4(out, 1.0f - s, v, 0.0f, 0.0f); break;
                    case SEM_COLOR: {
                        const f32 shade = std::max(n.y, 0.0f) * 0.5f;
                        set4(out, shade, shade, shade, 1.0f);
                        break;
                    }
                    default: set4(out, 1.0f, 1.0f, 1.0f, 1.0f); break;
                }
            });
        }
    }
    return writer.take();
}

std::vector<u8> cSceneBase::buildRoundedBoxVertices(u32 subdivisions, const MeshElement* elements, u32 count,
                                                    u32 stride) {
    std::vector<Triangle> tris = {
        {{{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}}},    {{{-1, 1, 1}, {1, -1, 1}, {1, 1, 1}}},
        {{{-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}}, {{{1, 1, -1}, {1, -1, -1}, {-1, 1, -1}}},
        {{{1, -1, -1}, {1, 1, -1}, {1, -1, 1}}},    {{{1, -1, 1}, {1, 1, -1}, {1, 1, 1}}},
        {{{-1, -1, 1}, {-1, 1, -1}, {-1, -1, -1}}}, {{{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}}},
        {{{-1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},    {{{1, 1, 1}, {1, 1, -1}, {-1, 1, 1}}},
        {{{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}}}, {{{-1, -1, 1}, {1, -1, -1}, {1, -1, 1}}}};
    for (u32 i = 0; i < std::min(subdivisions, MAX_SPLIT4); ++i)
        tris = split4(tris, [](V3 a, V3 b) { return scale(a + b, 0.5f); });

    const u32 vertexCount = static_cast<u32>(tris.size() * 3);
    std::vector<V3> flat(vertexCount), rounded(vertexCount);
    for (u32 k = 0; k < vertexCount; ++k) flat[k] = tris[k / 3][k % 3];
    // Round the edges and corners: per third of the vertices, the face's
    // normal axis with each of the two others, limited to a length of 1.3.
    const u32 third = vertexCount / 3, sixth = vertexCount / 6;
    for (u32 k = 0; k < vertexCount; ++k) {
        f32 v[3] = {flat[k].x, flat[k].y, flat[k].z};
        const u32 e = k / third, e1 = (e + 1) % 3, e2 = (e + 2) % 3;
        for (u32 other : {e, e1}) {
            const f32 l = std::sqrt(v[other] * v[other] + v[e2] * v[e2]);
            if (l > 1.3f) {
                v[other] *= 1.3f / l;
                v[e2] *= 1.3f / l;
            }
        }
        rounded[k] = {v[0], v[1], v[2]};
    }
    // Smoothed normals: every triangle's face normal added to every vertex
    // at one of its corners' positions (-0 and 0 are the same position).
    using Key = std::tuple<f32, f32, f32>;
    auto keyOf = [](V3 p) { return Key{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}; };
    std::map<Key, V3> sums;
    for (u32 t = 0; t < vertexCount / 3; ++t) {
        const V3 a = rounded[3 * t], b = rounded[3 * t + 1], c = rounded[3 * t + 2];
        const V3 face = normalize(cross(b - a, c - a));
        Key keys[3] = {keyOf(a), keyOf(b), keyOf(c)};
        for (u32 i = 0; i < 3; ++i) {
            if ((i > 0 && keys[i] == keys[0]) || (i > 1 && keys[i] == keys[1])) continue;
            V3& sum = sums[keys[i]];
            sum = sum + face;
        }
    }

    VertexWriter writer(elements, count, stride, vertexCount);
    for (u32 k = 0; k < vertexCount; ++k) {
        const V3 p = scale(rounded[k], 0.70710677f);
        const V3 n = normalize(sums[keyOf(rounded[k])]);
        const u32 e = k / third, e1 = (e + 1) % 3, g = k / sixth;
        const f32 f[3] = {flat[k].x, flat[k].y, flat[k].z};
        f32 u = (f[e] + 1.0f) / 2.0f;
        const f32 v = 1.0f - (f[e1] + 1.0f) / 2.0f;
        if (g % 2 == 1) u = 1.0f - u;
        const V3 axis = g < 2 ? V3{0, 1, 0} : g < 4 ? V3{0, 0, 1} : V3{1, 0, 0};
        const V3 tg = normalize(cross(axis, n));
        writer.vertex([&](Semantic sem, f32* out) {
            switch (sem) {
                case SEM_POSITION: set4(out, p.x, p.y, p.z, 0.0f); break;
                case SEM_NORMAL: set4(out, n.x, n.y, n.z, 0.0f); break;
                case SEM_TANGENT: set4(out, tg.x, tg.y, tg.z, 0.0f); break;
                case SEM_TEXCOORD: set4(out, u, v, 0.0f, 0.0f); break;
                default: set4(out, 1.0f, 1.0f, 1.0f, 1.0f); break;
            }
        });
    }
    return writer.take();
}

std::vector<u8> cSceneBase::buildConeVertices(u32 subdivisions, const MeshElement* elements, u32 count,
                                              u32 stride) {
    const V3 px{1, -1, 0}, pp{1, 1, 0}, mp{-1, 1, 0}, mm{-1, -1, 0}, top{0, 0, 1}, centre{0, 0, 0};
    std::vector<Triangle> tris = {{mm, px, top},    {px, pp, top},    {pp, mp, top},    {mp, mm, top},
                                  {px, mm, centre}, {pp, px, centre}, {mp, pp, centre}, {mm, mp, centre}};
    for (Triangle& t : tris)
        for (V3& v : t) v = normalize(v);
    // Only the base edges are split: each triangle (a, b, c) into (a, m, c)
    // and (m, b, c).
    for (u32 i = 0; i < std::min(subdivisions, MAX_SPLIT2); ++i) {
        std::vector<Triangle> next;
        next.reserve(tris.size() * 2);
        for (const Triangle& t : tris) {
            const V3 m = normalize(scale(t[0] + t[1], 0.5f));
            next.push_back({t[0], m, t[2]});
            next.push_back({m, t[1], t[2]});
        }
        tris = std::move(next);
    }
    VertexWriter writer(elements, count, stride, static_cast<u32>(tris.size() * 3));
    for (const Triangle& t : tris) {
        for (const V3& p : t) {
            writer.vertex([&](Semantic sem, f32* out) {
                if (sem == SEM_POSITION)
                    set4(out, p.x, p.y, p.z, 0.0f);
                else
                    set4(out, 0.0f, 0.0f, 0.0f, 0.0f);
            });
        }
    }
    return writer.take();
}

nDraw::VertexBuffer* cSceneBase::createSphereMesh(u32 subdivisions, const MeshElement* elements, u32 count,
                                                  u32 stride) {
    return toBuffer(buildSphereVertices(subdivisions, elements, count, stride));
}

nDraw::VertexBuffer* cSceneBase::createRoundedBoxMesh(u32 subdivisions, const MeshElement* elements, u32 count,
                                                      u32 stride) {
    return toBuffer(buildRoundedBoxVertices(subdivisions, elements, count, stride));
}

nDraw::VertexBuffer* cSceneBase::createConeMesh(u32 subdivisions, const MeshElement* elements, u32 count,
                                                u32 stride) {
    return toBuffer(buildConeVertices(subdivisions, elements, count, stride));
}

nDraw::VertexBuffer* cSceneBase::createScreenQuad() {
    struct QuadVertex {
        f32 x, y, z;
        u32 color;
        f32 u, v;
    };
    static_assert(sizeof(QuadVertex) == 24);
    const QuadVertex quad[4] = {{-1, 1, 0, 0xFFFFFFFF, 0, 0},
                                {-1, -1, 0, 0xFFFFFFFF, 0, 1},
                                {1, 1, 0, 0xFFFFFFFF, 1, 0},
                                {1, -1, 0, 0xFFFFFFFF, 1, 1}};
    u8 bytes[sizeof(quad)];
    std::memcpy(bytes, quad, sizeof(quad));
    return new nDraw::VertexBuffer(sizeof(bytes), nDraw::Buffer::USAGE_STATIC, bytes);
}

// ---- textures ----

namespace {

nDraw::Texture* makeTexture(u32 width, u32 height, u32 format, const std::vector<u32>& texels, bool cube = false) {
    return new nDraw::Texture(width, height, 1, format, nDraw::Buffer::USAGE_STATIC,
                              cube ? static_cast<u32>(nDraw::Texture::FLAG_CUBE) : 0u, texels.data(), cube ? 6 : 1);
}

// A texture resource from the system folder and an added reference to its
// device texture; none while there is no resource manager or the file does
// not load.
nDraw::Texture* loadSystemTexture(const char* path, rTexture** resource) {
    *resource = nullptr;
    sResource* resources = sResource::getInstance();
    if (!resources) return nullptr;
    cResource* loaded = resources->create(&rTexture::DTI, path, sResource::FLAG_LOAD);
    if (loaded && !loaded->isKindOf(rTexture::DTI)) {
        resources->release(loaded);
        loaded = nullptr;
    }
    if (!loaded) {
        // A file that is there but does not load: the scene draws without
        // it; say which, once, rather than nothing.
        char file[KzFile::PATH_SIZE];
        if (resources->buildFilePath(file, &rTexture::DTI, path) && fileExists(file)) {
            static std::mutex sReportedLock;
            static std::set<std::string> sReported;
            std::lock_guard<std::mutex> guard(sReportedLock);
            if (sReported.insert(file).second)
                std::fprintf(stderr, "system texture %s is broken: the scene draws without it\n", toSystemPath(file).c_str());
        }
        return nullptr;
    }
    *resource = static_cast<rTexture*>(loaded);
    nDraw::Texture* texture = (*resource)->getTexture();
    if (texture) texture->addRef();
    return texture;
}

// The built-in meshes' layout: the shader system's "ILBuiltinMesh" when
// it has one, else positions alone.
std::vector<cSceneBase::MeshElement> builtinMeshLayout(u32* stride) {
    static const u8 kComponentSize[15] = {0, 4, 2, 2, 2, 2, 2, 1, 1, 1, 1, 4, 4, 1, 4};
    std::vector<cSceneBase::MeshElement> elements;
    if (const sShader2* shaders = sShader2::getInstance()) {
        const u32 id = shaders->findObjectByName("ILBuiltinMesh");
        const rShader2::Object* o = id ? shaders->getDescriptor(id & 0xFFF) : nullptr;
        if (o && o->kind() == rShader2::KIND_INPUT_LAYOUT)
            for (const rShader2::Element& e : o->elements) elements.push_back({e.name, e.packed});
    }
    if (elements.empty()) elements.push_back({"Position", nDraw::InputLayout::Element::pack(1, 3, 0, 0)});
    u32 highest = 0;
    for (const cSceneBase::MeshElement& m : elements) {
        const nDraw::InputLayout::Element e{0, m.packed};
        const u32 size = e.type() < 15 ? kComponentSize[e.type()] * e.count() : 0;
        highest = std::max(highest, e.offset() + size);
    }
    *stride = (highest + 3) & ~3u;
    return elements;
}

}  // namespace

void cSceneBase::createBuiltins() {
    // The built-ins are device objects: a scene made without a device (tests
    // of its lists) has none, and every getter answers null.
    sRender* render = sRender::getInstance();
    if (!render || !render->getDevice()) return;

    mpWhiteTexture = makeTexture(1, 1, FORMAT_COLOR, {0xFFFFFFFFu});
    mpGreyTexture = makeTexture(1, 1, FORMAT_COLOR, {0xFF808080u});
    mpBlackTexture = makeTexture(1, 1, FORMAT_COLOR, {0x00000000u});
    mpFontTexture = loadSystemTexture("system\\texture\\sysfont_AM_NOMIP", &mpFontResource);
    {
        // The same noise on every start.
        KzRandom random(12345);
        std::vector<u32> texels(32 * 32);
        for (u32& t : texels) t = ((random.next() >> 8) & 0xFF) * 0x01010101u;
        mpNoiseTexture = makeTexture(32, 32, FORMAT_COLOR, texels);
    }
    mpDefaultCubeTexture = loadSystemTexture("system\\texture\\DefaultCube_CM", &mpDefaultCubeResource);
    mpCompareTexture = loadSystemTexture("system\\texture\\compare_BM_NOMIP", &mpCompareResource);
    {
        // Inverts the spheremap encoding of normals into two channels.
        // Outside the disc x^2 + y^2 <= 4 there is no normal: those texels
        // take the disc's rim (f = 0).
        std::vector<u32> texels(256 * 256);
        auto channel = [](f32 value) {
            const f32 c = std::floor((value * 0.5f + 0.5f) * 255.0f);
            return static_cast<u32>(std::clamp(c, 0.0f, 255.0f));
        };
        for (u32 i = 0; i < 256; ++i) {
            for (u32 j = 0; j < 256; ++j) {
                const f32 x = static_cast<f32>(j) / 255.0f * 4.0f - 2.0f;
                const f32 y = static_cast<f32>(i) / 255.0f * 4.0f - 2.0f;
                const f32 s = x * x + y * y;
                const f32 f = std::sqrt(std::max(1.0f - s / 4.0f, 0.0f));
                texels[i * 256 + j] =
                    0xFF000000u | channel(x * f) << 16 | channel(y * f) << 8 | channel(1.0f - s / 2.0f);
            }
        }
        mpNormalDecodeTexture = makeTexture(256, 256, FORMAT_COLOR, texels);
    }
    {
        static const u8 kBayer[16] = {0x08, 0xC8, 0x38, 0xF8, 0x88, 0x48, 0xB8, 0x78,
                                      0x28, 0xE8, 0x18, 0xD8, 0xA8, 0x68, 0x98, 0x58};
        std::vector<u32> texels(16);
        for (u32 i = 0; i < 16; ++i) texels[i] = kBayer[i] * 0x01010101u;
        mpDitherTexture = makeTexture(4, 4, FORMAT_COLOR, texels);
    }
    mpAxisColorCube = makeTexture(1, 1, FORMAT_COLOR,
                                  {0x00FF0000u, 0x00FF0000u, 0x0000FF00u, 0x0000FF00u, 0x000000FFu, 0x000000FFu}, true);
    {
        std::vector<u32> texels;
        for (u32 f = 0; f < 6; ++f) {
            const u32 first = static_cast<u32>(static_cast<f64>(f % 3) * static_cast<f64>(0.33333334f) * 65535.0);
            const u32 second = static_cast<u32>(static_cast<f64>(f / 3) * 0.5 * 65535.0);
            texels.push_back(twoSixteen(first, second)[0]);
        }
        mpFaceIndexCube = makeTexture(1, 1, FORMAT_TWO16, texels, true);
    }
    {
        std::vector<u32> texels;
        texels.reserve(6 * 64 * 64);
        for (u32 f = 0; f < 6; ++f)
            for (u32 y = 0; y < 64; ++y)
                for (u32 x = 0; x < 64; ++x)
                    texels.push_back(twoSixteen(static_cast<u32>(static_cast<f64>(x) / 63.0 * 65535.0),
                                                static_cast<u32>(static_cast<f64>(y) / 63.0 * 65535.0))[0]);
        mpFaceCoordCube = makeTexture(64, 64, FORMAT_TWO16, texels, true);
    }

    u32 stride = 0;
    const std::vector<MeshElement> layout = builtinMeshLayout(&stride);
    const u32 n = static_cast<u32>(layout.size());
    mpSphereMesh = createSphereMesh(3, layout.data(), n, stride);
    mpScreenQuad = createScreenQuad();
    mpRoundedBoxMesh = createRoundedBoxMesh(4, layout.data(), n, stride);
    mpCoarseSphereMesh = createSphereMesh(2, layout.data(), n, stride);
    mpConeMesh = createConeMesh(2, layout.data(), n, stride);
}

void cSceneBase::releaseBuiltins() {
    for (nDraw::Texture** t : {&mpWhiteTexture, &mpGreyTexture, &mpBlackTexture, &mpFontTexture, &mpNoiseTexture,
                               &mpDefaultCubeTexture, &mpCompareTexture, &mpNormalDecodeTexture, &mpDitherTexture,
                               &mpAxisColorCube, &mpFaceIndexCube, &mpFaceCoordCube}) {
        if (*t) (*t)->release();
        *t = nullptr;
    }
    for (nDraw::VertexBuffer** m : {&mpSphereMesh, &mpScreenQuad, &mpRoundedBoxMesh, &mpCoarseSphereMesh, &mpConeMesh}) {
        if (*m) (*m)->release();
        *m = nullptr;
    }
    for (rTexture** r : {&mpFontResource, &mpDefaultCubeResource, &mpCompareResource}) {
        if (*r) {
            if (sResource* resources = sResource::getInstance())
                resources->release(*r);
            else
                (*r)->release();
        }
        *r = nullptr;
    }
}
