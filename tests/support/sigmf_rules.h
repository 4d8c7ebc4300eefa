// The rules the SigMF project's JSON schema (1.x) sets for a metadata file, checked with
// GoogleTest: the three top-level members and no others; the global object's datatype and
// version (and a dataset file name without a folder); captures and annotations as arrays of
// objects with a whole, non-negative core:sample_start in ascending order; a whole
// core:header_bytes and core:sample_count; an annotation's frequency edges both or neither;
// core:datetime in UTC ("...Z").
#pragma once

#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quarnel::test_support {

inline void expectSampleStartsInOrder(const nlohmann::json& segments, const char* what) {
    ASSERT_TRUE(segments.is_array()) << what;
    std::uint64_t previous = 0;
    for (const auto& segment : segments) {
        ASSERT_TRUE(segment.is_object()) << what;
        const auto& start = segment["core:sample_start"];
        ASSERT_TRUE(start.is_number_unsigned()) << what << ": " << segment.dump();
        EXPECT_GE(start.get<std::uint64_t>(), previous) << what << " not in order";
        previous = start.get<std::uint64_t>();
    }
}

inline void expectSigmfRules(const nlohmann::json& meta) {
    ASSERT_TRUE(meta.is_object());
    EXPECT_EQ(meta.size(), 3u) << "only global, captures and annotations";
    const auto& global = meta["global"];
    ASSERT_TRUE(global.is_object());
    ASSERT_TRUE(global["core:datatype"].is_string());
    EXPECT_TRUE(std::regex_search(global["core:datatype"].get<std::string>(),
                                  std::regex("^(c|r)(f32|f64|i32|i16|u32|u16|i8|u8)(_le|_be)?")))
        << global["core:datatype"];
    ASSERT_TRUE(global["core:version"].is_string());
    EXPECT_TRUE(std::regex_search(global["core:version"].get<std::string>(),
                                  std::regex(R"(^\d+\.\d+\.\d)")));
    if (global.contains("core:dataset")) {
        EXPECT_EQ(global["core:dataset"].get<std::string>().find_first_of("/\\:*?\"<>|"),
                  std::string::npos);
    }
    if (global.contains("core:sample_rate")) {
        EXPECT_TRUE(global["core:sample_rate"].is_number());
    }
    expectSampleStartsInOrder(meta["captures"], "captures");
    for (const auto& capture : meta["captures"]) {
        if (capture.contains("core:header_bytes")) {
            EXPECT_TRUE(capture["core:header_bytes"].is_number_unsigned());
        }
        if (capture.contains("core:datetime")) {
            EXPECT_TRUE(capture["core:datetime"].get<std::string>().ends_with("Z"));
        }
    }
    expectSampleStartsInOrder(meta["annotations"], "annotations");
    for (const auto& annotation : meta["annotations"]) {
        if (annotation.contains("core:sample_count")) {
            EXPECT_TRUE(annotation["core:sample_count"].is_number_unsigned());
        }
        EXPECT_EQ(annotation.contains("core:freq_lower_edge"),
                  annotation.contains("core:freq_upper_edge"));
        if (annotation.contains("core:label")) {
            EXPECT_TRUE(annotation["core:label"].is_string());
        }
    }
}

} // namespace quarnel::test_support
