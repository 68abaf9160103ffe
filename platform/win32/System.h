#pragma once
// Process and machine facts of the Win32 stand-in: the command line, the
// module handle, the processor count and name, CPUID, the small part of the
// registry that holds the processor's name, the user's language and COM
// start-up. Tests can replace the machine facts to model other processors.
#include <cstdint>
#include <functional>

#include "platform/win32/Types.h"

// ---- Command line and module ----
// The program's arguments from /proc/self/cmdline joined by blanks; an
// argument holding a blank or tab (or an empty one) is put in double quotes.
const char* GetCommandLineA();
// The program's own module (a fixed handle) for a null name; null otherwise.
HMODULE GetModuleHandleA(const char* moduleName);

// ---- Finding files ----
// Looks for a file as the loader would: in `path` when it is given, else in
// the system folder (which holds the system libraries the platform stand-ins
// supply, such as "wmvcore.dll" and "d3d9.dll") and then the current folder.
// `extension` is added when the name has none. Returns the length of the
// full path written to `buffer`, the size needed (with its NUL) when the
// buffer is too small, or 0 when the file is not found. `filePart`, when
// given, points at the file name inside the buffer.
DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength, char* buffer,
                  char** filePart);

// ---- Processors ----
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;
struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
// dwNumberOfProcessors is the number of online logical processors.
void GetSystemInfo(SYSTEM_INFO* info);

// ---- Registry (read-only; only the processor keys exist) ----
// HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\<n>, one key
// per logical processor, each with the REG_SZ value "ProcessorNameString" and
// the REG_DWORD value "~MHz" (the time-stamp counter's counts per microsecond).
constexpr REGSAM KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// With null data, only the needed size (text plus its NUL) is given back; a
// buffer that is too small gives ERROR_MORE_DATA and the needed size.
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegCloseKey(HKEY key);

// ---- Language ----
constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(LANGID id) { return id & 0x3FF; }
constexpr WORD SUBLANGID(LANGID id) { return id >> 10; }
// From the locale of the environment (LC_ALL, LC_MESSAGES, LANG, the first one
// set): "pt_BR.UTF-8" gives 0x0416, "ja_JP" 0x0411, "C" or none 0x0409.
LANGID GetUserDefaultLangID();

// ---- COM (no components exist; only the per-thread start-up count) ----
// S_OK on the first call of a thread, S_FALSE on later ones.
HRESULT CoInitialize(void* reserved);
// The threading mode is not kept: every call counts as CoInitialize.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
HRESULT CoInitializeEx(void* reserved, DWORD mode);
void CoUninitialize();
// Initialisations not yet ended on the calling thread.
int comInitCount();

namespace win32 {

struct CpuidResult {
    std::uint32_t eax;
    std::uint32_t ebx;
    std::uint32_t ecx;
    std::uint32_t edx;
};
// Whether the processor has the CPUID instruction (always on x86-64).
bool cpuidAvailable();
// Runs CPUID with the leaf in EAX and the sub-leaf in ECX.
CpuidResult cpuid(std::uint32_t leaf, std::uint32_t subleaf = 0);

// The platform's language identifier for a locale name such as "zh_TW.UTF-8";
// a language without a platform number gives 0x0400 (neutral).
LANGID langIdFromLocale(const char* locale);

// The territory of the environment's locale in upper case ("JP" for ja_JP), or
// an empty text.
const char* localeTerritory();

namespace headless {

// Replace what the machine reports, to model other processors; a null or 0
// value puts the real one back.
void setCommandLine(const char* commandLine);
void setProcessorCount(DWORD count);
void setProcessorName(const char* name);
// Sets the processor keys' "~MHz" value; present false removes it.
void setProcessorMhz(DWORD mhz, bool present = true);
using CpuidFunction = std::function<CpuidResult(std::uint32_t leaf, std::uint32_t subleaf)>;
void setCpuid(CpuidFunction function, bool available = true);
// Removes a library from the system folder (or puts it back), to model a
// machine without it; names compare without regard to case.
void setSystemLibraryMissing(const char* name, bool missing);

}  // namespace headless
}  // namespace win32
