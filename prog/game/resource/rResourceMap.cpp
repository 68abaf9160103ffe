#include "prog/game/resource/rResourceMap.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/resource/sResource.h"
#include "prog/game/system/sGameResource.h"

KZ_DTI_DEFINE(cKzPropertyHolder, KzObject_Game<KzMemoryAllocator::TEMPORARY>, 0, 0);
KZ_DTI_DEFINE(cResourcePropertyInfo, KzObject_Game<KzMemoryAllocator::RESOURCE>, 0, 0);
KZ_DTI_DEFINE(rResourceMap, cResource, 0, 0);
KZ_DTI_DEFINE(cResourceMap, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

namespace {

// The record names the language rule acts on.
constexpr const char kResmapLanguageResource[] = "\x8C\xBE\x8C\xEA\x83\x8A\x83\x5C\x81\x5B\x83\x58";  // 言語リソース
constexpr const char kResmapLanguageStream[] =
    "\x8C\xBE\x8C\xEA\x83\x58\x83\x67\x83\x8A\x81\x5B\x83\x80";  // 言語ストリーム

bool isResourceType(u16 type) {
    KzPropertyCustomType* handler = KzProperty::getCustomType(type);
    return handler && std::strcmp(handler->getName(), "resource") == 0;
}

// Keys of the maps whose load runs on this thread: a parent that is one of
// them closes a loop.
// Once a loop is found, every map of the stack fails, not only the one that
// closed it.
thread_local std::vector<u64> tResmapLoading;
thread_local bool tResmapLoop = false;

struct ResmapLoadingScope {
    explicit ResmapLoadingScope(u64 key) { tResmapLoading.push_back(key); }
    ~ResmapLoadingScope() {
        tResmapLoading.pop_back();
        if (tResmapLoading.empty()) tResmapLoop = false;
    }
};

bool resmapIsLoading(u64 key) {
    for (u64 k : tResmapLoading) {
        if (k == key) return true;
    }
    return false;
}

// Field-by-field reading; any short read fails the whole load.
struct ResmapReader {
    KzStream* stream;
    bool ok = true;

    u32 u32v() {
        u8 b[4] = {};
        if (ok && stream->read(b, 4) != 4) ok = false;
        return ok ? static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
                        static_cast<u32>(b[3]) << 24
                  : 0;
    }
    u8 u8v() {
        u8 b = 0;
        if (ok && stream->read(&b, 1) != 1) ok = false;
        return ok ? b : 0;
    }
    std::string text() {
        std::string out;
        for (u32 i = 0; ok; ++i) {
            if (i >= rResourceMap::TEXT_SIZE) {
                ok = false;  // no terminator within the buffer
                break;
            }
            const u8 c = u8v();
            if (!ok || c == 0) break;
            out.push_back(static_cast<char>(c));
        }
        return ok ? out : std::string();
    }
};

void resmapWriteU32(KzStream* stream, u32 v) {
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    stream->write(b, 4);
}

void resmapWriteText(KzStream* stream, const char* text) {
    const size_t n = std::strlen(text);
    stream->write(text, static_cast<u32>(n < rResourceMap::TEXT_SIZE - 1 ? n : rResourceMap::TEXT_SIZE - 1));
    const u8 zero = 0;
    stream->write(&zero, 1);
}

void collectFrom(KzObject* object, const char* ownerName, u32 depth, std::vector<KzObject*>* visited,
                 std::vector<cKzPropertyHolder*>* out) {
    KzPropertyList list;
    object->createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (p->mAttr & KzProperty::ATTR_NOSAVE) continue;
        if (p->mType == KzProperty::TYPE_CLASS || p->mType == KzProperty::TYPE_CLASSREF) {
            if (p->mAttr & KzProperty::ATTR_REFERENCE) continue;
            KzObject* child = p->getObject();
            if (!child) continue;
            bool seen = false;
            for (KzObject* v : *visited) seen = seen || v == child;
            if (seen) continue;
            visited->push_back(child);
            collectFrom(child, p->mName ? p->mName : "", depth + 1, visited, out);
        } else if (isResourceType(p->mType)) {
            auto* holder = new cKzPropertyHolder;
            holder->mProperty = *p;
            holder->mProperty.mpNext = holder->mProperty.mpPrev = nullptr;
            holder->mpOwner = object;
            holder->mOwnerPropertyName = ownerName;
            holder->mNestLevel = depth;
            out->push_back(holder);
        }
    }
}

// Stores one resource into element `index` of a field: a plain field drops
// the resource it held and takes a reference on the new one; a setter keeps
// its own reference.
void resmapStore(KzProperty field, u32 index, cResource* resource) {
    field.mIndex = index;
    if (field.isAccessor()) {
        if (field.mSetter) field.setObject(resource);
        return;
    }
    if (!field.elementAddress(index)) return;
    KzObject* held = field.getObject();
    if (held == resource) return;
    if (resource) resource->addRef();
    field.setObject(resource);
    if (held && held->isKindOf(cResource::DTI)) static_cast<cResource*>(held)->release();
}

}  // namespace

void collectResourceFields(KzObject* object, std::vector<cKzPropertyHolder*>* out) {
    if (!object || !out) return;
    std::vector<KzObject*> visited{object};
    collectFrom(object, "this", 0, &visited, out);
}

// ---- cResourcePropertyInfo ------------------------------------------------------------

cResourcePropertyInfo::~cResourcePropertyInfo() { resizeResources(0); }

void cResourcePropertyInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_CSTRING, &cResourcePropertyInfo::getPropertyNameText>("mPropertyName", 0, this));
    list->add(
        P::accessor<P::TYPE_CSTRING, &cResourcePropertyInfo::getOwnerClassText>("mOwnerClassDTIName", 0, this));
    list->add(P::field("mOwnerClassDTIID", 0, this, &mOwnerClassDTIID));
    list->add(
        P::accessor<P::TYPE_CSTRING, &cResourcePropertyInfo::getOwnerPropertyText>("mOwnerPropertyName", 0, this));
    list->add(P::field("mNestLevel", 0, this, &mNestLevel));
    list->add(P::field("mEntryOrder", 0, this, &mEntryOrder));
    KzProperty resources{};
    resources.initCustomAccessor(this, mPropertyName.c_str(), "resource",
                                 P::getterOf<P::TYPE_CLASSREF, &cResourcePropertyInfo::getResourceObject>(),
                                 P::setterOf<P::TYPE_CLASSREF, &cResourcePropertyInfo::setResourceObject>(),
                                 P::ATTR_ARRAY, P::countGetterOf<&cResourcePropertyInfo::getResourceCount>(),
                                 P::countSetterOf<&cResourcePropertyInfo::setResourceCount>());
    list->add(resources);
}

void cResourcePropertyInfo::resizeResources(u32 count) {
    while (mResources.size() > count) {
        if (cResource* r = mResources.back()) r->release();
        mResources.pop_back();
    }
    mResources.resize(count, nullptr);
}

void cResourcePropertyInfo::setResource(cResource* resource, u32 index) {
    if (index >= mResources.size()) resizeResources(index + 1);
    cResource*& slot = mResources[index];
    if (slot == resource) return;
    if (resource) resource->addRef();
    cResource* old = slot;
    slot = resource;
    if (old) old->release();
}

void cResourcePropertyInfo::setResourceObject(KzObject* object, u32 index) {
    setResource(object && object->isKindOf(cResource::DTI) ? static_cast<cResource*>(object) : nullptr, index);
}

void cResourcePropertyInfo::applyTo(const KzProperty& field) {
    if (field.isArray()) {
        const u32 count = field.getCount();
        for (u32 i = 0; i < count && i < mResources.size(); ++i) {
            if (mResources[i]) resmapStore(field, i, mResources[i]);
        }
        return;
    }
    if (!mResources.empty() && mResources[0]) resmapStore(field, 0, mResources[0]);
}

bool cResourcePropertyInfo::matches(const cKzPropertyHolder& holder, const KzDTI* topClass) const {
    const KzDTI* owner = holder.mNestLevel == 0 && topClass ? topClass
                         : holder.mpOwner                   ? holder.mpOwner->getDTI()
                                                            : nullptr;
    if (!owner) return false;
    bool related = mOwnerClassDTIID == owner->getID();
    if (!related) {
        const KzDTI* recorded = KzDTI::findById(mOwnerClassDTIID);
        related = recorded && (owner->isKindOf(recorded) || recorded->isKindOf(owner));
    }
    return related && mNestLevel == holder.mNestLevel && holder.mProperty.mName &&
           mPropertyName == holder.mProperty.mName && mOwnerPropertyName == holder.mOwnerPropertyName;
}

// ---- rResourceMap -------------------------------------------------------------------

rResourceMap::rResourceMap() { mAttr = 0x12; }

rResourceMap::~rResourceMap() { clear(); }

void rResourceMap::clear() {
    for (cResourcePropertyInfo* info : mInfos) delete info;
    mInfos.clear();
    setParent(nullptr);
}

void rResourceMap::unload() { clear(); }

void rResourceMap::setParent(rResourceMap* parent) {
    if (parent == mpParent) return;
    if (parent) parent->addRef();
    rResourceMap* old = mpParent;
    mpParent = parent;
    if (old) old->release();
}

const char* rResourceMap::languageCode() {
    sGameResource::VoiceLanguageQuery query = sGameResource::getVoiceLanguageQuery();
    if (!query) return nullptr;
    const s32 language = query();
    return language >= 0 && language < 6 ? sGameResource::LANGUAGE_CODES[language] : nullptr;
}

void rResourceMap::applyLanguage(const std::string& propertyName, std::string* path, const char* code) {
    if (!code || !path || std::strlen(code) != 3) return;
    const bool stream = propertyName == kResmapLanguageStream;
    if (!stream && propertyName != kResmapLanguageResource) return;
    const size_t n = path->size();
    if (n < (stream ? 14u : 3u)) return;
    path->replace(n - 3, 3, code);
    if (stream) path->replace(n - 14, 3, code);
}

bool rResourceMap::load(KzStream* stream) {
    clear();
    if (!stream) return false;
    ResmapReader in{stream};
    if (in.u32v() != MAGIC || in.u32v() != VERSION || !in.ok) return false;
    const u64 ownKey = makeKey(DTI.getID(), mPath);
    ResmapLoadingScope scope(ownKey);
    sResource* manager = sResource::getInstance();
    if (in.u8v() == 1) {
        const std::string parentPath = in.text();
        if (!in.ok) return false;
        if (!parentPath.empty()) {
            // A chain that comes back to a map being loaded would never end.
            if (resmapIsLoading(makeKey(DTI.getID(), parentPath.c_str()))) tResmapLoop = true;
            cResource* parent = manager && !tResmapLoop
                                    ? manager->create(&DTI, parentPath.c_str(), sResource::FLAG_LOAD)
                                    : nullptr;
            if (parent && parent->isKindOf(DTI)) setParent(static_cast<rResourceMap*>(parent));
            if (parent) parent->release();
            if (tResmapLoop) {
                clear();
                return false;
            }
        }
    }
    if (!in.ok) return false;
    const u32 count = in.u32v();
    const char* code = languageCode();
    for (u32 r = 0; in.ok && r < count; ++r) {
        auto* info = new cResourcePropertyInfo;
        mInfos.push_back(info);
        info->mPropertyName = in.text();
        info->mOwnerClassDTIID = in.u32v();
        info->mOwnerPropertyName = in.text();
        info->mNestLevel = in.u32v();
        info->mEntryOrder = in.u32v();
        const KzDTI* owner = KzDTI::findById(info->mOwnerClassDTIID);
        info->mOwnerClassDTIName = owner ? owner->getName() : "";
        const u32 elements = in.u32v();
        for (u32 e = 0; in.ok && e < elements; ++e) {
            std::string path = in.text();
            if (path.empty()) {
                // Slots grow one by one, so a count larger than the file
                // holds fails on the missing bytes before it costs memory.
                info->resizeResources(e + 1);
                continue;
            }
            const u32 classId = in.u32v();
            if (!in.ok) break;
            info->resizeResources(e + 1);
            applyLanguage(info->mPropertyName, &path, code);
            KzDTI* cls = KzDTI::findById(classId);
            if (!cls || !cls->isKindOf(&cResource::DTI) || !manager) continue;
            cResource* resource = manager->create(cls, path.c_str(), sResource::FLAG_LOAD);
            if (!resource) continue;
            if (resource->isLoaded()) info->setResource(resource, e);
            resource->release();
        }
    }
    if (!in.ok) {
        clear();
        return false;
    }
    return true;
}

bool rResourceMap::save(KzStream* stream) {
    if (!stream) return false;
    resmapWriteU32(stream, MAGIC);
    resmapWriteU32(stream, VERSION);
    const u8 flag = mpParent ? 1 : 0;
    stream->write(&flag, 1);
    if (mpParent) resmapWriteText(stream, mpParent->getPath());
    resmapWriteU32(stream, static_cast<u32>(mInfos.size()));
    for (const cResourcePropertyInfo* info : mInfos) {
        resmapWriteText(stream, info->mPropertyName.c_str());
        resmapWriteU32(stream, info->mOwnerClassDTIID);
        resmapWriteText(stream, info->mOwnerPropertyName.c_str());
        resmapWriteU32(stream, info->mNestLevel);
        resmapWriteU32(stream, info->mEntryOrder);
        resmapWriteU32(stream, info->getResourceNum());
        for (u32 e = 0; e < info->getResourceNum(); ++e) {
            const cResource* r = info->getResource(e);
            resmapWriteText(stream, r ? r->getPath() : "");
            if (r && r->getPath()[0]) resmapWriteU32(stream, r->getDTI()->getID());
        }
    }
    return true;
}

void rResourceMap::apply(KzObject* object, const KzDTI* cls) {
    if (!object) return;
    if (!cls) cls = object->getDTI();
    std::vector<cKzPropertyHolder*> holders;
    collectResourceFields(object, &holders);
    for (cKzPropertyHolder* holder : holders) {
        for (cResourcePropertyInfo* info : mInfos) {
            if (!info->matches(*holder, cls)) continue;
            info->applyTo(holder->mProperty);
            break;
        }
        delete holder;
    }
}

void rResourceMap::applyChain(KzObject* object, const KzDTI* cls) {
    if (!object) return;
    rResourceMap* chain[CHAIN_MAX];
    u32 n = 0;
    for (rResourceMap* m = this; m && n < CHAIN_MAX; m = m->mpParent) {
        bool seen = false;
        for (u32 i = 0; i < n; ++i) seen = seen || chain[i] == m;
        if (seen) break;
        chain[n++] = m;
    }
    while (n > 0) chain[--n]->apply(object, cls);
}

// ---- cResourceMap -----------------------------------------------------------------

cResourceMap::~cResourceMap() {
    if (mpMap) mpMap->release();
}

void cResourceMap::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzProperty map{};
    map.initCustomAccessor(this, "mResource", "resource", P::getterOf<P::TYPE_CLASSREF, &cResourceMap::getMapObject>(),
                           P::setterOf<P::TYPE_CLASSREF, &cResourceMap::setMapObject>(), P::ATTR_NOSAVE, nullptr,
                           nullptr);
    list->add(map);
}

void cResourceMap::setOwner(KzObject* owner, const KzDTI* cls) {
    mpOwner = owner;
    mpOwnerClass = cls ? cls : owner ? owner->getDTI() : nullptr;
}

void cResourceMap::setMap(rResourceMap* map) {
    if (map == mpMap) return;
    if (map) map->addRef();
    rResourceMap* old = mpMap;
    mpMap = map;
    if (old) old->release();
    if (mpMap && mpOwner) mpMap->applyChain(mpOwner, mpOwnerClass);
}

void cResourceMap::setMapObject(KzObject* object) {
    setMap(object && object->isKindOf(rResourceMap::DTI) ? static_cast<rResourceMap*>(object) : nullptr);
}
