#pragma once
// cZoneContents: the base of everything a zone element can carry (the game's
// zone categories and the sound zone contents). It gives every contents
// object a name, a category name and two flags, and the copying the
// contents pool uses. Contents are stored through their reflected fields.
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"

class cZoneContents : public KzObject {
    KZ_DTI_DECLARE(cZoneContents)
public:
    cZoneContents() = default;
    ~cZoneContents() override = default;

    void createProperty(KzPropertyList* list) override;
    // Builds the same list as createProperty unless a class edits differently.
    virtual void createEditProperty(KzPropertyList* list);
    // Copies every reflected field of an object of the same class; an object
    // of another class leaves this one unchanged.
    virtual void copyProperties(KzObject* other);
    // Copies the name, the category name and "Use" (not "Native"). False for
    // a null argument, and false after copying too: the reflected copy of
    // assign always follows.
    virtual bool copyFrom(const cZoneContents* other);
    virtual void onCopied() {}

    // copyFrom, then the reflected copy; the copy is never native.
    void assign(cZoneContents* other);
    void setName(const char* name);
    // Empties the name and sets the category name.
    void setCategory(const char* category);

    KzString mName;
    KzString mCategoryName;
    bool mUse = false;
    bool mNative = false;
};
