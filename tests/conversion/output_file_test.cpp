// The output's names and ends: the partial name beside the final one, the lock on it, the one
// decision of the run what becomes of an output, and the stop check that ends a wait on a
// stalled stream.
#include "conversion/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "conversion/conversion_run.h"
#include "conversion/file_streams.h"
#include "conversion/scripted_host.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

TEST(OutputFile, PartialNameStandsBesideTheFinalOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"out.wav", "out.partial.wav"},
        {"night/0012_Demod-FM.wav", "night/0012_Demod-FM.partial.wav"},
        {"a.b.bin", "a.b.partial.bin"},
        {"dir.x/noextension", "dir.x/noextension.partial"},
        {"dir/.wav", "dir/.wav.partial"},
    };
    for (const auto& [path, partial] : cases) {
        EXPECT_EQ(partialPathOf(path), partial) << path;
    }
}

// Each end leaves its own file: the final name, the partial name, or nothing; a second writer
// is refused while the first holds the output, and the name is free again after it.
TEST(OutputFile, EachEndLeavesItsFile) {
    struct Case {
        OutputEnd end;
        bool hasFinal;
        bool hasPartial;
    };
    const Case cases[] = {
        {OutputEnd::Whole, true, false},
        {OutputEnd::Partial, false, true},
        {OutputEnd::Nothing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        TempDir dir;
        const std::string path = dir.file("out.wav");
        const std::string partial = dir.file("out.partial.wav");
        OutputFile output;
        ASSERT_TRUE(output.open(path));
        EXPECT_EQ(output.writtenPath(), partial);
        EXPECT_FALSE(fs::exists(path)) << "no final name before the end";
        ASSERT_TRUE(output.stream().write("samples", 7));
        OutputFile second;
        EXPECT_FALSE(second.open(path));
        EXPECT_TRUE(second.isLockedByOther());

        const OutputFile::Finished finished = output.finish(c.end);
        EXPECT_EQ(finished.error, 0);
        EXPECT_EQ(fs::exists(path), c.hasFinal);
        EXPECT_EQ(fs::exists(partial), c.hasPartial);
        EXPECT_EQ(finished.keptPath, c.hasFinal ? path : c.hasPartial ? partial : "");
        if (!finished.keptPath.empty()) {
            EXPECT_EQ(test_support::readFile(finished.keptPath).size(), 7u);
        }
        OutputFile third;
        EXPECT_TRUE(third.open(path));
        third.finish(OutputEnd::Nothing);
    }
}

TEST(OutputFile, NamesThatHoldNoRegularFile) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    OutputFile output;
    EXPECT_FALSE(output.open(fifo)) << "a FIFO without a reader must not block the open";
    EXPECT_TRUE(output.isNotRegularFile());
    EXPECT_FALSE(output.open(dir.path().string()));
    EXPECT_EQ(output.error(), EISDIR);
    // A device is written as it is: it has no name to finish.
    ASSERT_TRUE(output.open("/dev/null"));
    EXPECT_EQ(output.writtenPath(), "/dev/null");
    EXPECT_EQ(output.finish(OutputEnd::Partial).keptPath, "/dev/null");
    // A symbolic link at the partial name is not written through.
    test_support::writeFile(dir.file("target"), {1, 2, 3});
    fs::create_symlink(dir.file("target"), dir.file("linked.partial.wav"));
    EXPECT_FALSE(output.open(dir.file("linked.wav")));
    EXPECT_EQ(output.error(), ELOOP);
    EXPECT_EQ(test_support::readFile(dir.file("target")), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A read from a pipe nobody writes to and a write to a pipe nobody reads end with ECANCELED
// once the stop check says so, instead of waiting for good.
TEST(FileStreams, StopCheckEndsAWaitOnAStalledPipe) {
    bool isStopped = false; // asked, which happens only while the pipe is not ready
    const auto stopAfterAWhile = [&] {
        isStopped = true;
        return true;
    };
    for (const bool isRead : {true, false}) {
        SCOPED_TRACE(isRead ? "read" : "write");
        isStopped = false;
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const int saved = ::dup(isRead ? STDIN_FILENO : STDOUT_FILENO);
        ::dup2(pipeFds[isRead ? 0 : 1], isRead ? STDIN_FILENO : STDOUT_FILENO);
        std::vector<std::uint8_t> buffer(1 << 20, 0x5A);
        int error = 0;
        std::size_t moved = 0;
        if (isRead) {
            InputStream input;
            ASSERT_TRUE(input.openStandardInput());
            input.setStopCheck(stopAfterAWhile);
            moved = input.read(buffer.data(), buffer.size());
            error = input.error();
        } else {
            OutputStream output;
            ASSERT_TRUE(output.openStandardOutput());
            output.setStopCheck(stopAfterAWhile);
            output.write(buffer.data(), buffer.size());
            moved = output.writtenBytes();
            error = output.error();
        }
        ::dup2(saved, isRead ? STDIN_FILENO : STDOUT_FILENO);
        ::close(saved);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        EXPECT_TRUE(isStopped);
        EXPECT_EQ(error, ECANCELED);
        EXPECT_LT(moved, buffer.size());
    }
}

// A host whose stop is a signal (the command line's) or the Stop button (the window's).
class StoppingHost : public ScriptedHost {
public:
    bool isSignal = false;
    bool hasStopSignal() const override { return isSignal && blocks > 0; }
};

// The run's decision: the whole input, or what the Stop button left, under the final name; a
// stop signal's output under the partial name, which RunResult names.
TEST(OutputFile, RunResultNamesTheFileLeftBehind) {
    struct Case {
        std::string name;
        bool stops;
        bool isSignal;
        RunOutcome outcome;
        bool isPartial;
    };
    const Case cases[] = {
        {"whole input", false, false, RunOutcome::Completed, false},
        {"Stop button", true, false, RunOutcome::Stopped, false},
        {"stop signal", true, true, RunOutcome::Stopped, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test_support::WavSpec spec;
        spec.samples = test_support::noise(3 * 31700 + 10);
        test_support::writeFile(dir.file("in.wav"), test_support::buildWav(spec));
        ConversionRequest request;
        request.inputPath = dir.file("in.wav");
        request.outputPath = dir.file("out.wav");
        StoppingHost host;
        host.isSignal = c.isSignal;
        bool stopRequested = false;
        host.onPendingMessages = [&](int) { stopRequested = c.stops; };
        auto engine = std::make_unique<ConversionEngine>();
        const RunResult result = runConversion(*engine, request, Settings{}, host, stopRequested);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.isOutputPartial, c.isPartial);
        const std::string kept = c.isPartial ? dir.file("out.partial.wav") : dir.file("out.wav");
        EXPECT_EQ(result.keptOutputPath, kept);
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_EQ(fs::exists(dir.file("out.wav")), !c.isPartial);
        EXPECT_EQ(fs::exists(dir.file("out.partial.wav")), c.isPartial);
    }
}

} // namespace
} // namespace quarnel::conversion
