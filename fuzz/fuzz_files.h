// Files of the fuzz targets that run whole conversions: a folder of their own for the run's
// inputs and outputs, removed at exit, and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_invariants.h"

namespace quarnel::fuzz {

// The folder made by makeWorkDir.
inline std::string& workDir() {
    static std::string dir;
    return dir;
}

// Makes a fresh folder under the temporary directory, removed when the target exits (call it
// from LLVMFuzzerInitialize).
inline void makeWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    workDir() = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(workDir(), ignored);
    });
}

inline std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

} // namespace quarnel::fuzz
