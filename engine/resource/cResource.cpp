#include "engine/resource/cResource.h"

#include <cstring>

#include "engine/core/KzCrc.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE_NO_FACTORY(cResource, KzObject, 0, 0);

cResource::cResource() = default;

cResource::~cResource() { mMarker = 0; }

void cResource::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_CSTRING, &cResource::getPathText, nullptr>("mPath", P::ATTR_NOSAVE, this));
    list->add(P::group("Desc"));
    list->add(P::field("mID", P::ATTR_NOSAVE, this, &mID));
    list->add(P::field("mRefCount", P::ATTR_NOSAVE, this, &mRefCount));
    list->add(P::field("mSize", P::ATTR_NOSAVE, this, &mSize));
    list->add(P::field("mAttr", P::ATTR_NOSAVE, this, &mAttr));
    list->add(P::accessor<P::TYPE_U32, &cResource::getTagValue, &cResource::setTagValue>("mTag", P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_U32, &cResource::getStateValue, &cResource::setStateValue>("mState", P::ATTR_NOSAVE,
                                                                                             this));
    list->add(P::accessor<P::TYPE_U32, &cResource::getQualityValue, &cResource::setQualityValue>("mQuality", 0, this));
    list->add(P::groupEnd());
}

u64 cResource::getFileTime(const char* path) {
    KzFile::FileInfo info;
    if (!path || !info.find(path)) return 0;
    const u64 time = (mAttr & ATTR_NATIVE) ? info.getCreation() : info.getLastWrite();
    info.closeSearch();
    return time;
}

const char* cResource::getExtension() { return ""; }
bool cResource::probe(u32) { return false; }
bool cResource::createNew() { return false; }
bool cResource::postLoad() { return true; }
bool cResource::load(KzStream*) { return false; }
bool cResource::save(KzStream*) { return false; }
bool cResource::exportTo(KzStream* stream) { return exportTo(stream, 0); }
bool cResource::exportTo(KzStream*, u32) { return false; }
void cResource::unload() {}

void cResource::addRef() {
    if (sResource* manager = sResource::getInstance()) {
        manager->addRef(this);
        return;
    }
    // Raising a count that is already gone means a pointer was used after
    // its last release.
    KZ_ASSERT_MSG(mRefCount > 0, "cResource::addRef on a released resource (%p)", static_cast<void*>(this));
    ++mRefCount;
}

void cResource::release() {
    if (sResource* manager = sResource::getInstance()) {
        manager->release(this);
    } else if (--mRefCount == 0) {
        delete this;
    }
}

void cResource::setPath(const char* path) {
    std::strncpy(mPath, path ? path : "", PATH_SIZE - 1);
    mPath[PATH_SIZE - 1] = '\0';
}

void cResource::normalizePath(char* out, const char* path) {
    u32 n = 0;
    if (path) {
        const char* p = path;
        if (*p == '\\') ++p;
        char previous = 0;
        for (; *p && n < PATH_SIZE - 1; ++p) {
            if (*p == '\\' && previous == '\\') continue;
            out[n++] = *p;
            previous = *p;
        }
    }
    out[n] = '\0';
}

u64 cResource::makeKey(u32 classId, const char* path) {
    char normal[PATH_SIZE];
    normalizePath(normal, path);
    return (static_cast<u64>(classId) << 32) | crc32Text(normal, 0xFFFFFFFFu);
}

bool cResource::isValidPath(const char* path) {
    if (!path) return false;
    const char* p = path;
    if (*p == '\\') ++p;
    // The normalised text, counted in full: a cut path would name another
    // resource's key.
    u32 length = 0;
    char previous = 0;
    for (const char* q = p; *q; ++q) {
        if (*q == '\\' && previous == '\\') continue;
        ++length;
        previous = *q;
    }
    if (length > PATH_SIZE - 1) return false;
    // A second leading separator roots the path; a drive or ".." leaves the
    // resource folders.
    if (*p == '\\' || *p == '/') return false;
    if (std::strchr(p, ':')) return false;
    // Control characters name no resource and can disguise a path when it is
    // shown or written out (no byte of a double-byte character is one).
    for (const char* q = p; *q; ++q) {
        const u8 c = static_cast<u8>(*q);
        if (c < 0x20 || c == 0x7F) return false;
    }
    const char* part = p;
    for (const char* q = p;; ++q) {
        if (*q == '\\' || *q == '/' || *q == '\0') {
            if (q - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*q == '\0') break;
            part = q + 1;
        }
    }
    return true;
}
