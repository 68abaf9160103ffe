#pragma once
// rGraphPatch ("gpt"): one graph of graph components, read from and written
// to a file.
//
// File (little-endian): "GPT\0" (0x00545047), version 0x00090428, N
// components, E edge components among them; then N entries (u32 class id and
// an image as large as the class's object size in this build); then E edge
// records {consumer id, input pin id, producer id, output pin id}, one per
// edge component in list order (16 zero bytes for an edge not joined).
//
// An image holds no object memory: the component's serialisable reflected
// values are encoded one after the other in the order of its property list
// (scalars and colours by their bytes, variables as two words, oscillators
// field by field, resource references as a class id and a path), padded
// with zeros to the class's size. Ids and edge records are those of the
// format; the sizes are this build's.
#include "engine/render/nGraphComponent.h"
#include "engine/resource/cResource.h"

class rGraphPatch : public cResource {
    KZ_DTI_DECLARE(rGraphPatch)
public:
    static constexpr u32 MAGIC = 0x00545047;
    static constexpr u32 VERSION = 0x00090428;
    static constexpr u32 HEADER_SIZE = 16;
    static constexpr u32 EDGE_RECORD_SIZE = 16;

    rGraphPatch();
    ~rGraphPatch() override;

    const char* getExtension() override { return "gpt"; }
    bool createNew() override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    nGraphComponent::Graph& getGraph() { return mGraph; }

    // The image of a component (size bytes) and back.
    static void encode(nGraphComponent::Base* component, u8* image, u32 size);
    static void decode(nGraphComponent::Base* component, const u8* image, u32 size);

private:
    nGraphComponent::Graph mGraph;
};
