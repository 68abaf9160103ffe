#pragma once
// Writes resource map ("resmap") files for the tests: records with their
// element paths and class ids, an optional parent path.
#include <cstdint>
#include <string>
#include <vector>

namespace resmaptest {

using Bytes = std::vector<uint8_t>;

struct Element {
    std::string path;  // empty: no class id follows
    uint32_t classId = 0;
};

struct Record {
    std::string property;
    uint32_t ownerClassId = 0;
    std::string ownerProperty = "this";
    uint32_t nestLevel = 0;
    uint32_t entryOrder = 0;
    std::vector<Element> elements;
};

struct Map {
    uint32_t magic = 0x0A706D72;
    uint32_t version = 258;
    bool hasParent = false;
    std::string parent;
    std::vector<Record> records;
};

inline void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putText(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

inline Bytes write(const Map& map) {
    Bytes b;
    putU32(b, map.magic);
    putU32(b, map.version);
    b.push_back(map.hasParent ? 1 : 0);
    if (map.hasParent) putText(b, map.parent);
    putU32(b, static_cast<uint32_t>(map.records.size()));
    for (const Record& r : map.records) {
        putText(b, r.property);
        putU32(b, r.ownerClassId);
        putText(b, r.ownerProperty);
        putU32(b, r.nestLevel);
        putU32(b, r.entryOrder);
        putU32(b, static_cast<uint32_t>(r.elements.size()));
        for (const Element& e : r.elements) {
            putText(b, e.path);
            if (!e.path.empty()) putU32(b, e.classId);
        }
    }
    return b;
}

}  // namespace resmaptest
