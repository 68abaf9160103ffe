#include "engine/render/nDrawMaterial.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawAnimation.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawState.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sShader2.h"

KZ_DTI_DEFINE_NAMED(nDraw::Material, "nDraw::Material", nDraw::Resource, 0, 0, true);

namespace nDraw {

namespace {

// Runtime-table entries of the default states.
constexpr u32 kDefaultBlendIndex = 363;
constexpr u32 kDefaultRasterizerIndex = 424;
constexpr u32 kDefaultDepthStencilIndex = 415;

// The fixed slot objects whose choices a lookup texture keeps.
constexpr u32 kLookupSources[4] = {0x75DD2440, 0xA0E11441, 0x13F50442, 0x0A997443};

// The default blend factor colour of the draw context.
constexpr u32 kDefaultBlendFactor = 0x00FFFFFF;

u32 kDefaultExtraWord = 0;

const rShader2::Object* descriptorOf(u32 index) {
    const sShader2* shaders = sShader2::getInstance();
    return shaders ? shaders->getDescriptor(index & 0xFFF) : nullptr;
}

u32 kindOf(u32 index) {
    const rShader2::Object* o = descriptorOf(index);
    return o ? o->kind() : 0xFFFFFFFFu;
}

// State objects and input layouts are draw resources with a count.
bool isResourceKind(u32 kind) {
    return (kind >= rShader2::KIND_SAMPLER && kind <= rShader2::KIND_RASTERIZER) ||
           kind == rShader2::KIND_INPUT_LAYOUT || kind == rShader2::KIND_SAMPLER2;
}

sShader2::RuntimeEntry runtimeOf(u32 index) {
    const sShader2* shaders = sShader2::getInstance();
    return shaders ? shaders->getObject(index) : sShader2::RuntimeEntry{nullptr, 0};
}

template <class T>
const T* stateAt(u32 index, u32 kind) {
    if (kindOf(index) != kind) return nullptr;
    return static_cast<const T*>(runtimeOf(index).object);
}

u32 currentId(u32 index) {
    const sShader2* shaders = sShader2::getInstance();
    return shaders ? shaders->getObjectId(index & 0xFFF) : index & 0xFFF;
}

void releaseObject(const void* object) {
    if (object) const_cast<Resource*>(static_cast<const Resource*>(object))->release();
}

void addRefObject(const void* object) {
    if (object) const_cast<Resource*>(static_cast<const Resource*>(object))->addRef();
}

u32 channel(f32 v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<u32>(v * 255.0f) & 0xFF;
}

}  // namespace

u32 Material::resolve(u32 id) {
    const sShader2* shaders = sShader2::getInstance();
    return shaders ? shaders->findObjectById(id) : 0;
}

u32 Material::resolveName(const char* name) { return name ? resolve(crc32Text(name, 0xFFFFFFFFu) << 12) : 0; }

Material::Material(u32 techniqueId) : mTechniqueId(techniqueId) {
    mpBlendState = stateAt<BlendState>(kDefaultBlendIndex, rShader2::KIND_BLEND);
    mpRasterizerState = stateAt<RasterizerState>(kDefaultRasterizerIndex, rShader2::KIND_RASTERIZER);
    mpDepthStencilState = stateAt<DepthStencilState>(kDefaultDepthStencilIndex, rShader2::KIND_DEPTH_STENCIL);
}

Material::~Material() {
    releaseParameters();
    if (mpAnimation) mpAnimation->release();
    mpAnimation = nullptr;
}

void Material::createProperty(KzPropertyList* list) {
    Resource::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Common"));
    list->add(P::accessor<P::TYPE_VECTOR4, &Material::getBaseColorValue, &Material::setBaseColorValue>("BaseColor", 0,
                                                                                                       this));
    list->add(P::accessor<P::TYPE_VECTOR2, &Material::getUVOffset, &Material::setUVOffset>("UVOffset", 0, this));
    list->add(P::accessor<P::TYPE_VECTOR2, &Material::getUVScale, &Material::setUVScale>("UVScale", 0, this));
    list->add(P::accessor<P::TYPE_U8, &Material::getStencilRefValue, &Material::setStencilRefValue>("StencilRef", 0,
                                                                                                     this));
    list->add(P::accessor<P::TYPE_U32, &Material::getTechniqueId, &Material::setTechniqueId>("ID", 0, this));
    list->add(P::field("mAnimationSpeed", 0, this, &mAnimationSpeed));
    list->add(P::groupEnd());
}

// ---- parameters ----

void Material::releaseParameters() {
    for (const Parameter& p : mParameters)
        if (p.kind() == PARAM_STATE || p.kind() == PARAM_TEXTURE) releaseObject(p.value);
    for (LookupTexture& l : mLookups)
        if (l.texture) l.texture->release();
    mParameters.clear();
    mValues.clear();
    mLookups.clear();
    mIndex.clear();
    std::fill(mRowStart, mRowStart + 4, 0u);
    std::fill(mRowCount, mRowCount + 4, 0u);
    mCount &= ~(0x1FFu | 0xFu << 18);
}

bool Material::setParameters(const Parameter* entries, u32 count, bool index) {
    releaseParameters();
    if (!entries) count = 0;
    u32 lookups = 0, quads = 0;
    for (u32 i = 0; i < count; ++i) {
        const Parameter& e = entries[i];
        if (e.kind() == PARAM_LOOKUP) ++lookups;
        if (e.kind() == PARAM_CONSTANT) {
            const rShader2::Object* o = descriptorOf(e.index());
            u32 words = e.words;
            if (!words && o && o->kind() == rShader2::KIND_CONSTANT_BUFFER) words = o->dataWords;
            quads += std::max(1u, (words + 3) / 4);
        }
    }
    // Every lookup texture may add one texture entry.
    if (count + std::min(lookups, LOOKUP_MAX) > PARAMETER_MAX) return false;
    mValues.assign(quads, Quad{});
    mParameters.reserve(count + std::min(lookups, LOOKUP_MAX));
    u32 quad = 0;
    for (u32 i = 0; i < count; ++i) {
        Parameter e = entries[i];
        switch (e.kind()) {
            case PARAM_CONSTANT: {
                const rShader2::Object* o = descriptorOf(e.index());
                u32 words = e.words;
                if (!words && o && o->kind() == rShader2::KIND_CONSTANT_BUFFER) words = o->dataWords;
                u32* block = mValues[quad].w;
                // Only the words the caller vouches for are copied.
                if (e.value && words) std::memcpy(block, e.value, words * 4ull);
                e.value = block;
                e.words = std::max(words, 4u);
                quad += std::max(1u, (words + 3) / 4);
                break;
            }
            case PARAM_STATE:
            case PARAM_TEXTURE: addRefObject(e.value); break;
            default: break;
        }
        mParameters.push_back(e);
    }
    u32 position = 0;
    const u32 n = static_cast<u32>(mParameters.size());
    for (u32 i = 0; i < n; ++i) {
        if (mParameters[i].kind() != PARAM_LOOKUP) continue;
        if (position < LOOKUP_MAX) {
            makeLookup(&mParameters[i], position++);
        } else {
            // No room to count more lookup textures: the entry stays the
            // parameter's own choice.
            mParameters[i].word0 &= ~0xFu;
        }
    }
    mCount = (mCount & ~(0x1FFu | 0xFu << 18)) | static_cast<u32>(mParameters.size()) |
             static_cast<u32>(mLookups.size()) << 18;
    if (index) buildIndex();
    onParametersChanged();
    return true;
}

void Material::makeLookup(Parameter* entry, u32 position) {
    // The parameter's function describes the texture through its inline
    // parameter record: size in words = components, element count = e of
    // the 2^e size, value class 1 = one-dimensional, base type 2 / 3 =
    // 16-bit float / integer components.
    const rShader2::Object* o = descriptorOf(entry->index());
    const rShader2::Param* p = o ? o->inlineParam.get() : nullptr;
    const u32 components = p ? p->sizeWords() : 1;
    const u32 e = p ? std::min(p->elementCount(), 12u) : 0;
    const bool oneD = p && p->valueClass() == 1;
    const u32 base = p ? p->type & 0xF : 0;
    u32 format;
    const u32 slot = components == 1 ? 0 : components == 2 ? 1 : (components == 3 || components == 4) ? 2 : 3;
    static constexpr u32 kFormats[3][4] = {{14, 5, 1, 7}, {16, 11, 2, 7}, {17, 12, 3, 7}};
    format = kFormats[base == 2 ? 1 : base == 3 ? 2 : 0][slot];
    const u32 size = 1u << e;
    LookupTexture lookup;
    lookup.texture = new Texture(size, oneD ? 1 : size, 1, format, Buffer::USAGE_RENDER_TARGET, 0x80);

    const u32 paramId = currentId(entry->index());
    const u32 chosenId = ((entry->binding ^ paramId) & 0xFFFFF000u) | (entry->binding & 0xFFF);
    const u32 component = (entry->word0 >> 4) & 3;
    for (u32 s = 0; s < 4; ++s) {
        const u32 slotId = resolve(kLookupSources[s]);
        Parameter& source = lookup.sources[s];
        source.word0 = PARAM_CHOICE | (slotId & 0xFFF) << 20;
        if (s == component) {
            source.value = entry->value;
            source.binding = sShader2::choiceWord(slotId, chosenId);
        } else {
            const sShader2::RuntimeEntry r = slotId ? runtimeOf(slotId) : sShader2::RuntimeEntry{nullptr, 0};
            source.value = r.object;
            source.binding = r.extra;
        }
    }

    // The entry becomes the choice of the fixed sampling function of its
    // dimension, components and position.
    const sShader2* shaders = sShader2::getInstance();
    char name[64];
    std::snprintf(name, sizeof(name), LOOKUP_FUNCTION_NAME, oneD ? 1u : 2u, components, position);
    const u32 function = shaders ? shaders->findObjectByName(name) : 0;
    entry->word0 &= ~0xFu;  // kind 0
    if (function) {
        entry->value = runtimeOf(function).object;
        entry->binding = sShader2::choiceWord(paramId, function);
    }
    std::snprintf(name, sizeof(name), LOOKUP_TEXTURE_NAME, position);
    const u32 textureObject = shaders ? shaders->findObjectByName(name) : 0;
    if (textureObject && lookup.texture) {
        Parameter bind;
        bind.word0 = PARAM_TEXTURE | (textureObject & 0xFFF) << 20;
        bind.value = lookup.texture;
        bind.binding = (textureObject & ~0xFFFu) | lookup.texture->getCRC();
        lookup.texture->addRef();
        mParameters.push_back(bind);
    }
    mLookups.push_back(lookup);
}

void Material::buildIndex() {
    const u32 n = static_cast<u32>(mParameters.size());
    mIndex.assign(n, 0);
    u32 at = 0;
    for (u32 row = 0; row < 4; ++row) {
        mRowStart[row] = at;
        for (u32 i = 0; i < n; ++i)
            if (mParameters[i].kind() == row) mIndex[at++] = static_cast<u16>(i);
        mRowCount[row] = at - mRowStart[row];
        // Shell sort by object index, gaps halving from count / 2.
        u16* r = mIndex.data() + mRowStart[row];
        const u32 count = mRowCount[row];
        for (u32 gap = count / 2; gap > 0; gap /= 2) {
            for (u32 i = gap; i < count; ++i) {
                const u16 v = r[i];
                u32 j = i;
                for (; j >= gap && mParameters[r[j - gap]].index() > mParameters[v].index(); j -= gap) r[j] = r[j - gap];
                r[j] = v;
            }
        }
    }
}

Material::Parameter* Material::findEntry(u32 row, u32 objectIndex) {
    if (row >= 4 || mIndex.size() != mParameters.size()) return nullptr;
    const u16* r = mIndex.data() + mRowStart[row];
    const u32 count = mRowCount[row];
    if (count <= 2) {
        for (u32 i = 0; i < count; ++i)
            if (mParameters[r[i]].index() == objectIndex) return &mParameters[r[i]];
        return nullptr;
    }
    u32 lo = 0, hi = count - 1;
    for (;;) {
        const u32 mid = (lo + hi) / 2;
        Parameter& p = mParameters[r[mid]];
        if (p.index() == objectIndex) return &p;
        if (lo >= hi) return nullptr;
        if (p.index() < objectIndex) {
            lo = mid + 1;
        } else {
            if (mid == 0) return nullptr;
            hi = mid - 1;
        }
    }
}

u32* Material::blockOf(u32 id, u32* words) {
    Parameter* p = id ? findEntry(PARAM_CONSTANT, id & 0xFFF) : nullptr;
    if (!p || !p->value) return nullptr;
    *words = p->words;
    return static_cast<u32*>(const_cast<void*>(p->value));
}

u32* Material::findParameter(u32 id) {
    u32 words;
    return blockOf(id, &words);
}

u32 Material::getChoice(u32 id) const {
    const Parameter* p = findEntry(PARAM_CHOICE, id & 0xFFF);
    if (!p) return 0;
    const u32 paramId = currentId(p->index());
    // The choice form undoes itself: the chosen object's full id again.
    return sShader2::choiceWord(paramId, p->binding);
}

void Material::writeLocation(u32 id, u32 location, const f32* values, bool array) {
    u32 words;
    u32* block = blockOf(id, &words);
    if (!block || !values) return;
    const u32 first = (location >> 12) & 0x3FF;
    const u32 components = ((location >> 10) & 3) + 1;
    const u32 vectors = array ? ((location >> 8) & 3) + 1 : 1;
    for (u32 v = 0; v < vectors; ++v) {
        for (u32 c = 0; c < components; ++c) {
            const u32 at = first + 4 * v + c;
            // A location past the block writes nothing.
            if (at < words) std::memcpy(block + at, values + 4 * v + c, 4);
        }
    }
}

void Material::setParameterWord(u32 id, u32 location, u32 value) {
    u32 words;
    u32* block = blockOf(id, &words);
    const u32 at = (location >> 12) & 0x3FF;
    if (block && at < words) block[at] = value;
}

void Material::setParameterVector(u32 id, u32 location, const f32* values) {
    writeLocation(id, location, values, false);
}

void Material::setParameterArray(u32 id, u32 location, const f32* values) { writeLocation(id, location, values, true); }

void Material::setObjectParameter(u32 id, u32 objectId) {
    Parameter* p = findEntry(PARAM_STATE, id & 0xFFF);
    if (!p) return;
    const u32 index = objectId & 0xFFF;
    // Only state objects can be held by a count.
    if (!objectId || !isResourceKind(kindOf(index))) return;
    const sShader2::RuntimeEntry r = runtimeOf(index);
    if (r.object == p->value) return;
    addRefObject(r.object);
    releaseObject(p->value);
    p->value = r.object;
    p->binding = r.extra;
}

void Material::setTextureParameter(u32 id, Texture* texture) {
    Parameter* p = findEntry(PARAM_TEXTURE, id & 0xFFF);
    if (!p || p->value == texture) return;
    if (texture) texture->addRef();
    releaseObject(p->value);
    p->value = texture;
    p->binding = texture ? (currentId(p->index()) & ~0xFFFu) | texture->getCRC() : 0;
}

// ---- the material block, the base texture and the extra block ----

void Material::setBaseColor(f32 red, f32 green, f32 blue, f32 alpha) {
    const f32 v[4] = {red, green, blue, alpha};
    setParameterVector(resolve(ID_MATERIAL_BLOCK), 3u << 10, v);
}

void Material::getBaseColor(f32 out[4]) const {
    u32 words;
    const u32* block = const_cast<Material*>(this)->blockOf(resolve(ID_MATERIAL_BLOCK), &words);
    if (!block || words < 4) {
        std::fill(out, out + 4, 1.0f);
        return;
    }
    std::memcpy(out, block, 16);
}

const void* Material::getBaseColorValue(void* scratch) const {
    getBaseColor(static_cast<f32*>(scratch));
    return scratch;
}

void Material::setBaseColorValue(const void* value) {
    f32 v[4];
    std::memcpy(v, value, sizeof(v));
    setBaseColor(v[0], v[1], v[2], v[3]);
}

// UV scale in words 8 and 13 of the material block, the offset in 11 and 15.
const void* Material::getUVOffset(void* scratch) const {
    f32 uv[2] = {0.0f, 0.0f};
    u32 words;
    const u32* block = const_cast<Material*>(this)->blockOf(resolve(ID_MATERIAL_BLOCK), &words);
    if (block && words >= 16) {
        std::memcpy(&uv[0], block + 11, 4);
        std::memcpy(&uv[1], block + 15, 4);
    }
    std::memcpy(scratch, uv, sizeof(uv));
    return scratch;
}

void Material::setUVOffset(const void* value) {
    f32 uv[2];
    std::memcpy(uv, value, sizeof(uv));
    const u32 id = resolve(ID_MATERIAL_BLOCK);
    setParameterWord(id, 11u << 12, std::bit_cast<u32>(uv[0]));
    setParameterWord(id, 15u << 12, std::bit_cast<u32>(uv[1]));
}

const void* Material::getUVScale(void* scratch) const {
    f32 uv[2] = {0.0f, 0.0f};
    u32 words;
    const u32* block = const_cast<Material*>(this)->blockOf(resolve(ID_MATERIAL_BLOCK), &words);
    if (block && words >= 16) {
        std::memcpy(&uv[0], block + 8, 4);
        std::memcpy(&uv[1], block + 13, 4);
    }
    std::memcpy(scratch, uv, sizeof(uv));
    return scratch;
}

void Material::setUVScale(const void* value) {
    f32 uv[2];
    std::memcpy(uv, value, sizeof(uv));
    const u32 id = resolve(ID_MATERIAL_BLOCK);
    setParameterWord(id, 8u << 12, std::bit_cast<u32>(uv[0]));
    setParameterWord(id, 13u << 12, std::bit_cast<u32>(uv[1]));
}

void Material::setBaseTexture(Texture* texture) { setTextureParameter(resolve(ID_BASE_TEXTURE), texture); }

Texture* Material::getBaseTexture() const {
    const u32 id = resolve(ID_BASE_TEXTURE);
    const Parameter* p = id ? findEntry(PARAM_TEXTURE, id & 0xFFF) : nullptr;
    return p ? static_cast<Texture*>(const_cast<void*>(p->value)) : nullptr;
}

void Material::setExtraWord(u32 location, u32 word) { setParameterWord(resolve(ID_EXTRA_BLOCK), location, word); }

void Material::setExtraVector(u32 location, const f32* values) {
    writeLocation(resolve(ID_EXTRA_BLOCK), location, values, false);
}

u32* Material::getExtraWord(u32 location) {
    u32 words;
    u32* block = blockOf(resolve(ID_EXTRA_BLOCK), &words);
    const u32 at = (location >> 12) & 0x3FF;
    if (!block || at >= words) return &kDefaultExtraWord;
    return block + at;
}

// ---- states ----

void Material::setBlendState(u32 id, const f32 color[4]) {
    const u32 resolved = id ? resolve(id) : 0;
    if (resolved) {
        mBlendStateId = resolved;
        if (const BlendState* s = stateAt<BlendState>(resolved, rShader2::KIND_BLEND)) mpBlendState = s;
    }
    if (color) std::copy(color, color + 4, mBlendFactor);
}

void Material::setDepthStencilState(u32 id, u32 stencilRef) {
    if (const u32 resolved = id ? resolve(id) : 0)
        if (const auto* s = stateAt<DepthStencilState>(resolved, rShader2::KIND_DEPTH_STENCIL)) mpDepthStencilState = s;
    setStencilRef(stencilRef);
}

void Material::setRasterizerState(u32 id) {
    if (const u32 resolved = id ? resolve(id) : 0)
        if (const auto* s = stateAt<RasterizerState>(resolved, rShader2::KIND_RASTERIZER)) mpRasterizerState = s;
}

u32 Material::getPackedBlendFactor() const {
    return channel(mBlendFactor[0]) | channel(mBlendFactor[1]) << 8 | channel(mBlendFactor[2]) << 16 |
           channel(mBlendFactor[3]) << 24;
}

// ---- animation ----

void Material::setAnimation(Animation* animation) {
    if (animation) animation->addRef();
    if (mpAnimation) mpAnimation->release();
    mpAnimation = animation;
    for (AnimationSlot& s : mSlots) s = AnimationSlot{};
    if (!animation) return;
    u32 slot = 0;
    for (u32 t = 0; t < animation->getTrackNum() && slot < SLOT_NUM && t < 0x8000; ++t)
        if (animation->getTrack(t)->autoPlays()) mSlots[slot++].track = static_cast<s16>(t);
}

void Material::setAnimationTrack(u32 slot, s32 track) {
    if (slot >= SLOT_NUM) return;
    mSlots[slot].track = track < 0 || track >= 0x8000 ? -1 : static_cast<s16>(track);
    mSlots[slot].time = 0.0f;
}

void Material::update(f32 timeStep) {
    if (!mpAnimation) return;
    for (AnimationSlot& s : mSlots) {
        if (s.track < 0 || static_cast<u32>(s.track) >= mpAnimation->getTrackNum()) continue;
        mpAnimation->evaluate(this, static_cast<u32>(s.track), s.time);
        s.time = mpAnimation->advance(static_cast<u32>(s.track), s.time, mAnimationSpeed * timeStep);
    }
}

// ---- cloning ----

void Material::copyFrom(const Material& other) {
    mTechniqueId = other.mTechniqueId;
    mFlags = other.mFlags;
    mAnimationSpeed = other.mAnimationSpeed;
    mpBlendState = other.mpBlendState;
    mpRasterizerState = other.mpRasterizerState;
    mpDepthStencilState = other.mpDepthStencilState;
    mBlendStateId = other.mBlendStateId;
    std::copy(other.mBlendFactor, other.mBlendFactor + 4, mBlendFactor);
    releaseParameters();
    mValues = other.mValues;
    mParameters = other.mParameters;
    // Value blocks point into this material's own copy.
    for (Parameter& p : mParameters) {
        if (p.kind() == PARAM_CONSTANT && p.value) {
            const auto* q = static_cast<const Quad*>(p.value);
            p.value = mValues.data() + (q - other.mValues.data());
        }
        if (p.kind() == PARAM_STATE || p.kind() == PARAM_TEXTURE) addRefObject(p.value);
    }
    mLookups = other.mLookups;
    for (LookupTexture& l : mLookups)
        if (l.texture) l.texture->addRef();
    mIndex = other.mIndex;
    std::copy(other.mRowStart, other.mRowStart + 4, mRowStart);
    std::copy(other.mRowCount, other.mRowCount + 4, mRowCount);
    mCount = other.mCount;
    if (other.mpAnimation) other.mpAnimation->addRef();
    if (mpAnimation) mpAnimation->release();
    mpAnimation = other.mpAnimation;
    std::copy(other.mSlots, other.mSlots + SLOT_NUM, mSlots);
    onParametersChanged();
}

Material* Material::clone() {
    KzObject* object = getDTI()->newInstance();
    if (!object) return nullptr;
    if (!object->isKindOf(Material::DTI)) {
        delete object;
        return nullptr;
    }
    auto* copy = static_cast<Material*>(object);
    copy->copyFrom(*this);
    return copy;
}

// ---- the draw context ----

void Material::applyTechnique(cDraw* draw, u32 techniqueId, u32 pass, u32 optionWord) {
    cDraw::StateBlock& s = draw->state();
    if (s.techniqueId != techniqueId || s.passIndex != pass || s.optionWord != optionWord) {
        draw->setTechnique(techniqueId, pass);
        s.optionWord = optionWord;
        s.stateFlags |= cDraw::SF_FETCH_PROGRAM;
    }
}

void Material::applyRasterizerAndAlpha(cDraw* draw) const {
    cDraw::StateBlock& s = draw->state();
    draw->setRenderStates(nullptr, nullptr, mpRasterizerState);
    // Alpha test: on (20), comparison (3-10), reference (11-18), coverage (19).
    constexpr u32 mask = cDraw::SF_ALPHA_TEST | cDraw::SF_ALPHA_COVERAGE | 0xFFu << 3 | 0xFFu << 11;
    const u32 want = ((mFlags & FLAG_ALPHA_TEST) ? static_cast<u32>(cDraw::SF_ALPHA_TEST) : 0u) |
                     ((mFlags >> 9) & 0xF) << 3 | ((mFlags >> 14) & 0xFF) << 11 |
                     ((mFlags & FLAG_ALPHA_COVERAGE) ? static_cast<u32>(cDraw::SF_ALPHA_COVERAGE) : 0u);
    if ((s.stateFlags & mask) != want) s.stateFlags = (s.stateFlags & ~mask) | want | cDraw::SF_CONSTANTS_CHANGED;
}

void Material::applyParameters(cDraw* draw) const {
    // Kinds 0-3 name a value for the table; the kinds only carried do not.
    for (const Parameter& p : mParameters)
        if (p.kind() <= PARAM_TEXTURE) draw->bindObject(p.index(), p.value, p.binding);
    draw->state().stateFlags |= cDraw::SF_CONSTANTS_CHANGED;
}

void Material::applyMode(cDraw* draw, u32 techniqueId, u32 pass, bool parameters) {
    applyTechnique(draw, techniqueId, pass, resolve(ID_MODE_FALLBACK));
    applyRasterizerAndAlpha(draw);
    if (parameters) applyParameters(draw);
}

void Material::applyState(cDraw* draw, u32 pass) {
    if (!draw) return;
    markUsed();
    applyTechnique(draw, mTechniqueId, pass, resolve(ID_FALLBACK));
    cDraw::StateBlock& s = draw->state();
    // Depth-stencil state and reference.
    draw->setRenderStates(nullptr, mpDepthStencilState, nullptr);
    cDraw::RenderStateGroup& rs = s.renderState;
    if ((rs.stencilWord & 0xFF) != getStencilRef())
        rs.stencilWord = (rs.stencilWord & ~0xFFu) | getStencilRef() | cDraw::STENCIL_CHANGED;
    // The blend state is the one the context's table holds for the id.
    const BlendState* blend = mpBlendState;
    if (kindOf(mBlendStateId) == rShader2::KIND_BLEND && mBlendStateId)
        if (const void* o = draw->getConstant(mBlendStateId).object) blend = static_cast<const BlendState*>(o);
    const u32 factor = getPackedBlendFactor();
    if ((blend && blend != rs.blend) || factor != rs.blendFactor) {
        if (blend) rs.blend = blend;
        rs.blendFactor = factor;
        rs.stencilWord |= cDraw::STENCIL_CHANGED;
    }
    applyRasterizerAndAlpha(draw);
    applyParameters(draw);
    // Animated blocks change in place on the main thread: the draws of this
    // frame keep private copies.
    if (!mpAnimation) return;
    for (const AnimationSlot& slot : mSlots) {
        const Animation::Track* track = slot.track >= 0 ? mpAnimation->getTrack(static_cast<u32>(slot.track)) : nullptr;
        if (!track) continue;
        for (u32 id : track->buffers)
            if (draw->getConstant(id).object) draw->writeConstant(id);
    }
}

void Material::bindEnvironmentTexture(cDraw* draw) {
    const u32 environment = resolve(ID_ENVIRONMENT_TEXTURE);
    if (!environment) return;
    const Scene* scene = draw->state().scene;
    if (Texture* texture = scene ? scene->getEnvironmentTexture() : nullptr) {
        draw->setTexture(environment, texture);
    } else {
        draw->bindObject(environment, nullptr, 0);
    }
}

void Material::bindSceneEnvironment(cDraw* draw) const {
    if (cSceneBase* scene = cSceneBase::get()) scene->bindEnvironment(draw, mFlags >> 31);
}

void Material::writeStencilMask(cDraw* draw) const {
    const u32 block = resolveName(STENCIL_MASK_BLOCK);
    u32* words = block ? draw->writeConstant(block) : nullptr;
    if (!words) return;
    const cDraw::StateBlock& s = draw->state();
    const f32 value = static_cast<f32>(getStencilRef()) / 255.0f;
    for (u32 c = 0; c < 4; ++c) {
        const f32 in = value >= s.stencilRanges[c][0] && value <= s.stencilRanges[c][1] ? 1.0f : 0.0f;
        std::memcpy(words + c, &in, 4);
    }
}

u32 Material::beginPasses(cDraw* draw, u32 selector) {
    if (!draw) return 0;
    f32 color[4];
    getBaseColor(color);
    if (color[3] < 0.001f) return 0;
    cDraw::StateBlock& s = draw->state();
    const u32 p = selector < 24 ? selector : getOwnPass();
    const u32 mode = s.drawMode;
    draw->setPass((mode & 0x104) ? 6 : p);
    if (p == 11 || p == 12) bindEnvironmentTexture(draw);
    if (mode & 0x813) {
        bindSceneEnvironment(draw);
        const BlendState* contextBlend = s.renderState.blend;
        applyState(draw, 0);
        if (mFlags & FLAG_CONTEXT_BLEND) {
            if (contextBlend) s.renderState.blend = contextBlend;
            s.renderState.blendFactor = kDefaultBlendFactor;
            s.renderState.stencilWord |= cDraw::STENCIL_CHANGED;
        }
        // Until the view's lighting counts a pass, lit draws go where its
        // light technique draws them.
        if (s.lightCounter < 1) {
            const u32 lit = resolve(ID_LIGHT_TECHNIQUE_LIT);
            const bool litTechnique = lit != 0 && s.lightTechnique == lit;
            const u32 scenePass = s.passWord & 0x1F;
            if (scenePass == 11 || scenePass == 12) {
                draw->setPass(litTechnique ? 16 : 12);
            } else if (scenePass == 16 && !litTechnique) {
                draw->setPass(12);
            }
        }
        return 1;
    }
    if (mode & 0x20) {
        const u32 technique = resolve(ID_MODE_20_TECHNIQUE);
        if ((p != 11 && p != 12) || !technique) return 0;
        applyMode(draw, technique, 1, false);
        return 1;
    }
    if (mode & 0x1000) {
        const u32 technique = resolve(ID_MODE_1000_TECHNIQUE);
        if (!technique) return 0;
        applyMode(draw, technique, s.stencilRangePass ? 1 : 0, false);
        writeStencilMask(draw);
        return 1;
    }
    if (mode & 0x208) {
        const u32 technique = resolve(ID_MODE_208_TECHNIQUE);
        u32 pass;
        if (p == 11) {
            pass = 0;
        } else if (p == 12 || p == 16 || p == 20) {
            pass = 1;
        } else {
            return 0;
        }
        if (!technique) return 0;
        applyMode(draw, technique, pass, true);
        return 1;
    }
    if (mode & 0x104) {
        const u32 technique = resolve(ID_MODE_104_TECHNIQUE);
        u32 pass;
        if (p == 11 || p == 12) {
            // A material may leave the lit passes to the light being drawn.
            if ((mFlags & FLAG_SKIP_LIT) && s.lightEntry) return 0;
            pass = p == 11 ? 0 : 2;
        } else if (p == 16 || p == 20) {
            const u32 light = resolve(ID_LIGHT_TECHNIQUE_104);
            if (!light || s.lightTechnique != light) return 0;
            pass = 4;
        } else {
            return 0;
        }
        if (!technique) return 0;
        applyMode(draw, technique, pass + ((mode & 0x4) ? 0 : 1), true);
        return 1;
    }
    return 0;
}

bool Material::setupPass(cDraw*, u32) { return true; }

void Material::endPass(cDraw*) {}

// ---- the family ----

MaterialNull::MaterialNull() : Material(resolve(0x4AF70A5B)) {}
MaterialNull::~MaterialNull() = default;

MaterialConstant::MaterialConstant() : Material(resolve(0x56870A6C)) {}
MaterialConstant::~MaterialConstant() = default;

}  // namespace nDraw

KZ_DTI_DEFINE_NAMED(nDraw::MaterialNull, "nDraw::MaterialNull", nDraw::Material, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::MaterialConstant, "nDraw::MaterialConstant", nDraw::Material, 0, 0, true);
