#pragma once
// Recording into a draw context in tests: a context whose every commit finds
// a program (no shader package needed), a sort list for it, and the records
// of a sorted list in replay order with their kinds.
#include <memory>
#include <vector>

#include "engine/render/cDraw.h"
#include "engine/render/sRender.h"

namespace testsupport {

class ProgramDraw : public cDraw {
public:
    ProgramDraw() {
        program.objects = objects;
        program.objectNum = 0;
    }
    // The constants the program reads (at most 8).
    void reads(std::initializer_list<u32> indices) {
        program.objectNum = 0;
        for (u32 i : indices) objects[program.objectNum++] = i;
    }
    sShader2::ShaderRecord program{};
    u32 objects[8] = {};
    // Off: every commit fails as it does without a shader package.
    bool found = true;
    u32 fetches = 0;

protected:
    const sShader2::ShaderRecord* fetchProgram(sShader2::InputRecord*, u32) override {
        ++fetches;
        return found ? &program : nullptr;
    }
};

// A sort list of `entries` entries (and its scratch half) for cDraw::begin.
struct DrawList {
    explicit DrawList(u32 entries) : memory(2 * static_cast<size_t>(entries)) {}
    void begin(cDraw* draw) { draw->begin(memory.data(), static_cast<u32>(memory.size())); }
    std::vector<cDraw::SortEntry> memory;
};

// The records of a list in replay order, branches walked in place.
inline void walk(const cDraw::SortEntry* list, u32 count, std::vector<const u32*>* out) {
    for (u32 i = 0; i < count; ++i) {
        const u32* record = list[i].record;
        out->push_back(record);
        if (cDraw::kindOf(record) == cDraw::KIND_BRANCH) {
            const auto* branch = reinterpret_cast<const cDraw::BranchRecord*>(record);
            walk(branch->entries, branch->count, out);
        }
    }
}

inline const cDraw::DrawRecord* asDraw(const u32* record) {
    return reinterpret_cast<const cDraw::DrawRecord*>(record);
}

}  // namespace testsupport
