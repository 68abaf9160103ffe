#include "engine/scene/cArea.h"

#include <cctype>
#include <cstdio>

#include "engine/core/KzFile.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/sShader2.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE(cArea, KzObject, 0, 0);

cArea::cArea() = default;

cArea::~cArea() {
    if (mpShaderArchive) mpShaderArchive->release();
}

void cArea::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Area"));
    list->add(P::field("mInit", 0, this, &mInit));
    list->add(P::field("mRno", 0, this, &mRno));
    list->add(P::field("mAreaPt", 0, this, &mAreaPt));
    KzProperty archive{};
    archive.initCustomAccessor(this, "mpShaderArchive", "resource",
                               P::getterOf<P::TYPE_CUSTOM, &cArea::getShaderArchiveObject>(), nullptr, P::ATTR_NOSAVE,
                               nullptr, nullptr);
    list->add(archive);
    list->add(P::groupEnd());
}

KzObject* cArea::getShaderArchiveObject() const { return mpShaderArchive; }

bool cArea::load() {
    if (!mpShaderArchive) {
        sResource* resources = sResource::getInstance();
        sShader2* shaders = sShader2::getInstance();
        // Without a resource manager or a shader system there is no archive
        // to ask for.
        if (!resources || !shaders) return true;
        char path[KzFile::PATH_SIZE];
        const int n = std::snprintf(path, sizeof(path), "sa\\%s\\%s", shaders->getPlatformName(-1), getAreaName());
        // A name the manager would refuse (too long) names no archive either.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(path) || !cResource::isValidPath(path)) return true;
        char file[KzFile::PATH_SIZE];
        if (!resources->buildFilePath(file, &rArchive::DTI, path) || !fileExists(file)) return true;
        // A refused request is asked again next frame.
        mpShaderArchive = resources->create(&rArchive::DTI, path, sResource::FLAG_REQUEST);
        if (!mpShaderArchive) return false;
    }
    return (mpShaderArchive->getState() & (cResource::STATE_LOADED | cResource::STATE_FAILED)) != 0;
}

void cArea::begin() {}

void cArea::move() {}

void cArea::unload() {
    if (!mpShaderArchive) return;
    // An unfinished request is abandoned.
    if (!(mpShaderArchive->getState() & (cResource::STATE_LOADED | cResource::STATE_FAILED)))
        mpShaderArchive->addState(cResource::STATE_CANCELLED);
    mpShaderArchive->release();
    mpShaderArchive = nullptr;
}

KzDTI* cArea::getParentArea() { return &cArea::DTI; }

const char* cArea::getName() { return getDTI()->getName(); }

const char* cArea::getAreaName() {
    if (mName[0]) return mName;
    const char* name = getName();
    if (!name) name = "";
    if (name[0] == 'a' && std::isupper(static_cast<unsigned char>(name[1]))) ++name;
    std::snprintf(mName, sizeof(mName), "%s", name);
    for (char* p = mName; *p; ++p)
        if (*p == '<' || *p == '>') *p = '_';
    return mName;
}
