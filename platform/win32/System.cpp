#include "platform/win32/System.h"

#include "platform/win32/Clock.h"

#include <cpuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "platform/win32/Kernel.h"

namespace {

struct Machine {
    std::mutex lock;
    std::optional<std::string> commandLine;
    std::string builtCommandLine;
    DWORD processorCount = 0;
    std::optional<std::string> processorName;
    // The time-stamp counter runs on the one clock: its counts per microsecond.
    DWORD processorMhz = static_cast<DWORD>(win32::kCountsPerSecond / 1'000'000);
    bool processorMhzPresent = true;
    win32::headless::CpuidFunction cpuid;
    bool cpuidAvailable = true;
    std::map<std::uintptr_t, std::string> openKeys;
    std::uintptr_t nextKey = 0x30010;
    std::set<std::string> missingLibraries;
};

Machine& machine() {
    static Machine* m = new Machine;
    return *m;
}

thread_local int tComCount = 0;

constexpr const char* kProcessorKey = "hardware\\description\\system\\centralprocessor";

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

DWORD systemProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<DWORD>(n) : 1;
}

DWORD processorCountLocked(Machine& m) { return m.processorCount ? m.processorCount : systemProcessorCount(); }

std::string systemProcessorName() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0) {
            std::size_t colon = line.find(':');
            if (colon == std::string::npos) break;
            std::size_t start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    // No /proc entry: the processor's own brand text.
    unsigned int regs[12] = {};
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) return std::string();
    for (unsigned int i = 0; i < 3; ++i) {
        __get_cpuid(0x80000002u + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
    }
    char text[49] = {};
    std::memcpy(text, regs, 48);
    return text;
}

std::string buildCommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string out;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        std::string arg = raw.substr(start, end - start);
        if (!out.empty()) out += ' ';
        if (arg.empty() || arg.find_first_of(" \t") != std::string::npos) {
            out += '"' + arg + '"';
        } else {
            out += arg;
        }
        start = end + 1;
    }
    return out;
}

// Keys that exist: the processor key's ancestors, the key itself and one
// sub-key per processor.
bool keyExists(const std::string& path, DWORD processors) {
    std::string base = kProcessorKey;
    if (path.empty()) return true;
    if (base.compare(0, path.size(), path) == 0 && (path.size() == base.size() || base[path.size()] == '\\')) return true;
    if (path.size() <= base.size() + 1 || path.compare(0, base.size() + 1, base + "\\") != 0) return false;
    std::string index = path.substr(base.size() + 1);
    if (index.empty() || index.size() > 3 || index.find_first_not_of("0123456789") != std::string::npos) return false;
    if (index.size() > 1 && index[0] == '0') return false;
    return static_cast<DWORD>(std::stoul(index)) < processors;
}

// The system libraries whose interfaces the platform stand-ins supply.
constexpr const char* kSystemLibraries[] = {"kernel32.dll", "user32.dll",    "ole32.dll",   "gdiplus.dll",
                                            "d3d9.dll",     "dinput8.dll",   "xinput1_3.dll", "wmvcore.dll"};
constexpr const char* kSystemFolder = "C:\\Windows\\system32\\";

bool isSystemLibrary(const std::string& lowerName) {
    for (const char* name : kSystemLibraries)
        if (lowerName == name) return true;
    return false;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength, char* buffer,
                  char** filePart) {
    if (!fileName || !*fileName) return 0;
    std::string name = fileName;
    if (extension && *extension && name.find('.') == std::string::npos) name += extension;
    // A name with a folder in it is not searched for.
    if (name.find_first_of("\\/") != std::string::npos) return 0;

    std::string found;
    if (path && *path) {
        std::string folder = path;
        for (char& c : folder)
            if (c == '\\') c = '/';
        if (!folder.empty() && folder.back() != '/') folder += '/';
        if (isRegularFile(folder + name)) found = folder + name;
    } else {
        Machine& m = machine();
        std::lock_guard<std::mutex> lock(m.lock);
        const std::string lowerName = lower(name);
        if (isSystemLibrary(lowerName) && !m.missingLibraries.count(lowerName)) {
            found = std::string(kSystemFolder) + lowerName;
        } else if (isRegularFile(name)) {
            char cwd[4096];
            if (::getcwd(cwd, sizeof(cwd))) found = std::string(cwd) + "/" + name;
        }
    }
    if (found.empty()) return 0;
    const DWORD length = static_cast<DWORD>(found.size());
    if (!buffer || bufferLength <= length) return length + 1;
    std::memcpy(buffer, found.c_str(), length + 1);
    if (filePart) *filePart = buffer + (length - name.size());
    return length;
}

const char* GetCommandLineA() {
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    if (m.commandLine) return m.commandLine->c_str();
    if (m.builtCommandLine.empty()) m.builtCommandLine = buildCommandLine();
    return m.builtCommandLine.c_str();
}

HMODULE GetModuleHandleA(const char* moduleName) {
    if (moduleName) return nullptr;
    return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x00400000));
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    std::memset(info, 0, sizeof(*info));
    DWORD count = processorCountLocked(m);
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    info->lpMinimumApplicationAddress = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7FFFFFFEFFFFull));
    info->dwActiveProcessorMask = count >= 64 ? ~DWORD_PTR(0) : ((DWORD_PTR(1) << count) - 1);
    info->dwNumberOfProcessors = count;
    info->dwProcessorType = PROCESSOR_AMD_X8664;
    info->dwAllocationGranularity = 0x10000;
    info->wProcessorLevel = 6;
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM, HKEY* result) {
    if (!result) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    std::string path;
    if (key == HKEY_LOCAL_MACHINE) {
        path = "";
    } else {
        auto it = m.openKeys.find(reinterpret_cast<std::uintptr_t>(key));
        if (it == m.openKeys.end()) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
        path = it->second;
    }
    std::string sub = lower(subKey ? subKey : "");
    while (!sub.empty() && sub.back() == '\\') sub.pop_back();
    if (!sub.empty()) path = path.empty() ? sub : path + "\\" + sub;
    if (!keyExists(path, processorCountLocked(m))) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    std::uintptr_t id = m.nextKey;
    m.nextKey += 0x10;
    m.openKeys[id] = path;
    *result = reinterpret_cast<HKEY>(id);
    return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    Machine& m = machine();
    std::string name;
    bool isDword = false;
    DWORD dword = 0;
    {
        std::lock_guard<std::mutex> lock(m.lock);
        auto it = m.openKeys.find(reinterpret_cast<std::uintptr_t>(key));
        if (it == m.openKeys.end()) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
        std::string base = std::string(kProcessorKey) + "\\";
        bool processorKey = it->second.size() > base.size() && it->second.compare(0, base.size(), base) == 0;
        std::string value = lower(valueName ? valueName : "");
        if (processorKey && value == "~mhz" && m.processorMhzPresent) {
            isDword = true;
            dword = m.processorMhz;
        } else if (!processorKey || value != "processornamestring") {
            return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        } else {
            name = m.processorName ? *m.processorName : systemProcessorName();
        }
    }
    if (type) *type = isDword ? REG_DWORD : REG_SZ;
    DWORD needed = isDword ? static_cast<DWORD>(sizeof(DWORD)) : static_cast<DWORD>(name.size() + 1);
    if (!size) return data ? static_cast<LSTATUS>(ERROR_INVALID_PARAMETER) : static_cast<LSTATUS>(ERROR_SUCCESS);
    if (!data) {
        *size = needed;
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    }
    if (*size < needed) {
        *size = needed;
        return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    if (isDword) {
        std::memcpy(data, &dword, sizeof(dword));
    } else {
        std::memcpy(data, name.c_str(), needed);
    }
    *size = needed;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegCloseKey(HKEY key) {
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    return m.openKeys.erase(reinterpret_cast<std::uintptr_t>(key)) ? static_cast<LSTATUS>(ERROR_SUCCESS)
                                                                    : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}

LANGID GetUserDefaultLangID() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return win32::langIdFromLocale(value);
    }
    return win32::langIdFromLocale("C");
}

HRESULT CoInitialize(void*) { return tComCount++ == 0 ? S_OK : S_FALSE; }

HRESULT CoInitializeEx(void* reserved, DWORD) { return CoInitialize(reserved); }

int comInitCount() { return tComCount; }

void CoUninitialize() {
    if (tComCount > 0) --tComCount;
}

namespace win32 {

bool cpuidAvailable() {
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    if (m.cpuid) return m.cpuidAvailable;
    return __get_cpuid_max(0, nullptr) != 0;
}

CpuidResult cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
    headless::CpuidFunction function;
    {
        Machine& m = machine();
        std::lock_guard<std::mutex> lock(m.lock);
        function = m.cpuid;
    }
    if (function) return function(leaf, subleaf);
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    return CpuidResult{a, b, c, d};
}

LANGID langIdFromLocale(const char* locale) {
    std::string text = locale ? locale : "";
    std::size_t cut = text.find_first_of(".@");
    if (cut != std::string::npos) text.resize(cut);
    if (text.empty() || text == "C" || text == "POSIX") return 0x0409;
    std::string language = lower(text.substr(0, text.find_first_of("_-")));
    std::string territory;
    std::size_t sep = text.find_first_of("_-");
    if (sep != std::string::npos) {
        territory = text.substr(sep + 1);
        for (char& c : territory) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    struct Language {
        const char* code;
        WORD primary;
    };
    static const Language kLanguages[] = {
        {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
        {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
        {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"no", 0x14}, {"nb", 0x14},
        {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B},
        {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22}, {"sl", 0x24},
        {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A},
    };
    WORD primary = 0;
    for (const Language& l : kLanguages) {
        if (language == l.code) primary = l.primary;
    }
    if (primary == 0) return MAKELANGID(0x00, 0x01);
    struct Territory {
        WORD primary;
        const char* territory;
        WORD sub;
    };
    static const Territory kTerritories[] = {
        {0x04, "TW", 1}, {0x04, "CN", 2}, {0x04, "HK", 3}, {0x04, "SG", 4}, {0x04, "MO", 5},
        {0x16, "BR", 1}, {0x16, "PT", 2}, {0x09, "US", 1}, {0x09, "GB", 2}, {0x09, "AU", 3},
        {0x09, "CA", 4}, {0x09, "NZ", 5}, {0x09, "IE", 6}, {0x0A, "ES", 3}, {0x0A, "MX", 2},
        {0x0C, "FR", 1}, {0x0C, "BE", 2}, {0x0C, "CA", 3}, {0x0C, "CH", 4}, {0x07, "DE", 1},
        {0x07, "CH", 2}, {0x07, "AT", 3}, {0x10, "IT", 1}, {0x10, "CH", 2}, {0x13, "NL", 1},
        {0x13, "BE", 2}, {0x1D, "SE", 1}, {0x1D, "FI", 2},
    };
    // Languages whose default variety is not sub-language 1.
    WORD sub = 1;
    if (primary == 0x04) sub = 2;                     // Chinese: simplified
    if (primary == 0x16) sub = 2;                     // Portuguese: Portugal
    if (primary == 0x0A) sub = 3;                     // Spanish: Spain
    if (language == "nn") sub = 2;                    // Norwegian Nynorsk
    for (const Territory& t : kTerritories) {
        if (t.primary == primary && territory == t.territory) sub = t.sub;
    }
    return MAKELANGID(primary, sub);
}

const char* localeTerritory() {
    static thread_local std::string territory;
    territory.clear();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string text = value;
        std::size_t cut = text.find_first_of(".@");
        if (cut != std::string::npos) text.resize(cut);
        std::size_t sep = text.find('_');
        if (sep != std::string::npos) {
            territory = text.substr(sep + 1);
            for (char& c : territory) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
        }
        break;
    }
    return territory.c_str();
}

namespace headless {

void setCommandLine(const char* commandLine) {
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    if (commandLine) {
        m.commandLine = commandLine;
    } else {
        m.commandLine.reset();
    }
}

void setProcessorCount(DWORD count) {
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    m.processorCount = count;
}

void setProcessorMhz(DWORD mhz, bool present) {
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    m.processorMhz = mhz;
    m.processorMhzPresent = present;
}

void setProcessorName(const char* name) {
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    if (name) {
        m.processorName = name;
    } else {
        m.processorName.reset();
    }
}

void setCpuid(CpuidFunction function, bool available) {
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    m.cpuid = std::move(function);
    m.cpuidAvailable = available;
}

void setSystemLibraryMissing(const char* name, bool missing) {
    if (!name) return;
    Machine& m = machine();
    std::lock_guard<std::mutex> lock(m.lock);
    if (missing) {
        m.missingLibraries.insert(lower(name));
    } else {
        m.missingLibraries.erase(lower(name));
    }
}

}  // namespace headless
}  // namespace win32
