// Which files a batch call writes, run as the real binary: never an input of the call, never
// through a symbolic link, names that stay with their input from call to call, a report that is
// checked before the run and is never half written or stale, and a picture beside each output.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/png_reader.h"
#include "support/wav_builder.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using test_support::buildWav;
using test_support::readFile;
using test_support::WavSpec;
using test_support::writeFile;
using Bytes = std::vector<std::uint8_t>;

struct Result {
    int status = -1; // exit status, or -1 when the CLI did not exit normally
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

std::string text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

class CliBatchOutputs : public ::testing::Test {
public: // the cases' set-up steps use them too
    // The CLI with `arguments`, run in the test's folder.
    Result cli(const std::vector<std::string>& arguments) {
        std::string command =
            "cd " + shellQuoted(dir.path().string()) + " && " + shellQuoted(QUARNEL_CLI_PATH);
        for (const auto& argument : arguments) {
            command += " " + shellQuoted(argument);
        }
        const std::string outFile = dir.file("stdout.txt");
        const std::string errFile = dir.file("stderr.txt");
        command = "export LC_ALL=C; " + command + " >" + shellQuoted(outFile) + " 2>" +
                  shellQuoted(errFile);
        const int raw = std::system(command.c_str());
        Result result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = text(readFile(outFile));
        result.err = text(readFile(errFile));
        fs::remove(outFile);
        fs::remove(errFile);
        return result;
    }

    // A 16-bit stereo I/Q WAV of noise; `seed` makes each recording its own.
    std::string writeWav(const std::string& name, std::uint32_t seed, std::size_t frames = 3000) {
        WavSpec spec;
        spec.samples = test_support::noise(frames, seed);
        const std::string path = dir.file(name);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, buildWav(spec));
        return path;
    }

    // What the single run makes of `input`.
    Bytes singleRun(const std::string& input) {
        const Result result = cli({input, "-q", "-o", "single.out"});
        EXPECT_EQ(result.status, 0) << result.err;
        Bytes bytes = readFile(dir.file("single.out"));
        fs::remove(dir.file("single.out"));
        return bytes;
    }

    nlohmann::json report(const std::string& name) {
        return nlohmann::json::parse(text(readFile(dir.file(name))));
    }

    static nlohmann::json recordOf(const nlohmann::json& report, const std::string& input) {
        for (const auto& record : report.at("files")) {
            if (record.at("input") == input) {
                return record;
            }
        }
        ADD_FAILURE() << "no record for " << input;
        return nlohmann::json::object({{"result", ""}, {"output", ""}, {"message", ""}});
    }

    test_support::TempDir dir;
};

// Whatever stands at an output's name, no input of the call is replaced, and -y never writes
// through a symbolic link: the input takes the next free name or is refused, and the others go
// on.
TEST_F(CliBatchOutputs, NoOutputReplacesAnInputOrWritesThroughALink) {
    struct Case {
        std::string name;
        std::function<void(CliBatchOutputs&)> prepare; // after d/a.wav and d/b.wav exist
        std::vector<std::string> arguments;
        std::string kept; // a file that must stay as it was
        int status;
        std::string resultOfA; // the report's result for d/a.wav
        std::string outputOfA; // the file it went to ("" when refused)
        std::string message;   // part of d/a.wav's message
        std::string link;      // a symbolic link that must still be one
    } cases[] = {
        {"another recording at the proposed name",
         [](CliBatchOutputs& t) { t.writeWav("d/a_Real.wav", 7); },
         {"-y", "-j", "1", "d"},
         "d/a_Real.wav",
         0,
         "completed",
         "d/a_Real_2.wav",
         "",
         ""},
        {"a hard link to another input at the name",
         [](CliBatchOutputs& t) {
             fs::create_directory(t.dir.file("out"));
             fs::create_hard_link(t.dir.file("d/b.wav"), t.dir.file("out/a_Real.wav"));
         },
         {"-y", "-j", "1", "-O", "out", "d/a.wav", "d/b.wav"},
         "d/b.wav",
         0,
         "completed",
         "out/a_Real_2.wav",
         "",
         ""},
        {"a symbolic link to another input at the name",
         [](CliBatchOutputs& t) {
             fs::create_directory(t.dir.file("out"));
             fs::create_symlink("../d/b.wav", t.dir.file("out/a_Real.wav"));
         },
         {"-y", "-j", "1", "-O", "out", "d/a.wav", "d/b.wav"},
         "d/b.wav",
         0,
         "completed",
         "out/a_Real_2.wav",
         "",
         "out/a_Real.wav"},
        {"a symbolic link to a file outside the call",
         [](CliBatchOutputs& t) {
             writeFile(t.dir.file("victim.txt"), {'k', 'e', 'e', 'p'});
             fs::create_symlink("../victim.txt", t.dir.file("d/a_Real.wav"));
         },
         {"-y", "d/a.wav", "d/b.wav"},
         "victim.txt",
         1,
         "refused",
         "",
         "Ausgabe d/a_Real.wav ist ein symbolischer Link; -y ersetzt ihn nicht",
         "d/a_Real.wav"},
        {"its own earlier output, listed again as an input",
         [](CliBatchOutputs& t) {
             ASSERT_EQ(t.cli({"-q", "d/a.wav", "d/b.wav"}).status, 0);
         },
         {"-y", "-j", "1", "d/a.wav", "d/a_Real.wav", "d/b.wav"},
         "d/a_Real.wav",
         1,
         "refused",
         "",
         "Ausgabe d/a_Real.wav ist eine Eingabe dieses Aufrufs; sie wird nicht ersetzt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.file("d"));
        fs::remove_all(dir.file("out"));
        const std::string a = writeWav("d/a.wav", 1);
        const std::string b = writeWav("d/b.wav", 2);
        c.prepare(*this);
        const Bytes kept = readFile(dir.file(c.kept));
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--report", "r.json"});
        const Result result = cli(arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(readFile(dir.file(c.kept)) == kept) << c.kept << " was changed";
        const auto recordA = recordOf(report("r.json"), "d/a.wav");
        EXPECT_EQ(recordA.at("result"), c.resultOfA);
        EXPECT_NE(recordA.at("message").get<std::string>().find(c.message), std::string::npos)
            << recordA.at("message");
        if (!c.outputOfA.empty()) {
            EXPECT_EQ(recordA.at("output"), c.outputOfA);
            EXPECT_TRUE(readFile(dir.file(c.outputOfA)) == singleRun(a)) << c.outputOfA;
        }
        if (!c.link.empty()) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(c.link))));
        }
        // The other input is converted all the same.
        EXPECT_EQ(recordOf(report("r.json"), "d/b.wav").at("result"), "completed");
    }
}

// The report's path is refused before anything runs when the report would replace an input or
// an output of the call (also through links) or cannot be written there: usage error, nothing
// created, nothing changed.
TEST_F(CliBatchOutputs, ReportPathIsCheckedBeforeTheRun) {
    const std::string a = writeWav("d/a.wav", 1);
    writeWav("d/b.wav", 2);
    const Bytes original = readFile(a);
    fs::create_hard_link(a, dir.file("hard.json"));
    fs::create_symlink("d/a.wav", dir.file("soft.json"));
    fs::create_symlink("out/b_Real.wav", dir.file("ahead.json")); // nothing there yet
    const struct Case {
        std::string report;
        std::string reason;
    } cases[] = {
        {"d/a.wav", "Er wäre eine Eingabe dieses Aufrufs."},
        {"hard.json", "Er wäre die Eingabe d/a.wav dieses Aufrufs."},
        {"soft.json", "Er wäre die Eingabe d/a.wav dieses Aufrufs."},
        {"out/a_Real.wav", "Er wäre die Ausgabe out/a_Real.wav dieses Aufrufs."},
        {"ahead.json", "Er wäre die Ausgabe out/b_Real.wav dieses Aufrufs."},
        {"d", "Er wäre ein Ordner."},
        {"missing/r.json", "Ordner missing: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const Result result = cli({"-q", "-O", "out", "d/a.wav", "d/b.wav", "--report", c.report});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("quarnel-cli: Bericht " + c.report +
                                       " kann nicht geschrieben werden. " + c.reason,
                                   0),
                  0u)
            << result.err;
        EXPECT_FALSE(fs::exists(dir.file("out")));
        EXPECT_TRUE(readFile(a) == original) << "the input was changed";
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file("soft.json"))));
    }
    // In the -O folder the call makes, a report is fine.
    const Result fine = cli({"-q", "-O", "out", "d/a.wav", "--report", "out/r.json"});
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(report("out/r.json").at("exitStatus"), 0);
}

// Same-named inputs: each keeps the name of its own earlier output however the inputs of the
// next call change, and no input is skipped for another one's output.
TEST_F(CliBatchOutputs, CollisionNamesStayWithTheirInput) {
    const std::string x = writeWav("x/probe.wav", 4);
    const std::string y = writeWav("y/probe.wav", 5);
    struct Call {
        std::vector<std::string> inputs;
        std::vector<std::tuple<std::string, std::string, std::string>> expected; // input, result,
                                                                                 // output
    } calls[] = {
        {{"y/probe.wav"}, {{"y/probe.wav", "completed", "out/probe_Real.wav"}}},
        // x comes first now: probe_Real.wav is y's, so x takes the next name.
        {{"x/probe.wav", "y/probe.wav"},
         {{"x/probe.wav", "completed", "out/probe_Real_2.wav"},
          {"y/probe.wav", "skipped", "out/probe_Real.wav"}}},
        {{"x/probe.wav"}, {{"x/probe.wav", "skipped", "out/probe_Real_2.wav"}}},
        // With -y each replaces only its own.
        {{"-y", "x/probe.wav", "y/probe.wav"},
         {{"x/probe.wav", "completed", "out/probe_Real_2.wav"},
          {"y/probe.wav", "completed", "out/probe_Real.wav"}}},
    };
    int number = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE("call " + std::to_string(++number));
        std::vector<std::string> arguments{"-q", "-j", "1", "-O", "out", "--report", "r.json"};
        arguments.insert(arguments.end(), call.inputs.begin(), call.inputs.end());
        const Result result = cli(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        for (const auto& [input, outcome, output] : call.expected) {
            const auto record = recordOf(report("r.json"), input);
            EXPECT_EQ(record.at("result"), outcome) << input;
            EXPECT_EQ(record.at("output"), output) << input;
        }
    }
    EXPECT_TRUE(readFile(dir.file("out/probe_Real.wav")) == singleRun(y));
    EXPECT_TRUE(readFile(dir.file("out/probe_Real_2.wav")) == singleRun(x));
    EXPECT_FALSE(fs::exists(dir.file("out/probe_Real_3.wav")));
}

// Pictures in a batch: one of each kind beside each output, named after it; the value is the
// name's end. The waterfall alone with -O converts the folder's recordings as well.
TEST_F(CliBatchOutputs, PicturesBesideEachOutput) {
    writeWav("d/a.wav", 1, 20000);
    writeWav("d/b.wav", 2, 20000);
    writeWav("d/\xff.wav", 3, 20000); // a name that is no UTF-8 is still a title
    Result result =
        cli({"-q", "-O", "out", "d", "--waterfall", "_wf.png", "--spectrogram", "_sp.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::set<std::vector<std::uint32_t>> waterfalls;
    for (const std::string stem : {"a", "b", "\xff"}) {
        SCOPED_TRACE(stem);
        EXPECT_TRUE(fs::exists(dir.file("out/" + stem + "_Real.wav")));
        for (const std::string end : {"_wf.png", "_sp.png"}) {
            const auto png = test_support::readPng(dir.file("out/" + stem + "_Real" + end));
            EXPECT_EQ(png.width, 1200);
            EXPECT_EQ(png.height, 800);
            if (end == "_wf.png") {
                waterfalls.insert(png.pixels);
            }
        }
    }
    EXPECT_EQ(waterfalls.size(), 3u); // each input its own

    result = cli({"-q", "-O", "only-wf", "d", "--waterfall", ".png"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir.file("only-wf/a_Real.wav")));
    EXPECT_EQ(test_support::readPng(dir.file("only-wf/b_Real.png")).width, 1200);

    // A value that names a folder, or the same value twice, would put pictures on each other.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-O", "bad", "d", "--waterfall", "pics/w.png"},
          {"-O", "bad", "d", "--waterfall", "_p.png", "--spectrogram", "_p.png"}}) {
        result = cli(arguments);
        EXPECT_EQ(result.status, 2) << arguments.back();
        EXPECT_FALSE(fs::exists(dir.file("bad")));
    }

    // A picture never replaces an input of the call either.
    writeWav("p/a.wav", 1);
    writeFile(dir.file("p/a_Real.cu8"), Bytes(64, 0x80));
    result = cli({"-y", "p", "--rate", "48000", "--waterfall", ".cu8", "--report", "r.json"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(readFile(dir.file("p/a_Real.cu8")) == Bytes(64, 0x80));
    EXPECT_EQ(recordOf(report("r.json"), "p/a.wav").at("message"),
              "Datei \"p/a_Real.cu8\" kann nicht erstellt werden. Die Bilddatei ist die Eingabe "
              "p/a_Real.cu8 dieses Aufrufs.");
}

// The report: names that are not UTF-8 stay apart and can be read back, a symbolic link at its
// name is replaced rather than written through, and a killed call leaves its own report, not an
// earlier call's.
TEST_F(CliBatchOutputs, ReportNamesLinksAndKilledCalls) {
    writeWav("n/\xff.wav", 1);
    writeWav("n/\xfe.wav", 2);
    writeWav("n/back\\slash.wav", 3);
    writeFile(dir.file("victim.txt"), {'k', 'e', 'e', 'p'});
    fs::create_symlink("victim.txt", dir.file("r.json"));
    const Result result = cli({"-q", "-O", "out", "n", "--report", "r.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(text(readFile(dir.file("victim.txt"))), "keep");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir.file("r.json"))));
    std::set<std::string> inputs;
    const auto written = report("r.json");
    for (const auto& record : written.at("files")) {
        inputs.insert(record.at("input").get<std::string>());
    }
    EXPECT_EQ(inputs, (std::set<std::string>{"n/\\xff.wav", "n/\\xfe.wav", "n/back\\\\slash.wav"}));
    EXPECT_EQ(recordOf(report("r.json"), "n/\\xff.wav").at("output"), "out/\\xff_Real.wav");

    // kill -9 in the middle: the report of this call, unfinished (exitStatus null).
    writeFile(dir.file("r.json"), {'s', 't', 'a', 'l', 'e'});
    std::vector<std::string> arguments{
        QUARNEL_CLI_PATH,   "-q",     "-j", "1",        "-O",   dir.file("long"), "--report",
        dir.file("r.json"), "--mode", "fm", "--filter", "14400"};
    for (int i = 0; i < 24; ++i) {
        arguments.push_back(writeWav("l/f" + std::to_string(10 + i) + ".wav",
                                     static_cast<std::uint32_t>(i), 200000));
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir.file("long/f10_Demod-FM_F14400.wav")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    const auto killed = report("r.json");
    EXPECT_TRUE(killed.at("exitStatus").is_null());
    EXPECT_EQ(killed.at("files").size(), 24u);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".r.json."), std::string::npos)
            << "a temporary report was left: " << entry.path();
    }
}

// --iq-pair: 0 gets a message that says what is allowed, and a header-less kind, which holds one
// pair, refuses any other before anything runs.
TEST_F(CliBatchOutputs, IqPairUsageErrors) {
    writeWav("a.wav", 1);
    writeFile(dir.file("a.raw"), Bytes(400, 0));
    const struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"a.wav", "--iq-pair", "0"},
         "--iq-pair: '0' ist kein I/Q-Paar; die Paare zählen von 1 (Kanäle 1 und 2) bis 16\n"},
        {{"a.wav", "--iq-pair", "-3"},
         "--iq-pair: '-3' ist kein I/Q-Paar; die Paare zählen von 1 (Kanäle 1 und 2) bis 16\n"},
        {{"a.raw", "--input-kind", "raw16", "--iq-pair", "2"},
         "--iq-pair: Rohdaten (--input-kind raw16) haben nur ein I/Q-Paar\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const Result result = cli(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.substr(0, result.err.find("Run with")), c.message);
        EXPECT_FALSE(fs::exists(dir.file("a_Real.wav")));
        EXPECT_FALSE(fs::exists(dir.file("a.bin")));
    }
}

} // namespace
} // namespace quarnel::cli
