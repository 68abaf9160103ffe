// Loads arbitrary bytes as a graph patch ("gpt"), updates its root filter
// (pulls through loops and shared inputs must stay bounded) and saves and
// loads it again to as many components: no crash, no read out of bounds.
// With GPT_SEED_DIR set, writes seeds there first, saved by the patch's own
// writer: a filter fed by a variable, and a filter over arithmetic that
// feeds itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/render/nGraphComponent.h"
#include "engine/render/rGraphPatch.h"

namespace {

using namespace nGraphComponent;

template <class T>
T* addGptComponent(Graph& g) {
    return static_cast<T*>(g.add(&T::DTI));
}

void joinGpt(Graph& g, Base* consumer, Pin& input, Base* producer, Pin& output) {
    addGptComponent<Edge>(g)->connect(consumer, &input, producer, &output);
}

std::vector<u8> saveGpt(rGraphPatch& patch) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!patch.save(&out)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

void writeGptSeeds(const char* dir) {
    rGraphPatch simple;
    {
        Graph& g = simple.getGraph();
        auto* filter = addGptComponent<Filter>(g);
        auto* variable = addGptComponent<Variable>(g);
        variable->mValue = Value::ofF32(0.5f);
        joinGpt(g, filter, filter->mInputColor, variable, variable->mOutput);
        addGptComponent<Color>(g);
    }
    rGraphPatch loop;
    {
        Graph& g = loop.getGraph();
        auto* filter = addGptComponent<Filter>(g);
        auto* self = addGptComponent<Sub>(g);
        auto* five = addGptComponent<Variable>(g);
        five->mValue = Value::ofS32(5);
        joinGpt(g, self, self->mInputB, five, five->mOutput);
        joinGpt(g, filter, filter->mInputColor, self, self->mOutput);
        joinGpt(g, self, self->mInputA, self, self->mOutput);
        auto* sum = addGptComponent<Add>(g);
        joinGpt(g, sum, sum->mInputA, five, five->mOutput);
        joinGpt(g, sum, sum->mInputB, five, five->mOutput);
    }
    const struct {
        const char* name;
        std::vector<u8> bytes;
    } seeds[] = {{"simple.gpt", saveGpt(simple)}, {"loop.gpt", saveGpt(loop)}};
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f);
            std::fclose(f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("GPT_SEED_DIR")) writeGptSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    KzMemoryStream in(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rGraphPatch patch;
    if (!patch.load(&in)) return 0;
    patch.getGraph().update(1.0f / 30.0f);
    const std::vector<u8> saved = saveGpt(patch);
    if (saved.empty()) return 0;
    KzMemoryStream again(const_cast<u8*>(saved.data()), static_cast<u32>(saved.size()), KzMemoryStream::MODE_READ);
    rGraphPatch copy;
    if (!copy.load(&again) || copy.getGraph().getCount() != patch.getGraph().getCount()) std::abort();
    return 0;
}
