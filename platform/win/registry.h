// The registry: keys under two roots, each holding named, typed values. On Linux they live in one
// text file, by default "registry.txt" in the profile folder ($XDG_CONFIG_HOME/ostrel, see ini_file.h).
// Every change rewrites the file through a temporary file and a rename; the file is read as outside
// input (size-limited, damaged lines ignored). Key and value names match case-insensitively.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace win {

struct RegistryKey;
using HKEY = RegistryKey*;
using REGSAM = DWORD;

extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Longest key path, value name and value the store keeps (longer ones are refused or skipped).
constexpr size_t kMaxRegistryKeyChars = 255 * 8;
constexpr size_t kMaxRegistryValueNameChars = 16383;
constexpr size_t kMaxRegistryValueBytes = 64 * 1024;
// A larger file is not read, and not rewritten (it is not ours).
constexpr size_t kMaxRegistryFileBytes = 4 << 20;

// The file that holds the registry; empty when no profile folder can be found.
std::string RegistryFile();
// Puts the registry in another file (tests); empty returns to the default.
void SetRegistryFile(std::string_view path);

// Opens an existing key (subKey may be empty or null: the key itself). ERROR_FILE_NOT_FOUND when missing.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens the key, creating it (and its parents) when missing.
LONG RegCreateKeyEx(HKEY key, const char* subKey, REGSAM access, HKEY* result, DWORD* disposition = nullptr);
LONG RegCloseKey(HKEY key);
// Writes are immediate, so this only checks the handle.
LONG RegFlushKey(HKEY key);
// Counts and longest lengths (characters without the terminator, bytes for data); any pointer may be null.
LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* values, DWORD* maxValueNameChars,
                     DWORD* maxValueBytes);
// The value at an index (in the order the values were added): its name into `name` (room for *nameChars
// characters with the terminator; on success *nameChars becomes the name's length), type and data
// (any of them may be null). ERROR_MORE_DATA when a buffer is too small, ERROR_NO_MORE_ITEMS past the end.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* type, BYTE* data,
                  DWORD* dataBytes);
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* dataBytes);
LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD dataBytes);
LONG RegDeleteValue(HKEY key, const char* name);

} // namespace win
