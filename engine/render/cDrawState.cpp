// cDraw: the state block, copy-on-write constants, materials, the state
// commit and the recording of draws; the least of the targets and views that
// the frame and the movie unit record through.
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
#include "engine/render/nDrawState.h"
#include "engine/render/nDrawTexture.h"

namespace {

constexpr u32 roundUp(u32 value, u32 unit) { return (value + unit - 1) / unit * unit; }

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

const rShader2::Object* descriptorOf(u32 index) {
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
}

u32 cDraw::descriptorWords(u32 index) const {
    const rShader2::Object* o = descriptorOf(index);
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
    u32* block = static_cast<u32*>(allocCommand(roundUp(words * 4, 16)));
    if (!block) {
        // Nothing changed: the log entry goes again.
        if ((mFlags & CTX_MULTI_PASS) && mLogPosition) --mLogPosition;
        return nullptr;
    }
    const rShader2::Object* o = descriptorOf(index);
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

template <class T>
const T* cDraw::stateObject(u32 index, u32 kind) const {
    const rShader2::Object* o = descriptorOf(index);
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
        const u32 id = ((shaders ? shaders->getObjectId(index) : index) ^ 0x84F11000u) & ~0xFFFu;
        return ConstantEntry{object, id | index};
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
    const rShader2::Object* technique = descriptorOf(s.techniqueId);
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
        s.backFaceRenderState = nullptr;
        s.backFaceSnapshot = nullptr;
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
    if (s.target.targetWord & TARGET_CHANGED) {
        auto* record = static_cast<TargetRecord*>(allocCommand(sizeof(TargetRecord)));
        if (!record) return false;
        s.target.targetWord &= ~TARGET_CHANGED;
        record->target = s.target;
        s.targetRecord = record;
        s.backFaceTarget = nullptr;
    }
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

    // Depth pre-pass copies of the draws made since the commit.
    const StateBlock& s = mState;
    const nDraw::DepthStencilState* ds = s.renderState.depthStencil;
    if (!s.sceneDepth || !(s.renderFlags & RENDER_DEPTH_PREPASS) || !ds || (ds->getWordA() & 3) != 3) return;
    // The draw scene's pass targets come with the draw scene; without one
    // the remembered scene views are the targets.
    if (s.scene || mEntriesAtCommit >= mTagNum) return;
    const u32 binding = (s.target.targetWord >> 4) & 0xFFF;
    u32 copyPass;
    switch (s.passWord & 0x1F) {
        case 11:
        case 12:
            if (!(binding & 0x1)) return;
            copyPass = 3;
            break;
        case 15:
        case 16:
            if (!(binding & 0x2)) return;
            copyPass = (s.passWord & 0x1F) == 15 ? 15 : 17;
            break;
        default: return;  // pass 20 needs the draw scene's attributes
    }
    const u32 first = mEntriesAtCommit, end = mTagNum;
    if (end - first > mMaxTag - mTagNum) {
        ++mRefused;
        return;
    }

    // The blend state by the stencil use of the depth-stencil state.
    const nDraw::DepthStencilState::Desc& desc = ds->getDesc();
    u32 blendEntry = 382, stencilValue = s.renderState.stencilWord & 0xFF;
    if ((desc.word0 & 0x40) && ((desc.word0 >> 15) & 0xFF)) {
        switch (desc.word1 & 0xF) {
            case 1: blendEntry = 378; break;
            case 2: blendEntry = 363; break;
            case 3:
            case 6:
                blendEntry = 379;
                stencilValue = 1;
                break;
            case 4:
            case 7:
                blendEntry = 380;
                stencilValue = 1;
                break;
            case 5:
                blendEntry = 381;
                stencilValue = 255;
                break;
            default: break;
        }
    }

    // Record under a copy of the state, then put everything back.
    const StateBlock saved = mState;
    const ConstantEntry savedAlpha = mConstants[CONST_ALPHA];
    const ConstantEntry savedAlphaTest = mConstants[CONST_ALPHA_TEST];
    const u32 savedFlags = mFlags;
    mFlags &= ~CTX_MULTI_PASS;
    TargetGroup& t = mState.target;
    t.color[0] = s.sceneColor;
    t.color[1] = t.color[2] = t.color[3] = nullptr;
    t.depth = s.sceneDepth;
    t.targetWord = 1 | TARGET_CHANGED;
    mState.renderState.blend = stateObject<nDraw::BlendState>(blendEntry, rShader2::KIND_BLEND);
    mState.renderState.stencilWord = (mState.renderState.stencilWord & ~0xFFu) | stencilValue | STENCIL_CHANGED;
    const nDraw::Texture* texture = s.sceneColor ? s.sceneColor->getTexture() : nullptr;
    mState.decodeMode = texture ? texture->getDecodeMode() : 13;
    mState.stateFlags |= SF_CONSTANTS_CHANGED | SF_FETCH_PROGRAM;
    bool ok = recordState();
    if (ok) {
        // The alpha-test constant of depth-only copies: {r, stencil value /
        // 255, the bias of pass 3, scale, alpha factor}.
        const u32 sf = mState.stateFlags;
        const f32 r = (sf & SF_ALPHA_TEST) ? static_cast<f32>((sf >> 11) & 0xFF) / 255.0f : 0.0f;
        const f32 values[5] = {r, static_cast<f32>(stencilValue) / 255.0f, copyPass == 3 ? 0.00790625f : 0.0f,
                               1.0f / (1.001f - r), mState.alphaFactor};
        u32* block = writeConstant(CONST_ALPHA_TEST);
        if (block) std::memcpy(block, values, sizeof(values));
        const ShaderSnapshot* snapshot = block ? makeSnapshot(mState.snapshot->stateFlags) : nullptr;
        ok = snapshot != nullptr;
        mState.snapshot = snapshot;
    }
    for (u32 i = first; ok && i < end; ++i) {
        const SortEntry entry = mpList[i];
        if (kindOf(entry.record) > KIND_DRAW_INDEXED_INSTANCED) continue;
        const u32 key = copyPass << 27 | (((entry.key >> 5) + (s.selector >> 5)) & 0x7FFFFFFu);
        if (appendCopy(entry.record, key, true, mTagNum)) ++mTagNum;
    }
    mState = saved;
    mConstants[CONST_ALPHA] = savedAlpha;
    mConstants[CONST_ALPHA_TEST] = savedAlphaTest;
    mFlags = savedFlags;
    // A second draw() without a commit copies nothing again.
    mEntriesAtCommit = mTagNum;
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

// ---- targets and views ----

void cDraw::selectRenderTarget(u32 pass, bool force) {
    if (!force && (mState.passWord & 0x1F) == (pass & 0x1F)) return;
    setPass(pass);
}

void cDraw::writeViewport() {
    const TargetGroup& t = mState.target;
    if (!t.width || !t.height) return;
    const bool half = ((t.targetWord >> 4) & 0x20) != 0;
    const s32* v = half ? t.halfViewport : t.viewport;
    const f32 w = static_cast<f32>(v[2] - v[0]);
    const f32 h = static_cast<f32>(v[3] - v[1]);
    if (w == 0.0f || h == 0.0f) return;
    u32* block = writeConstant(CONST_VIEWPORT);
    if (!block) return;
    const f32 W = t.width, H = t.height;
    const f32 values[10] = {2.0f * static_cast<f32>(v[0]) / w + 1.0f,
                            -(2.0f * static_cast<f32>(v[1]) / h + 1.0f),
                            w / (2.0f * W),
                            -h / (2.0f * H),
                            W,
                            H,
                            1.0f / W,
                            1.0f / H,
                            1.0f / w,
                            1.0f / h};
    std::memcpy(block, values, sizeof(values));
}

void cDraw::setViewport(const s32 rect[4]) {
    TargetGroup& t = mState.target;
    if (std::memcmp(t.viewport, rect, sizeof(t.viewport)) == 0) return;
    for (u32 i = 0; i < 4; ++i) {
        t.viewport[i] = rect[i];
        t.halfViewport[i] = rect[i] / 2;
    }
    t.targetWord |= TARGET_CHANGED;
    writeViewport();
}

void cDraw::setRenderTarget(nDraw::RenderTargetView* color, nDraw::DepthStencilView* depth, u32 flags) {
    TargetGroup& t = mState.target;
    if (t.color[0] == color && t.depth == depth && (t.targetWord & 7) == 1 && ((t.targetWord >> 4) & 0xFFF) == flags)
        return;
    if (flags & 0x43) {
        mState.sceneColor = color;
        mState.sceneDepth = depth;
    }
    t.color[0] = color;
    t.color[1] = t.color[2] = t.color[3] = nullptr;
    t.depth = depth;
    t.targetWord = 1 | (flags & 0xFFF) << 4 | TARGET_CHANGED;
    if (color) color->markUsed();
    if (depth) depth->markUsed();
    const nDraw::Texture* texture = color ? color->getTexture() : nullptr;
    const u32 decode = texture ? texture->getDecodeMode() : 13;
    if (decode != mState.decodeMode) {
        mState.decodeMode = decode;
        mState.stateFlags |= SF_FETCH_PROGRAM;
    }
    const u32 width = color ? color->getWidth() : depth ? depth->getWidth() : 0;
    const u32 height = color ? color->getHeight() : depth ? depth->getHeight() : 0;
    t.width = static_cast<u16>(width);
    t.height = static_cast<u16>(height);
    writeViewport();
}

void cDraw::setView(const KzMatrix& view, const KzMatrix& projection, const s32 viewport[4], f32 value) {
    setViewport(viewport);
    if (u32* block = writeConstant(CONST_VIEW)) {
        f32* f = reinterpret_cast<f32*>(block);
        const KzMatrix viewProjection = view * projection;
        std::memcpy(f, &viewProjection, 64);
        // The camera position is the view's inverse translation: -t * R^T.
        for (u32 c = 0; c < 3; ++c)
            f[16 + c] = -(view.m[3][0] * view.m[c][0] + view.m[3][1] * view.m[c][1] + view.m[3][2] * view.m[c][2]);
        f[19] = projection.m[2][2] != 0.0f ? projection.m[3][2] / projection.m[2][2] : 0.0f;
        for (u32 r = 0; r < 3; ++r) f[20 + r] = -view.m[r][2];
        f[23] = value;
        std::memcpy(f + 28, &view, 64);
        std::memcpy(f + 60, &projection, 64);
        for (u32 c = 0; c < 3; ++c) mState.cameraPosition[c] = f[16 + c];
    }
    const bool mirrored = projection.m[2][2] < 0.0f;
    u32& stencil = mState.renderState.stencilWord;
    if (((stencil & STENCIL_MIRROR) != 0) != mirrored) stencil = (stencil ^ STENCIL_MIRROR) | STENCIL_CHANGED;
    if (mState.renderFlags & RENDER_OCCLUSION) selectOccluderView(view, projection);
}

void cDraw::clear(u32 flags, const f32 color[4], f32 depth, u32 stencil) {
    if (mState.keyRangeEnable) {
        const u32 rotated = mState.passWord >> 5 | mState.passWord << 27;
        if (rotated < mState.keyRangeMin || rotated >= mState.keyRangeMax) return;
    }
    if (!pushState(false)) return;
    static constexpr u32 kPassByViews[5] = {1, 1, 14, 15, 16};
    setTechnique(0xA583BA55u, kPassByViews[std::min(mState.target.targetWord & 7, 4u)]);
    setInputLayout(0, 0x7FA75002u);
    const u32 views = flags & 0xF;
    const u32 blendEntry = views == 0 ? 377 : views == 15 ? 363 : 449 + views;
    const u32 depthEntry = (flags & 0x10) ? 418 : (flags & 0x20) ? 422 : 414;
    if (!(flags & 0x10) && (flags & 0x20))
        mState.renderState.stencilWord = (mState.renderState.stencilWord & ~0xFFu) | (stencil & 0xFF) | STENCIL_CHANGED;
    mState.renderState.blendFactor = kDefaultBlendFactor;
    setRenderStates(stateObject<nDraw::BlendState>(blendEntry, rShader2::KIND_BLEND),
                    stateObject<nDraw::DepthStencilState>(depthEntry, rShader2::KIND_DEPTH_STENCIL),
                    stateObject<nDraw::RasterizerState>(423, rShader2::KIND_RASTERIZER));
    mState.stateFlags &= ~SF_ALPHA_TEST;
    setPrimitiveKind(4);
    commitState();
    if (f32* quad = static_cast<f32*>(allocVertices(4, 28))) {
        static constexpr f32 kCorners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
        for (u32 v = 0; v < 4; ++v) {
            f32* out = quad + v * 7;
            out[0] = kCorners[v][0];
            out[1] = kCorners[v][1];
            out[2] = depth;
            std::memcpy(out + 3, color, 16);
        }
        auto* record = static_cast<ClearRecord*>(allocCommand(sizeof(ClearRecord)));
        if (record) {
            record->header = makeHeader(KIND_CLEAR);
            record->flags = flags;
            record->depth = depth;
            record->stencil = stencil;
            std::memcpy(record->color, color, 16);
            record->quad = reinterpret_cast<const DrawRecord*>(mpList[mTagNum - 1].record);
            mpList[mTagNum - 1].record = &record->header;
        } else {
            --mTagNum;
        }
    }
    draw();
    popState(false);
}
