#pragma once
// A model unit with joints numbered 0 to n - 1 whose world matrices the tests
// set directly, and an optional motion list with sequence tracks.
#include <memory>

#include "engine/core/KzMatrix.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace jointgeo {

inline modtest::Model numberedModel(uint32_t n) {
    modtest::Model m;
    for (uint32_t i = 0; i < n; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(i);
        j.parent = i == 0 ? 255 : 0;
        m.joints.push_back(j);
        m.jointMap[i] = static_cast<uint8_t>(i);
    }
    return m;
}

inline KzMatrix translation(float x, float y, float z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Rotation of `radians` about y with a translation.
inline KzMatrix yTurn(float radians, float x, float y, float z) {
    KzMatrix m;
    m.setRotationXYZ(KzVector3(0.0f, radians, 0.0f, 0.0f), KzVector3(x, y, z, 0.0f));
    return m;
}

class JointModel {
public:
    explicit JointModel(uint32_t joints = 8) : resource(numberedModel(joints)) {
        unit.setModel(resource.get());
        unit.setState(cUnit::STATE_ACTIVE);
        place(0.0f, 0.0f, 0.0f);
    }
    ~JointModel() {
        unit.setModel(nullptr);
    }
    JointModel(const JointModel&) = delete;
    JointModel& operator=(const JointModel&) = delete;

    // The unit's position (its world matrix), identity rotation unless set.
    void place(float x, float y, float z) {
        unit.mPos = KzVector3(x, y, z, 0.0f);
        unit.uCoord::updateLocalMatrix();
        unit.uCoord::updateWorldMatrix();
    }
    void setJoint(uint32_t no, const KzMatrix& m) { unit.getJointByNo(no)->mWmat = m; }
    // A motion list with one motion whose track 0 carries the segments;
    // layer `layer` plays it from `frame`.
    void playSequence(const std::vector<lmttest::Segment>& segments, uint32_t layer, float frame, uint32_t track = 0,
                      uint32_t slot = 0) {
        lmttest::File file;
        lmttest::Motion m;
        m.frames = 101;
        m.loop = 0;
        m.sequences = true;
        m.sequence[track] = segments;
        file.motions.push_back(m);
        list = std::make_unique<skeltest::LoadedList>(file);
        unit.setMotionList(list->get(), slot);
        unit.setMotion(layer, slot << 8, 0.0f, frame, 1.0f, 0);
        unit.getMotion(layer)->mFrame = frame;
    }

    modtest::LoadedModel resource;
    std::unique_ptr<skeltest::LoadedList> list;
    uModel unit;
};

}  // namespace jointgeo
