// The helper thread's sharing of a range: every index exactly once, and the pieces' counts
// summed whichever thread did them (a stage's count of outputs on the exact path relies on it).
#include "conversion/helper_thread_splitter.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::conversion {
namespace {

TEST(HelperThreadSplitter, CoversEveryIndexOnceAndSumsThePiecesCounts) {
    HelperThreadSplitter helper;
    struct Case {
        std::size_t count;
        std::size_t indexCost;
    };
    // Too little work to share, a few costly indices, ranges not a multiple of 64, long ones.
    const Case cases[] = {{0, 1},    {1, 5000},  {100, 1},  {3, 4096},
                          {1000, 8}, {65537, 1}, {4096, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        for (int round = 0; round < 50; ++round) {
            std::vector<int> visits(c.count, 0);
            // Each piece counts its odd indices: the total is the same however it is divided.
            auto piece = [&](std::size_t begin, std::size_t end) {
                std::size_t odd = 0;
                for (std::size_t i = begin; i < end; ++i) {
                    ++visits[i];
                    odd += i & 1;
                }
                return odd;
            };
            EXPECT_EQ(dsp::splitWork(&helper, c.count, piece, c.indexCost), c.count / 2);
            for (std::size_t i = 0; i < c.count; ++i) {
                ASSERT_EQ(visits[i], 1) << "index " << i;
            }
        }
    }
}

} // namespace
} // namespace quarnel::conversion
