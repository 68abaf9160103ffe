#pragma once
// How the scene's queries write into a draw context: constant blocks of
// their own size in command memory, shader switches set to one of their
// variant objects, and the view test of a listed unit. Internal to the
// scene's query files.
#include <algorithm>
#include <cstring>

#include "engine/render/cDraw.h"
#include "engine/render/sShader2.h"
#include "engine/unit/cUnit.h"

namespace scenedraw {

inline bool hasView(const cUnit* unit, u32 view) { return view < 10 && ((unit->getDrawView() >> view) & 1) != 0; }

// Points a switch at one of its variant objects, with the binding word the
// shader system itself gives a slot: its own index for its own object, the
// choice form for another; nothing for a switch the package lacks (index 0).
inline void setVariant(cDraw* draw, u32 slot, u32 variant) {
    if (!slot) return;
    const sShader2* shaders = sShader2::getInstance();
    if (!shaders || slot >= shaders->getObjectNum() || variant >= shaders->getObjectNum()) {
        draw->bindObject(slot, nullptr, variant);
        return;
    }
    const u32 word = variant == slot ? slot & 0xFFFu
                                     : sShader2::choiceWord(shaders->getObjectId(slot), shaders->getObjectId(variant));
    draw->bindObject(slot, shaders->getObject(variant).object, word);
}

// The default variant (the switch's own object) or the "on" variant; a
// switch without an "on" variant stays at its default.
inline void setSwitch(cDraw* draw, u32 slot, u32 onVariant, bool on) {
    setVariant(draw, slot, on && onVariant ? onVariant : slot);
}

// A texture bound to an object the package has.
inline void setTexture(cDraw* draw, u32 index, nDraw::Texture* texture) {
    if (index) draw->setTexture(index, texture);
}

// A new block of `count` floats in command memory, bound to the entry. The
// block is sized by what is written, never by the entry's descriptor alone.
inline void writeBlock(cDraw* draw, u32 index, const f32* values, u32 count) {
    if (!index) return;
    auto* block = static_cast<f32*>(draw->allocCommand(count * 4));
    if (!block) return;
    std::memcpy(block, values, count * 4);
    draw->bindObject(index, block, draw->getConstant(index).extra);
}

// The same over the package's default values of the block (when the
// package describes it), the first `count` floats replaced.
inline void writeBlockOverDefaults(cDraw* draw, u32 index, const f32* values, u32 count) {
    if (!index) return;
    const sShader2* shaders = sShader2::getInstance();
    const rShader2::Object* o = shaders ? shaders->getDescriptor(index & 0xFFF) : nullptr;
    const bool described = o && o->kind() == rShader2::KIND_CONSTANT_BUFFER && o->data;
    const u32 words = std::max(count, described ? o->dataWords : 0u);
    auto* block = static_cast<u8*>(draw->allocCommand(words * 4));
    if (!block) return;
    if (described) std::memcpy(block, o->data, o->dataWords * 4);
    std::memcpy(block, values, count * 4);
    draw->bindObject(index, block, draw->getConstant(index).extra);
}

}  // namespace scenedraw
