#pragma once
// sOccluder: occlusion culling by hand-placed occluder quads.
//
// Quads come from occluder sources that register themselves (the occluder
// units, which live on a higher floor and reach this system through
// cOccluderSource) and from one occluder resource (rOccluder) that the stage
// code sets. For every camera view the draw context sets up, buildView turns
// the visible quads into occluders of five planes each, drops the occluders
// another occluder hides completely and stores the rest as an occluder view.
// The draw context then tests spheres and boxes against that view.
//
// A plane is (nx, ny, nz, d) in a KzVector3 (d in w); a point X is on its
// inner side when n . X <= d. Plane 0 of an occluder is the quad's own plane
// (points beyond the quad are inside), planes 1-4 pass through the eye and
// one edge each. A point is hidden when it is inside all five.
//
// Views of one frame are only appended: the draw context reads the view
// table and the plane store without the lock while it draws. cleanup (once a
// frame, by the camera system) starts the next frame's views.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/system/cSystem.h"

class rOccluder;

// What an occluder unit shows the occluder system: its four corners in
// world space, in order around the quad, or null while it is hidden.
class cOccluderSource {
public:
    virtual const KzVector3* getOccluderQuad() const = 0;

protected:
    ~cOccluderSource() = default;
};

class sOccluder : public cSystem {
    KZ_DTI_DECLARE(sOccluder)
public:
    static constexpr u32 SOURCE_MAX = 32;
    static constexpr u32 CANDIDATE_MAX = 32;
    static constexpr u32 PLANE_MAX = 2048;
    static constexpr u32 VIEW_MAX = 320;
    static constexpr u32 OCCLUDER_PLANES = 5;

    // An occluder view: planes [first, end) of the store, five per occluder.
    struct ViewEntry {
        u16 first;
        u16 end;
    };

    sOccluder();
    ~sOccluder() override;

    static sOccluder* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;
    // No views in the frame any more.
    void cleanup() override;
    // The origin-shift matrix becomes the translation by `offset`.
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;

    // Registers a source; false when 32 are registered or the registered
    // ones and the resource's quads already come to more than 31.
    bool addOccluder(cOccluderSource* source);
    // Unregisters a source (the last one takes its place): its former index,
    // or the count when it was not registered.
    u32 removeOccluder(cOccluderSource* source);
    u32 getOccluderNum() const { return mOccluderNum; }

    // Holds `occluder` (one more reference) instead of the current resource,
    // which is released; null holds none.
    void setOccluder(rOccluder* occluder);
    rOccluder* getOccluder() const { return mpOccluder; }

    // The matrix every occluder rides on (an occluder-mover unit's world
    // matrix; the identity when none).
    void setMoverMatrix(const KzMatrix& matrix);
    const KzMatrix& getMoverMatrix() const { return mMoverMatrix; }
    const KzMatrix& getOriginMatrix() const { return mOriginMatrix; }

    // Builds the occluder view of a camera: its index (1 on), or 0 when
    // there is none (occlusion off, the identity as view-projection, no
    // occluder in sight, 319 views already built, or the plane store full).
    u32 buildView(const KzMatrix& viewProjection, const KzMatrix& viewProjectionInverse);

    // Box tests against one occluder's five planes: true when the box is
    // inside every plane (touching counts as inside).
    static bool isOBBOccluded(const KzVector3& centre, const KzVector3& a1, const KzVector3& a2, const KzVector3& a3,
                              const KzVector3* planes);
    static bool isAABBOccluded(const KzVector3& centre, const KzVector3& extents, const KzVector3* planes);

    // Read by the draw context without the lock.
    u32 getInfoCount() const { return mInfoCount; }
    const ViewEntry& getView(u32 index) const { return mViews[index < VIEW_MAX ? index : 0]; }
    const KzVector3* getPlanes() const { return mPlanes; }

    bool mUseOccluder = true;
    bool mDebug = false;
    f32 mDiv = 1000.0f;
    // Draw-context modes for which views are built.
    u32 mDrawMode = 0x1135;

private:
    // The five planes of a quad's occluder; false when the quad gives none
    // (a corner in front of the near plane or behind the eye, or seen
    // edge-on).
    static bool buildOccluder(const KzVector3 quad[4], const KzMatrix& viewProjection,
                              const KzMatrix& viewProjectionInverse, KzVector3 planes[OCCLUDER_PLANES]);

    KzObject* getOccluderObject() const;
    void setOccluderObject(KzObject* object);

    static sOccluder* spInstance;

    u32 mOccluderNum = 0;
    cOccluderSource* mpOccluders[SOURCE_MAX] = {};
    u32 mInfoCount = 0;
    KzVector3 mPlanes[PLANE_MAX] = {};
    ViewEntry mViews[VIEW_MAX] = {};
    KzMatrix mMoverMatrix = KzMatrix::identity();
    KzMatrix mOriginMatrix = KzMatrix::identity();
    rOccluder* mpOccluder = nullptr;
};
