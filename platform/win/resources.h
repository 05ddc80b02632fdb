// Built-in resources, looked up by type and id as the program's resource section would be.
// Integer ids and names are both supported; generated code and tests register them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace win {

using ResourceData = std::span<const uint8_t>;

std::optional<ResourceData> FindResource(std::string_view type, int id);
std::optional<ResourceData> FindResource(std::string_view type, std::string_view name);

// The data must outlive the registration (static data for built-ins; tests keep their buffers).
void RegisterResource(std::string_view type, int id, ResourceData data);
void RegisterResource(std::string_view type, std::string_view name, ResourceData data);
void UnregisterResource(std::string_view type, int id);
void UnregisterResource(std::string_view type, std::string_view name);

// Used by generated resource files; registers at static initialisation.
struct ResourceRegistrar {
    ResourceRegistrar(const char* type, int id, const unsigned char* begin, const unsigned char* end);
    ResourceRegistrar(const char* type, const char* name, const unsigned char* begin, const unsigned char* end);
};

// A resource registered for the lifetime of a scope (tests); the previous entry, if any, comes back after.
class ScopedResource {
public:
    ScopedResource(std::string_view type, int id, ResourceData data);
    ScopedResource(std::string_view type, std::string_view name, ResourceData data);
    ~ScopedResource();
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;

private:
    std::string type_;
    std::string key_;
    std::optional<ResourceData> previous_;
};

} // namespace win
