// Settings items of the application object: registration, values and their
// checks, text forms, loading from and saving to config.ini, and the property
// list and menu entries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/app/sApp.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzRegistry.h"

KZ_DTI_DEFINE_NAMED(sApp::Item, "sApp::Item", KzObject, 0, 0, true);

const sApp::Section sApp::sSections[SECTION_COUNT] = {
    {"GAME", SECTION_GAME},       {"GRAPHICS", SECTION_GRAPHICS}, {"DISPLAY", SECTION_DISPLAY},
    {"ETC", SECTION_ETC},         {"DEVELOP", SECTION_DEVELOP},   {"SOUNDS", SECTION_SOUNDS},
    {"CPU", SECTION_CPU},         {"JOYPAD", SECTION_JOYPAD},
};

// ---- values ---------------------------------------------------------------------

s32 sApp::Item::getInt() const { return static_cast<s32>(mProperty.getInteger()); }

f32 sApp::Item::getFloat() const { return static_cast<f32>(mProperty.getReal()); }

bool sApp::Item::getBool() const { return mProperty.getInteger() != 0; }

bool sApp::Item::canSet(s32 value) const {
    if (!enabled()) return false;
    switch (mKind) {
        case KIND_INT:
            return mMin.i <= value && value <= mMax.i;
        case KIND_SWITCH:
            return true;
        case KIND_ENUM: {
            bool inTable = false;
            for (const ValueEntry* e = mpTable; e && e->name; ++e) {
                if (e->value == value) {
                    inTable = true;
                    break;
                }
            }
            if (!inTable) return false;
            if (!mAvailability) return true;
            // Values outside the mask's 32 bits are never available.
            if (value < 0 || value > 31) return false;
            return (mAvailability(mProperty.mpOwner) >> value) & 1u;
        }
        default:
            return false;
    }
}

void sApp::Item::setInt(s32 value) {
    if (canSet(value)) mProperty.setInteger(value);
}

void sApp::Item::setFloat(f32 value) {
    if (mKind != KIND_FLOAT || mProperty.mType != KzProperty::TYPE_F32) return;
    if (!enabled()) return;
    if (mMin.f <= value && value <= mMax.f) mProperty.setF32(value);
}

void sApp::Item::setBool(bool value) {
    if (!enabled()) return;
    mProperty.setInteger(value ? 1 : 0);
}

u32 sApp::Item::getValueCount() const {
    u32 n = 0;
    for (const ValueEntry* e = mpTable; e && e->name; ++e) ++n;
    return n;
}

const sApp::ValueEntry* sApp::Item::getValueEntry(u32 index) const {
    return index < getValueCount() ? &mpTable[index] : nullptr;
}

const char* sApp::Item::getValueName() const {
    const s32 value = getInt();
    for (const ValueEntry* e = mpTable; e && e->name; ++e) {
        if (e->value == value) return e->name;
    }
    return "Unknown";
}

// ---- text forms ----------------------------------------------------------------

void sApp::Item::toString(char* buffer) const {
    switch (mKind) {
        case KIND_ENUM:
            std::snprintf(buffer, TEXT_SIZE, "%s", getValueName());
            break;
        case KIND_FLOAT:
            std::snprintf(buffer, TEXT_SIZE, "%f", static_cast<double>(getFloat()));
            break;
        case KIND_INT:
            std::snprintf(buffer, TEXT_SIZE, "%d", getInt());
            break;
        case KIND_SWITCH:
            std::snprintf(buffer, TEXT_SIZE, "%s", getBool() ? "ON" : "OFF");
            break;
        default:
            buffer[0] = '\0';
            break;
    }
}

void sApp::Item::fromString(const char* text) {
    if (!text) return;
    switch (mKind) {
        case KIND_ENUM:
            for (const ValueEntry* e = mpTable; e && e->name; ++e) {
                if (strcasecmp(e->name, text) == 0) {
                    setInt(e->value);
                    return;
                }
            }
            break;
        case KIND_FLOAT:
            setFloat(static_cast<f32>(std::atof(text)));
            break;
        case KIND_INT:
            setInt(std::atoi(text));
            break;
        case KIND_SWITCH:
            if (strcasecmp(text, "ON") == 0 || strcasecmp(text, "TRUE") == 0) {
                setBool(true);
            } else if (strcasecmp(text, "OFF") == 0 || strcasecmp(text, "FALSE") == 0) {
                setBool(false);
            } else {
                setBool(std::atoi(text) != 0);
            }
            break;
        default:
            break;
    }
}

// ---- property list and menu ----------------------------------------------------

// The entry's accessors are the item's own get and set operations, so a change
// through the property list passes the same checks as any other.
void sApp::Item::createProperty(KzPropertyList* list) {
    constexpr u16 attr = KzProperty::ATTR_NOSAVE;
    switch (mKind) {
        case KIND_ENUM:
        case KIND_INT:
            list->add(KzProperty::accessor<KzProperty::TYPE_S32, &Item::getInt, &Item::setInt>(getKey(), attr, this));
            break;
        case KIND_FLOAT:
            list->add(
                KzProperty::accessor<KzProperty::TYPE_F32, &Item::getFloat, &Item::setFloat>(getKey(), attr, this));
            break;
        case KIND_SWITCH:
            list->add(
                KzProperty::accessor<KzProperty::TYPE_BOOL, &Item::getBool, &Item::setBool>(getKey(), attr, this));
            break;
        default:
            break;
    }
}

void sApp::Item::createMenu(KzPropertyList* list) {
    if (mKind != KIND_ENUM) {
        createProperty(list);
        return;
    }
    list->add(KzProperty::group(getKey()));
    list->add(KzProperty::accessor<KzProperty::TYPE_CSTRING, &Item::getValueName>(
        "Value", KzProperty::ATTR_READONLY | KzProperty::ATTR_NOSAVE, this));
    for (const ValueEntry* e = mpTable; e && e->name; ++e) {
        list->add(KzProperty::event32<&Item::selectValue>(e->name, this, static_cast<u32>(e->value)));
    }
    list->add(KzProperty::groupEnd());
}

// ---- registration ----------------------------------------------------------------

sApp::Item* sApp::addItem(u8 kind, u16 sectionMask, const KzProperty& property, EnableFunc enable) {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    const u32 count = mItemCount.load();
    if (count >= MAX_ITEMS) return nullptr;
    Item* item = new Item();
    if (!item) return nullptr;
    item->mKind = kind;
    item->mSectionMask = sectionMask;
    item->mProperty = property;
    item->mProperty.mpNext = nullptr;
    item->mProperty.mpPrev = nullptr;
    item->mEnable = enable;
    mpItems[count] = item;
    mItemCount.store(count + 1);
    return item;
}

bool sApp::addEnumItem(u16 sectionMask, const KzProperty& property, const ValueEntry* table,
                       AvailabilityFunc availability, EnableFunc enable) {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    Item* item = addItem(Item::KIND_ENUM, sectionMask, property, enable);
    if (!item) return false;
    item->mpTable = table;
    item->mAvailability = availability;
    if (mSettingsLoaded) loadItem(item, SECTION_ALL);
    return true;
}

bool sApp::addFloatItem(u16 sectionMask, const KzProperty& property, f32 minimum, f32 maximum, EnableFunc enable) {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    Item* item = addItem(Item::KIND_FLOAT, sectionMask, property, enable);
    if (!item) return false;
    item->mMin.f = minimum;
    item->mMax.f = maximum;
    if (mSettingsLoaded) loadItem(item, SECTION_ALL);
    return true;
}

bool sApp::addIntItem(u16 sectionMask, const KzProperty& property, s32 minimum, s32 maximum, EnableFunc enable) {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    Item* item = addItem(Item::KIND_INT, sectionMask, property, enable);
    if (!item) return false;
    item->mMin.i = minimum;
    item->mMax.i = maximum;
    if (mSettingsLoaded) loadItem(item, SECTION_ALL);
    return true;
}

bool sApp::addSwitchItem(u16 sectionMask, const KzProperty& property, EnableFunc enable) {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    Item* item = addItem(Item::KIND_SWITCH, sectionMask, property, enable);
    if (!item) return false;
    if (mSettingsLoaded) loadItem(item, SECTION_ALL);
    return true;
}

void sApp::setSectionText(u16 sectionMask, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    for (u32 i = 0; i < SECTION_COUNT; ++i) {
        if (sSections[i].mask & sectionMask) std::snprintf(mSectionText[i], sizeof(mSectionText[i]), "%s", text ? text : "");
    }
}

const char* sApp::getSectionText(u16 sectionMask) const {
    for (u32 i = 0; i < SECTION_COUNT; ++i) {
        if (sSections[i].mask & sectionMask) return mSectionText[i];
    }
    return "";
}

sApp::Item* sApp::getItem(s32 index) const {
    if (index < 0 || static_cast<u32>(index) >= mItemCount.load()) return nullptr;
    return mpItems[index];
}

s32 sApp::findItem(const char* name, u16 sectionMask) const {
    if (!name) return -1;
    const u32 count = mItemCount.load();
    for (u32 i = 0; i < count; ++i) {
        const Item* item = mpItems[i];
        if ((item->mSectionMask & sectionMask) && item->getKey() && strcasecmp(item->getKey(), name) == 0)
            return static_cast<s32>(i);
    }
    return -1;
}

// ---- loading and saving ----------------------------------------------------------

void sApp::loadItem(Item* item, u16 sectionMask) {
    KzRegistry& registry = KzRegistry::instance();
    char current[Item::TEXT_SIZE];
    for (const Section& section : sSections) {
        if (!(section.mask & sectionMask) || !(item->mSectionMask & section.mask)) continue;
        item->toString(current);
        KzString text = registry.readString(section.name, item->getKey(), current);
        item->fromString(text.c_str());
    }
}

void sApp::loadSettings(u16 sectionMask) {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    // From now on an item that registers is read from the file at once
    // (registration takes the same lock, so no item falls between the two).
    mSettingsLoaded = true;
    KzRegistry& registry = KzRegistry::instance();
    char current[Item::TEXT_SIZE];
    const u32 count = mItemCount.load();
    for (const Section& section : sSections) {
        if (!(section.mask & sectionMask)) continue;
        for (u32 i = 0; i < count; ++i) {
            Item* item = mpItems[i];
            if (!(item->mSectionMask & section.mask)) continue;
            item->toString(current);
            KzString text = registry.readString(section.name, item->getKey(), current);
            item->fromString(text.c_str());
        }
    }
}

void sApp::saveSettings() {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    KzRegistry& registry = KzRegistry::instance();
    char text[Item::TEXT_SIZE];
    const u32 count = mItemCount.load();
    for (const Section& section : sSections) {
        for (u32 i = 0; i < count; ++i) {
            Item* item = mpItems[i];
            if (!(item->mSectionMask & section.mask)) continue;
            item->toString(text);
            registry.writeString(section.name, item->getKey(), text);
        }
    }
}

void sApp::deleteItems() {
    std::lock_guard<std::recursive_mutex> lock(mSettingsLock);
    const u32 count = mItemCount.load();
    mItemCount.store(0);
    for (u32 i = 0; i < count; ++i) {
        delete mpItems[i];
        mpItems[i] = nullptr;
    }
}

// ---- the application's property list and settings menu ---------------------------

void sApp::addItemSections(KzPropertyList* list, void (Item::*add)(KzPropertyList*)) {
    const u32 count = mItemCount.load();
    list->add(KzProperty::group("Settings"));
    for (const Section& section : sSections) {
        bool opened = false;
        for (u32 i = 0; i < count; ++i) {
            Item* item = mpItems[i];
            if (!(item->mSectionMask & section.mask)) continue;
            if (!opened) {
                list->add(KzProperty::group(section.name));
                opened = true;
            }
            (item->*add)(list);
        }
        if (opened) list->add(KzProperty::groupEnd());
    }
    list->add(KzProperty::groupEnd());
}

void sApp::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    addItemSections(list, &Item::createProperty);
    list->add(KzProperty::group("Windows"));
    list->add(KzProperty::field("mLanguage", 0, this, &mLanguage));
    list->add(KzProperty::field("mBackgroundMove", 0, this, &mBackgroundMove));
    list->add(KzProperty::field("mFullScreenSwitchEnable", 0, this, &mFullScreenSwitchEnable));
    list->add(KzProperty::groupEnd());
}

void sApp::createMenu(KzPropertyList* list) { addItemSections(list, &Item::createMenu); }
