// cDraw: the state block, copy-on-write constants, materials, the state
// commit and the recording of draws. Views, targets, clears and copies are in
// cDrawView.cpp.
//
// A value block that a record may point at is never written again: a change
// takes a new block from command memory. The commit freezes what changed
// into small shared records (targets, render states, user streams, the shader
// snapshot), so two draws with the same state share them and the render
// thread compares pointers.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/render/cDraw.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawState.h"
#include "engine/render/nDrawTexture.h"

namespace {

constexpr u32 drawStateRoundUp(u32 value, u32 unit) { return (value + unit - 1) / unit * unit; }

// The default blend factor colour of a reset state.
constexpr u32 kDefaultBlendFactor = 0x00FFFFFF;

// Words of the built-in constants the context writes itself, for when the
// shader description does not size them.
u32 builtinWords(u32 index) {
    switch (index) {
        case cDraw::CONST_VIEW: return 108;
        case cDraw::CONST_FRUSTUM: return 24;
        case cDraw::CONST_VIEWPORT: return 10;
        case cDraw::CONST_ALPHA_TEST: return 5;
        case cDraw::CONST_GUI_TRANSFORM: return 16;
        default: return 4;
    }
}

// The entries the alpha compare selector picks.
constexpr u32 kAlphaCompareEntries[8] = {1029, 1032, 1034, 1033, 1030, 1035, 1031, 1027};
// The id the alpha entry's choice words are made with.
constexpr u32 kAlphaSlotId = 0x84F11000u | cDraw::CONST_ALPHA;
// The blend entry of back-face depth copies, and of depth pre-pass copies
// without a stencil test.
constexpr u32 kDepthCopyBlend = 382;

const rShader2::Object* drawStateDescriptorOf(u32 index) {
    const sShader2* shaders = sShader2::getInstance();
    return shaders ? shaders->getDescriptor(index & 0xFFF) : nullptr;
}

}  // namespace

// ---- state block and constants ----

void cDraw::resetState() {
    mState = StateBlock{};
    if (mpObjectTable) {
        std::memcpy(mConstants, mpObjectTable, sizeof(ConstantEntry) * mObjectNum);
    } else {
        std::memset(static_cast<void*>(mConstants), 0, sizeof(mConstants));
    }
    mState.passWord = 11;
    mState.selector = 24;
    mState.alphaFactor = 1.0f;
    mState.drawMode = 1;
    mState.decodeMode = 13;
    mState.renderState.blendFactor = kDefaultBlendFactor;
    mState.renderState.stencilWord = STENCIL_CHANGED;
    mState.userStream.changed = 1;
    mState.stateFlags = SF_CONSTANTS_CHANGED | SF_FETCH_PROGRAM;
    mState.target.targetWord = TARGET_CHANGED;
    mState.renderFlags = RENDER_OCCLUSION | RENDER_DEPTH_PREPASS;
    mState.passIndex = 0xFF;
    mState.lightCounter = 1;
}

u32 cDraw::descriptorWords(u32 index) const {
    const rShader2::Object* o = drawStateDescriptorOf(index);
    const u32 words = o && o->kind() == rShader2::KIND_CONSTANT_BUFFER ? o->dataWords : 0;
    return std::max(words, builtinWords(index & 0xFFF));
}

bool cDraw::logConstant(u32 index) {
    if (!(mFlags & CTX_MULTI_PASS)) return true;
    if (mLogPosition >= CHANGE_LOG_MAX) {
        ++mRefused;
        return false;
    }
    const ConstantEntry& e = mConstants[index & 0xFFF];
    mLog[mLogPosition++] = LogEntry{index & 0xFFF, e.extra, e.object};
    return true;
}

void cDraw::swapLogEntry(LogEntry& entry) {
    ConstantEntry& e = mConstants[entry.id & 0xFFF];
    const ConstantEntry now = e;
    e.object = entry.previousPointer;
    e.extra = entry.previousWord;
    entry.previousPointer = now.object;
    entry.previousWord = now.extra;
    mState.stateFlags |= SF_CONSTANTS_CHANGED | SF_FETCH_PROGRAM;
}

void cDraw::rewindLog(u32 position) {
    // Each step back swaps the entry's value with the logged one, so that
    // forwardLog can take the same steps forward again.
    while (mLogCursor > position) swapLogEntry(mLog[--mLogCursor]);
}

void cDraw::forwardLog(u32 position) {
    while (mLogCursor < position) swapLogEntry(mLog[mLogCursor++]);
}

u32* cDraw::writeConstant(u32 index) {
    index &= 0xFFF;
    const u32 words = descriptorWords(index);
    ConstantEntry& e = mConstants[index];
    if (!logConstant(index)) return nullptr;
    u32* block = static_cast<u32*>(allocCommand(drawStateRoundUp(words * 4, 16)));
    if (!block) {
        // Nothing changed: the log entry goes again.
        if ((mFlags & CTX_MULTI_PASS) && mLogPosition) --mLogPosition;
        return nullptr;
    }
    const rShader2::Object* o = drawStateDescriptorOf(index);
    const void* defaults = o && o->kind() == rShader2::KIND_CONSTANT_BUFFER ? o->data : nullptr;
    const u32 defaultWords = defaults ? o->dataWords : 0;
    if (e.object && e.object != defaults) {
        // A block this context made: always `words` long.
        std::memcpy(block, e.object, words * 4);
    } else if (defaults) {
        std::memcpy(block, defaults, std::min(words, defaultWords) * 4);
    }
    e.object = block;
    mState.stateFlags |= SF_CONSTANTS_CHANGED;
    return block;
}

void cDraw::bindObject(u32 index, const void* object, u32 idWord) {
    ConstantEntry& e = mConstants[index & 0xFFF];
    if (e.object == object && e.extra == idWord) return;
    if (!logConstant(index)) return;
    if (e.extra != idWord) mState.stateFlags |= SF_FETCH_PROGRAM;
    e.object = object;
    e.extra = idWord;
    mState.stateFlags |= SF_CONSTANTS_CHANGED;
}

void cDraw::setTexture(u32 index, nDraw::Texture* texture) {
    u32 id = 0;
    if (texture) {
        texture->markUsed();
        const sShader2* shaders = sShader2::getInstance();
        const u32 crcHalf = shaders ? shaders->getObjectId(index & 0xFFF) & ~0xFFFu : 0;
        id = crcHalf | texture->getCRC();
    }
    bindObject(index, texture, id);
}

void cDraw::setTechnique(u32 techniqueId, u32 passIndex) {
    const u32 word = (techniqueId & 0xFFF) | (passIndex & 0xFF) << 16;
    if (mState.techniqueId == techniqueId && mState.techniqueWord == word) return;
    mState.techniqueId = techniqueId;
    mState.passIndex = static_cast<u8>(passIndex);
    mState.techniqueWord = word;
    mState.stateFlags |= SF_FETCH_PROGRAM | SF_CONSTANTS_CHANGED;
}

void cDraw::setInputLayout(u32 stream, u32 layoutId) {
    if (stream >= 4 || mState.inputLayouts[stream] == layoutId) return;
    mState.inputLayouts[stream] = layoutId;
    mState.stateFlags |= SF_FETCH_PROGRAM | SF_CONSTANTS_CHANGED;
}

void cDraw::setPrimitiveKind(u32 kind) {
    const u32 flags = (mState.stateFlags & ~(0xFFu << 21)) | (kind & 0xFF) << 21;
    if (flags != mState.stateFlags) mState.stateFlags = flags | SF_CONSTANTS_CHANGED;
}

void cDraw::setAlphaFactor(f32 value) {
    if (mState.alphaFactor == value) return;
    mState.alphaFactor = value;
    if (u32* block = writeConstant(CONST_ALPHA_TEST)) std::memcpy(block + 4, &value, 4);
}

void cDraw::setPass(u32 pass) { mState.passWord = (mState.passWord & ~0x1Fu) | (pass & 0x1F); }

void cDraw::setPriority(u32 priority) { mState.passWord = (mState.passWord & 0x1F) | priority << 5; }

void cDraw::setSelector(u32 selector) { mState.selector = selector; }

void cDraw::setKeyRange(bool enable, u32 minimum, u32 maximum) {
    mState.keyRangeEnable = enable ? 1 : 0;
    mState.keyRangeMin = minimum;
    mState.keyRangeMax = maximum;
}

void cDraw::setRenderStates(const nDraw::BlendState* blend, const nDraw::DepthStencilState* depthStencil,
                            const nDraw::RasterizerState* rasterizer) {
    RenderStateGroup& rs = mState.renderState;
    if (blend && blend != rs.blend) {
        rs.blend = blend;
        rs.stencilWord |= STENCIL_CHANGED;
    }
    if (depthStencil && depthStencil != rs.depthStencil) {
        rs.depthStencil = depthStencil;
        rs.stencilWord |= STENCIL_CHANGED;
    }
    if (rasterizer && rasterizer != rs.rasterizer) {
        rs.rasterizer = rasterizer;
        rs.stencilWord |= STENCIL_CHANGED;
    }
}

namespace {

const nDraw::RasterizerState* drawPresetRasterizer(u32 which) {
    // Desc flags: fill code 0 (solid) in bits 0-2, the cull index in bits
    // 3-5 (1 clockwise, 2 counter-clockwise).
    static const nDraw::RasterizerState kCullCounterClockwise(nDraw::RasterizerState::Desc{2u << 3, 0, 0, 0.0f});
    static const nDraw::RasterizerState kCullClockwise(nDraw::RasterizerState::Desc{1u << 3, 0, 0, 0.0f});
    if (which == cDraw::PRESET_RASTERIZER_FIRST) return &kCullCounterClockwise;
    if (which == cDraw::PRESET_RASTERIZER_SECOND) return &kCullClockwise;
    return nullptr;
}

}  // namespace

const nDraw::RasterizerState* cDraw::getPresetRasterizer(u32 which) const { return drawPresetRasterizer(which); }

void cDraw::usePresetRasterizer(u32 which) { setRenderStates(nullptr, nullptr, drawPresetRasterizer(which)); }

template <class T>
const T* cDraw::stateObject(u32 index, u32 kind) const {
    const rShader2::Object* o = drawStateDescriptorOf(index);
    if (!o || o->kind() != kind) return nullptr;
    return static_cast<const T*>(mConstants[index & 0xFFF].object);
}

// ---- materials and the commit ----

void cDraw::setMaterial(nDraw::Material* material) {
    mFlags &= ~(CTX_SINGLE_PASS | CTX_SUSPENDED | CTX_MULTI_PASS);
    const u32 passes = material ? material->beginPasses(this, mState.selector & 0x1F) : 1;
    if (passes == 0) {
        mFlags |= CTX_SUSPENDED;
    } else if (passes == 1) {
        mFlags |= CTX_SINGLE_PASS;
    } else {
        mFlags |= CTX_MULTI_PASS;
    }
    mEntriesAtMaterial = mTagNum;
    mMaterialPasses = passes;
    mpMaterial = material;
    mLogPosition = 0;
    mLogCursor = 0;
}

void cDraw::commitState() {
    if (mFlags & CTX_SUSPENDED) return;
    const bool ok = recordState();
    mFlags = (mFlags & ~(CTX_COMMIT_OK | CTX_COMMIT_FAILED)) | (ok ? CTX_COMMIT_OK : CTX_COMMIT_FAILED);
    mEntriesAtCommit = mTagNum;
}

const sShader2::ShaderRecord* cDraw::fetchProgram(sShader2::InputRecord* input, u32 optionWord) {
    sShader2* shaders = sShader2::getInstance();
    if (!shaders) return nullptr;
    const u32 pass = mState.passIndex == 0xFF ? 0 : mState.passIndex;
    return shaders->getShader(mState.techniqueId, pass, mConstants, input, mState.decodeMode, optionWord);
}

void cDraw::prepareAlpha(u32* snapshotFlags) {
    const u32 sf = mState.stateFlags;
    u32 used = sf & ~(SF_ALPHA_COVERAGE | 0x7FFF8u);  // bits 3-18 and 19 as used below
    const nDraw::RenderTargetView* view0 = mState.target.color[0];
    const nDraw::Texture* texture0 = view0 ? view0->getTexture() : nullptr;
    const bool coverage =
        (sf & SF_ALPHA_COVERAGE) && texture0 && (texture0->getFlags() & nDraw::Texture::FLAG_ALPHA_TO_COVERAGE);
    const ConstantEntry own = mpObjectTable ? mpObjectTable[CONST_ALPHA] : ConstantEntry{};
    const sShader2* shaders = sShader2::getInstance();
    auto entryOf = [&](u32 index) {
        const void* object = mpObjectTable ? mpObjectTable[index].object : nullptr;
        return ConstantEntry{object, sShader2::choiceWord(kAlphaSlotId, shaders ? shaders->getObjectId(index) : index)};
    };
    if (sf & SF_ALPHA_TEST) {
        const u32 reference = (sf >> 11) & 0xFF;
        const f32 r = static_cast<f32>(reference) / 255.0f;
        bool refresh = true;
        ConstantEntry chosen = own;
        if (sf & SF_ALPHA_VARIANT) {
            chosen = entryOf(coverage ? 1036 : 1037);
            used |= coverage ? (4u << 3) : (sf & 0x7FFF8u);
        } else if (!coverage) {
            const u32 s = (sf >> 3) & 7;
            chosen = s == 7 ? ConstantEntry{own.object, CONST_ALPHA} : entryOf(kAlphaCompareEntries[s]);
            used |= sf & 0x7FFF8u;
        } else {
            refresh = false;
            used |= sf & 0x7FFF8u;
        }
        if (coverage) used |= SF_ALPHA_COVERAGE;
        bindObject(CONST_ALPHA, chosen.object, chosen.extra);
        if (refresh) {
            const f32 scale = r < 1.0f ? 1.1f / (1.0f - r) : FLT_MAX;
            const f32 want[4] = {r, 0.0f, 0.0f, scale};
            const void* current = mConstants[CONST_ALPHA_TEST].object;
            if (!current || std::memcmp(current, want, sizeof(want)) != 0) {
                if (u32* block = writeConstant(CONST_ALPHA_TEST)) {
                    std::memcpy(block, want, sizeof(want));
                    std::memcpy(block + 4, &mState.alphaFactor, 4);
                }
            }
        }
    } else {
        bindObject(CONST_ALPHA, own.object, own.extra);
    }
    *snapshotFlags = used;
}

bool cDraw::recordState() {
    StateBlock& s = mState;
    // 1. The key-range filter: the pass in the top bits, the priority below.
    if (s.keyRangeEnable) {
        const u32 rotated = s.passWord >> 5 | s.passWord << 27;
        if (rotated < s.keyRangeMin || rotated >= s.keyRangeMax) return false;
    }
    // 2. The user stream group.
    if (s.userStream.changed) {
        auto* record = static_cast<StreamRecord*>(allocCommand(sizeof(StreamRecord)));
        if (!record) return false;
        s.userStream.changed = 0;
        *record = s.userStream;
        for (u32 i = 0; i < 4; ++i) {
            const nDraw::InputLayout* layout =
                s.inputLayouts[i] ? stateObject<nDraw::InputLayout>(s.inputLayouts[i], rShader2::KIND_INPUT_LAYOUT)
                                  : nullptr;
            record->instanceData[i] = layout && layout->isPerInstance() ? 1 : 0;
        }
        s.userStreamRecord = record;
    }
    // 3. The pass's own states.
    const rShader2::Object* technique = drawStateDescriptorOf(s.techniqueId);
    const u32 passIndex = s.passIndex == 0xFF ? 0 : s.passIndex;
    if (technique && technique->kind() == rShader2::KIND_TECHNIQUE && passIndex < technique->passes.size()) {
        const u32 word = technique->passes[passIndex].states;
        setRenderStates(word & 0x3FF ? stateObject<nDraw::BlendState>(word & 0x3FF, rShader2::KIND_BLEND) : nullptr,
                        word >> 20 ? stateObject<nDraw::DepthStencilState>(word >> 20, rShader2::KIND_DEPTH_STENCIL)
                                   : nullptr,
                        (word >> 10) & 0x3FF ? stateObject<nDraw::RasterizerState>((word >> 10) & 0x3FF,
                                                                                   rShader2::KIND_RASTERIZER)
                                             : nullptr);
    }
    // 4. Render states.
    if (s.renderState.stencilWord & STENCIL_CHANGED) {
        auto* record = static_cast<RenderStateRecord*>(allocCommand(sizeof(RenderStateRecord)));
        if (!record) return false;
        s.renderState.stencilWord &= ~STENCIL_CHANGED;
        record->state = s.renderState;
        s.renderStateRecord = record;
        s.backFaceCopy = DepthCopyRecords{};
        s.depthCopy = DepthCopyRecords{};
    }
    // 5. The face entry.
    const bool culls = (s.renderState.rasterizer && ((s.renderState.rasterizer->getDesc().flags >> 3) & 7)) ||
                       (s.renderState.stencilWord & STENCIL_MIRROR);
    if (culls) {
        bindObject(CONST_FACE, mpObjectTable ? mpObjectTable[CONST_FACE].object : nullptr, CONST_FACE);
    } else {
        bindObject(CONST_FACE, mpObjectTable ? mpObjectTable[CONST_FACE_OTHER].object : nullptr, CONST_FACE_OTHER);
    }
    // 6. Targets.
    if ((s.target.targetWord & TARGET_CHANGED) && !currentTargetRecord()) return false;
    // 7. The alpha entry.
    u32 snapshotFlags = s.stateFlags & ~(SF_ALPHA_COVERAGE);
    if (s.stateFlags & SF_CONSTANTS_CHANGED) {
        prepareAlpha(&snapshotFlags);
    } else if (s.snapshot) {
        snapshotFlags = s.snapshot->stateFlags;
    }
    // 8. The program.
    if (s.stateFlags & SF_FETCH_PROGRAM) {
        sShader2::InputRecord input{};
        for (u32 i = 0; i < 4; ++i) input.layouts[i] = s.inputLayouts[i];
        const sShader2::ShaderRecord* program = fetchProgram(&input, (mFlags & CTX_CACHE) ? 0 : s.optionWord);
        // Without a program the next commit asks again.
        if (!program) return false;
        s.stateFlags &= ~SF_FETCH_PROGRAM;
        if (program != s.program) s.stateFlags |= SF_CONSTANTS_CHANGED;
        s.program = program;
    }
    if (!s.program) return false;
    // 9. The snapshot.
    if ((s.stateFlags & SF_CONSTANTS_CHANGED) || !s.snapshot) {
        const ShaderSnapshot* snapshot = makeSnapshot(snapshotFlags & ~(SF_CONSTANTS_CHANGED | SF_FETCH_PROGRAM));
        if (!snapshot) return false;
        s.snapshot = snapshot;
        s.stateFlags &= ~SF_CONSTANTS_CHANGED;
    }
    return true;
}

const cDraw::ShaderSnapshot* cDraw::makeSnapshot(u32 flags) {
    const sShader2::ShaderRecord* program = mState.program;
    const u32 count = program->objects ? program->objectNum : 0;
    const ShaderSnapshot* previous = mState.snapshot;
    if (previous && previous->program == program && previous->count == count && previous->stateFlags == flags &&
        previous->techniqueWord == mState.techniqueWord) {
        bool same = true;
        for (u32 i = 0; i < count && same; ++i)
            same = previous->values[i] == mConstants[program->objects[i] & 0xFFF].object;
        if (same) return previous;
    }
    const u32 bytes = static_cast<u32>(offsetof(ShaderSnapshot, values)) + 8 * std::max(count, 1u);
    auto* snapshot = static_cast<ShaderSnapshot*>(allocCommand(bytes));
    if (!snapshot) return nullptr;
    snapshot->stateFlags = flags;
    snapshot->techniqueWord = mState.techniqueWord;
    snapshot->program = program;
    snapshot->count = count;
    for (u32 i = 0; i < count; ++i) snapshot->values[i] = mConstants[program->objects[i] & 0xFFF].object;
    return snapshot;
}

// ---- draws ----

cDraw::DrawRecord* cDraw::recordDraw(u32 kind, u32 vertexCount, u32 indexCount, s32 baseOffset, u32 stride,
                                     void** vertices, u16** indices) {
    *vertices = nullptr;
    if (indices) *indices = nullptr;
    if ((mFlags & (CTX_SUSPENDED | CTX_COMMIT_FAILED)) || !(mFlags & CTX_COMMIT_OK)) return nullptr;
    const u64 bytes = static_cast<u64>(vertexCount) * stride;
    if (!stride || bytes > 0x7FFFFFFFu) return nullptr;
    bool newBlock = false;
    u8* memory = static_cast<u8*>(allocVertexMemory(static_cast<u32>(bytes), &newBlock));
    if (!memory) return nullptr;
    if (newBlock) mStream.stride[0] = 0;
    if (stride != mStream.stride[0] || !mpStreamRecord) {
        auto* record = static_cast<StreamRecord*>(allocCommand(sizeof(StreamRecord)));
        if (!record) return nullptr;
        mStream.stride[0] = static_cast<u8>(stride);
        mStream.offset[0] = static_cast<u32>(memory - mpVertexBase);
        *record = mStream;
        mpStreamRecord = record;
        mStreamVertex = 0;
    }
    u16* indexMemory = nullptr;
    if (indices) {
        indexMemory = allocIndexMemory(indexCount);
        if (!indexMemory) return nullptr;
    }
    auto* record = static_cast<DrawRecord*>(allocCommand(sizeof(DrawRecord)));
    if (!record) return nullptr;
    record->header = makeHeader(kind);
    record->target = mState.targetRecord;
    record->renderState = mState.renderStateRecord;
    record->snapshot = mState.snapshot;
    record->stream = mpStreamRecord;
    if (indices) {
        record->count = indexCount;
        record->first = static_cast<u32>(indexMemory - mpIndexBase);
        record->baseVertex = static_cast<s32>(mStreamVertex) + baseOffset;
    } else {
        record->count = vertexCount;
        record->first = mStreamVertex;
    }
    mStreamVertex += vertexCount;
    if (!appendEntry(&record->header)) return nullptr;
    *vertices = memory;
    if (indices) *indices = indexMemory;
    return record;
}

void* cDraw::allocVertices(u32 count, u32 stride) {
    void* vertices = nullptr;
    recordDraw(KIND_DRAW, count, 0, 0, stride, &vertices, nullptr);
    return vertices;
}

void* cDraw::allocIndexedVertices(s32 baseOffset, u32 vertexCount, u32 indexCount, u32 stride, u16** indices) {
    void* vertices = nullptr;
    u16* out = nullptr;
    recordDraw(KIND_DRAW_INDEXED, vertexCount, indexCount, baseOffset, stride, &vertices, &out);
    if (indices) *indices = out;
    return vertices;
}

void cDraw::draw() {
    if (mFlags & CTX_SUSPENDED) return;
    if (mFlags & CTX_COMMIT_FAILED) {
        mFlags &= ~CTX_COMMIT_FAILED;
        return;
    }
    mFlags &= ~CTX_COMMIT_OK;
    const u32 first = mEntriesAtCommit, end = mTagNum;
    if (first >= end || !mState.program) return;
    if ((mState.target.targetWord >> 4) & 0x40) recordBackFaceCopies(first, end);
    recordDepthPrePassCopies(first, end);
    // A second draw() without a commit copies nothing again.
    mEntriesAtCommit = mTagNum;
}

namespace {

nDraw::RenderTargetView* colorViewOf(nDraw::Texture* texture) {
    return texture ? texture->getColorView(0) : nullptr;
}
nDraw::DepthStencilView* depthViewOf(nDraw::Texture* texture) {
    return texture ? texture->getDepthView(0) : nullptr;
}

}  // namespace

void cDraw::recordBackFaceCopies(u32 first, u32 end) {
    // Back faces draw into the depth of the draw scene's pass 2.
    const nDraw::Scene* scene = mState.scene;
    if (!scene) return;
    DepthCopy copy{};
    copy.pass = 2;
    copy.color = colorViewOf(scene->getPassColorTarget(2, 0));
    copy.depth = depthViewOf(scene->getPassDepthTarget(2));
    if (!copy.depth) return;
    copy.blendEntry = kDepthCopyBlend;
    copy.stencilValue = mState.renderState.stencilWord & 0xFF;
    copy.mirror = true;
    const u32 sf = mState.stateFlags;
    const f32 r = (sf & SF_ALPHA_TEST) ? static_cast<f32>((sf >> 11) & 0xFF) / 255.0f : 0.0f;
    const f32 values[5] = {r, 0.0f, 0.0f, r < 1.0f ? 1.1f / (1.0f - r) : FLT_MAX, mState.alphaFactor};
    std::memcpy(copy.alphaTest, values, sizeof(values));
    copy.restoreAlpha = false;
    if (!makeDepthCopy(copy, &mState.backFaceCopy)) return;
    appendDepthCopies(first, end, mState.backFaceCopy, [](u32 key) { return 2u << 27 | (key & 0x7FFFFFFu); });
}

void cDraw::recordDepthPrePassCopies(u32 first, u32 end) {
    const StateBlock& s = mState;
    const nDraw::DepthStencilState* ds = s.renderState.depthStencil;
    if (!s.sceneDepth || !(s.renderFlags & RENDER_DEPTH_PREPASS) || !ds || (ds->getDesc().word0 & 3) != 3) return;
    const u32 binding = (s.target.targetWord >> 4) & 0xFFF;
    // The copy pass, and the scene pass whose targets it draws into.
    u32 copyPass, targetPass;
    switch (s.passWord & 0x1F) {
        case 11:
        case 12:
            if (!(binding & 0x1)) return;
            copyPass = targetPass = 3;
            break;
        case 15:
            if (!(binding & 0x2)) return;
            copyPass = 15;
            targetPass = 17;
            break;
        case 16:
            if (!(binding & 0x2)) return;
            copyPass = targetPass = 17;
            break;
        case 20:
            // Only scenes that ask for it (attribute 0x80) copy pass 20.
            if (!(binding & 0x2) || !s.scene || !(s.scene->getSceneAttribute() & 0x80)) return;
            copyPass = targetPass = 17;
            break;
        default: return;
    }
    DepthCopy copy{};
    copy.pass = copyPass;
    if (s.scene) {
        copy.color = colorViewOf(s.scene->getPassColorTarget(targetPass, 0));
        copy.depth = depthViewOf(s.scene->getPassDepthTarget(targetPass));
    } else {
        copy.color = s.sceneColor;
        copy.depth = s.sceneDepth;
    }
    if (!copy.depth) return;

    // The blend state by the stencil use of the depth-stencil state.
    const nDraw::DepthStencilState::Desc& desc = ds->getDesc();
    copy.blendEntry = kDepthCopyBlend;
    copy.stencilValue = s.renderState.stencilWord & 0xFF;
    if ((desc.word0 & 0x40) && ((desc.word0 >> 15) & 0xFF)) {
        switch (desc.word1 & 0xF) {
            case 1:
                copy.blendEntry = 378;
                break;
            case 2:
                copy.blendEntry = 363;
                break;
            case 3:
            case 6:
                copy.blendEntry = 379;
                copy.stencilValue = 1;
                break;
            case 4:
            case 7:
                copy.blendEntry = 380;
                copy.stencilValue = 1;
                break;
            case 5:
                copy.blendEntry = 381;
                copy.stencilValue = 255;
                break;
            default: break;
        }
    }
    copy.mirror = false;
    const u32 sf = s.stateFlags;
    const f32 r = (sf & SF_ALPHA_TEST) ? static_cast<f32>((sf >> 11) & 0xFF) / 255.0f : 0.0f;
    const f32 values[5] = {r, static_cast<f32>(copy.stencilValue) / 255.0f, copyPass == 3 ? 0.00790625f : 0.0f,
                           1.0f / (1.001f - r), s.alphaFactor};
    std::memcpy(copy.alphaTest, values, sizeof(values));
    copy.restoreAlpha = true;
    if (!makeDepthCopy(copy, &mState.depthCopy)) return;
    const u32 selector = s.selector >> 5;
    appendDepthCopies(first, end, mState.depthCopy, [copyPass, selector](u32 key) {
        return copyPass << 27 | (((key >> 5) + selector) & 0x7FFFFFFu);
    });
}

bool cDraw::makeDepthCopy(const DepthCopy& copy, DepthCopyRecords* cache) {
    if (cache->target && cache->pass == copy.pass && cache->scene == mState.scene &&
        cache->source == mState.snapshot)
        return true;

    // The target group with the one colour view, and the render states with
    // the copy's blend state and stencil value.
    auto* target = static_cast<TargetRecord*>(allocCommand(sizeof(TargetRecord)));
    auto* renderState = static_cast<RenderStateRecord*>(allocCommand(sizeof(RenderStateRecord)));
    if (!target || !renderState) return false;
    target->target = mState.target;
    TargetGroup& t = target->target;
    t.color[0] = copy.color;
    t.color[1] = t.color[2] = t.color[3] = nullptr;
    t.depth = copy.depth;
    t.targetWord = (t.targetWord & ~(7u | TARGET_CHANGED)) | 1u;
    renderState->state = mState.renderState;
    RenderStateGroup& rs = renderState->state;
    rs.blend = stateObject<nDraw::BlendState>(copy.blendEntry, rShader2::KIND_BLEND);
    rs.stencilWord = (rs.stencilWord & ~(0xFFu | STENCIL_CHANGED)) | (copy.stencilValue & 0xFF);
    if (copy.mirror) rs.stencilWord ^= STENCIL_MIRROR;

    // The program and snapshot are made under the copy's target, with the
    // alpha entry and constant 350 prepared for it; the context's own state
    // and both entries are put back afterwards, so the draw's own snapshot
    // stays current. Nothing of this goes into a material's change log.
    const StateBlock saved = mState;
    const ConstantEntry savedAlpha = mConstants[CONST_ALPHA];
    const ConstantEntry savedAlphaTest = mConstants[CONST_ALPHA_TEST];
    const u32 savedFlags = mFlags;
    mFlags &= ~CTX_MULTI_PASS;
    mState.target.color[0] = copy.color;
    const u32 decode = copy.color ? (copy.color->getFlags() >> 20) & 0xF : 13;
    mState.decodeMode = decode;
    u32 snapshotFlags = 0;
    prepareAlpha(&snapshotFlags);
    DepthCopyRecords made{target, renderState, nullptr, saved.snapshot, saved.scene, copy.pass};
    if (u32* block = writeConstant(CONST_ALPHA_TEST)) {
        std::memcpy(block, copy.alphaTest, sizeof(copy.alphaTest));
        sShader2::InputRecord input{};
        for (u32 i = 0; i < 4; ++i) input.layouts[i] = mState.inputLayouts[i];
        const sShader2::ShaderRecord* program = fetchProgram(&input, (mFlags & CTX_CACHE) ? 0 : mState.optionWord);
        if (program) {
            if (copy.restoreAlpha) {
                // The variant was chosen with the prepared entry; the values
                // take the one the entry held before.
                const u32 earlier = savedAlpha.extra & 0xFFF;
                const void* object = mpObjectTable && earlier < mObjectNum ? mpObjectTable[earlier].object : nullptr;
                if (mConstants[CONST_ALPHA].object != object) {
                    const sShader2* shaders = sShader2::getInstance();
                    bindObject(CONST_ALPHA, object,
                               sShader2::choiceWord(kAlphaSlotId, shaders ? shaders->getObjectId(earlier) : earlier));
                }
            }
            mState.program = program;
            const ShaderSnapshot* snapshot = makeSnapshot(snapshotFlags & ~(SF_CONSTANTS_CHANGED | SF_FETCH_PROGRAM));
            made.snapshot = snapshot;
        }
    }
    mState = saved;
    mConstants[CONST_ALPHA] = savedAlpha;
    mConstants[CONST_ALPHA_TEST] = savedAlphaTest;
    mFlags = savedFlags;
    if (!made.snapshot) return false;
    *cache = made;
    return true;
}

template <class KeyOf>
void cDraw::appendDepthCopies(u32 first, u32 end, const DepthCopyRecords& records, KeyOf key) {
    // Every record of the draw is copied, or none.
    if (end - first > mMaxTag - mTagNum) {
        ++mRefused;
        return;
    }
    for (u32 i = first; i < end; ++i) {
        const SortEntry entry = mpList[i];
        const u32 kind = kindOf(entry.record);
        if (kind > KIND_DRAW_INDEXED_INSTANCED) continue;
        auto* copy = static_cast<DrawRecord*>(allocCommand(sizeof(DrawRecord)));
        if (!copy) return;
        *copy = *reinterpret_cast<const DrawRecord*>(entry.record);
        copy->header = makeHeader(kind);
        copy->target = records.target;
        copy->renderState = records.renderState;
        copy->snapshot = records.snapshot;
        mpList[mTagNum++] = SortEntry{key(entry.key), &copy->header};
    }
}

bool cDraw::appendCopy(const u32* record, u32 key, bool ok, u32 slot) {
    u32* copy = nullptr;
    const u32 kind = kindOf(record);
    if (ok && kind <= KIND_DRAW_INDEXED_INSTANCED) {
        auto* draw = static_cast<DrawRecord*>(allocCommand(sizeof(DrawRecord)));
        if (draw) {
            *draw = *reinterpret_cast<const DrawRecord*>(record);
            draw->header = makeHeader(kind);
            draw->target = mState.targetRecord;
            draw->renderState = mState.renderStateRecord;
            draw->snapshot = mState.snapshot;
            copy = &draw->header;
        }
    } else {
        copy = static_cast<u32*>(allocCommand(16));
        if (copy) *copy = makeHeader(KIND_NOTHING);
    }
    if (!copy) return false;
    mpList[slot] = SortEntry{key, copy};
    return true;
}

void cDraw::applyMaterialPasses() {
    nDraw::Material* material = mpMaterial;
    if ((mFlags & CTX_MULTI_PASS) && material && mpList) {
        const u32 start = mEntriesAtMaterial;
        const u32 n = mTagNum - start;
        const u32 end = mLogPosition;
        mLogCursor = end;
        for (u32 pass = 0; pass + 1 < mMaterialPasses; ++pass) {
            if (!material->setupPass(this, pass)) continue;
            if (n > mMaxTag - mTagNum) {
                // No room for the copies: the pass is left out.
                ++mRefused;
                material->endPass(this);
                continue;
            }
            pushState(false);
            // The walk runs the recorder, which must not log over the entries
            // it is replaying.
            mFlags &= ~CTX_MULTI_PASS;
            const u32 base = mTagNum;
            const u32 scenePass = mState.passWord & 0x1F;
            u32 lastPosition = ~0u;
            bool lastOk = false;
            for (u32 i = n; i-- > 0;) {
                const SortEntry entry = mpList[start + i];
                const u32 position = std::min(logPositionOf(entry.record), end);
                rewindLog(position);
                if (position != lastPosition || !lastOk) {
                    lastOk = recordState();
                    lastPosition = position;
                }
                appendCopy(entry.record, scenePass << 27 | (entry.key & 0x7FFFFFFu), lastOk, base + i);
            }
            mTagNum = base + n;
            // Forward again, so that the next pass replays the same changes.
            forwardLog(end);
            mFlags |= CTX_MULTI_PASS;
            popState(false);
            material->endPass(this);
        }
    }
    mFlags &= ~(CTX_SINGLE_PASS | CTX_SUSPENDED | CTX_MULTI_PASS);
    mpMaterial = nullptr;
}

// The state objects the view side (clears and copies) looks up.
template const nDraw::BlendState* cDraw::stateObject<nDraw::BlendState>(u32, u32) const;
template const nDraw::DepthStencilState* cDraw::stateObject<nDraw::DepthStencilState>(u32, u32) const;
template const nDraw::RasterizerState* cDraw::stateObject<nDraw::RasterizerState>(u32, u32) const;
