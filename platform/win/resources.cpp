/*
 * Holds the program's resources in one table guarded by a mutex, under a pair of type and key. Ids
 * and names are both turned into text keys by KeyOf, so they share one lookup path. Registering,
 * unregistering and the scoped override all go through Put, which returns what was there before;
 * ScopedResource keeps that and puts it back when destroyed.
 */
#include "platform/win/resources.h"

#include <cctype>
#include <map>
#include <mutex>

namespace win {
namespace {

// Types and names compare case-insensitively, as resource lookups do.
std::string Upper(std::string_view s) {
    std::string out(s);
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // plain char above 127 can be.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Id 5 becomes "#5", the same key as the name "#5", so either form finds the entry.
std::string KeyOf(int id) { return "#" + std::to_string(id); }
std::string KeyOf(std::string_view name) { return Upper(name); }

struct Table {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, ResourceData> entries;
};

Table& TheTable() {
    static Table table; // constructed on first use, so static registrars may run in any order
    return table;
}

// The entry is copied while the lock is held, so the result does not point into the map.
std::optional<ResourceData> Find(std::string_view type, const std::string& key) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find({Upper(type), key});
    if (it == t.entries.end()) return std::nullopt;
    return it->second;
}

// Sets the entry, or removes it when `data` is empty. Reading the old entry and changing it happen
// under one lock, so no other thread can get in between.
std::optional<ResourceData> Put(std::string_view type, const std::string& key, std::optional<ResourceData> data) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto k = std::make_pair(Upper(type), key);
    std::optional<ResourceData> previous;
    if (auto it = t.entries.find(k); it != t.entries.end()) previous = it->second;
    if (data)
        t.entries[k] = *data;
    else
        t.entries.erase(k);
    return previous;
}

} // namespace

std::optional<ResourceData> FindResource(std::string_view type, int id) { return Find(type, KeyOf(id)); }
std::optional<ResourceData> FindResource(std::string_view type, std::string_view name) {
    return Find(type, KeyOf(name));
}
void RegisterResource(std::string_view type, int id, ResourceData data) { Put(type, KeyOf(id), data); }
void RegisterResource(std::string_view type, std::string_view name, ResourceData data) {
    Put(type, KeyOf(name), data);
}
void UnregisterResource(std::string_view type, int id) { Put(type, KeyOf(id), std::nullopt); }
void UnregisterResource(std::string_view type, std::string_view name) { Put(type, KeyOf(name), std::nullopt); }

ResourceRegistrar::ResourceRegistrar(const char* type, int id, const unsigned char* begin,
                                     const unsigned char* end) {
    // `end` is one past the last byte, so the difference is the size.
    RegisterResource(type, id, ResourceData(begin, size_t(end - begin)));
}
ResourceRegistrar::ResourceRegistrar(const char* type, const char* name, const unsigned char* begin,
                                     const unsigned char* end) {
    RegisterResource(type, name, ResourceData(begin, size_t(end - begin)));
}

// previous_ is computed from key_, and members are initialized in the order of their declaration,
// so key_ must be declared first.
ScopedResource::ScopedResource(std::string_view type, int id, ResourceData data)
    : type_(type), key_(KeyOf(id)), previous_(Put(type, key_, data)) {}
ScopedResource::ScopedResource(std::string_view type, std::string_view name, ResourceData data)
    : type_(type), key_(KeyOf(name)), previous_(Put(type, key_, data)) {}
// An empty previous_ removes the entry. Overrides of the same resource must end in reverse order,
// or an older value would replace a newer one.
ScopedResource::~ScopedResource() { Put(type_, key_, previous_); }

} // namespace win
