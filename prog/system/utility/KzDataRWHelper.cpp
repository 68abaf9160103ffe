#include "prog/system/utility/KzDataRWHelper.h"

#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzFatalError.h"
#include "prog/system/utility/float16.h"

namespace KzDataRWHelper {

namespace {
constexpr const char* kFile = "KzDataRWHelper";
}

void writeUnitFloat(KzBufferedWriter* w, f32 v) {
    KZ_ASSERT_AT(kFile, 20, std::fabs(v) <= 1.0f, "KzMath::absf(d.v_) <= 1.0");
    w->writeU8(static_cast<u8>(static_cast<s8>(v * 100.0f)));
}

f32 readUnitFloat(KzBufferedReader* r) {
    const f32 ret = static_cast<s8>(r->readU8()) * 0.01f;
    KZ_ASSERT_AT(kFile, 30, std::fabs(ret) <= 1.0f, "KzMath::absf(ret) <= 1.0f");
    return ret;
}

void writeFixedFloat(KzBufferedWriter* w, f32 v) {
    KZ_ASSERT_AT(kFile, 40, std::fabs(v) < 32769.0f, "KzMath::absf(d.v_) < 32769.0f");
    const s32 whole = static_cast<s32>(v);  // toward zero
    w->writeU16(static_cast<u16>(whole));
    w->writeU8(static_cast<u8>(static_cast<s8>((v - static_cast<f32>(whole)) * 100.0f)));
}

f32 readFixedFloat(KzBufferedReader* r) {
    const s16 whole = r->readS16();
    const s8 hundredths = static_cast<s8>(r->readU8());
    const f32 ret = static_cast<f32>(whole) + hundredths * 0.01f;
    KZ_ASSERT_AT(kFile, 50, std::fabs(ret) < 32769.0f, "KzMath::absf(ret) < 32769.0f");
    return ret;
}

void writeHalfVector3(KzBufferedWriter* w, const KzVector3& v) {
    w->writeU16(packFloat16(v.x));
    w->writeU16(packFloat16(v.y));
    w->writeU16(packFloat16(v.z));
}

KzVector3 readHalfVector3(KzBufferedReader* r) {
    const f32 x = unpackFloat16(r->readU16());
    const f32 y = unpackFloat16(r->readU16());
    const f32 z = unpackFloat16(r->readU16());
    return {x, y, z, 0.0f};
}

}  // namespace KzDataRWHelper
