#include "conversion/output_origin.h"

#include <filesystem>
#include <sys/xattr.h>

namespace quarnel::conversion {

namespace {

// The attribute that names an output's input. "user." is the namespace any owner may write.
constexpr const char* kSourceAttribute = "user.quarnel.input";

} // namespace

std::string recordedSource(const std::string& output) {
    char value[4096];
    // The name's own attribute: a symbolic link holds none, whatever it points to.
    const ssize_t bytes = ::lgetxattr(output.c_str(), kSourceAttribute, value, sizeof value);
    return bytes > 0 ? std::string(value, static_cast<std::size_t>(bytes)) : std::string{};
}

void recordSource(const std::string& output, const std::string& input) {
    const std::string source = sourceName(input);
    ::lsetxattr(output.c_str(), kSourceAttribute, source.data(), source.size(), 0);
}

std::string sourceName(const std::string& input) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(input), error);
    return error ? input : resolved.string();
}

} // namespace quarnel::conversion
