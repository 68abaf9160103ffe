#pragma once
// Writers of static collision files for tests, benchmarks and fuzz seeds:
// "sbc" meshes (parts of triangles with their trees or grids and a root
// structure over the parts) and "sbch" height fields, made from triangle
// lists and height grids. The layouts written here are the readers' own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace testsupport {

class ByteSink {
public:
    std::vector<unsigned char> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<unsigned char>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF);
    }
    void f32(float f) {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        u32(w);
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
    }
};

struct SbcTri {
    float v[3][3];
    unsigned attribute = 0;  // index into the attribute words
};

struct SbcBox {
    float mn[3];
    float mx[3];
};

inline SbcBox sbcTriBox(const SbcTri& t) {
    SbcBox b{{t.v[0][0], t.v[0][1], t.v[0][2]}, {t.v[0][0], t.v[0][1], t.v[0][2]}};
    for (int c = 1; c < 3; ++c) {
        for (int a = 0; a < 3; ++a) {
            b.mn[a] = std::min(b.mn[a], t.v[c][a]);
            b.mx[a] = std::max(b.mx[a], t.v[c][a]);
        }
    }
    return b;
}

inline SbcBox sbcUnion(const std::vector<SbcBox>& boxes, const std::vector<unsigned>& items) {
    SbcBox b = boxes[items.front()];
    for (unsigned i : items) {
        for (int a = 0; a < 3; ++a) {
            b.mn[a] = std::min(b.mn[a], boxes[i].mn[a]);
            b.mx[a] = std::max(b.mx[a], boxes[i].mx[a]);
        }
    }
    return b;
}

struct SbcOptions {
    unsigned rootKind = 1;  // 0/1 tree, 2 grid, other none
    unsigned partKind = 1;
    unsigned nodeForm = 1;  // 1 four-wide, 2 two-wide
    unsigned gridCells = 4;  // cells along X and Z of every grid
    bool gridPacked = true;
    unsigned gridWidth = 0;  // 0 32-bit, 1 16-bit, 2 no lists
    std::vector<std::uint32_t> attributes{0x3FFFFFFF};  // word 0 of each record, as loaded
    // Triangles 2k and 2k + 1 of a part form one quad primitive (they must
    // share an edge); a last odd triangle stays alone.
    bool pairQuads = false;
    // Stored face normals of unit length (else the plain cross product).
    bool unitNormals = false;
};

// The corner selectors of a quad: the first triangle's corners e0, e1 on
// the shared edge and e2 off it, and the second triangle's corner e3 off
// it; e0 | e1 << 8 and e2 | e3 << 8.
inline void sbcQuadSelectors(const SbcTri& a, const SbcTri& b, unsigned* word4, unsigned* word6) {
    auto same = [](const float* x, const float* y) { return x[0] == y[0] && x[1] == y[1] && x[2] == y[2]; };
    bool onB[3] = {false, false, false}, onA[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (same(a.v[i], b.v[j])) onB[i] = true, onA[j] = true;
        }
    }
    unsigned shared[2] = {0, 1}, n = 0, off = 2, offB = 2;
    for (unsigned i = 0; i < 3; ++i) {
        if (onB[i] && n < 2) shared[n++] = i;
        else if (!onB[i]) off = i;
        if (!onA[i]) offB = i;
    }
    *word4 = shared[0] | shared[1] << 8;
    *word6 = off | offB << 8;
}

// Tree block over `items` (indices into boxes) of the given node form.
inline void sbcWriteTree(ByteSink& out, const std::vector<SbcBox>& boxes, unsigned form) {
    struct Node {
        std::uint32_t kinds = 0;
        unsigned child[4] = {0, 0, 0, 0};
        SbcBox box[4]{};
    };
    std::vector<Node> nodes;
    const unsigned width = form == 1 ? 4 : 2;
    // Median splits along the widest axis; a group of one is a leaf.
    auto build = [&](auto&& self, std::vector<unsigned> items) -> unsigned {
        const unsigned me = static_cast<unsigned>(nodes.size());
        nodes.emplace_back();
        std::vector<std::vector<unsigned>> groups{items};
        while (groups.size() < width) {
            auto it = std::max_element(groups.begin(), groups.end(),
                                       [](const auto& a, const auto& b) { return a.size() < b.size(); });
            if (it->size() < 2) break;
            std::vector<unsigned> g = *it;
            const SbcBox u = sbcUnion(boxes, g);
            int axis = 0;
            for (int a = 1; a < 3; ++a) {
                if (u.mx[a] - u.mn[a] > u.mx[axis] - u.mn[axis]) axis = a;
            }
            std::sort(g.begin(), g.end(), [&](unsigned a, unsigned b) {
                return boxes[a].mn[axis] + boxes[a].mx[axis] < boxes[b].mn[axis] + boxes[b].mx[axis];
            });
            std::vector<unsigned> lo(g.begin(), g.begin() + g.size() / 2), hi(g.begin() + g.size() / 2, g.end());
            *it = lo;
            groups.push_back(hi);
        }
        for (unsigned i = 0; i < groups.size(); ++i) {
            const SbcBox b = sbcUnion(boxes, groups[i]);
            if (groups[i].size() == 1) {
                nodes[me].kinds |= 1u << (4 + i);
                nodes[me].child[i] = groups[i][0];
            } else {
                const unsigned c = self(self, groups[i]);
                nodes[me].kinds |= 1u << i;
                nodes[me].child[i] = c;
            }
            nodes[me].box[i] = b;
        }
        return me;
    };
    std::vector<unsigned> all(boxes.size());
    std::iota(all.begin(), all.end(), 0u);
    if (!all.empty()) build(build, all);
    const SbcBox bounds = all.empty() ? SbcBox{{0, 0, 0}, {0, 0, 0}} : sbcUnion(boxes, all);
    out.u32(0x43485642);
    out.u32(0x77B17B24);
    out.u32(form);
    out.u32(0);
    for (int a = 0; a < 3; ++a) out.f32(bounds.mn[a]);
    out.f32(0);
    for (int a = 0; a < 3; ++a) out.f32(bounds.mx[a]);
    out.f32(0);
    out.u32(static_cast<std::uint32_t>(nodes.size()));
    out.zeros(12);
    for (const Node& n : nodes) {
        if (form == 1) {
            const std::uint32_t k = n.kinds & 0xFF;
            out.u32(k | (k << 8) | (k << 16) | (k << 24));
            for (unsigned i = 0; i < 4; ++i) out.u16(n.child[i]);
            out.u32(0);
            // Empty lanes get an inverted box so no query touches them.
            for (int row = 0; row < 6; ++row) {
                for (unsigned i = 0; i < 4; ++i) {
                    const bool used = ((n.kinds >> i) | (n.kinds >> (4 + i))) & 1u;
                    const float v = row < 3 ? n.box[i].mn[row] : n.box[i].mx[row - 3];
                    out.f32(used ? v : (row < 3 ? 1e30f : -1e30f));
                }
            }
        } else {
            for (unsigned i = 0; i < 2; ++i) {
                for (int a = 0; a < 3; ++a) out.f32(n.box[i].mn[a]);
                out.f32(0);
                for (int a = 0; a < 3; ++a) out.f32(n.box[i].mx[a]);
                out.f32(0);
            }
            out.u16(n.child[0]);
            out.u16(n.child[1]);
            const unsigned flags = (n.kinds & 3u) | ((n.kinds >> 2) & 0xCu);
            out.u8(flags);
            out.zeros(11);
        }
    }
}

inline std::size_t sbcTreeNodeBytes(std::size_t items, unsigned form) {
    // Enough for any tree the writer makes: one node per item at most.
    return items * (form == 1 ? 112 : 80);
}

// Grid block over the boxes; cell lists name the items whose box covers the cell.
inline void sbcWriteGrid(ByteSink& out, const std::vector<SbcBox>& boxes, const SbcOptions& o,
                         std::size_t* tableBytes) {
    SbcBox b = boxes.empty() ? SbcBox{{0, 0, 0}, {1, 1, 1}} : boxes[0];
    for (const SbcBox& x : boxes) {
        for (int a = 0; a < 3; ++a) {
            b.mn[a] = std::min(b.mn[a], x.mn[a]);
            b.mx[a] = std::max(b.mx[a], x.mx[a]);
        }
    }
    const unsigned n = std::max(1u, o.gridCells);
    const float sx = (b.mx[0] - b.mn[0]) / n, sz = (b.mx[2] - b.mn[2]) / n;
    auto cellOf = [&](float v, float lo, float s) {
        int c = s > 0 ? static_cast<int>((v - lo) / s) : 0;
        return std::clamp(c, 0, static_cast<int>(n) - 1);
    };
    std::vector<std::vector<unsigned>> cells(n * n);
    for (unsigned i = 0; i < boxes.size(); ++i) {
        const int x0 = cellOf(boxes[i].mn[0], b.mn[0], sx), x1 = cellOf(boxes[i].mx[0], b.mn[0], sx);
        const int z0 = cellOf(boxes[i].mn[2], b.mn[2], sz), z1 = cellOf(boxes[i].mx[2], b.mn[2], sz);
        for (int x = x0; x <= x1; ++x) {
            for (int z = z0; z <= z1; ++z) cells[x + n * z].push_back(i);
        }
    }
    out.u32(0x6F637267);
    out.u32(0x77C09C94);
    for (int a = 0; a < 3; ++a) out.f32(b.mn[a]);
    out.f32(0);
    for (int a = 0; a < 3; ++a) out.f32(b.mx[a]);
    out.f32(0);
    out.u16(n);
    out.u16(n);
    out.u8(o.gridWidth);
    out.u8(o.gridPacked ? 1 : 0);
    const unsigned width = o.gridWidth == 0 ? 4 : (o.gridWidth == 1 ? 2 : 0);
    if (o.gridPacked) {
        std::uint32_t first = 0;
        for (const auto& c : cells) {
            out.u32(static_cast<std::uint32_t>(c.size()));
            out.u32(first);
            first += static_cast<std::uint32_t>(c.size());
        }
        out.u32(first);
        for (const auto& c : cells) {
            for (unsigned i : c) width == 4 ? out.u32(i) : (width == 2 ? out.u16(i) : void());
        }
        *tableBytes += ((cells.size() * 8 + 15) & ~std::size_t{15}) + ((first * width + 15) & ~std::size_t{15});
        return;
    }
    if (width == 0) return;
    for (unsigned x = 0; x < n; ++x) {
        for (unsigned z = 0; z < n; ++z) {
            const auto& c = cells[x + n * z];
            out.u32(static_cast<std::uint32_t>(c.size()));
            for (unsigned i : c) width == 4 ? out.u32(i) : out.u16(i);
        }
    }
}

// One primitive per triangle; every part's vertices are its own.
inline std::vector<unsigned char> makeSbc(const std::vector<std::vector<SbcTri>>& parts, const SbcOptions& o = {}) {
    const unsigned P = static_cast<unsigned>(parts.size());
    std::size_t tris = 0, prims = 0;
    // Per part: each primitive's first and second triangle (second ~0u: none).
    std::vector<std::vector<std::pair<unsigned, unsigned>>> primTris(P);
    for (unsigned p = 0; p < P; ++p) {
        tris += parts[p].size();
        for (unsigned i = 0; i < parts[p].size(); i += (o.pairQuads ? 2 : 1)) {
            const bool pair = o.pairQuads && i + 1 < parts[p].size();
            primTris[p].emplace_back(i, pair ? i + 1 : ~0u);
        }
        prims += primTris[p].size();
    }
    std::vector<SbcBox> partBoxes;
    std::vector<std::vector<SbcBox>> primBoxes(P);
    for (unsigned p = 0; p < P; ++p) {
        for (const auto& pt : primTris[p]) {
            SbcBox b = sbcTriBox(parts[p][pt.first]);
            if (pt.second != ~0u) {
                const SbcBox c = sbcTriBox(parts[p][pt.second]);
                for (int a = 0; a < 3; ++a) b.mn[a] = std::min(b.mn[a], c.mn[a]), b.mx[a] = std::max(b.mx[a], c.mx[a]);
            }
            primBoxes[p].push_back(b);
        }
        std::vector<unsigned> all(primBoxes[p].size());
        std::iota(all.begin(), all.end(), 0u);
        partBoxes.push_back(all.empty() ? SbcBox{{0, 0, 0}, {0, 0, 0}} : sbcUnion(primBoxes[p], all));
    }
    std::vector<unsigned> allParts(P);
    std::iota(allParts.begin(), allParts.end(), 0u);
    const SbcBox bounds = P ? sbcUnion(partBoxes, allParts) : SbcBox{{0, 0, 0}, {0, 0, 0}};
    const bool partTree = o.partKind < 2, rootTree = o.rootKind < 2;

    // Structures first, into their own sinks, to learn the extra bytes.
    std::size_t extra = 0;
    ByteSink partStructs, rootStruct, partGrids, rootGrid;
    for (unsigned p = 0; p < P; ++p) {
        if (partTree) {
            sbcWriteTree(partStructs, primBoxes[p], o.nodeForm);
            extra += sbcTreeNodeBytes(primBoxes[p].size(), o.nodeForm) + 16;
        } else if (o.partKind == 2) {
            for (const SbcBox& b : primBoxes[p]) {
                for (int a = 0; a < 3; ++a) partStructs.f32(b.mn[a]);
                partStructs.u32(0xFFFFFFFF);
                for (int a = 0; a < 3; ++a) partStructs.f32(b.mx[a]);
            }
            sbcWriteGrid(partGrids, primBoxes[p], o, &extra);
        }
    }
    if (rootTree) {
        sbcWriteTree(rootStruct, partBoxes, o.nodeForm);
        extra += sbcTreeNodeBytes(partBoxes.size(), o.nodeForm) + 16;
    } else if (o.rootKind == 2) {
        for (const SbcBox& b : partBoxes) {
            for (int a = 0; a < 3; ++a) rootStruct.f32(b.mn[a]);
            rootStruct.u32(0xFFFFFFFF);
            for (int a = 0; a < 3; ++a) rootStruct.f32(b.mx[a]);
        }
        sbcWriteGrid(rootGrid, partBoxes, o, &extra);
    }

    ByteSink out;
    out.u8('S');
    out.u8('B');
    out.u8('C');
    out.u8(0);
    out.u32(0x77DF43D8);
    out.u32(o.rootKind);
    out.u32(o.partKind);
    out.u16(P);
    out.u16(static_cast<unsigned>(o.attributes.size()));
    out.u32(static_cast<std::uint32_t>(prims));
    out.u32(static_cast<std::uint32_t>(tris));
    out.u32(static_cast<std::uint32_t>(tris * 3));
    out.u32(0);
    out.zeros(12);
    for (int a = 0; a < 3; ++a) out.f32(bounds.mn[a]);
    out.f32(7);
    for (int a = 0; a < 3; ++a) out.f32(bounds.mx[a]);
    out.f32(7);
    out.u32(static_cast<std::uint32_t>(extra));
    std::uint32_t first = 0, firstPrim = 0;
    for (unsigned p = 0; p < P; ++p) {
        for (int a = 0; a < 3; ++a) out.f32(partBoxes[p].mn[a]);
        out.f32(0);
        for (int a = 0; a < 3; ++a) out.f32(partBoxes[p].mx[a]);
        out.f32(0);
        out.zeros(12);
        out.u32(firstPrim);                                                 // first primitive
        out.u16(static_cast<unsigned>(primTris[p].size()));                 // count
        out.u16(0);
        out.u32(first);                                                     // first triangle
        out.u16(0);
        out.u16(0);
        out.u32(first * 3);                                                 // first vertex
        out.zeros(16);
        first += static_cast<std::uint32_t>(parts[p].size());
        firstPrim += static_cast<std::uint32_t>(primTris[p].size());
    }
    out.bytes.insert(out.bytes.end(), partStructs.bytes.begin(), partStructs.bytes.end());
    out.bytes.insert(out.bytes.end(), rootStruct.bytes.begin(), rootStruct.bytes.end());
    for (unsigned p = 0; p < P; ++p) {
        for (unsigned i = 0; i < parts[p].size(); ++i) {
            const SbcTri& t = parts[p][i];
            const float e1[3] = {t.v[1][0] - t.v[0][0], t.v[1][1] - t.v[0][1], t.v[1][2] - t.v[0][2]};
            const float e2[3] = {t.v[2][0] - t.v[0][0], t.v[2][1] - t.v[0][1], t.v[2][2] - t.v[0][2]};
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (o.unitNormals && len > 0.0f) n[0] /= len, n[1] /= len, n[2] /= len;
            out.f32(n[0]);
            out.f32(n[1]);
            out.f32(n[2]);
            out.u16(3 * i);
            out.u16(3 * i + 1);
            out.u16(3 * i + 2);
            out.u16(t.attribute);
            out.zeros(12);
        }
    }
    for (const auto& p : parts) {
        for (const SbcTri& t : p) {
            for (int c = 0; c < 3; ++c) {
                out.f32(t.v[c][0]);
                out.f32(t.v[c][1]);
                out.f32(t.v[c][2]);
                out.f32(0);
            }
        }
    }
    for (std::uint32_t a : o.attributes) {
        out.u32(a == 0x3FFFFFFF ? a : a ^ 0x7057CCA1);
        out.zeros(28);
    }
    for (unsigned p = 0; p < P; ++p) {
        for (const auto& pt : primTris[p]) {
            unsigned w4 = 0, w6 = 0;
            if (pt.second != ~0u) sbcQuadSelectors(parts[p][pt.first], parts[p][pt.second], &w4, &w6);
            out.u16(pt.first);
            out.u16(pt.second == ~0u ? 0xFFFF : pt.second);
            out.u16(w4);
            out.u16(w6);
            out.u16(parts[p][pt.first].attribute);
        }
    }
    out.bytes.insert(out.bytes.end(), partGrids.bytes.begin(), partGrids.bytes.end());
    out.bytes.insert(out.bytes.end(), rootGrid.bytes.begin(), rootGrid.bytes.end());
    return out.bytes;
}

// A height field of cellsX x cellsZ quads of one unit each from (0, 0, 0);
// heights[x + z * (cellsX + 1)]. One quad record per cell, listed in its cell
// of a compact 32-bit grid; attribute records carry their index in word 0.
inline std::vector<unsigned char> makeSbch(unsigned cellsX, unsigned cellsZ, const std::vector<float>& heights,
                                           unsigned attributeCount = 2) {
    ByteSink out;
    const unsigned R = cellsX * cellsZ;
    out.u8('S');
    out.u8('B');
    out.u8('C');
    out.u8('H');
    out.u32(0x77CF9564);
    out.u32(R);
    out.u32(attributeCount);
    out.u32(static_cast<std::uint32_t>(heights.size()));
    float lo = heights.empty() ? 0 : *std::min_element(heights.begin(), heights.end());
    float hi = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
    out.u32(0x6F637267);
    out.u32(0x77C09C94);
    out.f32(0);
    out.f32(lo);
    out.f32(0);
    out.f32(0);
    out.f32(static_cast<float>(cellsX));
    out.f32(hi);
    out.f32(static_cast<float>(cellsZ));
    out.f32(0);
    out.u16(cellsX);
    out.u16(cellsZ);
    out.u8(0);
    out.u8(1);
    for (unsigned c = 0; c < R; ++c) {
        out.u32(1);
        out.u32(c);
    }
    out.u32(R);
    for (unsigned c = 0; c < R; ++c) out.u32(c);
    for (unsigned z = 0; z < cellsZ; ++z) {
        for (unsigned x = 0; x < cellsX; ++x) {
            out.f32(0), out.f32(1), out.f32(0);
            out.u16(0);
            out.u16(attributeCount > 1 ? 1 : 0);
            out.f32(0), out.f32(1), out.f32(0);
            out.u8(1), out.u8(1);
            out.u8(0), out.u8(0);
            out.f32(static_cast<float>(x)), out.f32(lo), out.f32(static_cast<float>(z));
            out.u32(0xFFFFFFFF);
            out.f32(static_cast<float>(x + 1)), out.f32(hi), out.f32(static_cast<float>(z + 1));
            out.u16(x), out.u16(z), out.u16(x + 1), out.u16(z + 1);
            out.u8((x + z) & 1);
        }
    }
    for (unsigned a = 0; a < attributeCount; ++a) {
        out.u32(a);
        out.zeros(28);
    }
    for (float h : heights) out.f32(h);
    return out.bytes;
}

}  // namespace testsupport
