#pragma once
// rOccluder ("occ"): a set of occluder quads that the stage code hands to the
// occluder system (sOccluder::setOccluder), which uses every quad of it.
//
// File (little-endian, no padding): the tag "OCC\0" (4F 43 43 00), u16
// version 3411, two reserved bytes (written 0, ignored), u32 quad count N,
// then N records of 65 bytes: u8 mActive, then the four corners, each four
// f32 (x, y, z, w). Corners are in world space, in order around the quad;
// only x, y and z count, w is carried as it was read.
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

// Moves the fourth corner along the plane normal of the first three so that
// it lies in their plane. A degenerate normal (first three corners
// collinear or coincident) is used unnormalised and moves the corner by a
// negligible amount; no division by zero. Only x, y and z of quad[3] change.
void fitOccluderQuad(KzVector3 quad[4]);

class rOccluder : public cResource {
    KZ_DTI_DECLARE(rOccluder)
public:
    static constexpr u32 TAG = 0x0043434F;  // "OCC\0" read as a little-endian word
    static constexpr u16 VERSION = 3411;
    static constexpr u32 HEADER_SIZE = 12;
    static constexpr u32 RECORD_SIZE = 65;

    // One quad of the set.
    class cQuad : public KzObject {
        KZ_DTI_DECLARE(cQuad)
    public:
        cQuad();
        ~cQuad() override;
        bool isValid() override { return true; }
        void createProperty(KzPropertyList* list) override;
        // The "fitting" editor action.
        virtual void fitQuad();

        KzVector3 mQuad[4];
        // Stored and saved with the quad; the occlusion uses every quad.
        bool mActive = true;
    };

    rOccluder();
    ~rOccluder() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "occ"; }
    // Replaces the quads as a whole. A wrong tag or version, or a quad count
    // the stream cannot hold (short records), fails and keeps the previous
    // quads.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    u32 getOccluderCount() const { return mOccluderCount; }
    cQuad* getOccluder(u32 index) const { return index < mOccluderCount ? &mpOccluder[index] : nullptr; }
    // Replaces the quads by `count` default quads; false (and nothing
    // changed) when the block cannot be had.
    bool resize(u32 count);

    u32 mOccluderCount = 0;
    cQuad* mpOccluder = nullptr;

private:
    KzObject* getOccluderObject(u32 index) { return getOccluder(index); }
    u32 getOccluderObjectCount() const { return mOccluderCount; }
};
