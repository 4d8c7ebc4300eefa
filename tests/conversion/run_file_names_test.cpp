// The names of a channel run's files: a final name that no existing file, no other file of the
// run and no other output of the call holds; final names given all together, never over a file
// that appeared meanwhile, and only to a complete run.
#include "conversion/run_file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversion/output_file.h"
#include "conversion/output_origin.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

TEST(RunFileNames, PassesOverExistingReservedAndTakenNamesButNotAStalePartialFile) {
    TempDir dir;
    writeFile(dir.file("a.wav"), {1});
    writeFile(dir.file("b.partial.wav"), {1}); // left by a killed run
    RunFileNames names({dir.file("a-2.wav"), dir.file("c.wav")});
    EXPECT_EQ(names.take(dir.file("a.wav")), dir.file("a-3.wav"));
    EXPECT_EQ(names.take(dir.file("a.wav")), dir.file("a-4.wav"));
    EXPECT_EQ(names.take(dir.file("b.wav")), dir.file("b.wav"));
    EXPECT_EQ(names.take(dir.file("c.wav")), dir.file("c-2.wav"));
    EXPECT_EQ(names.takeNext(dir.file("b.wav")), dir.file("b-2.wav"));
}

// Two runs side by side (a batch's workers, two inputs of one stem into one folder) never write
// the same partial file, and a kept partial file is not given to a later run of the process.
TEST(RunFileNames, RunsSideBySideNeverShareAName) {
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    RunFileNames first;
    const std::string firstName = first.take(dir.file("x.wav"));
    {
        RunFileNames second;
        EXPECT_EQ(firstName, dir.file("x.wav"));
        EXPECT_EQ(second.take(dir.file("x.wav")), dir.file("x-2.wav"));
    }
    writeFile(partialPathOf(firstName), {2});
    first.settle({partialPathOf(firstName)}, false, input);
    RunFileNames later;
    EXPECT_EQ(later.take(dir.file("x.wav")), dir.file("x-2.wav"));
}

TEST(RunFileNames, SettlesEveryFileOrKeepsEveryPartialName) {
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    writeFile(input, {0});
    for (const bool isComplete : {true, false}) {
        SCOPED_TRACE(isComplete);
        RunFileNames names;
        std::vector<std::string> partials;
        for (const char* wished : {"x.wav", "y.wav"}) {
            partials.push_back(partialPathOf(names.take(dir.file(wished))));
            writeFile(partials.back(), {2});
        }
        const RunFileNames::Settled settled = names.settle(partials, isComplete, input);
        if (isComplete) {
            EXPECT_EQ(settled.files,
                      (std::vector<std::string>{dir.file("x.wav"), dir.file("y.wav")}));
            EXPECT_TRUE(settled.problem.empty());
            EXPECT_EQ(recordedSource(dir.file("x.wav")), sourceName(input));
        } else {
            EXPECT_EQ(settled.files, partials);
            EXPECT_NE(settled.problem.find("vorläufigen Namen erhalten: \"" + partials[0] +
                                           "\", \"" + partials[1] + "\"."),
                      std::string::npos)
                << settled.problem;
        }
        for (const std::string& file : settled.files) {
            EXPECT_TRUE(fs::exists(file)) << file;
        }
    }
}

// A file that took the final name while the run wrote is not replaced: the run's file keeps its
// partial name, and the problem says why.
TEST(RunFileNames, NeverRenamesOverAFileThatAppearedMeanwhile) {
    TempDir dir;
    RunFileNames names;
    const std::string final = names.take(dir.file("x.wav"));
    const std::string partial = partialPathOf(final);
    writeFile(partial, {2});
    writeFile(final, {7});
    const RunFileNames::Settled settled = names.settle({partial}, true, dir.file("rec.wav"));
    EXPECT_EQ(settled.files, std::vector<std::string>{partial});
    EXPECT_NE(settled.problem.find("kann nicht in \"" + final + "\" umbenannt werden"),
              std::string::npos)
        << settled.problem;
    EXPECT_EQ(readFile(final), std::vector<std::uint8_t>{7});
    EXPECT_EQ(readFile(partial), std::vector<std::uint8_t>{2});
}

} // namespace
} // namespace quarnel::conversion
