// Start-up heap set-up: category names, class categories, the named heaps.
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzNameValueTable.h"
#include "engine/core/KzScalableAllocator.h"

namespace {

struct ClassCategory {
    const char* name;
    s32 category;
};

// In order of addition; the first entry of a name wins.
constexpr ClassCategory kClassCategories[] = {
    {"KzUI", KzMemoryAllocator::UI},
    {"KzArray", KzMemoryAllocator::ARRAY},
    {"KzTree", KzMemoryAllocator::ARRAY},
    {"KzMap", KzMemoryAllocator::ARRAY},
    {"KzDtiArray", KzMemoryAllocator::ARRAY},
    {"KzDtiSelecter", KzMemoryAllocator::ARRAY},
    {"KzCollada", KzMemoryAllocator::DEVELOP},
    {"KzCollision", KzMemoryAllocator::COLLISION},
    {"KzCollisionUtil", KzMemoryAllocator::COLLISION},
    {"KzGeometry", KzMemoryAllocator::COLLISION},
    {"KzCollisionGjk", KzMemoryAllocator::COLLISION},
    {"KzCollisionMpr", KzMemoryAllocator::COLLISION},
    {"KzCollisionEpa", KzMemoryAllocator::COLLISION},
    {"KzCollisionUI", KzMemoryAllocator::UI},
    {"KzUIGraphics", KzMemoryAllocator::UI},
    {"KzPropertyList", KzMemoryAllocator::ARRAY},
    {"KzPerformance", KzMemoryAllocator::GLOBAL},
    {"KzPerformanceCounter", KzMemoryAllocator::GLOBAL},
    {"KzPerformanceTimer", KzMemoryAllocator::GLOBAL},
    {"cResource", KzMemoryAllocator::RESOURCE},
    {"cSystem", KzMemoryAllocator::SYSTEM},
    {"cUnit", KzMemoryAllocator::UNIT},
    {"cArea", KzMemoryAllocator::AREA},
    {"sMain", KzMemoryAllocator::DEFAULT},
    {"sApp", KzMemoryAllocator::DEFAULT},
    {"sResource::RemoteInfo", KzMemoryAllocator::DEFAULT},
    {"KzAllocator", KzMemoryAllocator::DEFAULT},
    {"KzPreProcessor", KzMemoryAllocator::GLOBAL},
    {"KzPreProcessor::Include", KzMemoryAllocator::GLOBAL},
    {"KzPropertyObject", KzMemoryAllocator::GLOBAL},
    {"KzRegistry", KzMemoryAllocator::GLOBAL},
    {"KzStream", KzMemoryAllocator::GLOBAL},
    {"KzThread", KzMemoryAllocator::GLOBAL},
    {"KzFile", KzMemoryAllocator::GLOBAL},
    {"KzFile::FileInfo", KzMemoryAllocator::GLOBAL},
    {"nDraw", KzMemoryAllocator::RESOURCE},
    {"cPrimObj", KzMemoryAllocator::SYSTEM},
    {"nPrim::PrimVertex", KzMemoryAllocator::UNIT},
    {"cSwingParameters", KzMemoryAllocator::RESOURCE},
    {"KzFCurve", KzMemoryAllocator::RESOURCE},
    {"KzFCurve::Key", KzMemoryAllocator::RESOURCE},
    {"cSwing", KzMemoryAllocator::UNIT},
    {"cInstancing", KzMemoryAllocator::UNIT},
    {"cInstancingCulling", KzMemoryAllocator::UNIT},
    {"cInstancingDirect", KzMemoryAllocator::UNIT},
    {"cInstancingDynamic", KzMemoryAllocator::UNIT},
    {"cInstancingFromNulls", KzMemoryAllocator::UNIT},
    {"cInstancingFromMatrices", KzMemoryAllocator::UNIT},
    {"cSCGPlusInstancing", KzMemoryAllocator::UNIT},
    {"nGraphComponent::Base", KzMemoryAllocator::RESOURCE},
    {"nPhysics", KzMemoryAllocator::PHYSICS},
    {"nPhysics::System", KzMemoryAllocator::PHYSICS},
    {"cUUID", KzMemoryAllocator::DEVELOP},
    {"cShadowPriorityState", KzMemoryAllocator::SYSTEM},
    {"sCollision", KzMemoryAllocator::SYSTEM},
    {"cBVHCollision", KzMemoryAllocator::RESOURCE},
    {"cGridCollision", KzMemoryAllocator::RESOURCE},
    {"cDynamicBVHCollision", KzMemoryAllocator::COLLISION},
    {"nCollision", KzMemoryAllocator::COLLISION},
    {"nCollisionUtil", KzMemoryAllocator::COLLISION},
    {"KzFCurve", KzMemoryAllocator::RESOURCE},
    {"KzNetObject", KzMemoryAllocator::NETWORK},
    {"cRemoteProcedure", KzMemoryAllocator::NETWORK},
    {"cRemoteCall", KzMemoryAllocator::NETWORK},
    {"nNetwork", KzMemoryAllocator::NETWORK},
    {"nAI", KzMemoryAllocator::AI},
    {"cAIObject", KzMemoryAllocator::AI},
    {"cAIResource", KzMemoryAllocator::RESOURCE},
    {"cResourceData", KzMemoryAllocator::RESOURCE},
    {"cWind", KzMemoryAllocator::SYSTEM},
    {"cParticleManager", KzMemoryAllocator::EFFECT},
    {"uBaseEffect", KzMemoryAllocator::EFFECT},
    {"uEffect2D", KzMemoryAllocator::EFFECT},
    {"uSimpleEffect", KzMemoryAllocator::EFFECT},
    {"uEffectEmitter", KzMemoryAllocator::EFFECT},
    {"uMultiFilter", KzMemoryAllocator::EFFECT},
    {"uSynchroPointLight", KzMemoryAllocator::EFFECT},
    {"uSynchroSpotLight", KzMemoryAllocator::EFFECT},
    {"uSynchroLightShaft", KzMemoryAllocator::EFFECT},
    {"uSynchroModel", KzMemoryAllocator::EFFECT},
    {"uSynchroGrassWindPoint", KzMemoryAllocator::EFFECT},
    {"uSynchroGrassWindDirection", KzMemoryAllocator::EFFECT},
    {"uSynchroGrassWindLine", KzMemoryAllocator::EFFECT},
    {"uSynchroAdhesion", KzMemoryAllocator::EFFECT},
    {"nGUI", KzMemoryAllocator::GUI},
    {"uGUI", KzMemoryAllocator::GUI},
    {"cGUIObject", KzMemoryAllocator::GUI},
    {"cGUIInstance", KzMemoryAllocator::GUI},
    {"cGUIVariable", KzMemoryAllocator::GUI},
    {"cGUIMessageAnalyzer", KzMemoryAllocator::GUI},
    {"cGUIFontFilter", KzMemoryAllocator::GUI},
    {"nGUISample::Control", KzMemoryAllocator::GUI},
    {"nZone", KzMemoryAllocator::RESOURCE},
    {"cZoneListener", KzMemoryAllocator::UNIT},
    {"cZoneContents", KzMemoryAllocator::RESOURCE},
    {"cZoneLayout", KzMemoryAllocator::SYSTEM},
    {"cBlendState", KzMemoryAllocator::GLOBAL},
    {"sApp::Item", KzMemoryAllocator::SYSTEM},
    {"cMetaSetPropertyData", KzMemoryAllocator::RESOURCE},
    {"nShaderCollection", KzMemoryAllocator::DEVELOP},
    {"cDraw", KzMemoryAllocator::GLOBAL},
    {"cSbBatchTable", KzMemoryAllocator::RESOURCE},
    {"cSbLocalPrimInfo", KzMemoryAllocator::RESOURCE},
    {"cSimWaterDraw", KzMemoryAllocator::UNIT},
    {"cStateMachineBase", KzMemoryAllocator::NETWORK},
    {"cUUID", KzMemoryAllocator::RESOURCE},
    {"System::GROUND_CONTACT_INFO", KzMemoryAllocator::SYSTEM},
    {"nArchiveTest", KzMemoryAllocator::DEVELOP},
    {"cArchiveLoader", KzMemoryAllocator::GLOBAL},
    {"KzObject_Game<KzMemoryAllocator::GLOBAL>", KzMemoryAllocator::GLOBAL},
    {"KzObject_Game<KzMemoryAllocator::STRING>", KzMemoryAllocator::STRING},
    {"KzObject_Game<KzMemoryAllocator::ARRAY>", KzMemoryAllocator::ARRAY},
    {"KzObject_Game<KzMemoryAllocator::COLLISION>", KzMemoryAllocator::COLLISION},
    {"KzObject_Game<KzMemoryAllocator::TEMPORARY>", KzMemoryAllocator::TEMPORARY},
    {"KzObject_Game<KzMemoryAllocator::DEVELOP>", KzMemoryAllocator::DEVELOP},
    {"KzObject_Game<KzMemoryAllocator::UI>", KzMemoryAllocator::UI},
    {"KzObject_Game<KzMemoryAllocator::RESOURCE>", KzMemoryAllocator::RESOURCE},
    {"KzObject_Game<KzMemoryAllocator::SYSTEM>", KzMemoryAllocator::SYSTEM},
    {"KzObject_Game<KzMemoryAllocator::UNIT>", KzMemoryAllocator::UNIT},
    {"KzObject_Game<KzMemoryAllocator::AREA>", KzMemoryAllocator::AREA},
    {"KzObject_Game<KzMemoryAllocator::SOUND>", KzMemoryAllocator::SOUND},
    {"KzObject_Game<KzMemoryAllocator::NETWORK>", KzMemoryAllocator::NETWORK},
    {"KzObject_Game<KzMemoryAllocator::AI>", KzMemoryAllocator::AI},
    {"KzObject_Game<KzMemoryAllocator::EFFECT>", KzMemoryAllocator::EFFECT},
    {"KzObject_Game<KzMemoryAllocator::GUI>", KzMemoryAllocator::GUI},
};
static_assert(sizeof(kClassCategories) / sizeof(kClassCategories[0]) == 125);

}  // namespace

bool cutOuterClassName(char* buffer) {
    if (!buffer) return false;
    size_t length = std::strlen(buffer);
    int depth = 0;
    for (size_t i = length; i-- > 1;) {
        char c = buffer[i];
        if (c == '>') {
            ++depth;
        } else if (c == '<') {
            --depth;
        } else if (c == ':' && depth == 0) {
            buffer[i - 1] = '\0';
            return true;
        }
    }
    return false;
}

void addAllocatorClassNames(KzNameValueTable& table) {
    for (const ClassCategory& c : kClassCategories) table.add(c.name, c.category);
}

void setupAllocators() {
    addAllocatorCategoryNames();
    setAllocatorCategoryName(21, "TEST_UNIT");
    setAllocatorCategoryCount(22);
    {
        KzNameValueTable table(256);
        addAllocatorClassNames(table);
        KzDTI::assignAllocators(table);
    }
    createHeaps();
    setStringAllocator(getAllocator(KzMemoryAllocator::STRING));
}

namespace {

struct HeapLayout {
    const char* name;
    u16 type;
    size_t size;
    u32 granuleIndex;
    u32 managers;
    u32 entries[4];  // table entries served; 0 ends the list
};

constexpr size_t MiB = size_t(1) << 20;

constexpr HeapLayout kHeaps[] = {
    {"Resource", 0, 256 * MiB, 6, 8, {KzMemoryAllocator::RESOURCE, KzMemoryAllocator::COLLADA}},
    {"Global", 0, 64 * MiB, 6, 8, {KzMemoryAllocator::GLOBAL}},
    {"Temp", 0, 64 * MiB, 6, 8, {KzMemoryAllocator::TEMPORARY}},
    {"System", 4, 64 * MiB, 0, 1, {KzMemoryAllocator::SYSTEM, KzMemoryAllocator::NETWORK}},
    {"Unit", 4, 48 * MiB, 6, 8,
     {KzMemoryAllocator::UNIT, KzMemoryAllocator::EFFECT, KzMemoryAllocator::AI, KzMemoryAllocator::GUI}},
    {"Area", 3, 1 * MiB, 6, 8, {KzMemoryAllocator::AREA}},
    {"Array/String", 3, 8 * MiB, 6, 8, {KzMemoryAllocator::ARRAY, KzMemoryAllocator::STRING}},
    {"Collision", 3, 4 * MiB, 0, 8, {KzMemoryAllocator::COLLISION}},
    {"Physics", 3, 16 * MiB, 6, 8, {KzMemoryAllocator::PHYSICS}},
};

}  // namespace

void createHeaps() {
    for (const HeapLayout& layout : kHeaps) {
        KzScalableAllocator* heap = new KzScalableAllocator();
        if (!heap) continue;  // the default allocator ran dry: the entries keep it
        heap->createEx(layout.name, layout.type, layout.size, KzAllocator::ATTR_LOCK | KzAllocator::ATTR_LOCK_MT,
                       layout.granuleIndex, layout.managers);
        if (!heap->isRegistered()) {
            // Not registered (the registry is full): the entries keep the default allocator.
            delete heap;
            continue;
        }
        for (u32 entry : layout.entries) {
            if (entry != 0) setAllocator(entry, heap);
        }
    }
}
