#pragma once
// The default geometry object of a type number, as editors and the
// joint-bound shapes make one when only the type is chosen: a sphere of
// radius 100, a box from -100 to 100, the other shapes of the same span.
#include "engine/core/KzTypes.h"

class KzGeometry;

namespace KzCollisionUtil {

// A new object for types 1 to 9, 11, 17, 18 and 19; null for every other
// type (the caller owns the object).
KzGeometry* createGeometry(u32 type);

}  // namespace KzCollisionUtil
