/*
 * Serves registry calls from a text file that is parsed anew by each call that looks up or changes
 * a key, so no parsed copy lives between calls. A handle holds just a path and the rights asked
 * for, and the path is looked up again at each use. Changes are made in a local Store, which
 * WriteStore then puts in place of the file; if that fails, the Store is dropped. The calls that
 * need the file fetch RegistryFile() before they take the lock, because it takes the same
 * non-recursive mutex.
 */
#include "platform/win/registry.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win/ini_file.h"

namespace win {

struct RegistryKey {
    std::string path; // "HKLM\Software\..." as opened, root first
    // The rights asked for when the handle was made; LoadFor compares them with what a call needs.
    REGSAM access = 0;
    bool root = false;
};

namespace {

// The root names begin the paths stored in the file, so changing one would cut off the keys
// already saved under it. The roots are static objects known by address, so they are not in
// LiveKeys and must not be deleted.
RegistryKey currentUserRoot{"HKCU", KEY_ALL_ACCESS, true};
RegistryKey localMachineRoot{"HKLM", KEY_ALL_ACCESS, true};

// Guards LiveKeys, FileOverride and the whole read, change and write of the file, so two threads
// cannot lose each other's changes.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::string& FileOverride() {
    static std::string path;
    return path;
}
// Handles handed out and not yet closed: anything else is refused.
std::set<const RegistryKey*>& LiveKeys() {
    static std::set<const RegistryKey*> keys;
    return keys;
}

bool SameText(std::string_view a, std::string_view b) {
    return SameTextIgnoringCase(a, b);
}

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};
struct Key {
    std::string path;
    std::vector<Value> values;
};
struct Store {
    std::vector<Key> keys;

    // The pointer leads into `keys`, so adding a key may invalidate it.
    Key* Find(std::string_view path) {
        for (Key& k : keys)
            if (SameText(k.path, path)) return &k;
        return nullptr;
    }
    // A key exists when it is stored or when a stored key lies below it.
    bool Exists(std::string_view path) const {
        for (const Key& k : keys) {
            if (SameText(k.path, path)) return true;
            // A stored "HKCU\Software\App" makes "HKCU\Software" exist: the path has 13 characters
            // and the stored one has a backslash at index 13. "HKCU\SoftwareX" has an X there and
            // does not count. The length test keeps that index in range.
            if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
                SameText(std::string_view(k.path).substr(0, path.size()), path))
                return true;
        }
        return false;
    }
};

// ---- The file: "key :<path>" lines, each followed by its "value <type> :<name> :<hex data>" lines.
// Names are written with every byte outside '!'..'~' and every '%' as %XX, so any name survives.

std::string Escape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = ":";
    for (unsigned char c : text) {
        if (c > ' ' && c <= '~' && c != '%') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Both letter cases are accepted, because Escape writes capitals and HexData small letters.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses Escape, and refuses a field without its ':' or with a cut-off or non-hex escape. `out`
// may hold part of the text after a failure.
bool Unescape(std::string_view field, std::string& out) {
    if (field.empty() || field.front() != ':') return false;
    out.clear();
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        if (i + 2 >= field.size()) return false;
        const int hi = HexDigit(field[i + 1]), lo = HexDigit(field[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const char c = char(hi * 16 + lo);
        // Names are handed in and out as C strings, where a NUL would cut the name short.
        if (c == '\0') return false;
        out += c;
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return true;
}

std::string HexData(const std::vector<uint8_t>& data) {
    static const char hex[] = "0123456789abcdef";
    std::string out = ":";
    for (uint8_t b : data) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool ParseHexData(std::string_view field, std::vector<uint8_t>& out) {
    // After the ':' the digits must come in pairs: ":0a1b" has four and gives the bytes 0x0A and
    // 0x1B, while ":0a1" is refused. A lone ':' is valid, empty data.
    if (field.empty() || field.front() != ':' || (field.size() - 1) % 2 != 0) return false;
    if ((field.size() - 1) / 2 > kMaxRegistryValueBytes) return false;
    out.clear();
    for (size_t i = 1; i + 1 < field.size(); i += 2) {
        const int hi = HexDigit(field[i]), lo = HexDigit(field[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(uint8_t(hi * 16 + lo));
    }
    return true;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        // A '\r' counts as a blank, so one left at the end of a line does not stick to the last
        // word.
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
            ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// Fills the store from the file, skipping lines it cannot use. Skipped lines and '#' comments are
// not kept in the store, so the next WriteStore drops them from the file. Unless the result is Ok
// the store is left empty.
FileReadResult ReadStore(const std::string& path, Store& store) {
    store = Store{};
    std::string content;
    if (FileReadResult r = ReadSmallFile(path, kMaxRegistryFileBytes, content); r != FileReadResult::Ok)
        return r;

    Key* current = nullptr;
    for (std::string_view line : SplitLines(content)) {
        const auto words = Words(line);
        if (words.empty() || words[0].front() == '#') continue;
        if (words[0] == "key" && words.size() == 2) {
            std::string keyPath;
            // Cleared before the path is checked, so the values after a damaged key line are
            // skipped instead of landing in the key before it.
            current = nullptr;
            if (!Unescape(words[1], keyPath) || keyPath.empty() || keyPath.size() > kMaxRegistryKeyChars)
                continue;
            // A key listed twice is merged into its first entry.
            current = store.Find(keyPath);
            if (!current) {
                store.keys.push_back(Key{keyPath, {}});
                // Taken after the push_back, which may have moved the keys.
                current = &store.keys.back();
            }
        } else if (words[0] == "value" && words.size() == 4 && current) {
            Value v;
            char* stop = nullptr;
            const std::string typeText(words[1]);
            const unsigned long type = std::strtoul(typeText.c_str(), &stop, 10);
            // Parsing must have stopped at the terminator, so "4x" is refused, and the range is
            // tested before the number is narrowed to DWORD.
            if (!stop || *stop || type > 0xFFFFFFFFul) continue;
            v.type = DWORD(type);
            if (!Unescape(words[2], v.name) || v.name.size() > kMaxRegistryValueNameChars) continue;
            if (!ParseHexData(words[3], v.data)) continue;
            auto same = std::find_if(current->values.begin(), current->values.end(),
                                     [&](const Value& o) { return SameText(o.name, v.name); });
            // When a name occurs twice in a key, the later line wins but keeps the earlier one's
            // place.
            if (same != current->values.end())
                *same = std::move(v);
            else
                current->values.push_back(std::move(v));
        }
    }
    return FileReadResult::Ok;
}

bool WriteStore(const std::string& path, const Store& store) {
    std::string text = "# Registry keys and values, written by the program.\n";
    for (const Key& k : store.keys) {
        text += "key " + Escape(k.path) + "\n";
        for (const Value& v : k.values)
            text += "value " + std::to_string(v.type) + " " + Escape(v.name) + " " + HexData(v.data) + "\n";
    }
    // ReadStore applies the same limit, so a larger file could not be read back. The test comes
    // before the disk is touched.
    if (text.size() > kMaxRegistryFileBytes) return false;
    std::error_code ec;
    // The error code keeps this call from throwing; its value is not looked at, and the result
    // rests on the write below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return ReplaceFileContents(path, text);
}

// Compares addresses without following the pointer, so a null or already closed handle can be
// tested. It must run before a handle's fields are read.
bool Valid(HKEY key) {
    return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || LiveKeys().count(key) != 0;
}

// The full path of a sub key; false for a malformed one (empty parts, NUL, too long).
bool JoinPath(HKEY key, const char* subKey, std::string& out) {
    out = key->path;
    std::string_view rest = subKey ? std::string_view(subKey) : std::string_view();
    // Backslashes at either end are dropped, so "\Software\App\" under HKCU gives
    // "HKCU\Software\App". If nothing is left, the result is the handle's own path.
    while (!rest.empty() && rest.front() == '\\')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    if (rest.empty()) return true;
    if (rest.find("\\\\") != std::string_view::npos) return false;
    out += '\\';
    out += rest;
    return out.size() <= kMaxRegistryKeyChars;
}

HKEY NewHandle(std::string path, REGSAM access) {
    auto* k = new RegistryKey{std::move(path), access, false};
    LiveKeys().insert(k);
    return k;
}

// Checks the handle and its rights (`need`, 0 for none) and reads the store for the key;
// ERROR_FILE_NOT_FOUND when the file or the key is missing. Called with the lock held.
LONG LoadFor(HKEY key, REGSAM need, Store& store, const std::string& file) {
    if (!Valid(key)) return ERROR_INVALID_HANDLE;
    // All needed bits must be there: KEY_READ is 0x20019, which contains KEY_QUERY_VALUE (1) but
    // not KEY_SET_VALUE (2), so such a handle can query but not set.
    if ((key->access & need) != need) return ERROR_ACCESS_DENIED;
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    // Stopping here also protects the file: a caller that went on would write its empty store over
    // contents that were never read. Other results go on, so a root with no file behind it acts as
    // an empty key.
    if (ReadStore(file, store) == FileReadResult::Refused) return ERROR_ACCESS_DENIED;
    if (!key->root && !store.Exists(key->path)) return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

// What opening and creating a sub key share: the handle's check, the full path (`badPath` when
// malformed), the store (`noFile` when there is no registry file) and whether the key exists.
// Called with the lock held.
LONG LoadForSubKey(HKEY key, const char* subKey, const std::string& file, LONG badPath, LONG noFile,
                   std::string& path, Store& store, bool& exists) {
    if (!Valid(key)) return ERROR_INVALID_HANDLE;
    if (!JoinPath(key, subKey, path)) return badPath;
    if (file.empty()) return noFile;
    if (ReadStore(file, store) == FileReadResult::Refused) return ERROR_ACCESS_DENIED;
    // A root exists even when nothing is stored under it.
    exists = (path == key->path && key->root) || store.Exists(path);
    return ERROR_SUCCESS;
}

} // namespace

const HKEY HKEY_CURRENT_USER = &currentUserRoot;
const HKEY HKEY_LOCAL_MACHINE = &localMachineRoot;

std::string RegistryFile() {
    {
        std::lock_guard lock(Lock());
        if (!FileOverride().empty()) return FileOverride();
    }
    return ProfilePath("registry.txt");
}

void SetRegistryFile(std::string_view path) {
    std::lock_guard lock(Lock());
    FileOverride() = std::string(path);
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const std::string file = RegistryFile();
    std::lock_guard lock(Lock());
    std::string path;
    Store store;
    bool exists = false;
    if (LONG r =
            LoadForSubKey(key, subKey, file, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND, path, store, exists);
        r != ERROR_SUCCESS)
        return r;
    if (!exists) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(std::move(path), access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, REGSAM access, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const std::string file = RegistryFile();
    std::lock_guard lock(Lock());
    std::string path;
    Store store;
    bool exists = false;
    if (LONG r = LoadForSubKey(key, subKey, file, ERROR_INVALID_PARAMETER, ERROR_ACCESS_DENIED, path, store,
                               exists);
        r != ERROR_SUCCESS)
        return r;
    if (!exists) {
        // Only the full path is stored. Its parents need no entries, because Exists finds them
        // through this one.
        store.keys.push_back(Key{path, {}});
        if (!WriteStore(file, store)) return ERROR_WRITE_FAULT;
    }
    if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(std::move(path), access);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard lock(Lock());
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    // Taking the handle out of the set before the delete makes a second close return
    // ERROR_INVALID_HANDLE instead of freeing it twice.
    if (!LiveKeys().erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
    std::lock_guard lock(Lock());
    return Valid(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* values, DWORD* maxValueNameChars,
                     DWORD* maxValueBytes) {
    const std::string file = RegistryFile();
    std::lock_guard lock(Lock());
    Store store;
    // No particular right is needed, so any live handle can ask.
    if (LONG r = LoadFor(key, 0, store, file); r != ERROR_SUCCESS) return r;
    // Direct children: the first part of every stored path below this key.
    std::vector<std::string> children;
    for (const Key& k : store.keys) {
        // The path must be longer than this key's plus a backslash, which leaves at least one
        // character for the child's name.
        if (k.path.size() <= key->path.size() + 1 || k.path[key->path.size()] != '\\' ||
            !SameText(std::string_view(k.path).substr(0, key->path.size()), key->path))
            continue;
        std::string_view rest = std::string_view(k.path).substr(key->path.size() + 1);
        rest = rest.substr(0, rest.find('\\'));
        // Under "HKCU\Software", the stored paths "HKCU\Software\App\Recent" and
        // "HKCU\Software\app" both give the child App, which is counted once.
        if (std::none_of(children.begin(), children.end(),
                         [&](const std::string& c) { return SameText(c, rest); }))
            children.emplace_back(rest);
    }
    DWORD longestChild = 0;
    for (const std::string& c : children)
        longestChild = std::max<DWORD>(longestChild, DWORD(c.size()));
    // Null when the key exists only through keys below it; it then reports no values.
    const Key* self = store.Find(key->path);
    DWORD longestName = 0, longestData = 0, count = 0;
    if (self) {
        count = DWORD(self->values.size());
        for (const Value& v : self->values) {
            longestName = std::max<DWORD>(longestName, DWORD(v.name.size()));
            longestData = std::max<DWORD>(longestData, DWORD(v.data.size()));
        }
    }
    if (subKeys) *subKeys = DWORD(children.size());
    if (maxSubKeyChars) *maxSubKeyChars = longestChild;
    if (values) *values = count;
    if (maxValueNameChars) *maxValueNameChars = longestName;
    if (maxValueBytes) *maxValueBytes = longestData;
    return ERROR_SUCCESS;
}

namespace {

// Without `data` it reports the size needed, so a caller can ask first and allocate after. A
// buffer that is too small gets no bytes, but the type and the needed size are still set.
LONG CopyData(const Value& v, DWORD* type, BYTE* data, DWORD* dataBytes) {
    if (type) *type = v.type;
    if (!dataBytes) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD need = DWORD(v.data.size());
    if (data && *dataBytes < need) {
        *dataBytes = need;
        return ERROR_MORE_DATA;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (data && need) std::memcpy(data, v.data.data(), need);
    *dataBytes = need;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* type, BYTE* data,
                  DWORD* dataBytes) {
    if (!name || !nameChars) return ERROR_INVALID_PARAMETER;
    const std::string file = RegistryFile();
    std::lock_guard lock(Lock());
    Store store;
    if (LONG r = LoadFor(key, KEY_QUERY_VALUE, store, file); r != ERROR_SUCCESS) return r;
    const Key* self = store.Find(key->path);
    if (!self || index >= self->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = self->values[index];
    // The terminator needs room too: a name of 5 characters needs *nameChars to be at least 6. The
    // count is left unchanged on this failure.
    if (*nameChars <= v.name.size()) {
        // The name with its terminator does not fit.
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, v.name.data(), v.name.size());
    name[v.name.size()] = '\0';
    *nameChars = DWORD(v.name.size());
    // By now *nameChars holds the name's length, even if the data turns out not to fit, so a
    // caller trying again must set it back to the buffer's room.
    return CopyData(v, type, data, dataBytes);
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* dataBytes) {
    const std::string file = RegistryFile();
    std::lock_guard lock(Lock());
    Store store;
    if (LONG r = LoadFor(key, KEY_QUERY_VALUE, store, file); r != ERROR_SUCCESS) return r;
    const Key* self = store.Find(key->path);
    const std::string_view wanted = name ? name : "";
    if (self)
        for (const Value& v : self->values)
            if (SameText(v.name, wanted)) return CopyData(v, type, data, dataBytes);
    return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD dataBytes) {
    const std::string_view valueName = name ? name : "";
    // Null data is accepted only with a size of 0. The limits match those in ReadStore, which
    // would skip a longer value when reading the file back.
    if ((dataBytes && !data) || dataBytes > kMaxRegistryValueBytes ||
        valueName.size() > kMaxRegistryValueNameChars)
        return ERROR_INVALID_PARAMETER;
    const std::string file = RegistryFile();
    std::lock_guard lock(Lock());
    Store store;
    if (LONG r = LoadFor(key, KEY_SET_VALUE, store, file); r != ERROR_SUCCESS) return r;
    Key* self = store.Find(key->path);
    // The key may exist without an entry of its own, as a root or as the parent of a stored key,
    // and gets one with its first value.
    if (!self) {
        store.keys.push_back(Key{key->path, {}});
        self = &store.keys.back();
    }
    Value v{std::string(valueName), type, std::vector<uint8_t>(data, data + dataBytes)};
    auto same = std::find_if(self->values.begin(), self->values.end(),
                             [&](const Value& o) { return SameText(o.name, valueName); });
    // An existing value keeps its place and the spelling of its name.
    if (same != self->values.end()) {
        same->type = v.type;
        same->data = std::move(v.data);
    } else {
        self->values.push_back(std::move(v));
    }
    return WriteStore(file, store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteValue(HKEY key, const char* name) {
    const std::string file = RegistryFile();
    std::lock_guard lock(Lock());
    Store store;
    if (LONG r = LoadFor(key, KEY_SET_VALUE, store, file); r != ERROR_SUCCESS) return r;
    Key* self = store.Find(key->path);
    const std::string_view wanted = name ? name : "";
    if (!self) return ERROR_FILE_NOT_FOUND;
    auto it = std::find_if(self->values.begin(), self->values.end(),
                           [&](const Value& v) { return SameText(v.name, wanted); });
    if (it == self->values.end()) return ERROR_FILE_NOT_FOUND;
    // Later values move down one index, so a caller deleting while it enumerates upwards would
    // skip the next one.
    self->values.erase(it);
    return WriteStore(file, store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

} // namespace win
