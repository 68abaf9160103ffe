#pragma once
// The model and motion the character benchmarks share: a tree of joints
// where joint i hangs one unit under joint (i - 1) / 2, and a looping
// 60-frame motion that turns every joint a little.
#include "engine/core/KzStream.h"
#include "engine/model/rModel.h"
#include "engine/model/rMotionList.h"
#include "tests/engine/model/LmtFileWriter.h"
#include "tests/engine/model/ModFileWriter.h"

inline rModel* benchJointTreeModel(u32 joints) {
    modtest::Model m;
    for (u32 i = 0; i < joints; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>((i - 1) / 2);
        j.offset[1] = 1.0f;
        m.joints.push_back(j);
        m.jointMap[i] = static_cast<uint8_t>(i);
        m.secondMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -static_cast<float>(i), 0, 1});
    }
    std::vector<uint8_t> bytes = modtest::write(m);
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* model = new rModel;
    if (!model->load(&in)) {
        model->release();
        return nullptr;
    }
    return model;
}

// The motion list reads from `bytes`, which must outlive it.
inline rMotionList* benchTurningMotion(u32 joints, lmttest::Bytes& bytes) {
    lmttest::File file;
    lmttest::Motion motion;
    motion.frames = 60;
    motion.loop = 0;
    for (u32 j = 0; j < joints; ++j) {
        lmttest::Track r;
        r.codec = 2;
        r.usage = 0;
        r.jointNo = static_cast<uint8_t>(j);
        r.constant[0] = 0.1f, r.constant[3] = 0.995f;
        motion.tracks.push_back(r);
    }
    file.motions.push_back(motion);
    bytes = lmttest::write(file);
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* list = new rMotionList;
    list->load(&in);
    return list;
}
