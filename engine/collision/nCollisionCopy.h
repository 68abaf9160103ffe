#pragma once
// Reflection-driven copying of objects, used to clone collision geometry:
// the destination takes the source's reflected values field by field,
// nested objects recursively, owning arrays element by element.
//
//   KzGeometry* twin = static_cast<KzGeometry*>(nCollision::cloneObject(shape, false, 0));
#include "engine/core/KzObject.h"

namespace nCollision {

// A new object of the source's class with its reflected values; null for a
// null source or a class without factory.
KzObject* cloneObject(KzObject* object, bool exactMatch, u32 skipAttributes);
// Copies the source's reflected values into the destination; null when
// either is null or their classes differ. Fields whose attributes share a bit
// with skipAttributes are left alone.
KzObject* copyObject(KzObject* source, KzObject* destination, bool exactMatch, u32 skipAttributes);
// The value of the object's first reflected field when it is a u16 named
// "ver", else 0.
u16 getVersion(KzObject* object);

}  // namespace nCollision
