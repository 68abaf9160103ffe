#include "engine/app/sBenchmark.h"

#include <cstring>
#include <string>

#include "engine/app/sApp.h"
#include "engine/app/sMain.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/sArea.h"
#include "platform/automation/OpenAutomate.h"
#include "platform/win32/System.h"

KZ_DTI_DEFINE(sBenchmark, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sBenchmark::BenchmarkInfo, "sBenchmark::BenchmarkInfo", KzObject, 0, 0, true);

namespace {

sBenchmark* gpBenchmark = nullptr;

constexpr const char kOptionSwitch[] = "-openautomate";

bool benchmarkIsBlank(char c) { return c == ' ' || c == '\t'; }

// The switch as a whole argument after the program's path (the first word),
// outside double quotes; null when there is none.
const char* findSwitch(const char* line) {
    const size_t length = sizeof(kOptionSwitch) - 1;
    bool inQuotes = false;
    int words = 0;  // the first word is the program's path
    for (const char* p = line; *p; ++p) {
        const bool wordStart = !inQuotes && (p == line || benchmarkIsBlank(p[-1])) && !benchmarkIsBlank(*p);
        if (wordStart) ++words;
        if (wordStart && words > 1 && std::strncmp(p, kOptionSwitch, length) == 0) {
            const char after = p[length];
            if (after == '\0' || benchmarkIsBlank(after) || after == '"') return p;
        }
        if (*p == '"') inQuotes = !inQuotes;
    }
    return nullptr;
}

// The automation client's option text: after the switch, past blanks and
// double quotes, up to the next double quote or the end of the line. Empty
// (and false) when the line has no switch.
bool findOptionText(const char* commandLine, std::string* text) {
    const char* at = commandLine ? findSwitch(commandLine) : nullptr;
    if (!at) return false;
    const char* p = at + sizeof(kOptionSwitch) - 1;
    while (*p == ' ' || *p == '\t' || *p == '"') ++p;
    const char* end = std::strchr(p, '"');
    if (!end) end = p + std::strlen(p);
    text->assign(p, end);
    return true;
}

// The settings item whose key is exactly `key`, in any section.
sApp::Item* findItemExact(sApp* app, const char* key) {
    const u32 count = app->getItemCount();
    for (u32 i = 0; i < count; ++i) {
        sApp::Item* item = app->getItem(static_cast<s32>(i));
        if (item && item->getKey() && std::strcmp(item->getKey(), key) == 0) return item;
    }
    return nullptr;
}

}  // namespace

// ---- BenchmarkInfo ------------------------------------------------------------

void sBenchmark::BenchmarkInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mName", 0, this, &mName));
    list->add(P::field("mMeasureFrame", 0, this, &mMeasureFrame));
    list->add(P::field("mAvgFPS", 0, this, &mAvgFPS));
    list->add(P::field("mPrevAvgFPS", 0, this, &mPrevAvgFPS));
}

// ---- construction --------------------------------------------------------------

sBenchmark::sBenchmark() {
    std::string optionText;
    if (findOptionText(GetCommandLineA(), &optionText)) {
        // The text is the driver's, so it is the message, never its format.
        if (!oaInit(optionText.c_str())) fatalError("%s", optionText.c_str());
        mOAEnable = true;
    }
    mBenchmarkState = mOAEnable ? STATE_COMMAND : STATE_IDLE;
    gpBenchmark = this;
}

sBenchmark::~sBenchmark() {
    if (gpBenchmark == this) gpBenchmark = nullptr;
}

sBenchmark* sBenchmark::getInstance() { return gpBenchmark; }

// ---- entries ---------------------------------------------------------------------

u32 sBenchmark::getBenchmarkNum() const { return mBenchmarkNum < BENCHMARK_MAX ? mBenchmarkNum : BENCHMARK_MAX; }

sBenchmark::BenchmarkInfo* sBenchmark::getBenchmarkInfo(u32 index) {
    return index < BENCHMARK_MAX ? &mBenchmarkInfo[index] : nullptr;
}

KzObject* sBenchmark::getBenchmarkInfoObject(u32 index) { return getBenchmarkInfo(index); }

s32 sBenchmark::addBenchmark(const KzDTI* areaClass, const char* name, u32 measureFrame) {
    const u32 index = getBenchmarkNum();
    if (index >= BENCHMARK_MAX) return -1;
    BenchmarkInfo& entry = mBenchmarkInfo[index];
    entry.mpAreaClass = areaClass;
    entry.mName = name;
    entry.mMeasureFrame = measureFrame;
    entry.mAvgFPS = 0.0f;
    entry.mPrevAvgFPS = 0.0f;
    mBenchmarkNum = index + 1;
    return static_cast<s32>(index);
}

sBenchmark::BenchmarkInfo* sBenchmark::currentEntry() {
    return mBenchmarkIndex < getBenchmarkNum() ? &mBenchmarkInfo[mBenchmarkIndex] : nullptr;
}

// ---- the area system's part ---------------------------------------------------------

bool sBenchmark::jumpTo(BenchmarkInfo* entry) {
    sArea* areas = sArea::getInstance();
    if (!areas || !entry || !entry->mpAreaClass || !entry->mpAreaClass->isKindOf(&cArea::DTI)) return false;
    areas->requestJump(const_cast<KzDTI*>(entry->mpAreaClass));
    return true;
}

bool sBenchmark::isReady(BenchmarkInfo* entry) {
    const sArea* areas = sArea::getInstance();
    if (!areas || !entry || !entry->mpAreaClass) return false;
    for (u32 i = 0; i < areas->getAreaNum(); ++i) {
        const cArea* area = areas->getArea(i);
        if (area && area->getDTI() == entry->mpAreaClass && area->mInit) return true;
    }
    return false;
}

// ---- control ----------------------------------------------------------------------------

bool sBenchmark::allowClose() {
    if (!mOAEnable) return true;
    if (mBenchmarkState == STATE_IDLE) mBenchmarkState = STATE_COMMAND;
    return false;
}

void sBenchmark::select(s32 index) {
    // A run cut short keeps the pacing it saved from being lost.
    if (mBenchmarkState >= STATE_WARMUP && mBenchmarkState <= STATE_REPORT) restorePacing();
    if (index < 0) {
        mBenchmarkIndex = 0;
        mBenchmarkAll = true;
    } else {
        mBenchmarkIndex = static_cast<u32>(index);
        mBenchmarkAll = false;
    }
    mBenchmarkState = STATE_START;
}

void sBenchmark::restorePacing() {
    sMain* main = sMain::getInstance();
    if (!main) return;
    if (mBenchmarkState == STATE_WARMUP) main->mPause = false;
    main->setFrameWait(mSavedFrameWait);
    main->mMaxFps = mSavedMaxFps;
}

void sBenchmark::abandonRun() {
    if (mBenchmarkState >= STATE_WARMUP) restorePacing();
    mBenchmarkState = mOAEnable ? STATE_COMMAND : STATE_IDLE;
}

// ---- the frame ------------------------------------------------------------------------------

void sBenchmark::move() {
    if (mBenchmarkState == STATE_COMMAND) {
        runCommands();
        return;
    }
    if (mBenchmarkState == STATE_IDLE) return;

    BenchmarkInfo* entry = currentEntry();
    if (mBenchmarkState == STATE_START) {
        // An index past the list is a missing entry: its jump fails.
        if (entry && jumpTo(entry)) {
            mBenchmarkState = STATE_WAIT;
            mFrameTime = 0.0f;
            mMaxFrameTime = entry->mMeasureFrame;
            mFrameCount = 0;
            entry->mPrevAvgFPS = entry->mAvgFPS;
        } else {
            oaSendSignal(OA_SIGNAL_ERROR, "Benchmark jump failed.");
            mBenchmarkState = STATE_IDLE;
        }
        return;
    }

    sMain* main = sMain::getInstance();
    if (!main) return;
    if (!entry) {
        // The list changed under a running measurement.
        abandonRun();
        return;
    }

    switch (mBenchmarkState) {
        case STATE_WAIT:
            if (!isReady(entry)) return;
            mBenchmarkState = STATE_WARMUP;
            mSavedFrameWait = main->getFrameWait();
            mSavedMaxFps = main->mMaxFps;
            mFrameCount = 0;
            main->setFrameWait(false);
            main->mMaxFps = MEASURE_MAX_FPS;
            return;

        case STATE_WARMUP:
            main->mPause = true;
            if (++mFrameCount > WARMUP_FRAMES) {
                mFrameCount = 0;
                main->mPause = false;
                oaStartBenchmark();
                mBenchmarkState = STATE_MEASURE;
            }
            return;

        case STATE_MEASURE: {
            oaDisplayFrame(static_cast<double>(mFrameTime));
            ++mFrameCount;
            mFrameTime += main->mDeltaTime;
            // No frame time yet (frames of length 0) has no rate: the last
            // result stands rather than becoming infinite or NaN.
            if (mFrameTime > 0.0f && main->mFps > 0.0f) {
                entry->mAvgFPS =
                    1000.0f / ((1000.0f / main->mFps) * mFrameTime / static_cast<f32>(mFrameCount));
            }
            if (mFrameTime >= static_cast<f32>(mMaxFrameTime)) mBenchmarkState = STATE_REPORT;
            return;
        }

        case STATE_REPORT: {
            oaValue result;
            result.Float = static_cast<double>(entry->mAvgFPS);
            oaAddResultValue("AvgFPS", OA_TYPE_FLOAT, result);
            oaEndBenchmark();
            if (mOAEnable) {
                mBenchmarkState = STATE_COMMAND;
            } else if (mBenchmarkAll && mBenchmarkIndex + 1 < getBenchmarkNum()) {
                ++mBenchmarkIndex;
                mBenchmarkState = STATE_START;
            } else {
                mBenchmarkState = STATE_IDLE;
            }
            main->setFrameWait(mSavedFrameWait);
            main->mMaxFps = mSavedMaxFps;
            return;
        }

        default:
            return;
    }
}

// ---- the automation command loop ----------------------------------------------------------------

void sBenchmark::runCommands() {
    for (;;) {
        oaCommand command;
        switch (oaGetNextCommand(&command)) {
            case OA_CMD_EXIT:
            case OA_CMD_NONE:
                // The driver is done (or its client failed): the program closes.
                mOAEnable = false;
                mBenchmarkState = STATE_IDLE;
                if (sMain* main = sMain::getInstance()) main->sendDestroy();
                return;

            case OA_CMD_RUN:
                mBenchmarkState = STATE_IDLE;
                return;

            case OA_CMD_GET_ALL_OPTIONS:
                describeAllOptions();
                break;

            case OA_CMD_GET_CURRENT_OPTIONS:
                reportCurrentOptions();
                break;

            case OA_CMD_SET_OPTIONS:
                applyOptions();
                break;

            case OA_CMD_GET_BENCHMARKS:
                for (u32 i = 0; i < getBenchmarkNum(); ++i) oaAddBenchmark(mBenchmarkInfo[i].mName.c_str());
                break;

            case OA_CMD_RUN_BENCHMARK: {
                s32 found = -1;
                for (u32 i = 0; i < getBenchmarkNum(); ++i) {
                    if (std::strcmp(mBenchmarkInfo[i].mName.c_str(), command.BenchmarkName.c_str()) == 0) {
                        found = static_cast<s32>(i);
                        break;
                    }
                }
                select(found);
                return;
            }

            default:
                // A command this game does not know: take the next one.
                break;
        }
    }
}

void sBenchmark::describeAllOptions() {
    sApp* app = sApp::getInstance();
    if (!app) return;
    const u32 count = app->getItemCount();
    for (u32 i = 0; i < count; ++i) {
        const sApp::Item* item = app->getItem(static_cast<s32>(i));
        if (!item || !(item->getSectionMask() & (sApp::SECTION_GRAPHICS | sApp::SECTION_DISPLAY))) continue;
        oaNamedOption option;
        option.Name = item->getKey();
        switch (item->getKind()) {
            case sApp::Item::KIND_ENUM:
                option.DataType = OA_TYPE_ENUM;
                for (u32 v = 0; v < item->getValueCount(); ++v) {
                    option.Value.String = item->getValueEntry(v)->name;
                    oaAddOption(option);
                }
                break;
            case sApp::Item::KIND_FLOAT:
                option.DataType = OA_TYPE_FLOAT;
                option.HasRange = true;
                option.Minimum.Float = static_cast<double>(item->getFloatMin());
                option.Maximum.Float = static_cast<double>(item->getFloatMax());
                oaAddOption(option);
                break;
            case sApp::Item::KIND_INT:
                option.DataType = OA_TYPE_INT;
                option.HasRange = true;
                option.Minimum.Int = item->getIntMin();
                option.Maximum.Int = item->getIntMax();
                oaAddOption(option);
                break;
            case sApp::Item::KIND_SWITCH:
                option.DataType = OA_TYPE_BOOL;
                oaAddOption(option);
                break;
            default:
                break;
        }
    }
}

void sBenchmark::reportCurrentOptions() {
    sApp* app = sApp::getInstance();
    if (!app) return;
    const u16 sections = sApp::SECTION_GRAPHICS | sApp::SECTION_DISPLAY | sApp::SECTION_CPU;
    const u32 count = app->getItemCount();
    for (u32 i = 0; i < count; ++i) {
        const sApp::Item* item = app->getItem(static_cast<s32>(i));
        if (!item || !(item->getSectionMask() & sections)) continue;
        oaValue value;
        switch (item->getKind()) {
            case sApp::Item::KIND_ENUM: {
                const s32 current = item->getInt();
                for (u32 v = 0; v < item->getValueCount(); ++v) {
                    const sApp::ValueEntry* row = item->getValueEntry(v);
                    if (row->value != current) continue;
                    value.String = row->name;
                    oaAddOptionValue(item->getKey(), OA_TYPE_ENUM, value);
                    break;
                }
                break;
            }
            case sApp::Item::KIND_FLOAT:
                value.Float = static_cast<double>(item->getFloat());
                oaAddOptionValue(item->getKey(), OA_TYPE_FLOAT, value);
                break;
            case sApp::Item::KIND_INT:
                value.Int = item->getInt();
                oaAddOptionValue(item->getKey(), OA_TYPE_INT, value);
                break;
            case sApp::Item::KIND_SWITCH:
                value.Bool = item->getBool();
                oaAddOptionValue(item->getKey(), OA_TYPE_BOOL, value);
                break;
            default:
                break;
        }
    }
}

void sBenchmark::applyOptions() {
    sApp* app = sApp::getInstance();
    while (const oaNamedOption* option = oaGetNextOption()) {
        sApp::Item* item = app ? findItemExact(app, option->Name.c_str()) : nullptr;
        if (!item) continue;
        switch (item->getKind()) {
            case sApp::Item::KIND_ENUM:
                if (option->DataType != OA_TYPE_ENUM) break;
                for (u32 v = 0; v < item->getValueCount(); ++v) {
                    const sApp::ValueEntry* row = item->getValueEntry(v);
                    if (option->Value.String == row->name) {
                        item->setInt(row->value);
                        break;
                    }
                }
                break;
            case sApp::Item::KIND_FLOAT:
                if (option->DataType == OA_TYPE_FLOAT) item->setFloat(static_cast<f32>(option->Value.Float));
                break;
            case sApp::Item::KIND_INT:
                if (option->DataType == OA_TYPE_INT) item->setInt(option->Value.Int);
                break;
            case sApp::Item::KIND_SWITCH:
                if (option->DataType == OA_TYPE_BOOL) item->setBool(option->Value.Bool);
                break;
            default:
                break;
        }
    }
}

// ---- menus and reflection ----------------------------------------------------------------------

void sBenchmark::createMenu(KzPropertyList* list) {
    using P = KzProperty;
    const u32 count = getBenchmarkNum();
    if (count == 0) return;
    list->add(P::group("Benchmark"));
    list->add(P::event32<&sBenchmark::selectFromMenu>("All", this, static_cast<u32>(-1)));
    for (u32 i = 0; i < count; ++i) {
        list->add(P::event32<&sBenchmark::selectFromMenu>(mBenchmarkInfo[i].mName.c_str(), this, i));
    }
    list->add(P::groupEnd());
}

void sBenchmark::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSystem::createProperty(list);
    list->add(P::group("Benchmark Mode"));
    list->add(P::field("mBenchmarkNum", 0, this, &mBenchmarkNum));
    list->add(P::field("mBenchmarkIndex", 0, this, &mBenchmarkIndex));
    list->add(P::field("mBenchmarkAll", 0, this, &mBenchmarkAll));
    list->add(P::field("mOAEnable", 0, this, &mOAEnable));
    list->add(P::groupEnd());
    list->add(P::group("Benchmark Status"));
    list->add(P::field("mBenchmarkState", 0, this, &mBenchmarkState));
    list->add(P::field("mFrameTime", 0, this, &mFrameTime));
    list->add(P::field("mMaxFrameTime", 0, this, &mMaxFrameTime));
    list->add(P::field("mFrameCount", 0, this, &mFrameCount));
    list->add(P::groupEnd());
    list->add(P::group("Benchmark Info"));
    list->add(P::accessorArray<P::TYPE_CLASS, &sBenchmark::getBenchmarkInfoObject, nullptr,
                               &sBenchmark::getBenchmarkNum, nullptr>("BenchmarkInfo", 0, this));
    list->add(P::groupEnd());
}
