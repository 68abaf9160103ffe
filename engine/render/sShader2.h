#pragma once
// sShader2: the shader system. It loads the shader description
// ("system\shader\ShaderPackage.mfx", an rShader2) and builds from it
//   - the id of every object: index | (low 20 bits of the name's CRC-32) << 12,
//     so that ids stored in files are resolved again by their CRC half;
//   - the id table (CRC, child counts, children with the functions first),
//     the child pool and the index list sorted by CRC for binary search;
//   - the runtime object table: one live object per id (state objects, input
//     layouts, the default block of a constant buffer, descriptors);
//   - the output-encoding functions;
// and, from shader byte code, the device objects and binding tables with
// which the draw context fills shader registers (sShader2Device.cpp).
//
// The tables are built once at construction and read without a lock from
// loader and job threads; the system lock guards the on-demand shader lists.
//
// Shader keys and choice lookup are in sShader2Lookup.cpp.
#include <unordered_set>
#include <vector>

#include "engine/render/rShader2.h"
#include "engine/system/cSystem.h"
#include "platform/d3d9/Direct3D9.h"

class rShaderPackage;
namespace nDraw {
class Material;
}

class sShader2 : public cSystem {
    KZ_DTI_DECLARE(sShader2)
public:
    static constexpr u32 OBJECT_MAX = 4096;
    static constexpr u32 OUTPUT_ENCODING_NUM = 14;
    static constexpr u32 AREA_NAME_SIZE = 260;
    static constexpr const char* DEFAULT_PATH = "system\\shader\\ShaderPackage";

    // Id table entry: bits 0-19 the name's CRC half, 20-25 the number of
    // function children, 26-31 the number of the other children.
    struct IdEntry {
        u32 id;
        const u16* children;
    };
    // Runtime object table entry.
    struct RuntimeEntry {
        const void* object;
        u32 extra;
    };

    // Null path: DEFAULT_PATH. The description loads at once; without it the
    // program stops ("Shader compile failed. %s").
    explicit sShader2(const char* path = nullptr, bool openRootPackage = true);
    ~sShader2() override;

    static sShader2* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;
    // Switches the area package when the area system's current area changes.
    void move() override;
    // The platform number: the render system's feature level (2 here).
    virtual u32 getPlatform();
    // "DX9" and the others; -1 asks for the current platform.
    virtual const char* getPlatformName(s32 platform);
    virtual const char* getCompilerName() { return "rf"; }

    // The current full id of the object whose CRC half equals the id's; the
    // index half is ignored. 0 for none.
    u32 findObjectById(u32 id) const;
    // Exact, case-sensitive, objects 1..N-1 in index order; 0 for none.
    u32 findObjectByName(const char* name) const;
    u32 getObjectId(u32 index) const;
    // The input layout a vertex format key names by its top 20 bits: the
    // layout's full id (its CRC half and its index), 0 when no input layout
    // of the description has that CRC half.
    u32 findVertexFormat(u32 key) const;
    // The id word of a slot that holds another object (the choice form): the
    // two ids' CRC halves XORed, then the chosen object's index. A slot
    // holding its own object gets its own index.
    static constexpr u32 choiceWord(u32 slotId, u32 chosenId) {
        return ((slotId ^ chosenId) & 0xFFFFF000u) | (chosenId & 0xFFFu);
    }

    u32 getObjectNum() const { return mObjectNum; }
    const rShader2::Object* getDescriptor(u32 index) const {
        return index < mDescriptors.size() ? mDescriptors[index] : nullptr;
    }
    const IdEntry* getIdTable() const { return mIdTable.data(); }
    const u16* getSortedIndices() const { return mSortedIndex.data(); }
    const RuntimeEntry* getObjectTable() const { return mObjectTable; }
    const RuntimeEntry& getObject(u32 id) const { return mObjectTable[id & 0xFFF]; }
    // The function object of output encoding n (0-13), 0 when the
    // description has none.
    u32 getOutputEncoding(u32 n) const { return n < OUTPUT_ENCODING_NUM ? mOutputEncoding[n] : 0; }
    u32 getShaderVersion() const { return mShaderVersion; }
    rShader2* getDescription() const { return mpShader; }
    bool isSRGBRead() const { return mSRGBRead; }
    bool isRootPackageRequested() const { return mOpenRootPackage; }
    const char* getAreaName() const { return mAreaName; }
    // The material drawn with when none is given or a name is not found
    // (an nDraw::MaterialNull made at construction).
    nDraw::Material* getDefaultMaterial() const { return mpDefaultMaterial; }

    // "clear shader": nothing while the render system draws on its render
    // thread; otherwise deletes the shader cache folder and every device
    // object and cached shader.
    void clearShader();
    bool getDynamicShaderLoading() const { return mDynamicShaderLoading; }
    // A change frees every shader made from a cache file.
    void setDynamicShaderLoading(bool on);
    u32 getShaderNum() const { return mShaderNum; }
    u32 getCacheNum() const { return mCacheNum; }

    // ---- device objects and constant bindings ----
    static constexpr u32 DEVICE_OBJECT_MAX = 8192;
    static constexpr u32 SHADER_RECORD_MAX = 8192;
    static constexpr u32 BINDING_MAX = 512;
    static constexpr u32 DECLARATION_MAX = 16;
    static constexpr u32 AREA_FLAG = 0x80000000u;
    enum : u32 { DEVICE_VERTEX_SHADER = 1, DEVICE_PIXEL_SHADER = 2, DEVICE_DECLARATION = 4, DEVICE_RECORD = 5 };

    // Byte code of one stage: the presence word (below 1,024: no code), the
    // code key that shares device objects, and the code with its size.
    struct CodeRecord {
        u32 presence;
        u32 codeKey;
        const DWORD* byteCode;
        u32 byteSize;
    };
    // Input-layout ids of streams 0-3 (0: none), the declaration seed word
    // and the declaration made for it.
    struct InputRecord {
        u32 layouts[4];
        u32 seed;
        IDirect3DVertexDeclaration9* declaration;
    };
    // A shader ready to draw: which outputs the pixel stage writes (bit i
    // colour i, 0x100 depth), the binding words of both stages and their
    // summaries, the device objects and the objects the bindings name.
    struct ShaderRecord {
        u32 outputMask;
        const u32* bindings;
        u32 vertexSummary;
        u32 pixelSummary;
        IDirect3DVertexShader9* vertexShader;
        IDirect3DPixelShader9* pixelShader;
        IDirect3DVertexDeclaration9* declaration;
        const u32* objects;
        u32 objectNum;
    };
    struct DeviceEntry {
        void* object;
        u32 kind;  // low 16 bits the kind, bit 31 the area flag
        u32 key;
    };
    struct RecordEntry {
        ShaderRecord* record;
        u32 kind;
        u32 keyA;
        u32 keyB;
    };
    // The objects a record's bindings name, in the order first met.
    struct ObjectList {
        u32 items[BINDING_MAX];
        u32 count = 0;
        // The position of the object (added when new); -1 when full.
        s32 add(u32 index);
    };

    // Shared by code key and area flag; null for a null record, without a
    // device, for byte code that cannot be read, or with a full list.
    IDirect3DVertexShader9* getVertexShader(const CodeRecord* code, bool area);
    IDirect3DPixelShader9* getPixelShader(const CodeRecord* code, bool area);
    IDirect3DVertexDeclaration9* getVertexDeclaration(const InputRecord* input, const CodeRecord* vertexCode, bool area);
    // A new declaration of the four layouts (not listed); null when a layout
    // is missing, more than 16 elements result or the device refuses.
    IDirect3DVertexDeclaration9* createVertexDeclaration(const u32 layouts[4]);
    // A record for shader byte code from a cache file, appended to the
    // shader-record list; null when a list or the binding room overflows.
    ShaderRecord* buildShaderRecord(u32 keyA, u32 keyB, const CodeRecord* vertexCode, const CodeRecord* pixelCode,
                                    InputRecord* input, bool area);
    // The binding words of one stage (0 vertex, 1 pixel) from its constant
    // table, at most `room` of them; the pixel stage also sets the output
    // mask. The number of words, or -1 when the words, the list or a field
    // of a word would overflow.
    s32 reflectStage(const CodeRecord* code, u32 stage, ObjectList* objects, u32* summary, u32* words, u32 room,
                     u32* outputMask);
    // The shader for one pass of a technique with the caller's binding
    // table (its copy of the runtime object table with choices applied), its
    // input layouts, the output-encoding word (4 bits per bound colour
    // target, 13 when none) and the fallback technique (0 for none); null
    // when no open package or cache file holds one.
    ShaderRecord* getShader(u32 techniqueId, u32 passIndex, const RuntimeEntry* bindings, InputRecord* input,
                            u32 outputEncoding, u32 fallbackTechniqueId);
    // The miss report: with it on, a request `getShader` finds no shader for
    // is written to the standard error once per pair of keys (a request
    // without keys once per technique id and pass), as one line
    //   shader miss: technique <name> <id> pass <p> layouts <id> <id> <id> <id>
    //     encoding <word> fallback <id> keys <A> <B> words <key words...>
    // (ids and words in hex; the key words are those keys A and B are made
    // of, so they carry the draw's choices). Off unless the environment
    // variable MISS_REPORT_VARIABLE is set to something other than "0" when
    // the system is made.
    static constexpr const char* MISS_REPORT_VARIABLE = "QUENVAR_SHADER_MISSES";
    void setMissReport(bool on) { mMissReport = on; }
    bool getMissReport() const { return mMissReport; }
    // ---- shader keys, packages and cache files ----
    static constexpr u32 CONFLICT_MAX = 1024;
    // Nesting of function children a key or a seal follows, and the words
    // one key may take: a description whose functions name each other in a
    // circle (or fan out without end) gives no key.
    static constexpr u32 EXPAND_DEPTH_MAX = 32;
    static constexpr u32 EXPAND_WORDS_MAX = 1u << 16;
    // Polls of a cache file that another thread is still loading (1 ms each).
    static constexpr u32 CACHE_WAIT_MAX = 10000;

    // One draw's choices for a technique pass, as a cache file stores them:
    // for a constant buffer the value block (the buffer's size in words), for
    // an option the value, for a function slot the chosen function's id.
    struct Choice {
        u32 id = 0;
        u32 value = 0;
        const u32* block = nullptr;
    };
    struct Request {
        u32 keyA = 0;
        u32 keyB = 0;
        u32 technique = 0;
        u32 layouts[4] = {};
        u32 outputEncoding = 0;
        u32 pass = 0;
        std::vector<Choice> choices;
    };

    // Keys A (FNV-1 over the key words, each XOR 0x14DA14DA) and B (word-mode
    // CRC-32) of one pass with the caller's binding table, its four
    // input-layout ids and output-encoding word. False (keys 0) when the
    // functions nest deeper than EXPAND_DEPTH_MAX or give more than
    // EXPAND_WORDS_MAX words.
    // `words`, when given, receives the key words.
    bool makeShaderKey(const rShader2::Pass& pass, const RuntimeEntry* bindings, const u32 layouts[4],
                       u32 outputEncoding, u32* keyA, u32* keyB, std::vector<u32>* words = nullptr) const;
    // Copies the runtime object table into `table` (OBJECT_MAX entries) and
    // applies the request's choices; false when a choice names no object of
    // a kind that takes one.
    bool applyChoices(const Request& request, RuntimeEntry* table) const;
    // The five seal words of a request on a platform (the data-protection
    // digest over the stamps of what the request's shader is made of); false
    // when the request names no technique pass or its functions nest too deep.
    bool sealRequest(const Request& request, u32 platform, u32 out[5]) const;

    // The package "sc\<platform>\<name>" out of the archive
    // "sa\<platform>\<name>" (null name: "root"); null when the archive
    // file does not exist or the package does not load. The caller holds one
    // reference.
    rShaderPackage* openPackage(const char* name);
    // Switches the area package to the area of this name (nothing when it
    // is the current one): the area's device objects and cache-built shaders
    // go, the area package is replaced and the conflicts are found again.
    void changeArea(const char* areaName);
    // The key A values that the root and the area package give different
    // records, and the count of records they share.
    void rebuildConflicts();
    bool isConflict(u32 keyA) const;
    u32 getConflictNum() const { return mConflictSIDNum; }
    u32 getDuplicatedShader() const { return mDuplicatedShader; }
    rShaderPackage* getRootPackage() const { return mpRootPackage; }
    rShaderPackage* getAreaPackage() const { return mpAreaPackage; }

    // The name of the current area once it is started, null while there is
    // none. The area system installs it; the shader system follows it in
    // `move`.
    using AreaQuery = const char* (*)();
    static void setAreaQuery(AreaQuery query) { sAreaQuery = query; }
    static AreaQuery getAreaQuery() { return sAreaQuery; }

    // The location of a constant by its name in the constant buffers (or a
    // "__packed" register of one); 0 for none.
    u32 findParameter(const char* name) const;

    u32 getDeviceEntryNum() const { return mCacheNum; }
    const DeviceEntry& getDeviceEntry(u32 i) const { return mDeviceObjects[i]; }
    const RecordEntry& getRecordEntry(u32 i) const { return mRecords[i]; }
    // Releases the entry's object (unless bits 16-30 of its kind are set)
    // and clears it, keeping only its area flag.
    void releaseDeviceEntry(DeviceEntry* entry);
    void releaseRecordEntry(RecordEntry* entry);

    // The output-encoding function names, encodings 0-13.
    static const char* const kOutputEncodingNames[OUTPUT_ENCODING_NUM];

private:
    void buildObjectIds();
    void buildObjectTable();
    void buildOutputEncodings();
    void releaseObjectTable();
    void releaseCachedShaders();
    void releaseDeviceObjects();
    void invokeClearShader() { clearShader(); }
    ShaderRecord* findShader(u32 techniqueId, u32 passIndex, const RuntimeEntry* bindings, const u32 layouts[4],
                             u32 outputEncoding, u32 fallbackTechniqueId);
    void reportMiss(u32 techniqueId, u32 passIndex, const RuntimeEntry* bindings, const u32 layouts[4],
                    u32 outputEncoding, u32 fallbackTechniqueId);
    // Package lookups: the root package first, then the area package.
    ShaderRecord* findInPackagesByKeyA(u32 keyA) const;
    ShaderRecord* findInPackages(u32 keyA, u32 keyB) const;
    // A record built from a cache file earlier, by both keys (lock held).
    ShaderRecord* findCachedRecord(u32 keyA, u32 keyB) const;
    // The cache file of the keys, loaded and turned into a record (lock held).
    ShaderRecord* loadCacheFile(u32 keyA, u32 keyB, bool area);
    bool addConflict(u32 keyA);
    void releasePackages();
    KzObject* getShaderObject() const;

    static sShader2* spInstance;

    rShader2* mpShader = nullptr;
    u32 mObjectNum = 0;
    u32 mShaderVersion = 0;
    std::vector<const rShader2::Object*> mDescriptors;
    std::vector<IdEntry> mIdTable;
    std::vector<u16> mChildPool;
    std::vector<u16> mSortedIndex;
    RuntimeEntry mObjectTable[OBJECT_MAX] = {};
    u32 mOutputEncoding[OUTPUT_ENCODING_NUM] = {};
    char mAreaName[AREA_NAME_SIZE] = {};
    bool mSRGBRead = true;
    bool mOpenRootPackage = true;

    std::vector<DeviceEntry> mDeviceObjects;
    std::vector<RecordEntry> mRecords;
    u32 mShaderNum = 0;
    u32 mCacheNum = 0;
    bool mDynamicShaderLoading = false;
    bool mTraceHLSLCode = false;
    bool mTracePreHLSLCode = false;
    bool mTracePreAssemblyCode = false;
    bool mUseReferenceShader = true;
    u32 mConflictSIDNum = 0;
    u32 mDuplicatedShader = 0;

    nDraw::Material* mpDefaultMaterial = nullptr;
    rShaderPackage* mpRootPackage = nullptr;
    rShaderPackage* mpAreaPackage = nullptr;
    u32 mConflicts[CONFLICT_MAX] = {};
    // A conflict that found the list full: key A alone then finds nothing.
    bool mConflictOverflow = false;
    static AreaQuery sAreaQuery;
    bool mMissReport = false;
    // Keys of the misses reported (under the system lock).
    std::unordered_set<u64> mReportedMisses;
};
