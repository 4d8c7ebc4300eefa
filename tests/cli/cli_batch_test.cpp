// quarnel-cli with many inputs, folders and streams, run as the real binary: every output is
// compared with the single run of the same input, the report and the exit status with what
// happened to each input.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/wav_builder.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using test_support::buildWav;
using test_support::getLe;
using test_support::readFile;
using test_support::WavSpec;
using test_support::writeFile;

constexpr std::size_t kBlockFrames = 31700;

struct ShellResult {
    int status = -1; // exit status, or -1 when the shell did not exit normally
    std::string out;
    std::string err;
};

std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> tail(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
            bytes.end()};
}

class CliBatch : public ::testing::Test {
protected:
    // Runs a shell command line in which $CLI is the converter; stdout and stderr are kept.
    ShellResult shell(const std::string& commandLine) {
        const std::string outFile = dir.file("stdout.txt");
        const std::string errFile = dir.file("stderr.txt");
        const std::string command = "cd " + shellQuoted(dir.path().string()) +
                                    " && export LC_ALL=C CLI=" + shellQuoted(QUARNEL_CLI_PATH) +
                                    " && { " + commandLine + " ; } >" + shellQuoted(outFile) +
                                    " 2>" + shellQuoted(errFile);
        const int raw = std::system(command.c_str());
        ShellResult result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = text(readFile(outFile));
        result.err = text(readFile(errFile));
        fs::remove(outFile);
        fs::remove(errFile);
        return result;
    }

    // The CLI with the given arguments (quoted here).
    ShellResult cli(const std::vector<std::string>& arguments) {
        std::string command = "\"$CLI\"";
        for (const auto& argument : arguments) {
            command += " " + shellQuoted(argument);
        }
        return shell(command);
    }

    std::string writeWav(const std::string& name, std::size_t frames, std::uint32_t seed) {
        WavSpec spec;
        spec.samples = test_support::noise(frames, seed);
        const std::string path = dir.file(name);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, buildWav(spec));
        return path;
    }

    // What the single run makes of `input` with `settings`.
    std::vector<std::uint8_t> singleRun(const std::string& input,
                                        const std::vector<std::string>& settings) {
        std::vector<std::string> arguments{input, "-q", "-o", dir.file("single.out")};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        const ShellResult result = cli(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        auto bytes = readFile(dir.file("single.out"));
        fs::remove(dir.file("single.out"));
        return bytes;
    }

    static nlohmann::json readReport(const std::string& path) {
        return nlohmann::json::parse(text(readFile(path)));
    }

    // The report's record of `input`.
    static nlohmann::json recordOf(const nlohmann::json& report, const std::string& input) {
        for (const auto& record : report.at("files")) {
            if (record.at("input") == input) {
                return record;
            }
        }
        ADD_FAILURE() << "no record for " << input;
        return {};
    }

    test_support::TempDir dir;
};

// A night's folder: valid recordings (one in a subfolder), a refused one, one that cannot be
// opened, and files of other kinds that are not recordings of the chosen kind.
TEST_F(CliBatch, FolderWithValidRefusedAndUnreadableRecordings) {
    const std::string a = writeWav("night/a.wav", 2 * kBlockFrames + 17, 1);
    const std::string b = writeWav("night/b.WAV", kBlockFrames / 3, 2);
    const std::string c = writeWav("night/deeper/c.wav", 5000, 3);
    writeFile(dir.file("night/refused.wav"), {'n', 'o', ' ', 'w', 'a', 'v'});
    fs::create_symlink(dir.file("night/vanished.iq"), dir.file("night/unreadable.wav"));
    writeFile(dir.file("night/notes.txt"), {'x'});
    writeFile(dir.file("night/.hidden.wav"), {'x'});
    const std::vector<std::string> settings{"--mode", "usb", "--filter", "3200",
                                            "--decimation", "4"};

    // Two at a time: the third file runs after another one in the same worker.
    std::vector<std::string> arguments{"night", "-r", "-j", "2", "-O", "out", "--report",
                                       "report.json"};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    const ShellResult result = cli(arguments);
    EXPECT_EQ(result.status, 1) << result.err;

    // The valid ones are converted as the single run converts them, named with the settings
    // that differ from the defaults.
    const std::vector<std::pair<std::string, std::string>> converted{
        {a, "out/a_Demod-USB_F3200_D4.wav"},
        {b, "out/b_Demod-USB_F3200_D4.wav"},
        {c, "out/c_Demod-USB_F3200_D4.wav"}};
    for (const auto& [input, output] : converted) {
        SCOPED_TRACE(output);
        EXPECT_EQ(readFile(dir.file(output)), singleRun(input, settings));
    }
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(dir.file("out"))) {
        outputs.push_back(entry.path().filename().string());
    }
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{"a_Demod-USB_F3200_D4.wav",
                                                 "b_Demod-USB_F3200_D4.wav",
                                                 "c_Demod-USB_F3200_D4.wav"}));

    // The others are named on stderr and in the report.
    EXPECT_NE(result.err.find("quarnel-cli: night/refused.wav: es wurde kein korrekter "
                              "Waveheader erkannt !"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("quarnel-cli: night/unreadable.wav: Datei night/unreadable.wav "
                              "kann nicht geöffnet werden."),
              std::string::npos)
        << result.err;
    const auto report = readReport(dir.file("report.json"));
    EXPECT_EQ(report.at("exitStatus"), 1);
    ASSERT_EQ(report.at("files").size(), 5u);
    const auto recordA = recordOf(report, "night/a.wav");
    EXPECT_EQ(recordA.at("result"), "completed");
    EXPECT_EQ(recordA.at("output"), "out/a_Demod-USB_F3200_D4.wav");
    EXPECT_EQ(recordA.at("kind"), "wav");
    EXPECT_EQ(recordA.at("rate"), 48000);
    EXPECT_EQ(recordA.at("frames"), 2 * kBlockFrames + 17);
    EXPECT_EQ(recordA.at("settings").at("mode"), "usb");
    EXPECT_EQ(recordA.at("settings").at("decimation"), 4);
    EXPECT_GE(recordA.at("seconds").get<double>(), 0.0);
    EXPECT_EQ(recordOf(report, "night/refused.wav").at("result"), "refused");
    EXPECT_EQ(recordOf(report, "night/unreadable.wav").at("result"), "failed");
    EXPECT_NE(recordOf(report, "night/unreadable.wav").at("message").get<std::string>().find(
                  "kann nicht geöffnet werden"),
              std::string::npos);

    // One line per file as it finishes, then the summary.
    EXPECT_NE(result.out.find("night/a.wav -> out/a_Demod-USB_F3200_D4.wav: fertig, "),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("x Echtzeit\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("night/refused.wav: abgelehnt\n"), std::string::npos);
    EXPECT_NE(result.out.find("5 Eingaben: 3 fertig, 0 übersprungen, 2 fehlgeschlagen\n"),
              std::string::npos)
        << result.out;

    // Without -r the subfolder is left alone; the outputs beside the inputs by default.
    const ShellResult flat = cli({"night", "-q", "--mode", "am"});
    EXPECT_EQ(flat.status, 1);
    EXPECT_TRUE(fs::exists(dir.file("night/a_Demod-AM.wav")));
    EXPECT_TRUE(fs::exists(dir.file("night/b_Demod-AM.wav")));
    EXPECT_FALSE(fs::exists(dir.file("night/deeper/c_Demod-AM.wav")));
}

// Permissions: a recording and a subfolder the user may not read are named, the rest is
// converted. As root, permissions deny nothing, so the CLI then runs as the user 65534.
TEST_F(CliBatch, RecordingAndSubfolderWithoutPermission) {
    const std::string ok = writeWav("night/ok.wav", 3000, 11);
    writeWav("night/locked.wav", 3000, 12);
    writeWav("night/closed/c.wav", 3000, 13);
    std::string prefix;
    std::string cliPath = QUARNEL_CLI_PATH;
    if (::geteuid() == 0) {
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            fs::permissions(entry.path(), fs::perms::all);
        }
        fs::permissions(dir.path(), fs::perms::all);
        // The build tree may be closed to that user: a copy of the CLI is not.
        cliPath = dir.file("quarnel-cli");
        fs::copy_file(QUARNEL_CLI_PATH, cliPath);
    }
    fs::create_directory(dir.file("out"));
    fs::permissions(dir.file("out"), fs::perms::all);
    fs::permissions(dir.file("night/locked.wav"), fs::perms::none);
    fs::permissions(dir.file("night/closed"), fs::perms::none);
    const ShellResult result = shell(prefix + shellQuoted(cliPath) +
                                     " -q -r night -O out --report out/r.json");
    fs::permissions(dir.file("night/closed"), fs::perms::owner_all);
    fs::permissions(dir.file("night/locked.wav"), fs::perms::owner_read);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(readFile(dir.file("out/ok_Real.wav")), singleRun(ok, {}));
    EXPECT_FALSE(fs::exists(dir.file("out/locked_Real.wav")));
    EXPECT_FALSE(fs::exists(dir.file("out/c_Real.wav")));
    EXPECT_NE(result.err.find("quarnel-cli: night/locked.wav: Datei night/locked.wav kann nicht "
                              "geöffnet werden. " + std::string(std::strerror(EACCES))),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("quarnel-cli: night/closed: Ordner night/closed kann nicht gelesen "
                              "werden. " + std::string(std::strerror(EACCES))),
              std::string::npos)
        << result.err;
    const auto report = readReport(dir.file("out/r.json"));
    EXPECT_EQ(recordOf(report, "night/ok.wav").at("result"), "completed");
    EXPECT_EQ(recordOf(report, "night/locked.wav").at("result"), "failed");
    EXPECT_EQ(recordOf(report, "night/closed").at("result"), "failed");
}

// Default names never collide within a call, existing outputs are kept unless -y, and an
// explicit -o still replaces.
TEST_F(CliBatch, OutputNamesCollisionsAndExistingOutputs) {
    const std::string first = writeWav("x/probe.wav", 3000, 4);
    const std::string second = writeWav("y/probe.wav", 4000, 5);
    ShellResult result = cli({"x/probe.wav", "y/probe.wav", "-O", "out", "-q"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(dir.file("out/probe_Real.wav")), singleRun(first, {}));
    EXPECT_EQ(readFile(dir.file("out/probe_Real_2.wav")), singleRun(second, {}));

    // Another run: both outputs exist, so both inputs are skipped and reported; nothing failed.
    writeFile(dir.file("out/probe_Real.wav"), {'k', 'e', 'p', 't'});
    result = cli({"x/probe.wav", "y/probe.wav", "-O", "out", "--report", "r.json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(text(readFile(dir.file("out/probe_Real.wav"))), "kept");
    EXPECT_NE(result.out.find("x/probe.wav: übersprungen, out/probe_Real.wav existiert bereits"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("quarnel-cli: x/probe.wav: Ausgabe out/probe_Real.wav existiert "
                              "bereits"),
              std::string::npos)
        << result.err;
    const auto report = readReport(dir.file("r.json"));
    EXPECT_EQ(recordOf(report, "x/probe.wav").at("result"), "skipped");
    EXPECT_EQ(recordOf(report, "y/probe.wav").at("result"), "skipped");

    // -y replaces.
    result = cli({"x/probe.wav", "y/probe.wav", "-O", "out", "-q", "-y"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(dir.file("out/probe_Real.wav")), singleRun(first, {}));

    // One input with -o replaces as it always did, with a report as well.
    for (const bool withReport : {false, true}) {
        writeFile(dir.file("explicit.wav"), {'o', 'l', 'd'});
        std::vector<std::string> arguments{"x/probe.wav", "-q", "-o", "explicit.wav"};
        if (withReport) {
            arguments.insert(arguments.end(), {"--report", "explicit.json"});
        }
        result = cli(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(dir.file("explicit.wav")), singleRun(first, {}));
    }
    EXPECT_EQ(recordOf(readReport(dir.file("explicit.json")), "x/probe.wav").at("output"),
              "explicit.wav");
}

// On a terminal an overall progress line (files done, megabytes, remaining time) stands
// between the per-file lines; without one (every other case here) there is none.
TEST_F(CliBatch, ProgressLineOnlyOnATerminal) {
    std::string inputs;
    for (const char* name : {"p1.wav", "p2.wav", "p3.wav"}) {
        writeWav(name, 4 * kBlockFrames, 8);
        inputs += std::string(" ") + name;
    }
    const ShellResult onTerminal =
        shell("script -qec \"\\\"$CLI\\\" -j 1 -O out" + inputs + "\" /dev/null");
    ASSERT_EQ(onTerminal.status, 0) << onTerminal.err;
    EXPECT_NE(onTerminal.out.find(" von 3 Dateien, "), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find(" MB, Restzeit: "), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("3 Eingaben: 3 fertig, 0 übersprungen, 0 fehlgeschlagen"),
              std::string::npos)
        << onTerminal.out;

    const ShellResult piped = shell("\"$CLI\" -j 1 -y -O out" + inputs);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find("Dateien"), std::string::npos) << piped.out;
}

TEST_F(CliBatch, UsageErrors) {
    writeWav("a.wav", 100, 6);
    writeWav("b.wav", 100, 7);
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"a.wav", "b.wav", "-o", "x.wav"},
             {"a.wav", "-o", "x.wav", "-O", "out"},
             {"-", "a.wav", "--input-kind", "raw16"},
             {"a.wav", "-o", "-", "--report", "x.wav"},
             {"a.wav", "-j", "0"}}) {
        const ShellResult result = cli(arguments);
        EXPECT_EQ(result.status, 2) << arguments.back();
        EXPECT_FALSE(fs::exists(dir.file("x.wav")));
    }
}

// A stop signal completes the running output and starts no new one.
TEST_F(CliBatch, StopSignalEndsTheBatch) {
    std::vector<std::string> arguments{QUARNEL_CLI_PATH, "-j", "1", "-q", "-O",
                                       dir.file("out"), "--report", dir.file("r.json"),
                                       "--mode", "fm", "--filter", "14400"};
    for (int i = 0; i < 24; ++i) {
        arguments.push_back(writeWav("in/f" + std::to_string(10 + i) + ".wav",
                                     6 * kBlockFrames, static_cast<std::uint32_t>(i)));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Signal once the first output exists: that conversion is running or done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir.file("out/f10_Demod-FM_F14400.wav")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGINT);
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 130);

    const auto report = readReport(dir.file("r.json"));
    EXPECT_EQ(report.at("exitStatus"), 130);
    std::size_t notStarted = 0;
    for (const auto& record : report.at("files")) {
        const std::string result = record.at("result");
        const std::string output = record.at("output");
        if (result == "not-started") {
            ++notStarted;
            EXPECT_FALSE(fs::exists(output)) << output;
            continue;
        }
        EXPECT_TRUE(result == "completed" || result == "stopped") << result;
        // The output holds exactly what its header says.
        const auto bytes = readFile(output);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(getLe(bytes, 4, 4), bytes.size() - 8);
        EXPECT_EQ(getLe(bytes, 40, 4), bytes.size() - 44);
        EXPECT_EQ(getLe(bytes, 40, 4), 2 * record.at("frames").get<std::uint64_t>());
    }
    EXPECT_GT(notStarted, 0u);
}

class CliStreams : public CliBatch {
protected:
    void SetUp() override {
        // 16-bit I/Q without a header: three full blocks and a rest.
        WavSpec spec;
        spec.samples = test_support::noise(3 * kBlockFrames + 321, 9);
        const auto wav = buildWav(spec);
        raw = tail(wav, 44);
        writeFile(dir.file("in.raw"), raw);
    }
    std::vector<std::uint8_t> raw;
};

// A pipe in, a pipe out: the samples are those of the file run, the header is written once
// with the streaming sizes, and sox reads it to the end.
TEST_F(CliStreams, PipeInPipeOutWav) {
    const std::vector<std::string> settings{"--input-kind", "raw16", "--rate", "96000",
                                            "--format",     "wav",   "--mode", "lsb"};
    std::string options;
    for (const auto& setting : settings) {
        options += " " + setting;
    }
    const ShellResult result =
        shell("cat in.raw | \"$CLI\" -" + options + " -o - > piped.wav");
    ASSERT_EQ(result.status, 0) << result.err;
    // The information lines go to stderr: stdout carries the samples.
    EXPECT_NE(result.err.find("Fertig, Ausgabe: -"), std::string::npos) << result.err;
    const auto piped = readFile(dir.file("piped.wav"));
    const auto fileRun = singleRun(dir.file("in.raw"), settings);
    ASSERT_EQ(piped.size(), fileRun.size());
    EXPECT_EQ(tail(piped, 44), tail(fileRun, 44));
    EXPECT_EQ(getLe(piped, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(getLe(piped, 40, 4), 0xFFFFFFFFu);
    EXPECT_EQ(getLe(piped, 24, 4), 96000u); // the rate field as the file run has it
    EXPECT_EQ(std::vector<std::uint8_t>(piped.begin() + 8, piped.begin() + 40),
              std::vector<std::uint8_t>(fileRun.begin() + 8, fileRun.begin() + 40));

    const ShellResult sox = shell("sox -t wav piped.wav -t raw sox.raw");
    ASSERT_EQ(sox.status, 0) << sox.err;
    EXPECT_EQ(readFile(dir.file("sox.raw")), tail(fileRun, 44));

    // Bare samples to a pipe; complex16s from a pipe.
    const ShellResult bare =
        shell("\"$CLI\" - --input-kind complex16s --rate 48000 --format bin -o - <in.raw "
              ">bare.bin");
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(readFile(dir.file("bare.bin")),
              singleRun(dir.file("in.raw"), {"--input-kind", "complex16s", "--format", "bin"}));
}

// A WAV file to a pipe: its header is the input's, chunks included, with the streaming sizes.
TEST_F(CliStreams, WavFileWithChunksToAPipe) {
    WavSpec spec;
    spec.samples = test_support::noise(kBlockFrames + 77, 10);
    spec.chunksBeforeData = test_support::chunk("LIST", {'I', 'N', 'F', 'O', 'a', 'b'});
    const auto wav = buildWav(spec);
    writeFile(dir.file("chunks.wav"), wav);
    const ShellResult result = shell("\"$CLI\" chunks.wav --mode fm -o - 2>/dev/null >piped.wav");
    ASSERT_EQ(result.status, 0) << result.err;
    const auto piped = readFile(dir.file("piped.wav"));
    const auto fileRun = singleRun(dir.file("chunks.wav"), {"--mode", "fm"});
    const std::size_t headerBytes = 44 + 14;
    ASSERT_EQ(piped.size(), fileRun.size());
    EXPECT_EQ(text({piped.begin() + 36, piped.begin() + 40}), "LIST");
    EXPECT_EQ(getLe(piped, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(getLe(piped, headerBytes - 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(text({piped.begin() + headerBytes - 8, piped.begin() + headerBytes - 4}), "data");
    // Apart from the two sizes, header and samples are the file run's.
    EXPECT_EQ(tail(piped, headerBytes), tail(fileRun, headerBytes));
    EXPECT_EQ(std::vector<std::uint8_t>(piped.begin() + 8, piped.begin() + headerBytes - 4),
              std::vector<std::uint8_t>(fileRun.begin() + 8, fileRun.begin() + headerBytes - 4));
    const ShellResult sox = shell("sox -t wav piped.wav -t raw sox.raw");
    ASSERT_EQ(sox.status, 0) << sox.err;
    EXPECT_EQ(readFile(dir.file("sox.raw")), tail(fileRun, headerBytes));
}

// A producer that dies mid-sample: the whole samples are converted into a valid file, and the
// user is told about the rest.
TEST_F(CliStreams, ProducerDiesMidSample) {
    const std::size_t cut = 2 * 4 * kBlockFrames + 4 * 100 + 3;
    const ShellResult result = shell("sh -c 'head -c " + std::to_string(cut) +
                                     " in.raw; kill -KILL $$' | \"$CLI\" - --input-kind raw16 "
                                     "--format wav -o died.wav");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("Die Eingabe - endete mitten in einem Sample; 3 Bytes am Ende "
                              "wurden nicht umgesetzt."),
              std::string::npos)
        << result.err;
    // The elapsed time and throughput stand in for the remaining time.
    EXPECT_NE(result.err.find("Laufzeit: 00:00:"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Restzeit"), std::string::npos) << result.err;

    writeFile(dir.file("whole.raw"), {raw.begin(), raw.begin() + (cut - 3)});
    const auto expected =
        singleRun(dir.file("whole.raw"), {"--input-kind", "raw16", "--format", "wav"});
    const auto died = readFile(dir.file("died.wav"));
    EXPECT_EQ(died, expected);
    EXPECT_EQ(getLe(died, 40, 4), died.size() - 44);
}

TEST_F(CliStreams, RefusedStreams) {
    // A WAV cannot be read from a pipe, and a stream has no name to propose.
    ShellResult result = shell("\"$CLI\" - -o out.wav <in.raw");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("nur Rohdaten"), std::string::npos) << result.err;
    result = shell("\"$CLI\" - --input-kind raw16 <in.raw");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("-o"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir.file("out.wav")));
}

} // namespace
} // namespace quarnel::cli
