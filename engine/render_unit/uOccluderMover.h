#pragma once
// uOccluderMover: lets every occluder ride on a moving part of the scene.
// Each frame's final pass hands its world matrix to the occluder system as
// the matrix all occluders are moved by; when it goes, that matrix returns
// to the identity (also while another mover still exists: the transform is
// one value, the last mover's).
#include "engine/unit/uCoord.h"

class uOccluderMover : public uCoord {
    KZ_DTI_DECLARE(uOccluderMover)
public:
    uOccluderMover();
    ~uOccluderMover() override;

    void finalMove() override;
};
