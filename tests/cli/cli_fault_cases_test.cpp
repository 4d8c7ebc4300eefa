// quarnel-cli against faulty inputs, folders, disks and signals. Every case checks the exit
// status, the German message, the files left behind, that the input is byte for byte what it
// was, and that no output file claims more samples than it holds.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/wav_builder.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

// Address space limits (ulimit -v) cannot be tested under AddressSanitizer, whose shadow memory
// alone takes terabytes of it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kIsAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kIsAddressSanitized = true;
#else
constexpr bool kIsAddressSanitized = false;
#endif
#else
constexpr bool kIsAddressSanitized = false;
#endif
using test_support::buildWav;
using test_support::getLe;
using test_support::readFile;
using test_support::WavSpec;
using test_support::writeFile;

constexpr std::size_t kBlockFrames = 31700;
constexpr std::size_t kBlockBytes = 4 * kBlockFrames;
// Runs the rest of a command line as the unprivileged user 65534 ("nobody").
constexpr const char* kUnprivileged = "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";

struct CliResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A refusal or failure as the command line prints it: the file it concerns, then the message.
std::string aboutFile(const std::string& path, const std::string& message) {
    return "quarnel-cli: " + path + ": " + message + "\n";
}

// What a mono 16-bit WAV says about itself, read by walking its RIFF chunks.
struct WavLayout {
    bool isWellFormed = false;
    std::uint32_t riffSize = 0;
    std::size_t dataOffset = 0;
    std::uint32_t dataSize = 0;
};

WavLayout layoutOf(const std::vector<std::uint8_t>& file) {
    WavLayout layout;
    if (file.size() < 12 || text({file.begin(), file.begin() + 4}) != "RIFF") {
        return layout;
    }
    layout.riffSize = getLe(file, 4, 4);
    std::size_t position = 12;
    while (position + 8 <= file.size()) {
        const std::string id(file.begin() + position, file.begin() + position + 4);
        const std::uint32_t size = getLe(file, position + 4, 4);
        if (id == "data") {
            layout.isWellFormed = true;
            layout.dataOffset = position + 8;
            layout.dataSize = size;
            break;
        }
        position += 8 + size + (size & 1);
    }
    return layout;
}

// An output WAV must describe exactly the bytes it holds: RIFF size = file size - 8, data
// size = the bytes behind the header, whole 16-bit samples.
void expectHonestWav(const std::string& path) {
    SCOPED_TRACE(path);
    const auto file = readFile(path);
    const WavLayout layout = layoutOf(file);
    ASSERT_TRUE(layout.isWellFormed);
    EXPECT_EQ(layout.riffSize, file.size() - 8);
    EXPECT_EQ(layout.dataOffset + layout.dataSize, file.size());
    EXPECT_EQ(layout.dataSize % 2, 0u);
}

// libsndfile reads the file without a warning ("should be ...", "***") and counts the frames
// the header describes.
void expectSndfileReadsCleanly(const std::string& path, std::size_t frames,
                               const test_support::TempDir& dir) {
    const std::string report = dir.file("sndfile-info.txt");
    const int raw = std::system(
        ("sndfile-info " + shellQuoted(path) + " >" + shellQuoted(report) + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    const std::string info = text(readFile(report));
    EXPECT_EQ(info.find("should be"), std::string::npos) << info;
    EXPECT_EQ(info.find("***"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warn"), std::string::npos) << info;
    EXPECT_NE(info.find("Frames      : " + std::to_string(frames) + "\n"), std::string::npos)
        << info;
}

class CliFaultCases : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder and the CLI must be reachable for the unprivileged user that the
        // permission cases run as; when the build tree is not, the CLI is copied over.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        cli = QUARNEL_CLI_PATH;
        if (::geteuid() == 0 &&
            std::system((std::string(kUnprivileged) + "test -x " + shellQuoted(cli)).c_str()) !=
                0) {
            const std::string copy = dir.file("quarnel-cli");
            fs::copy_file(cli, copy);
            cli = copy;
        }
    }

    // Runs the CLI through the shell; `prefix` comes in front of it (a user switch, a
    // limit), `arguments` are quoted here.
    CliResult run(const std::vector<std::string>& arguments, const std::string& prefix = "") {
        // The system's reasons in the messages as the test's strerror() gives them.
        std::string command = prefix + "env LC_ALL=C " + shellQuoted(cli);
        for (const auto& argument : arguments) {
            command += " " + shellQuoted(argument);
        }
        const std::string outFile = dir.file("stdout.txt");
        const std::string errFile = dir.file("stderr.txt");
        command += " >" + shellQuoted(outFile) + " 2>" + shellQuoted(errFile);
        const int raw = std::system(command.c_str());
        CliResult result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = text(readFile(outFile));
        result.err = text(readFile(errFile));
        fs::remove(outFile);
        fs::remove(errFile);
        return result;
    }

    // As root, permissions deny nothing: the CLI then runs as the unprivileged user 65534.
    CliResult runUnprivileged(const std::vector<std::string>& arguments) {
        if (::geteuid() != 0) {
            return run(arguments);
        }
        return run(arguments, kUnprivileged);
    }

    std::string writeInput(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }

    // Files in the test folder other than the CLI copy and the named ones.
    std::vector<std::string> otherFiles(const std::vector<std::string>& known) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "quarnel-cli" &&
                std::find(known.begin(), known.end(), name) == known.end()) {
                names.push_back(name);
            }
        }
        return names;
    }

    test_support::TempDir dir;
    std::string cli;
};

// A noise recording of three full blocks and a rest, converted in full as the reference.
class CliFaultCasesWithInput : public CliFaultCases {
protected:
    void SetUp() override {
        CliFaultCases::SetUp();
        spec.samples = test_support::noise(3 * kBlockFrames + 123);
        inputBytes = buildWav(spec);
        input = writeInput("in.wav", inputBytes);
        const CliResult reference = run({input, "-q", "-o", dir.file("reference.wav")});
        ASSERT_EQ(reference.status, 0) << reference.err;
        referenceBytes = readFile(dir.file("reference.wav"));
    }

    void expectInputUnchanged() const { EXPECT_EQ(readFile(input), inputBytes); }

    WavSpec spec;
    std::vector<std::uint8_t> inputBytes;
    std::string input;
    std::vector<std::uint8_t> referenceBytes; // "Real" output of the whole input
};

TEST_F(CliFaultCasesWithInput, InputMissingOrUnreadable) {
    // Missing: vanished before the run.
    const std::string missing = dir.file("vanished.wav");
    writeFile(missing, inputBytes);
    fs::remove(missing);
    CliResult result = run({missing, "-q"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, aboutFile(missing, "Datei " + missing + " kann nicht geöffnet werden. " +
                                                 std::strerror(ENOENT)));
    EXPECT_EQ(otherFiles({"in.wav", "reference.wav"}), std::vector<std::string>{});

    // Unreadable: no read permission for the user who runs the converter.
    fs::permissions(input, fs::perms::none);
    result = runUnprivileged({input, "-q", "-o", dir.file("out.wav")});
    fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, aboutFile(input, "Datei " + input + " kann nicht geöffnet werden. " +
                                               std::strerror(EACCES)));
    EXPECT_FALSE(fs::exists(dir.file("out.wav")));
    expectInputUnchanged();
}

TEST_F(CliFaultCasesWithInput, OutputFolderMissingOrNotWritable) {
    struct Case {
        std::string folder;
        bool isUnprivileged;
        int error;
    };
    const std::string readOnly = dir.file("read-only");
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    for (const Case& c :
         {Case{dir.file("no-such-folder"), false, ENOENT}, Case{readOnly, true, EACCES}}) {
        SCOPED_TRACE(c.folder);
        const std::string output = c.folder + "/out.wav";
        const CliResult result = c.isUnprivileged ? runUnprivileged({input, "-q", "-o", output})
                                                  : run({input, "-q", "-o", output});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, aboutFile(output, "Datei \"" + output +
                                                    "\" kann nicht erstellt werden. " +
                                                    std::strerror(c.error)));
        EXPECT_FALSE(fs::exists(output));
        expectInputUnchanged();
    }
    EXPECT_FALSE(fs::exists(dir.file("no-such-folder")));
    EXPECT_TRUE(fs::is_empty(readOnly));
}

// An existing output its owner made read-only is not replaced, although the folder would let
// the finished output be renamed over it.
TEST_F(CliFaultCasesWithInput, ReadOnlyOutputIsNotReplaced) {
    const std::string folder = dir.file("open");
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    const std::string output = folder + "/out.wav";
    const std::vector<std::uint8_t> kept = {'k', 'e', 'p', 't'};
    writeFile(output, kept);
    fs::permissions(output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const CliResult result = runUnprivileged({input, "-q", "-o", output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, aboutFile(output, "Datei \"" + output +
                                                "\" kann nicht erstellt werden. " +
                                                std::strerror(EACCES)));
    EXPECT_EQ(readFile(output), kept);
    EXPECT_FALSE(fs::exists(folder + "/out.partial.wav"));
    expectInputUnchanged();
}

TEST_F(CliFaultCasesWithInput, DiskFullDevice) {
    const CliResult result = run({input, "-q", "-o", "/dev/full"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, aboutFile("/dev/full", "Datei \"/dev/full\" kann nicht geschrieben "
                                                 "werden. " +
                                                     std::string(std::strerror(ENOSPC))));
    EXPECT_EQ(otherFiles({"in.wav", "reference.wav"}), std::vector<std::string>{});
    expectInputUnchanged();
}

// A picture that cannot be made is named like any other file, and a picture that fails part
// way (a file size limit stands in for a full disk) leaves nothing under its name: an earlier
// picture there stays as it was.
TEST_F(CliFaultCasesWithInput, PictureThatCannotBeWrittenIsNamedAndLeavesNothing) {
    const std::string readOnly = dir.file("read-only");
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const std::string waterfall = dir.file("w.png");
    const std::string spectrogram = dir.file("s.png");
    const std::string inReadOnly = readOnly + "/w.png";
    const std::string limit = "ulimit -f 16; exec "; // 8 KiB (dash) or 16 KiB (bash)
    const auto notWritten = [](const std::string& path, int error) {
        return aboutFile(path, "Datei \"" + path + "\" kann nicht geschrieben werden. " +
                                   std::strerror(error));
    };
    struct Case {
        std::vector<std::string> options;
        std::string prefix;
        std::string err;
        std::string earlier; // a file at the waterfall's name before the run
    };
    const Case cases[] = {
        // The waterfall alone, and both pictures after a conversion.
        {{"--waterfall", waterfall}, limit, notWritten(waterfall, EFBIG), ""},
        {{"-o", "/dev/null", "--waterfall", waterfall, "--spectrogram", spectrogram},
         limit,
         notWritten(waterfall, EFBIG),
         ""},
        {{"-o", "/dev/null", "--spectrogram", spectrogram},
         limit,
         notWritten(spectrogram, EFBIG),
         ""},
        {{"--waterfall", waterfall}, limit, notWritten(waterfall, EFBIG), "earlier picture"},
        {{"--waterfall", "/dev/full"}, "", notWritten("/dev/full", ENOSPC), ""},
        {{"-o", "/dev/null", "--waterfall", "/dev/full"}, "", notWritten("/dev/full", ENOSPC), ""},
        // Refused before the run.
        {{"--waterfall", inReadOnly},
         ::geteuid() == 0 ? kUnprivileged : "",
         aboutFile(inReadOnly, "Datei \"" + inReadOnly + "\" kann nicht erstellt werden. " +
                                   std::strerror(EACCES)),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1] + " " + c.prefix + c.earlier);
        if (!c.earlier.empty()) {
            writeFile(waterfall, {c.earlier.begin(), c.earlier.end()});
        }
        std::vector<std::string> arguments = {input, "-q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CliResult result = run(arguments, c.prefix);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        if (c.earlier.empty()) {
            EXPECT_EQ(otherFiles({"in.wav", "reference.wav", "read-only"}),
                      std::vector<std::string>{});
        } else {
            EXPECT_TRUE(text(readFile(waterfall)) == c.earlier); // not the PNG's bytes
            EXPECT_EQ(otherFiles({"in.wav", "reference.wav", "read-only", "w.png"}),
                      std::vector<std::string>{});
            fs::remove(waterfall);
        }
        EXPECT_TRUE(fs::is_empty(readOnly));
        expectInputUnchanged();
    }
}

// Memory that runs out while the waterfall is made (Cairo's surface, its fonts) is that
// picture's failure: a message naming it, never an abort. The limits step through the range
// where this build reads the input but cannot draw; each ends in a picture or a clean failure.
TEST_F(CliFaultCasesWithInput, PictureThatCannotBeDrawnIsAFailureNotACrash) {
    if (kIsAddressSanitized) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
    }
    const std::string waterfall = dir.file("w.png");
    const std::string notDrawn = "quarnel-cli: " + waterfall + ": Datei \"" + waterfall +
                                 "\" kann nicht geschrieben werden. Das Bild konnte nicht "
                                 "gezeichnet werden (";
    int failures = 0;
    for (int limitKb = 24000; limitKb <= 44000; limitKb += 2000) {
        SCOPED_TRACE(limitKb);
        const CliResult result = run({input, "-q", "--waterfall", waterfall},
                                     "ulimit -v " + std::to_string(limitKb) + "; exec ");
        if (result.status == 0) {
            EXPECT_TRUE(fs::exists(waterfall));
            fs::remove(waterfall);
            continue;
        }
        // FFTW's planner asserts on a failed allocation of its own and aborts: a limit that low
        // ends the process there, before any picture is drawn; nothing of ours can catch it.
        if (result.err.find("fftw: ") != std::string::npos) {
            EXPECT_FALSE(fs::exists(waterfall));
            continue;
        }
        ++failures;
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err.rfind(notDrawn, 0), 0u) << result.err; // the reason follows
        EXPECT_EQ(otherFiles({"in.wav", "reference.wav"}), std::vector<std::string>{});
    }
    EXPECT_GT(failures, 0) << "no limit was low enough to fail";
    expectInputUnchanged();
}

// A file size limit stands in for a full disk: the writes stop part way, the output keeps
// the samples that were written whole, under a header that says so and a name that says it is
// partial, so a later batch converts the recording again instead of skipping it.
TEST_F(CliFaultCasesWithInput, FileSizeLimitEndsTheRunWithACompleteShorterWav) {
    const std::string output = dir.file("limited.wav");
    const std::string partial = dir.file("limited.partial.wav");
    const CliResult result = run({input, "-q", "-o", output}, "ulimit -f 100; exec ");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, aboutFile(output, "Datei \"" + output +
                                                "\" kann nicht geschrieben werden. " +
                                                std::strerror(EFBIG) +
                                                ". Die unvollständige Ausgabe bleibt als \"" +
                                                partial + "\" erhalten."));
    expectInputUnchanged();
    EXPECT_FALSE(fs::exists(output));
    const auto out = readFile(partial);
    ASSERT_LE(out.size(), 100u * 1024); // 100 blocks of 512 bytes (dash) or 1 KiB (bash)
    ASSERT_GT(out.size(), 44u);
    expectHonestWav(partial);
    expectSndfileReadsCleanly(partial, (out.size() - 44) / 2, dir);
    // The samples are the whole conversion's beginning.
    EXPECT_TRUE(std::equal(out.begin() + 44, out.end(), referenceBytes.begin() + 44));
}

// Cut in the middle of the second block, and in the middle of a sample: everything present
// is converted into a valid WAV under its final name, and the user is told the input is
// shorter than its header says (the window says so in its own words, and the run fails there).
TEST_F(CliFaultCasesWithInput, InputTruncatedInTheMiddleOfABlock) {
    const std::size_t frames = kBlockFrames + kBlockFrames / 2;
    std::vector<std::uint8_t> cut(inputBytes.begin(), inputBytes.begin() + 44 + 4 * frames + 3);
    const std::string truncated = writeInput("truncated.wav", cut);
    const std::size_t declared = 2 * spec.samples.size();
    struct Case {
        std::string mode;
        std::size_t bytesPerFrame;
    };
    for (const Case& c : {Case{"real", 4}, Case{"usb", 2}}) {
        SCOPED_TRACE(c.mode);
        const std::string output = dir.file("truncated_" + c.mode + ".wav");
        const CliResult result = run({truncated, "-q", "--mode", c.mode, "-o", output});
        EXPECT_EQ(result.status, 0);
        // Where the full-scale noise clips, the note of it comes last.
        std::string err = result.err;
        if (const auto clipped = err.find(" Samples übersteuert ("); clipped != std::string::npos) {
            err.erase(err.rfind('\n', clipped) + 1);
        }
        EXPECT_EQ(err,
                  "Hinweis: Datei " + truncated + ": der Header gibt " + std::to_string(declared) +
                      " Bytes Sampledaten an, die Datei enthält nur " +
                      std::to_string(4 * frames + 3) + "; verwendet wird, was vorhanden ist.\n");
        EXPECT_EQ(readFile(truncated), cut);
        const auto out = readFile(output);
        ASSERT_EQ(out.size(), 44 + c.bytesPerFrame * frames);
        expectHonestWav(output);
        expectSndfileReadsCleanly(output, c.bytesPerFrame / 2 * frames, dir);
        if (c.mode == "real") {
            EXPECT_TRUE(std::equal(out.begin() + 44, out.end(), referenceBytes.begin() + 44));
        }
    }
}

// A data size of 0xFFFFFFFF is the streaming convention ("until the end of the file"), not a
// claim of 4 GiB; a size that is a number larger than the file is a recording cut off. One rule
// for every layout, 16-bit, 24-bit and RF64: the samples there are converted, with a note, and
// the run exits 0 (a later run could give no more).
TEST_F(CliFaultCases, DataSizePastTheEndIsReadToTheEndInEveryLayout) {
    using Bytes = std::vector<std::uint8_t>;
    const std::size_t frames = (1024 - 44) / 4;
    const Bytes data16 = test_support::bytesOf(test_support::noise(frames));
    const Bytes fmt16 = test_support::fmtBody(1, 2, 48000, 16);
    // 16-bit RF64: the ds64 chunk declares the data's size, the data chunk 0xFFFFFFFF.
    const auto rf64 = [&](std::uint64_t declared) {
        Bytes file = test_support::buildRiff({test_support::ds64Chunk(0, declared, frames),
                                              test_support::chunk("fmt ", fmt16),
                                              test_support::chunkHeader("data", 0xFFFFFFFF)},
                                             "RF64");
        file.insert(file.end(), data16.begin(), data16.end());
        return file;
    };
    const auto wav = [&](std::uint16_t bits, std::optional<std::uint32_t> declared) {
        WavSpec spec;
        spec.bitspersample = bits;
        spec.samples = test_support::noise(frames);
        spec.declaredDataBytes = declared;
        if (declared) {
            spec.riffSize = 0xFFFFFFFF;
        }
        return buildWav(spec);
    };
    const std::string unknownNote = "die Größe der Sampledaten ist als unbekannt eingetragen "
                                    "(0xFFFFFFFF); verwendet werden 980 Bytes bis zum Dateiende.";
    const auto pastEndNote = [](std::uint64_t declared) {
        return "der Header gibt " + std::to_string(declared) +
               " Bytes Sampledaten an, die Datei enthält nur 980; verwendet wird, was vorhanden "
               "ist.";
    };
    struct Case {
        std::string name;
        Bytes bytes;
        Bytes whole; // the same recording with its size filled in
        std::string note;
    };
    const Case cases[] = {
        {"16-bit, unknown size", wav(16, 0xFFFFFFFF), wav(16, {}), unknownNote},
        {"24-bit, unknown size", wav(24, 0xFFFFFFFF), wav(24, {}), unknownNote},
        {"16-bit, size past the end", wav(16, 0xFFFFFFF0), wav(16, {}), pastEndNote(0xFFFFFFF0)},
        {"24-bit, size past the end", wav(24, 0xFFFFFFF0), wav(24, {}), pastEndNote(0xFFFFFFF0)},
        {"RF64, size past the end", rf64(1ull << 33), rf64(data16.size()), pastEndNote(1ull << 33)},
    };
    for (const Case& c : cases) {
        for (const std::string mode : {"real", "fm"}) {
            SCOPED_TRACE(c.name + " " + mode);
            ASSERT_EQ(c.bytes.size(), c.whole.size()); // 980 bytes of samples in each
            const std::string input = writeInput("huge.wav", c.bytes);
            const std::string reference = writeInput("whole.wav", c.whole);
            const std::string output = dir.file("huge_" + mode + ".wav");
            const std::string wholeOutput = dir.file("whole_" + mode + ".wav");
            const std::vector<std::string> options = {"-q", "--mode", mode};
            std::vector<std::string> arguments = {input, "-o", output};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const CliResult result = run(arguments);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "Hinweis: Datei " + input + ": " + c.note + "\n");
            EXPECT_EQ(readFile(input), c.bytes);
            expectHonestWav(output);
            const auto out = readFile(output);
            expectSndfileReadsCleanly(output, (out.size() - 44) / 2, dir);
            // The samples are those of the same recording with its size filled in.
            arguments = {reference, "-o", wholeOutput};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const CliResult whole = run(arguments);
            ASSERT_EQ(whole.status, 0) << whole.err;
            const auto wholeOut = readFile(wholeOutput);
            ASSERT_EQ(out.size(), wholeOut.size());
            EXPECT_TRUE(std::equal(out.begin() + 44, out.end(), wholeOut.begin() + 44));
        }
    }
}

// A 4 KB WAV that claims 65534 channels asked for 8 GB of block buffers and ended the process
// (a batch with it) with bad_alloc under a memory limit. Such counts are refused, by name,
// with no output, and the batch's other input is converted.
TEST_F(CliFaultCases, AbsurdChannelCountIsRefusedWithoutItsMemory) {
    if (kIsAddressSanitized) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
    }
    WavSpec spec;
    spec.channels = 65534;
    spec.samples = test_support::noise(1000);
    const std::string input = writeInput("wide.wav", buildWav(spec));
    WavSpec good;
    good.samples = test_support::noise(1000);
    const std::string other = writeInput("good.wav", buildWav(good));
    const std::string limit = "ulimit -v 1000000; "; // 1 GB of address space
    const std::string message = "die Datei gibt 65534 Kanäle an; umgesetzt werden Aufnahmen mit "
                                "höchstens 32 Kanälen (16 I/Q-Paaren)";
    const CliResult single = run({input, "-q", "-o", dir.file("out.wav")}, limit);
    EXPECT_EQ(single.status, 1);
    EXPECT_EQ(single.err, aboutFile(input, message));
    EXPECT_FALSE(fs::exists(dir.file("out.wav")));

    const CliResult batch = run({input, other, "-q", "-O", dir.file("outs")}, limit);
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.err.find(message), std::string::npos) << batch.err;
    EXPECT_TRUE(fs::exists(dir.file("outs/good_Real.wav"))) << batch.err;
    EXPECT_FALSE(fs::exists(dir.file("outs/wide_Real.wav")));
}

TEST_F(CliFaultCases, HeaderWhoseDataTagNeverComes) {
    WavSpec endsEarly; // the file ends during the search, on bytes that rotate into "data"
    endsEarly.chunksBeforeData = test_support::chunk("LIST", {'a', 't', 'a', 'd'});
    std::vector<std::uint8_t> endsEarlyBytes = buildWav(endsEarly);
    endsEarlyBytes.erase(endsEarlyBytes.end() - 8, endsEarlyBytes.end()); // no "data" head
    for (const auto& bytes : {endsEarlyBytes}) {
        const std::string input = writeInput("no-data.wav", bytes);
        const std::string output = dir.file("no-data_out.wav");
        const CliResult result = run({input, "-q", "-o", output});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  aboutFile(input, "es wurde kein \"data\" chunk bzw kein korrektes Wavefile-Ende "
                                   "erkannt !"));
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(readFile(input), bytes);
    }
}

// A data chunk behind a 1200-byte chunk lies beyond where a search for the tag gave up; the
// chunk list leads to it, so the recording is converted whole.
TEST_F(CliFaultCases, DataChunkBehindALongChunkIsFound) {
    WavSpec junk;
    junk.chunksBeforeData = test_support::chunk("junk", std::vector<std::uint8_t>(1200, 0x20));
    junk.samples = test_support::noise(100);
    const auto bytes = buildWav(junk);
    const std::string input = writeInput("junk.wav", bytes);
    const std::string output = dir.file("junk_out.wav");
    const CliResult result = run({input, "-q", "-o", output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto out = readFile(output);
    ASSERT_EQ(out.size(), 44 + 4 * 100u);
    expectHonestWav(output);
    expectSndfileReadsCleanly(output, 2 * 100, dir);
}

// A rate below the decimation would give a WAV at 0 Hz, which no player reads: refused
// before any output exists.
TEST_F(CliFaultCases, RateBelowTheDecimationIsRefused) {
    WavSpec slow;
    slow.samplerate = 4;
    slow.samples = test_support::noise(100);
    const auto wavBytes = buildWav(slow);
    const std::vector<std::uint8_t> rawBytes(400, 0x11);
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> options;
        std::string rate;
    };
    const Case cases[] = {
        {"slow.wav", wavBytes, {}, "4"},
        {"slow.complex16s", rawBytes, {"--input-kind", "complex16s", "--rate", "5"}, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = writeInput(c.name, c.bytes);
        const std::string output = dir.file("slow_out.wav");
        std::vector<std::string> arguments = {input,  "-q",           "--mode", "usb", "--filter",
                                              "7200", "--decimation", "6",      "-o",  output};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CliResult result = run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, aboutFile(input, "die Samplerate " + c.rate +
                                                   " Hz ergibt mit der Dezimierung 6 eine "
                                                   "Ausgabe-Samplerate von 0 Hz !"));
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(readFile(input), c.bytes);
    }
}

TEST_F(CliFaultCasesWithInput, InputAndOutputTheSameFileThroughLinks) {
    fs::create_symlink(input, dir.file("symlink.wav"));
    fs::create_hard_link(input, dir.file("hardlink.wav"));
    fs::create_directory_symlink(dir.path(), dir.file("folder-link"));
    for (const std::string output :
         {dir.file("symlink.wav"), dir.file("hardlink.wav"), dir.file("folder-link/in.wav")}) {
        SCOPED_TRACE(output);
        const CliResult result = run({input, "-q", "-o", output});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, aboutFile(output, "Datei \"" + output +
                                                    "\" kann nicht erstellt werden. Die "
                                                    "Ausgabedatei ist die Eingabedatei."));
        expectInputUnchanged();
        EXPECT_TRUE(fs::is_symlink(dir.file("symlink.wav")));
    }
}

TEST_F(CliFaultCasesWithInput, TwoRunsWritingTheSameOutputOneAfterTheOther) {
    const std::string output = dir.file("same.wav");
    // A long output first, then a shorter one: nothing of the first may remain.
    ASSERT_EQ(run({input, "-q", "-o", output}).status, 0);
    EXPECT_EQ(readFile(output), referenceBytes);
    WavSpec shorter;
    shorter.samples = test_support::noise(kBlockFrames / 3, 777);
    const std::string second = writeInput("second.wav", buildWav(shorter));
    ASSERT_EQ(run({second, "-q", "-o", dir.file("second_reference.wav")}).status, 0);
    const CliResult result = run({second, "-q", "-o", output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(output), readFile(dir.file("second_reference.wav")));
    expectHonestWav(output);
    expectSndfileReadsCleanly(output, shorter.samples.size(), dir);
    // A third run whose input is refused leaves the existing output as it is.
    WavSpec mono;
    mono.channels = 1;
    const std::string refused = writeInput("mono.wav", buildWav(mono));
    EXPECT_EQ(run({refused, "-q", "-o", output}).status, 1);
    EXPECT_EQ(readFile(output), readFile(dir.file("second_reference.wav")));
    expectInputUnchanged();
}

// True when the file at `path` is `head` followed by zeros up to `size` bytes, read in pieces
// (the file is too large to hold in memory comfortably).
bool isHeadThenZeros(const std::string& path, const std::vector<std::uint8_t>& head,
                     std::size_t size) {
    if (fs::file_size(path) != size) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    std::size_t position = 0;
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i, ++position) {
            const auto expected = position < head.size() ? head[position] : std::uint8_t{0};
            if (static_cast<std::uint8_t>(piece[static_cast<std::size_t>(i)]) != expected) {
                return false;
            }
        }
    }
    return position == size;
}

// A running CLI whose stderr the test reads as it comes. With `startsWithStopPending` it starts
// with a SIGTERM that arrived before it could act on one (blocked, pending across the exec).
class RunningCli {
public:
    explicit RunningCli(const std::vector<std::string>& argv, bool startsWithStopPending = false) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeFds[1], STDERR_FILENO);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            ::signal(SIGHUP, SIG_DFL); // whatever the test runner does with it
            if (startsWithStopPending) {
                sigset_t term;
                sigemptyset(&term);
                sigaddset(&term, SIGTERM);
                ::sigprocmask(SIG_BLOCK, &term, nullptr);
                ::raise(SIGTERM);
            }
            std::vector<char*> args;
            for (const auto& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        errFd_ = pipeFds[0];
    }
    ~RunningCli() {
        if (pid_ > 0 && !hasExited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (errFd_ >= 0) {
            ::close(errFd_);
        }
    }

    // Reads stderr until `needle` has appeared `times` times (true) or the stream ended
    // (false).
    bool waitFor(const std::string& needle, int times = 1) {
        auto count = [&] {
            int found = 0;
            for (auto at = err_.find(needle); at != std::string::npos;
                 at = err_.find(needle, at + 1)) {
                ++found;
            }
            return found;
        };
        while (count() < times) {
            if (!readSome()) {
                return false;
            }
        }
        return true;
    }
    void signal(int number) { ::kill(pid_, number); }
    // Reads stderr to its end and returns the exit status (-1: ended by a signal).
    int wait() {
        while (readSome()) {
        }
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        hasExited_ = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    const std::string& err() const { return err_; }

private:
    bool readSome() {
        char buffer[4096];
        const ssize_t n = ::read(errFd_, buffer, sizeof buffer);
        if (n > 0) {
            err_.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        return n < 0 && errno == EINTR;
    }

    pid_t pid_ = -1;
    int errFd_ = -1;
    bool hasExited_ = false;
    std::string err_;
};

// SIGINT, SIGTERM and SIGHUP act as "Stop": the block in progress is finished, the rest block
// follows, the header describes what was converted, exit status 130.
TEST_F(CliFaultCases, StopSignalInTheMiddleOfARun) {
    // Two blocks of noise, then 300 MB of zeros left as a hole in the file: long enough to
    // take a while in "USB", cheap to make.
    const std::size_t fullBlocks = 2400;
    const std::size_t restFrames = 1001;
    WavSpec spec;
    spec.samples = test_support::noise(2 * kBlockFrames);
    spec.declaredDataBytes = static_cast<std::uint32_t>(fullBlocks * kBlockBytes + 4 * restFrames);
    spec.riffSize = 36 + *spec.declaredDataBytes;
    const auto head = buildWav(spec);
    const std::string input = dir.file("long.wav");
    writeFile(input, head);
    fs::resize_file(input, 44 + *spec.declaredDataBytes);
    // Reference: the first block alone, converted from the start.
    WavSpec first;
    first.samples.assign(spec.samples.begin(), spec.samples.begin() + 2 * kBlockFrames);
    const std::string firstInput = writeInput("first.wav", buildWav(first));
    ASSERT_EQ(run({firstInput, "-q", "--mode", "usb", "-o", dir.file("first_usb.wav")}).status, 0);
    const auto reference = readFile(dir.file("first_usb.wav"));

    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const std::string output = dir.file("stopped.wav");
        const std::string partial = dir.file("stopped.partial.wav");
        RunningCli running({"/usr/bin/env", "LC_ALL=C", cli, input, "--mode", "usb", "-o", output});
        ASSERT_TRUE(running.waitFor("Restzeit")) << running.err();
        running.signal(signalNumber);
        EXPECT_EQ(running.wait(), 130) << running.err();
        EXPECT_EQ(running.err().find("kann nicht"), std::string::npos) << running.err();
        // Not the whole recording: the name says so, and so does the message.
        EXPECT_NE(running.err().find(aboutFile(output, "Abgebrochen. Die unvollständige Ausgabe "
                                                       "bleibt als \"" +
                                                           partial + "\" erhalten.")),
                  std::string::npos)
            << running.err();
        EXPECT_FALSE(fs::exists(output));

        const auto out = readFile(partial);
        expectHonestWav(partial);
        // k full blocks of 31700 samples, then the 1001 samples of the rest block.
        ASSERT_GE(out.size(), 44 + 2 * kBlockFrames + 2 * restFrames);
        const std::size_t sampleBytes = out.size() - 44;
        EXPECT_EQ((sampleBytes - 2 * restFrames) % (2 * kBlockFrames), 0u);
        EXPECT_LT(sampleBytes, 2 * fullBlocks * kBlockFrames) << "the stop came too late";
        expectSndfileReadsCleanly(partial, sampleBytes / 2, dir);
        EXPECT_TRUE(std::equal(reference.begin() + 44, reference.end(), out.begin() + 44));
        fs::remove(partial);
    }
    EXPECT_TRUE(isHeadThenZeros(input, head, 44 + *spec.declaredDataBytes));
}

// Closed standard descriptors are opened on /dev/null at start-up: the output never lands on
// descriptor 2 with the remaining time written into it.
TEST_F(CliFaultCasesWithInput, ClosedStandardDescriptors) {
    for (const std::string closing : {">&- 2>&-", "2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        const std::string output = dir.file("closed.wav");
        const std::string command = "env LC_ALL=C " + shellQuoted(cli) + " " + shellQuoted(input) +
                                    " -o " + shellQuoted(output) + " " + closing;
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 0);
        EXPECT_EQ(readFile(output), referenceBytes);
        expectInputUnchanged();
        fs::remove(output);
    }
}

// Pipes, FIFOs and devices are refused by name before an output exists: their size says
// nothing, and a FIFO without a writer would block the run for good.
TEST_F(CliFaultCasesWithInput, InputsThatAreNotRegularFilesAreRefused) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string input;
        std::string kind;
        std::string prefix; // a timeout, so a blocking open fails the case instead of the suite
    };
    const Case cases[] = {
        {fifo, "wav", "timeout 20 "},
        {"/dev/stdin", "wav", "cat " + shellQuoted(input) + " | timeout 20 "},
        {"/dev/stdin", "raw16", "cat " + shellQuoted(input) + " | timeout 20 "},
        {"/dev/zero", "raw16", "timeout 20 "},
        {"/dev/zero", "complex16s", "timeout 20 "},
        {"/dev/urandom", "complex16s", "timeout 20 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " as " + c.kind);
        const std::string output = dir.file("out.wav");
        const CliResult result =
            run({c.input, "-q", "--input-kind", c.kind, "-o", output}, c.prefix);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, aboutFile(c.input, "Datei " + c.input +
                                                     " kann nicht geöffnet werden. Sie ist keine "
                                                     "reguläre Datei."));
        EXPECT_FALSE(fs::exists(output));
    }
    expectInputUnchanged();
}

// Two blocks of noise, then zeros as a hole in the file up to nearly 4 GiB: cheap to make, and
// with kSlowRun's settings it takes seconds on any machine while its output stays small.
struct LongInput {
    std::string path;
    std::vector<std::uint8_t> head; // the bytes before the hole
    std::size_t size = 0;
};
const std::vector<std::string> kSlowRun = {"--mode", "fm", "--filter", "800", "--decimation", "6"};
LongInput writeLongInput(const std::string& path) {
    WavSpec spec;
    spec.samples = test_support::noise(2 * kBlockFrames);
    spec.declaredDataBytes = static_cast<std::uint32_t>(33800 * kBlockBytes + 4 * 1001);
    spec.riffSize = 36 + *spec.declaredDataBytes;
    LongInput input{path, buildWav(spec), 44 + *spec.declaredDataBytes};
    writeFile(path, input.head);
    fs::resize_file(path, input.size);
    return input;
}

// A second writer of an output in use is refused; the first run's output stays its own.
TEST_F(CliFaultCasesWithInput, SecondRunToAnOutputInUseIsRefused) {
    const LongInput longInput = writeLongInput(dir.file("long.wav"));
    const std::string output = dir.file("shared.wav");
    std::vector<std::string> arguments = {"/usr/bin/env", "LC_ALL=C", cli, longInput.path, "-o",
                                          output};
    arguments.insert(arguments.end(), kSlowRun.begin(), kSlowRun.end());
    RunningCli first(arguments);
    ASSERT_TRUE(first.waitFor("Restzeit")) << first.err();
    const CliResult second = run({input, "-q", "-o", output});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, aboutFile(output, "Datei \"" + output +
                                                "\" kann nicht erstellt werden. Sie wird gerade "
                                                "von einem anderen Lauf geschrieben."));
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 130) << first.err();
    // The first run's samples from the start, under a header that says how many.
    std::vector<std::string> limited = {longInput.path, "-q", "-o", dir.file("whole.wav")};
    limited.insert(limited.end(), kSlowRun.begin(), kSlowRun.end());
    // Its first 1 MiB (bash) or 512 KiB (dash) is enough to compare.
    ASSERT_EQ(run(limited, "ulimit -f 1024; exec ").status, 1);
    const std::string partial = dir.file("shared.partial.wav");
    EXPECT_FALSE(fs::exists(output));
    const auto out = readFile(partial);
    const auto whole = readFile(dir.file("whole.partial.wav"));
    expectHonestWav(partial);
    ASSERT_GE(out.size(), 44 + 2 * kBlockFrames / 6);
    const std::size_t compared = std::min(out.size(), whole.size());
    EXPECT_TRUE(std::equal(out.begin() + 44, out.begin() + compared, whole.begin() + 44));
    expectInputUnchanged();
    // Once the first run is over, the output is free again, and its partial file is gone.
    EXPECT_EQ(run({input, "-q", "-o", output}).status, 0);
    EXPECT_EQ(readFile(output), referenceBytes);
    EXPECT_FALSE(fs::exists(partial));
}

// The header is rewritten whenever the remaining time is shown, so a killed run leaves a valid
// WAV that holds at least what was written a second before the kill, under the name that says
// it is partial; the final name never appears.
TEST_F(CliFaultCases, KilledRunLeavesAValidWavOfWhatWasWritten) {
    const LongInput longInput = writeLongInput(dir.file("long.wav"));
    const std::string finalName = dir.file("killed.wav");
    const std::string output = dir.file("killed.partial.wav");
    std::vector<std::string> arguments = {"/usr/bin/env", "LC_ALL=C", cli, longInput.path, "-o",
                                          finalName};
    arguments.insert(arguments.end(), kSlowRun.begin(), kSlowRun.end());
    RunningCli running(arguments);
    // What is written at the second showing; the third comes a second later, then the kill.
    ASSERT_TRUE(running.waitFor("Restzeit", 2)) << running.err();
    const std::size_t writtenBefore = fs::file_size(output);
    ASSERT_TRUE(running.waitFor("Restzeit", 3)) << running.err();
    running.signal(SIGKILL);
    EXPECT_EQ(running.wait(), -1);
    EXPECT_FALSE(fs::exists(finalName));

    const auto out = readFile(output);
    const WavLayout layout = layoutOf(out);
    ASSERT_TRUE(layout.isWellFormed);
    EXPECT_EQ(layout.riffSize, layout.dataSize + layout.dataOffset - 8);
    EXPECT_EQ(layout.dataSize % 2, 0u);
    EXPECT_LE(layout.dataOffset + layout.dataSize, out.size()) << "no more than is there";
    EXPECT_GE(layout.dataOffset + layout.dataSize, writtenBefore) << "all of a second before";
    EXPECT_GT(out.size(), writtenBefore) << "the run went on for the second";
    EXPECT_EQ(fs::file_size(longInput.path), longInput.size);
    std::vector<char> inputHead(longInput.head.size());
    std::ifstream(longInput.path, std::ios::binary)
        .read(inputHead.data(), static_cast<std::streamsize>(inputHead.size()));
    EXPECT_TRUE(std::equal(inputHead.begin(), inputHead.end(), longInput.head.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

// A read error at the first byte is a read error, not a header the reader did not recognise.
TEST_F(CliFaultCases, ReadErrorAtTheFirstByte) {
    const std::string output = dir.file("out.wav");
    const CliResult result = run({"/proc/self/mem", "-q", "-o", output}); // reads fail: EIO
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, aboutFile("/proc/self/mem",
                                    "Datei /proc/self/mem kann nicht gelesen werden. " +
                                        std::string(std::strerror(EIO))));
    EXPECT_FALSE(fs::exists(output));
}

// An invalid --rate is a usage error naming the option, whatever the output format.
// Tuning values: what no recording can take is a usage error naming the option and its range
// (a 30 Hz AM channel ended the process from the DC blocker, a 0.01 Hz one never ended); what
// this recording cannot take is refused naming the range, before any output exists; in a batch
// the refused input fails alone.
TEST_F(CliFaultCases, TuningValuesAreCheckedBeforeTheRun) {
    WavSpec spec;
    spec.samplerate = 500000;
    spec.samples = test_support::noise(20000);
    const std::string narrow = writeInput("narrow.wav", buildWav(spec));
    spec.samplerate = 2000000;
    const std::string wide = writeInput("wide.wav", buildWav(spec));
    const std::string output = dir.file("out.wav");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err; // its start
    };
    const std::string bandwidthRange = "--bandwidth: Die Bandbreite muss mindestens 100 Hz "
                                       "betragen (höchstens die Abtastrate der Aufnahme).\n";
    const Case cases[] = {
        {{"--mode", "am", "--offset", "0", "--bandwidth", "30"}, 2, bandwidthRange},
        {{"--mode", "fm", "--offset", "0", "--bandwidth", "10"}, 2, bandwidthRange},
        {{"--mode", "usb", "--bandwidth", "0.01"}, 2, bandwidthRange},
        {{"--mode", "am", "--audio-rate", "400000"},
         2,
         "--audio-rate: Die Audiorate muss eine ganze Zahl zwischen 1000 und 384000 Hz sein.\n"},
        {{"--mode", "usb", "--offset", "240k", "--bandwidth", "12k"},
         1,
         aboutFile(narrow, "Der Kanal liegt nicht (ganz) in der Aufnahme. Bei dieser Bandbreite "
                           "muss der Träger zwischen -250000 Hz und 238000 Hz von der Mitte "
                           "liegen.")},
        {{"--mode", "fm", "--bandwidth", "600k"},
         1,
         aboutFile(narrow, "Die Bandbreite 600000 Hz ist größer als die Abtastrate der Aufnahme "
                           "(500000 Hz).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> arguments = {narrow, "-q", "-o", output};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CliResult result = run(arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
        EXPECT_FALSE(fs::exists(output));
    }
    // The least bandwidth converts, in every demodulating mode.
    for (const char* mode : {"fm", "am", "usb", "lsb"}) {
        SCOPED_TRACE(mode);
        const CliResult result =
            run({wide, "-q", "-o", output, "--mode", mode, "--bandwidth", "100", "--agc"});
        EXPECT_EQ(result.status, 0) << result.err;
        expectHonestWav(output);
        fs::remove(output);
    }
    // A batch: the input this channel does not fit fails, the other is converted.
    const CliResult batch = run({narrow, wide, "-q", "-y", "-O", dir.file("outs"), "--mode",
                                 "usb", "--offset", "240k", "--bandwidth", "12k"});
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.err.find("Der Kanal liegt nicht (ganz) in der Aufnahme."), std::string::npos);
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(dir.file("outs"))) {
        outputs.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(outputs.size(), 1u) << batch.err;
    EXPECT_EQ(outputs.front().rfind("wide", 0), 0u) << outputs.front();
}

TEST_F(CliFaultCases, InvalidRateIsAUsageError) {
    const std::string input = writeInput("x.complex16s", std::vector<std::uint8_t>(400, 0x11));
    struct Case {
        std::string rate;
        std::string message;
    };
    const Case cases[] = {
        {"abc", "'abc' ist kein gültiger Integerwert"},
        {"12.5", "'12.5' ist kein gültiger Integerwert"},
        {"99999999999", "'99999999999' ist kein gültiger Integerwert"},
        {"0", "die Samplerate 0 ist ungültig, sie muss größer als 0 sein !"},
        {"-48000", "die Samplerate -48000 ist ungültig, sie muss größer als 0 sein !"},
    };
    for (const Case& c : cases) {
        for (const std::string format : {"wav", "bin"}) {
            SCOPED_TRACE(c.rate + " " + format);
            const std::string output = dir.file("out." + format);
            const CliResult result = run({input, "--input-kind", "complex16s", "--rate", c.rate,
                                          "--format", format, "-o", output});
            EXPECT_EQ(result.status, 2);
            EXPECT_NE(result.err.find("--rate"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            EXPECT_FALSE(fs::exists(output));
        }
    }
}

// A stop that arrives before the run could act on it: a run that has only its rest block ends
// complete (exit 0), a longer one stops after its first block (exit 130) with a partial output.
TEST_F(CliFaultCases, StopThatComesAfterTheLastFullBlockLeavesTheRunComplete) {
    struct Case {
        std::size_t fullBlocks;
        int status;
        std::size_t writtenFrames;
        std::string outputName;
    };
    const std::size_t restFrames = 1000;
    for (const Case& c : {Case{0, 0, restFrames, "out.wav"},
                          Case{3, 130, kBlockFrames + restFrames, "out.partial.wav"}}) {
        SCOPED_TRACE(c.fullBlocks);
        WavSpec spec;
        spec.samples = test_support::noise(c.fullBlocks * kBlockFrames + restFrames);
        const std::string input = writeInput("in.wav", buildWav(spec));
        fs::remove(dir.file("out.wav"));
        const std::string output = dir.file(c.outputName);
        RunningCli running({"/usr/bin/env", "LC_ALL=C", cli, input, "-o", dir.file("out.wav")},
                           /*startsWithStopPending=*/true);
        EXPECT_EQ(running.wait(), c.status) << running.err();
        const auto out = readFile(output);
        EXPECT_EQ(out.size(), 44 + 4 * c.writtenFrames);
        expectHonestWav(output);
        EXPECT_EQ(fs::exists(dir.file("out.wav")), c.status == 0);
    }
}

// When not even the header could be written, the empty file the run made does not stay.
TEST_F(CliFaultCasesWithInput, NothingWrittenLeavesNoEmptyFile) {
    for (const std::string format : {"wav", "bin"}) {
        SCOPED_TRACE(format);
        const std::string output = dir.file("nothing." + format);
        // The limit holds for every file the CLI writes: its stderr comes through a pipe.
        const std::string command = "sh -c 'ulimit -f 0; exec \"$@\"' limited env LC_ALL=C " +
                                    shellQuoted(cli) + " " + shellQuoted(input) +
                                    " -q --format " + format + " -o " + shellQuoted(output) +
                                    " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string err;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            err.append(buffer, n);
        }
        const int raw = ::pclose(pipe);
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        EXPECT_EQ(err, aboutFile(output, "Datei \"" + output +
                                                    "\" kann nicht geschrieben werden. " +
                                                    std::strerror(EFBIG)));
        EXPECT_FALSE(fs::exists(output));
    }
    expectInputUnchanged();
}

} // namespace
} // namespace quarnel::cli
