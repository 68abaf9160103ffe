// Loads arbitrary bytes as one of the camera files: the first byte picks the
// class (camera list "lcm", "tcm", "tca", "tcp", "acp", "fcm", "scm", "mcm",
// "trc"), the rest is the file. No crash, no read out of bounds, no
// allocation a count in the file alone decides. After a load every element
// is read: a list's cuts and their tracks are sampled, a settings
// resource's elements are walked.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/core/KzStream.h"
#include "engine/scene/rCameraList.h"
#include "prog/game/camera/rAdjustProc.h"
#include "prog/game/camera/rFPSCamera.h"
#include "prog/game/camera/rMotionCamera.h"
#include "prog/game/camera/rScopeCamera.h"
#include "prog/game/camera/rTPSCamera.h"
#include "prog/game/camera/rTurretCamera.h"

namespace {

volatile f32 gCameraFuzzSink = 0.0f;

void walkCameraList(rCameraList& list) {
    for (u32 i = 0; i < list.getEntryCount(); ++i) {
        const u32 frames = list.getFrameCount(i);
        gCameraFuzzSink = static_cast<f32>(frames + list.getFovKind(i));
        for (u32 t = 0; t < rCameraList::TRACK_NUM; ++t) {
            rCameraList::Track track;
            if (!list.getTrack(i, t, &track)) continue;
            f32 values[4];
            for (f32 frame : {-1.0f, 0.0f, 0.5f, static_cast<f32>(frames), 1e9f}) {
                if (track.sample(frame, values)) gCameraFuzzSink = values[0] + values[track.width - 1];
            }
        }
    }
}

void walkSettings(rCameraBase& settings) {
    const u32 count = settings.getElementCount();
    for (u32 i = 0; i <= count; ++i) {
        if (rCameraBase::cInterp* e = settings.getElement(static_cast<s32>(i))) {
            gCameraFuzzSink = e->mInterpSec + e->mHermiteCurve.y[7];
        } else if (i < count && settings.getElement(static_cast<s32>(i)) != nullptr) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const u32 kind = data[0] % 9;
    KzMemoryStream in(const_cast<uint8_t*>(data + 1), static_cast<u32>(size - 1), KzMemoryStream::MODE_READ);
    if (kind == 0) {
        rCameraList list;
        if (list.load(&in)) walkCameraList(list);
        return 0;
    }
    std::unique_ptr<rCameraBase> settings;
    switch (kind) {
        case 1: settings.reset(new rTPSCamera()); break;
        case 2: settings.reset(new rTPSCameraAttention()); break;
        case 3: settings.reset(new rTPSCameraParam()); break;
        case 4: settings.reset(new rAdjustProc()); break;
        case 5: settings.reset(new rFPSCamera()); break;
        case 6: settings.reset(new rScopeCamera()); break;
        case 7: settings.reset(new rMotionCamera()); break;
        default: settings.reset(new rTurretCamera()); break;
    }
    if (!settings->load(&in)) return 0;
    walkSettings(*settings);
    if (kind == 3) {
        auto* param = static_cast<rTPSCameraParam*>(settings.get());
        for (u32 g = 0; g < param->getGroupCount() && g < 64; ++g) {
            for (u32 n = 0; n < 64; ++n) {
                for (u32 female = 0; female < 3; ++female) {
                    if (rTPSCameraParam::cElement* e = param->getParam(static_cast<s32>(g), n, female))
                        gCameraFuzzSink = e->mValue[20];
                }
            }
        }
    }
    return 0;
}
