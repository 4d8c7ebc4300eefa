// Another thread may lend a hand with the writing (the second engine between its blocks): the
// file must still hold every block once and in order, the latest header at its start, and the
// count of sample bytes must include what the lending thread wrote. Small hand-overs gather,
// but never past a header or for long.
#include "conversion/write_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using namespace test_support;

TEST(WriteBehind, ALendingThreadKeepsEveryBlockInOrder) {
    TempDir dir;
    const std::string path = dir.file("out.wav");
    OutputStream output;
    ASSERT_TRUE(output.create(path));
    constexpr std::size_t kHeaderBytes = 44;
    constexpr std::size_t kBlock = 97;
    std::vector<std::int16_t> expected(kHeaderBytes / 2, 0); // room for the header
    std::uint64_t sampleBytes = 0;
    std::atomic<int> lent{0};
    {
        WriteBehind writer(output, kBlock);
        ASSERT_TRUE(writer.write(expected));
        std::atomic<bool> isDone{false};
        std::thread lender([&] {
            while (!isDone.load()) {
                lent += writer.writeOneHere() ? 1 : 0;
            }
        });
        // Until the lending thread has written a good number of blocks itself. Past the first
        // blocks the writing side yields, so a busy machine still lets the lender run; the
        // bound is in time, not blocks, for the same reason.
        std::int16_t next = 1;
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int block = 0;
             block < 500 || (lent.load() < 20 && std::chrono::steady_clock::now() < giveUpAt);
             ++block) {
            if (block >= 500) {
                std::this_thread::yield();
            }
            std::vector<std::int16_t> samples(kBlock - static_cast<std::size_t>(block % 3));
            for (std::int16_t& sample : samples) {
                sample = next++;
            }
            ASSERT_TRUE(writer.write(samples));
            expected.insert(expected.end(), samples.begin(), samples.end());
            sampleBytes += samples.size() * sizeof(std::int16_t);
            if (block % 100 == 0) {
                writer.writeHeader(
                    std::vector<std::uint8_t>(kHeaderBytes, std::uint8_t(block / 100)));
            }
        }
        isDone = true;
        lender.join();
        writer.writeHeader(std::vector<std::uint8_t>(kHeaderBytes, 0xAB));
        writer.finish();
        EXPECT_FALSE(writer.hasFailed());
        EXPECT_EQ(writer.sampleBytes(), sampleBytes + kHeaderBytes);
    }
    ASSERT_TRUE(output.close());
    EXPECT_GE(lent.load(), 20);

    const std::vector<std::uint8_t> file = readFile(path);
    ASSERT_EQ(file.size(), expected.size() * sizeof(std::int16_t));
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + kHeaderBytes),
              std::vector<std::uint8_t>(kHeaderBytes, 0xAB));
    EXPECT_EQ(std::memcmp(file.data() + kHeaderBytes,
                          reinterpret_cast<const std::uint8_t*>(expected.data()) + kHeaderBytes,
                          file.size() - kHeaderBytes),
              0);
}

TEST(WriteBehind, GatheredSamplesPrecedeTheHeaderAndWaitNoLongerThanATenthOfASecond) {
    TempDir dir;
    const std::string path = dir.file("out.wav");
    OutputStream output;
    ASSERT_TRUE(output.create(path));
    WriteBehind writer(output, 100);
    ASSERT_TRUE(writer.write(std::vector<std::int16_t>(22, 0))); // room for a 44-byte header
    for (int block = 0; block < 10; ++block) {
        ASSERT_TRUE(writer.write(std::vector<std::int16_t>(100, 7)));
    }
    writer.writeHeader(std::vector<std::uint8_t>(44, 0xCD));
    // The header covers what was handed over before it: all of it is on disk now.
    std::vector<std::uint8_t> file = readFile(path);
    ASSERT_EQ(file.size(), 44u + 2000u);
    EXPECT_EQ(file[0], 0xCD);
    EXPECT_EQ(file[44], 7);
    // A few samples, and more a while later: the first ones have waited long enough.
    ASSERT_TRUE(writer.write(std::vector<std::int16_t>(5, 9)));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(writer.write(std::vector<std::int16_t>(5, 9)));
    const auto started = std::chrono::steady_clock::now();
    while (readFile(path).size() < 44u + 2020u &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(readFile(path).size(), 44u + 2020u);
    writer.finish();
    EXPECT_EQ(writer.sampleBytes(), 44u + 2020u);
}

} // namespace
} // namespace quarnel::conversion
