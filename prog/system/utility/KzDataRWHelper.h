#pragma once
// Compact numbers of the game's data: unit floats in one byte, fixed floats
// in three, vectors as three 16-bit network floats. Little-endian through the
// engine's buffered writer and reader.
#include "engine/core/KzVector3.h"

class KzBufferedWriter;
class KzBufferedReader;

namespace KzDataRWHelper {

// |v| <= 1: one signed byte of v x 100.
void writeUnitFloat(KzBufferedWriter* w, f32 v);
f32 readUnitFloat(KzBufferedReader* r);
// |v| < 32769: the integer part's low 16 bits, then a signed byte of the
// hundredths. Values between 32767 and 32769 wrap and read back negative;
// peers read them that way.
void writeFixedFloat(KzBufferedWriter* w, f32 v);
f32 readFixedFloat(KzBufferedReader* r);
void writeHalfVector3(KzBufferedWriter* w, const KzVector3& v);
KzVector3 readHalfVector3(KzBufferedReader* r);

}  // namespace KzDataRWHelper
