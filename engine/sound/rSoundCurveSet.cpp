#include "engine/sound/rSoundCurveSet.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzBufferedWriter.h"
#include "engine/sound/SoundDataBytes.h"

KZ_DTI_DEFINE(rSoundCurveSet, cResource, 0, 0);

namespace {

constexpr u8 kCurveSetTag[4] = {'S', 'C', 'S', 'R'};
constexpr u32 kCurveHead = 28;

}  // namespace

rSoundCurveSet::rSoundCurveSet() { mAttr = 0x12; }

bool rSoundCurveSet::load(KzStream* stream) {
    std::vector<u8> file;
    if (!nSoundData::readWhole(stream, file) || file.size() < 16) return false;
    const u8* data = file.data();
    const u64 size = file.size();
    if (std::memcmp(data, kCurveSetTag, 4) != 0 || nSoundData::getU32(data + 4) != VERSION) return false;
    const u32 entryNum = nSoundData::getU32(data + 8);
    const u32 curveNum = nSoundData::getU32(data + 12);
    const u64 offsetTable = 16 + u64{entryNum} * 8;
    if (offsetTable + u64{curveNum} * 4 > size) return false;

    std::vector<Entry> entries(entryNum);
    for (u32 i = 0; i < entryNum; ++i) {
        const u8* record = data + 16 + u64{i} * 8;
        entries[i].unused = nSoundData::getS16(record);
        for (u32 c = 0; c < 3; ++c) {
            const s16 curve = nSoundData::getS16(record + 2 + 2 * c);
            if (curve >= 0 && static_cast<u32>(curve) >= curveNum) return false;
            entries[i].curve[c] = curve;
        }
    }
    std::vector<Curve> curves(curveNum);
    for (u32 i = 0; i < curveNum; ++i) {
        const u64 at = nSoundData::getU32(data + offsetTable + u64{i} * 4);
        if (at + kCurveHead > size) return false;
        const u8* head = data + at;
        const u64 counts[2] = {nSoundData::getU32(head), nSoundData::getU32(head + 4)};
        if (at + kCurveHead + (counts[0] + counts[1]) * 8 > size) return false;
        Curve& curve = curves[i];
        curve.maxDistance = nSoundData::getF32(head + 8);
        curve.zeroValue[0] = nSoundData::getF32(head + 12);
        curve.zeroValue[1] = nSoundData::getF32(head + 16);
        curve.maxValue[0] = nSoundData::getF32(head + 20);
        curve.maxValue[1] = nSoundData::getF32(head + 24);
        const u8* point = head + kCurveHead;
        for (u32 e = 0; e < 2; ++e) {
            curve.points[e].resize(counts[e]);
            for (Point& p : curve.points[e]) {
                p.fraction = nSoundData::getF32(point);
                p.value = nSoundData::getF32(point + 4);
                point += 8;
            }
            for (size_t k = 1; k < curve.points[e].size(); ++k)
                if (!(curve.points[e][k - 1].fraction <= curve.points[e][k].fraction)) curve.ascending[e] = false;
        }
    }
    mEntries.swap(entries);
    mCurves.swap(curves);
    mLoaded = true;
    return true;
}

bool rSoundCurveSet::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, 4096);
    writer.write(kCurveSetTag, 4);
    writer.writeU32(VERSION);
    writer.writeU32(getEntryNum());
    writer.writeU32(getCurveNum());
    for (const Entry& entry : mEntries) {
        writer.writeS16(entry.unused);
        for (s16 curve : entry.curve) writer.writeS16(curve);
    }
    u32 at = 16 + getEntryNum() * 8 + getCurveNum() * 4;
    for (const Curve& curve : mCurves) {
        writer.writeU32(at);
        at += kCurveHead + static_cast<u32>(curve.points[0].size() + curve.points[1].size()) * 8;
    }
    for (const Curve& curve : mCurves) {
        writer.writeU32(static_cast<u32>(curve.points[0].size()));
        writer.writeU32(static_cast<u32>(curve.points[1].size()));
        writer.writeF32(curve.maxDistance);
        writer.writeF32(curve.zeroValue[0]);
        writer.writeF32(curve.zeroValue[1]);
        writer.writeF32(curve.maxValue[0]);
        writer.writeF32(curve.maxValue[1]);
        for (const std::vector<Point>& points : curve.points)
            for (const Point& p : points) {
                writer.writeF32(p.fraction);
                writer.writeF32(p.value);
            }
    }
    writer.flush();
    return true;
}

f32 rSoundCurveSet::evaluate(u32 entry, u32 column, f32 distance, s32 direction) const {
    if (!mLoaded || entry >= mEntries.size()) return 1.0f;
    const s16 curve = mEntries[entry].curve[column];
    if (curve < 0) return 1.0f;
    return evaluateCurve(mCurves[curve], distance, direction);
}

f32 rSoundCurveSet::evaluateCurve(const Curve& curve, f32 distance, s32 direction) {
    const u32 element = direction >= 2048 ? 1 : 0;
    if (!(distance < curve.maxDistance)) return curve.maxValue[element];
    const f32 r = distance / curve.maxDistance;
    Point lower{0.0f, curve.zeroValue[element]};
    Point upper{1.0f, curve.maxValue[element]};
    const std::vector<Point>& points = curve.points[element];
    if (curve.ascending[element]) {
        // The first point above r closes the segment; the one before opens it.
        const auto above = std::upper_bound(points.begin(), points.end(), r,
                                            [](f32 value, const Point& p) { return value < p.fraction; });
        if (above != points.end()) upper = *above;
        if (above != points.begin()) lower = *(above - 1);
    } else {
        for (const Point& p : points) {
            if (p.fraction > r) {
                upper = p;
                break;
            }
            lower = p;
        }
    }
    // Points out of order can meet at one fraction: the lower point holds.
    if (!(upper.fraction != lower.fraction)) return lower.value;
    return lower.value + (r - lower.fraction) / (upper.fraction - lower.fraction) * (upper.value - lower.value);
}
