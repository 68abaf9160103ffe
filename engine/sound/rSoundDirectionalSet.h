#pragma once
// rSoundDirectionalSet ("sdsr"): directional curves, each a gain over a
// position from 0 (ahead) to 1 (behind), found by curve id through a u16 id
// map.
//
// File (little-endian): "SDSR", u32 version 1, u32 entry count, u32 curve
// count; 8-byte entries (curve id, file offset of its curve record or -1);
// 16-byte curve records (point count, value at 0, value at 1, file offset of
// its points or -1); the points (position, value). Every offset must land on
// a record or lie inside the file and every id must fit the map's 16 bits;
// a refused file keeps the old curves.
#include <vector>

#include "engine/resource/cResource.h"

class rSoundDirectionalSet : public cResource {
    KZ_DTI_DECLARE(rSoundDirectionalSet)
public:
    static constexpr u32 VERSION = 1;

    struct Point {
        f32 position;
        f32 value;
    };
    struct Curve {
        f32 value0 = 0.0f;
        f32 value1 = 0.0f;
        bool hasPoints = false;  // the file's points offset was not -1
        std::vector<Point> points;
    };
    struct Entry {
        u32 id = 0;
        s32 curve = -1;  // index into the curves
    };

    rSoundDirectionalSet();

    const char* getExtension() override { return "sdsr"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    // The value of curve `id` at a position; 1.0 (no change of gain) for an
    // id without a curve.
    f32 getValue(u32 id, f32 position) const;
    u32 getIdMapLength() const { return static_cast<u32>(mIdMap.size()); }
    u32 getEntryNum() const { return static_cast<u32>(mEntries.size()); }

private:
    std::vector<Entry> mEntries;
    std::vector<Curve> mCurves;
    std::vector<u16> mIdMap;
};
