#include "prog/game/scroll/uScrollModel.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzOBB.h"
#include "engine/model/rModel.h"
#include "engine/render/nDrawMaterial.h"
#include "prog/game/scroll/sScrollModel.h"

KZ_DTI_DEFINE(uScrollModel, uModel, 0, 0);
KZ_DTI_DEFINE(uWaterSurface, uScrollModel, 0, 0);

uScrollModel::uScrollModel() : uScrollModel(cScrollCore::KIND_MODEL) {}

uScrollModel::uScrollModel(s32 kind) : mScrollCore(kind, this) {}

uScrollModel::~uScrollModel() = default;

void uScrollModel::createProperty(KzPropertyList* list) {
    uModel::createProperty(list);
    list->add(KzProperty::pageBegin("ScrollModel"));
    list->add(KzProperty::field("mScrollCore", 0, this, &mScrollCore));
    list->add(KzProperty::pageEnd());
}

void uScrollModel::init() {
    uModel::init();
    setTechniqueAll(0);
}

u64 uScrollModel::getDefaultUnitGroup() { return sScrollModel::getInstance()->getStageUnitGroup(); }

void uScrollModel::move() {
    if (mScrollCore.canMove()) uModel::move();
}

void uScrollModel::draw(cDraw* draw) {
    if (mScrollCore.canDraw(draw)) uModel::draw(draw);
}

void uScrollModel::setTechniqueAll(u32 option) {
    // The materials keep no variant of their own: every option draws the
    // same technique.
    (void)option;
    for (u32 i = 0; i < getMaterialNum(); ++i) {
        if (nDraw::Material* material = getMaterial(i)) material->setTechniqueId(TECHNIQUE_STAGE);
    }
}

void uScrollModel::getOBB(KzOBB* out) const {
    if (!out) return;
    const rModel* model = getModel();
    if (!model) {
        out->coord = KzMatrix::identity();
        out->extent = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
        return;
    }
    const KzMatrix& world = getWorldMatrix();
    out->coord = world;
    const KzVector3 centre((model->mBoxMin.x + model->mBoxMax.x) * 0.5f, (model->mBoxMin.y + model->mBoxMax.y) * 0.5f,
                           (model->mBoxMin.z + model->mBoxMax.z) * 0.5f, 1.0f);
    KzVector3 c = world.transformPoint(centre);
    c.w = 1.0f;
    for (int k = 0; k < 4; ++k) out->coord.m[3][k] = (&c.x)[k];
    out->extent = KzVector3((model->mBoxMax.x - model->mBoxMin.x) * 0.5f, (model->mBoxMax.y - model->mBoxMin.y) * 0.5f,
                            (model->mBoxMax.z - model->mBoxMin.z) * 0.5f, 0.0f);
}

uWaterSurface::uWaterSurface() : uScrollModel(cScrollCore::KIND_WATER_SURFACE) {}

uWaterSurface::~uWaterSurface() = default;
