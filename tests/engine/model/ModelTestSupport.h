#pragma once
// A loaded model resource from a written MOD file, for the unit tests.
#include <memory>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/rModel.h"
#include "tests/engine/model/ModFileWriter.h"

namespace modtest {

// The resource starts with one reference, which the holder's release drops.
struct LoadedModel {
    explicit LoadedModel(const Model& description, const char* path = "stage\\prop\\crate") {
        std::vector<uint8_t> bytes = write(description);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        model = new rModel;
        model->setPath(path);
        loaded = model->load(&stream);
        if (loaded) model->postLoad();
    }
    ~LoadedModel() { model->release(); }
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;
    rModel* get() const { return model; }

    rModel* model = nullptr;
    bool loaded = false;
};

}  // namespace modtest
