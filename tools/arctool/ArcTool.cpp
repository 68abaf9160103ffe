#include "tools/arctool/ArcTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <utility>

#include "engine/core/KzDTI.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzFile.h"
#include "engine/resource/cResource.h"
#include "engine/resource/cPlatformPath.h"

namespace arctool {

namespace {

void put32(Bytes& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void put16(Bytes& out, u16 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}
void set32(Bytes& out, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<u8>(v >> (8 * i));
}

// A stream that appends to a byte vector.
class VectorStream : public KzStream {
public:
    explicit VectorStream(Bytes* out) : mpOut(out) {}
    bool isWritable() override { return true; }
    u32 tell() override { return static_cast<u32>(mpOut->size()); }
    u32 write(const void* buffer, u32 size) override {
        const u8* p = static_cast<const u8*>(buffer);
        mpOut->insert(mpOut->end(), p, p + size);
        return size;
    }

private:
    Bytes* mpOut;
};

KzMemoryStream readStream(const Bytes& file) {
    return KzMemoryStream(const_cast<u8*>(file.data()), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
}

// Whitespace-separated fields of a line, without its comment.
std::vector<std::string> fieldsOf(std::string line) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

std::string lineError(u32 line, const std::string& text) { return "line " + std::to_string(line) + ": " + text; }

}  // namespace

bool normalisePath(const std::string& path, std::string* out, std::string* error) {
    if (path.empty() || !cResource::isValidPath(path.c_str())) {
        *error = "unsafe or too long resource path \"" + path + "\"";
        return false;
    }
    char normal[cResource::PATH_SIZE];
    cResource::normalizePath(normal, path.c_str());
    if (normal[0] == '\0') {
        *error = "empty resource path";
        return false;
    }
    *out = normal;
    return true;
}

bool classIdOf(const std::string& name, u32* id, std::string* error) {
    const KzDTI* dti = KzDTI::find(name.c_str(), &cResource::DTI);
    if (!dti || dti == &cResource::DTI) {
        *error = "no resource class named \"" + name + "\"";
        return false;
    }
    *id = dti->getID();
    return true;
}

std::string extensionOf(u32 classId) {
    KzDTI* dti = KzDTI::findById(classId);
    if (!dti || !dti->isKindOf(&cResource::DTI)) return {};
    // A class without a factory answers through its nearest ancestor that has one.
    for (KzDTI* d = dti; d && d != &cResource::DTI; d = d->getParent()) {
        if (KzObject* probe = d->newInstance()) {
            std::string ext = static_cast<cResource*>(probe)->getExtension();
            delete probe;
            return ext;
        }
    }
    return {};
}

bool buildArchive(const std::vector<Input>& members, Bytes* out, std::string* error) {
    if (members.size() > rArchive::MEMBER_MAX) {
        *error = "more than 65,535 members";
        return false;
    }
    const u32 n = static_cast<u32>(members.size());
    Bytes file;
    put32(file, rArchive::TAG_ARC);
    put16(file, rArchive::VERSION);
    put16(file, static_cast<u16>(n));
    file.resize(rArchive::HEADER_SIZE + rArchive::ENTRY_SIZE * static_cast<size_t>(n), 0);
    for (u32 i = 0; i < n; ++i) {
        const Input& m = members[i];
        if (m.data.size() > rArchive::UNPACKED_MASK) {
            *error = m.path + ": member larger than 512 MiB";
            return false;
        }
        if (m.q > 7) {
            *error = m.path + ": q above 7";
            return false;
        }
        if (m.path.size() >= rArchive::ENTRY_PATH_SIZE) {
            *error = m.path + ": path longer than 63 characters";
            return false;
        }
        const u64 offset = file.size();
        VectorStream target(&file);
        rArchive::CompressStream packed;
        if (!packed.open(&target) ||
            (!m.data.empty() && packed.write(m.data.data(), static_cast<u32>(m.data.size())) != m.data.size())) {
            *error = m.path + ": deflate failed";
            return false;
        }
        packed.close();
        if (packed.hasFailed()) {
            *error = m.path + ": deflate failed";
            return false;
        }
        if (file.size() > 0xFFFFFFFFull) {
            *error = "archive larger than 4 GiB";
            return false;
        }
        const size_t at = rArchive::HEADER_SIZE + rArchive::ENTRY_SIZE * static_cast<size_t>(i);
        std::memcpy(file.data() + at, m.path.c_str(), m.path.size());
        set32(file, at + 64, m.classId);
        set32(file, at + 68, static_cast<u32>(file.size() - offset));
        set32(file, at + 72, static_cast<u32>(m.data.size()) | (m.q << rArchive::QUALITY_SHIFT));
        set32(file, at + 76, static_cast<u32>(offset));
    }
    *out = std::move(file);
    return true;
}

bool buildKeyList(const std::vector<u64>& keys, Bytes* out, std::string* error) {
    if (keys.size() > rArchive::MEMBER_MAX) {
        *error = "more than 65,535 keys";
        return false;
    }
    Bytes file;
    put32(file, rArchive::TAG_ARCS);
    put16(file, rArchive::VERSION);
    put16(file, static_cast<u16>(keys.size()));
    for (u64 key : keys) {
        put32(file, static_cast<u32>(key));
        put32(file, static_cast<u32>(key >> 32));
    }
    *out = std::move(file);
    return true;
}

bool readManifest(const std::string& text, const std::string& folder, std::vector<Input>* out, std::string* error) {
    std::istringstream in(text);
    u32 number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::vector<std::string> f = fieldsOf(line);
        if (f.empty()) continue;
        if (f.size() < 3 || f.size() > 4) {
            *error = lineError(number, "expected <path> <class> <source> [q]");
            return false;
        }
        Input input;
        std::string why;
        if (!normalisePath(f[0], &input.path, &why) || !classIdOf(f[1], &input.classId, &why)) {
            *error = lineError(number, why);
            return false;
        }
        if (f.size() == 4) {
            if (f[3].size() != 1 || f[3][0] < '0' || f[3][0] > '7') {
                *error = lineError(number, "q must be 0 to 7");
                return false;
            }
            input.q = static_cast<u32>(f[3][0] - '0');
        }
        const std::filesystem::path source = std::filesystem::path(folder) / f[2];
        if (!readFile(source.string(), &input.data)) {
            *error = lineError(number, "cannot read " + source.string());
            return false;
        }
        out->push_back(std::move(input));
    }
    return true;
}

bool readKeyList(const std::string& text, std::vector<u64>* out, std::string* error) {
    std::istringstream in(text);
    u32 number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::vector<std::string> f = fieldsOf(line);
        if (f.empty()) continue;
        u32 id = 0;
        std::string path;
        std::string why;
        if (f.size() != 2) {
            *error = lineError(number, "expected <class> <path>");
            return false;
        }
        if (!classIdOf(f[0], &id, &why) || !normalisePath(f[1], &path, &why)) {
            *error = lineError(number, why);
            return false;
        }
        out->push_back(cResource::makeKey(id, path.c_str()));
    }
    return true;
}

bool readListing(const Bytes& file, Listing* out, std::string* error) {
    KzMemoryStream stream = readStream(file);
    u32 count = 0;
    const char* why = nullptr;
    if (file.size() > 0xFFFFFFFFull) {
        *error = "archive larger than 4 GiB";
        return false;
    }
    if (!rArchive::readHeader(&stream, &out->tag, &count, &why)) {
        *error = why;
        return false;
    }
    if (out->tag == rArchive::TAG_ARCS) {
        for (u32 i = 0; i < count; ++i) {
            u8 raw[8];
            if (stream.read(raw, 8) != 8) {
                *error = "key list cut short";
                return false;
            }
            u64 key = 0;
            for (int b = 7; b >= 0; --b) key = (key << 8) | raw[b];
            out->keys.push_back(key);
        }
        return true;
    }
    out->entries.resize(count);
    if (!rArchive::readEntries(&stream, count, static_cast<u32>(file.size()), out->entries.data(), &why)) {
        *error = why;
        // Name the member whose path the loader refused.
        for (u32 i = 0; i < count; ++i) {
            const size_t at = rArchive::HEADER_SIZE + rArchive::ENTRY_SIZE * static_cast<size_t>(i);
            if (at + rArchive::ENTRY_PATH_SIZE > file.size()) break;
            const char* raw = reinterpret_cast<const char*>(file.data() + at);
            const std::string path(raw, strnlen(raw, rArchive::ENTRY_PATH_SIZE));
            if (path.size() == rArchive::ENTRY_PATH_SIZE || path.empty() || path[0] == '\\' ||
                !cResource::isValidPath(path.c_str())) {
                *error = "member " + std::to_string(i) + " (" + escapeText(path) + "): " + why;
                break;
            }
        }
        return false;
    }
    return true;
}

namespace {

std::string memberName(size_t i, const rArchive::Entry& e) {
    return "member " + std::to_string(i) + " (" + escapeText(e.mPath) + ")";
}

// The file a member is written to under `folder`: its normal path with
// slashes and its class's extension. Refused, naming the member, when the
// path could land anywhere but under the folder: rooted, a drive, "..",
// control characters.
bool memberFile(size_t i, const rArchive::Entry& e, const std::string& ext, const std::filesystem::path& folder,
                std::filesystem::path* out, std::string* error) {
    const std::string path = e.mPath;
    if (path.empty() || path[0] == '\\' || path[0] == '/' || !cResource::isValidPath(path.c_str())) {
        *error = memberName(i, e) + ": path is empty, rooted, has a drive, \"..\" or control characters";
        return false;
    }
    char normal[cResource::PATH_SIZE];
    cResource::normalizePath(normal, path.c_str());
    std::string relative = normal;
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    const std::filesystem::path base = folder.lexically_normal();
    const std::filesystem::path target = (base / (relative + "." + ext)).lexically_normal();
    const std::filesystem::path inside = target.lexically_relative(base);
    if (relative.empty() || inside.empty() || inside.is_absolute() || *inside.begin() == "..") {
        *error = memberName(i, e) + ": path leaves the target folder";
        return false;
    }
    *out = target;
    return true;
}

}  // namespace

std::string escapeText(const std::string& text) {
    std::string out;
    for (char ch : text) {
        const u8 c = static_cast<u8>(ch);
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02X", c);
            out += code;
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

bool verify(const Bytes& file, std::string* error) {
    Listing listing;
    if (!readListing(file, &listing, error)) return false;
    KzMemoryStream stream = readStream(file);
    rArchive::DecompressStream member(&stream);
    std::set<u64> keys;
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const rArchive::Entry& e = listing.entries[i];
        if (extensionOf(e.mClassId).empty()) {
            char id[16];
            std::snprintf(id, sizeof(id), "0x%08X", e.mClassId);
            *error = memberName(i, e) + ": class id " + id + " names no resource class";
            return false;
        }
        char normal[cResource::PATH_SIZE];
        cResource::normalizePath(normal, e.mPath);
        if (!keys.insert(cResource::makeKey(e.mClassId, normal)).second) {
            *error = memberName(i, e) + ": a member of the same class and path comes before it";
            return false;
        }
        if (!member.setMember(e.mOffset, e.mPackedSize, e.mUnpackedSize) || !member.finish()) {
            *error = memberName(i, e) + ": zlib stream does not inflate to its sizes";
            return false;
        }
        member.close();
    }
    return true;
}

bool extract(const Bytes& file, const std::string& folder, std::string* error) {
    return extract(file, folder, EXTRACT_LIMIT_FACTOR * static_cast<u64>(file.size()), error);
}

bool extract(const Bytes& file, const std::string& folder, u64 limit, std::string* error) {
    // Every member is checked as `verify` checks it, and every name is
    // placed, before the first file is written.
    if (!verify(file, error)) return false;
    Listing listing;
    if (!readListing(file, &listing, error)) return false;
    std::vector<std::filesystem::path> targets(listing.entries.size());
    u64 total = 0;
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const rArchive::Entry& e = listing.entries[i];
        if (!memberFile(i, e, extensionOf(e.mClassId), folder, &targets[i], error)) return false;
        total += e.mUnpackedSize;
        if (total > limit) {
            *error = "members unpack to more than " + std::to_string(limit) + " bytes (stopped at " + memberName(i, e) +
                     "; --max-bytes raises the limit)";
            return false;
        }
    }
    KzMemoryStream stream = readStream(file);
    rArchive::DecompressStream member(&stream);
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const rArchive::Entry& e = listing.entries[i];
        Bytes data(e.mUnpackedSize);
        if (!member.setMember(e.mOffset, e.mPackedSize, e.mUnpackedSize) ||
            (e.mUnpackedSize && member.read(data.data(), e.mUnpackedSize) != e.mUnpackedSize)) {
            *error = memberName(i, e) + ": zlib stream does not inflate";
            return false;
        }
        member.close();
        std::error_code ec;
        std::filesystem::create_directories(targets[i].parent_path(), ec);
        std::string why;
        if (!writeFile(targets[i].string(), data, &why)) {
            *error = "cannot write " + targets[i].string() + ": " + why;
            return false;
        }
    }
    return true;
}

bool nativeArchiveFile(const std::string& root, const std::string& name, std::string* out, std::string* error) {
    std::string normal;
    if (!normalisePath(name, &normal, error)) return false;
    // The game's own rewrite of the path it builds.
    char path[KzFile::PATH_SIZE] = {};
    std::snprintf(path, sizeof(path), "\\nativePC\\%s.arc", normal.c_str());
    cPlatformPath::rewrite(path);
    std::string relative = path;
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    *out = root + relative;
    return true;
}

bool readFile(const std::string& path, Bytes* out) {
    std::string why;
    return readFile(path, out, &why);
}

bool readFile(const std::string& path, Bytes* out, std::string* why) {
    // Only a regular file is read: a folder, a FIFO or a device would fail
    // late, block or never end. O_NONBLOCK keeps a FIFO swapped in between
    // the check and the open from blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
        return false;
    }
    Bytes data;
    data.reserve(static_cast<size_t>(st.st_size));
    u8 chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *why = std::string("cannot read: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        data.insert(data.end(), chunk, chunk + got);
    }
    ::close(fd);
    *out = std::move(data);
    return true;
}

bool writeFile(const std::string& path, const Bytes& data) {
    std::string why;
    return writeFile(path, data, &why);
}

bool writeFile(const std::string& path, const Bytes& data, std::string* why) {
    // Written beside the target and renamed over it once it is complete
    // and on disk: a kill or a full disk leaves the old file as it was.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *why = std::string("cannot create a file beside it: ") + std::strerror(errno);
        return false;
    }
    auto fail = [&](const char* what) {
        *why = std::string(what) + std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return fail("write failed: ");
        done += static_cast<size_t>(put);
    }
    // mkstemp makes the file for its owner only; give it what a new file
    // would have had.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return fail("cannot set its mode: ");
    if (::fsync(fd) != 0) return fail("sync failed: ");
    if (::close(fd) != 0) {
        *why = std::string("close failed: ") + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        *why = std::string("cannot replace it: ") + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

namespace {

int usage(FILE* err) {
    std::fprintf(err,
                 "usage: arctool list <archive.arc>\n"
                 "       arctool verify <archive.arc>\n"
                 "       arctool extract <archive.arc> <folder> [--max-bytes <n>]\n"
                 "       arctool create <manifest> <archive.arc>\n"
                 "       arctool create --keys <key list> <archive.arc>\n"
                 "       arctool create [--keys] <list> --root <game folder> <archive name>\n");
    return 2;
}

int failWith(FILE* err, const std::string& what, const std::string& error) {
    std::fprintf(err, "arctool: %s: %s\n", what.c_str(), error.c_str());
    return 1;
}

std::string className(u32 id) {
    const KzDTI* dti = KzDTI::findById(id);
    if (dti) return dti->getName();
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", id);
    return text;
}

int list(const std::string& path, FILE* out, FILE* err) {
    Bytes file;
    Listing listing;
    std::string error;
    if (!readFile(path, &file, &error)) return failWith(err, path, error);
    if (!readListing(file, &listing, &error)) return failWith(err, path, error);
    if (listing.tag == rArchive::TAG_ARCS) {
        std::fprintf(out, "ARCS %zu keys\n", listing.keys.size());
        for (u64 key : listing.keys) std::fprintf(out, "%016" PRIx64 " %s\n", key, className(key >> 32).c_str());
        return 0;
    }
    std::fprintf(out, "ARC %zu members\n", listing.entries.size());
    for (const rArchive::Entry& e : listing.entries) {
        std::fprintf(out, "%10u %10u %10u %u %s %s\n", e.mOffset, e.mPackedSize, e.mUnpackedSize, e.mQuality,
                     className(e.mClassId).c_str(), escapeText(e.mPath).c_str());
    }
    return 0;
}

}  // namespace

int run(int argc, const char* const* argv, FILE* out, FILE* err) {
    if (argc < 3) return usage(err);
    const std::string command = argv[1];
    std::string error;
    Bytes file;
    if (command == "list" && argc == 3) return list(argv[2], out, err);
    if (command == "verify" && argc == 3) {
        if (!readFile(argv[2], &file, &error)) return failWith(err, argv[2], error);
        if (!verify(file, &error)) return failWith(err, argv[2], error);
        std::fprintf(out, "%s: ok\n", argv[2]);
        return 0;
    }
    if (command == "extract" && (argc == 4 || (argc == 6 && std::strcmp(argv[4], "--max-bytes") == 0))) {
        u64 limit = 0;
        if (argc == 6) {
            char* end = nullptr;
            errno = 0;
            limit = std::strtoull(argv[5], &end, 10);
            if (errno != 0 || !end || *end != '\0' || argv[5][0] < '0' || argv[5][0] > '9') return usage(err);
        }
        if (!readFile(argv[2], &file, &error)) return failWith(err, argv[2], error);
        if (argc == 4) limit = EXTRACT_LIMIT_FACTOR * static_cast<u64>(file.size());
        if (!extract(file, argv[3], limit, &error)) return failWith(err, argv[2], error);
        return 0;
    }
    if (command == "create") {
        std::vector<std::string> args(argv + 2, argv + argc);
        const bool keys = !args.empty() && args[0] == "--keys";
        if (keys) args.erase(args.begin());
        std::string output;
        if (args.size() == 2) {
            output = args[1];
        } else if (args.size() == 4 && args[1] == "--root") {
            if (!nativeArchiveFile(args[2], args[3], &output, &error)) return failWith(err, args[3], error);
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(output).parent_path(), ec);
        } else {
            return usage(err);
        }
        const std::string manifest = args[0];
        Bytes text;
        if (!readFile(manifest, &text, &error)) return failWith(err, manifest, error);
        const std::string body(text.begin(), text.end());
        bool ok;
        if (keys) {
            std::vector<u64> list;
            ok = readKeyList(body, &list, &error) && buildKeyList(list, &file, &error);
        } else {
            std::vector<Input> members;
            const std::string folder = std::filesystem::path(manifest).parent_path().string();
            ok = readManifest(body, folder.empty() ? "." : folder, &members, &error) &&
                 buildArchive(members, &file, &error);
        }
        if (!ok) return failWith(err, manifest, error);
        if (!writeFile(output, file, &error)) return failWith(err, output, "cannot write: " + error);
        return 0;
    }
    return usage(err);
}

}  // namespace arctool
