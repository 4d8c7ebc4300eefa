// Reading a block in pieces that run at the same time must deliver what one read() does: the
// same bytes, the same count at the end of the file, the read position after them, and every
// piece handed on exactly once.
#include "conversion/file_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <numeric>
#include <vector>

#include "conversion/helper_thread_splitter.h"
#include "support/uneven_splitter.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using namespace test_support;

TEST(InputStreamPieces, DeliverWhatOneReadDoes) {
    TempDir dir;
    const std::string path = dir.file("input.bin");
    std::vector<std::uint8_t> content(100003);
    std::iota(content.begin(), content.end(), std::uint8_t{7});
    writeFile(path, content);

    UnevenSplitter uneven;
    HelperThreadSplitter helper;
    dsp::WorkSplitter* const splitters[] = {nullptr, &uneven, &helper};
    // Whole blocks, then a rest that runs past the end of the file mid-unit.
    const std::size_t blocks[] = {40000, 40000, 40000};
    for (dsp::WorkSplitter* splitter : splitters) {
        SCOPED_TRACE(splitter == nullptr ? "one piece" : splitter == &uneven ? "uneven" : "helper");
        InputStream input;
        ASSERT_TRUE(input.open(path));
        ASSERT_TRUE(input.seek(3));
        std::size_t offset = 3;
        for (const std::size_t bytes : blocks) {
            std::vector<std::uint8_t> buffer(bytes, 0);
            std::vector<int> handedOn(bytes, 0);
            std::mutex mutex;
            auto afterPiece = [&](std::size_t begin, std::size_t end) {
                const std::lock_guard lock(mutex);
                for (std::size_t k = begin; k < end; ++k) {
                    ++handedOn[k];
                }
            };
            const std::size_t got =
                input.readInPieces(buffer.data(), bytes, 4, splitter, afterPiece);
            const std::size_t expected = std::min(bytes, content.size() - offset);
            ASSERT_EQ(got, expected);
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got,
                                   content.begin() + static_cast<std::ptrdiff_t>(offset)));
            for (std::size_t k = 0; k < got; ++k) {
                ASSERT_EQ(handedOn[k], 1) << k;
            }
            offset += got;
        }
        EXPECT_EQ(input.error(), 0);
        std::uint8_t byte = 0;
        EXPECT_EQ(input.read(&byte, 1), 0u); // the position is at the end
    }
}

} // namespace
} // namespace quarnel::conversion
