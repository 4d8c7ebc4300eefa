// The files a call writes beside the many-channel run's audio, and the audio files themselves,
// under the rule every run keeps: checked before anything is read (never an input, a channel
// plan or another output of the call; a folder that exists and may be written; an existing
// description kept), written under partial names that become final only when the run is
// complete, each with the record of its input. Also the option checks (NaN, options that act on
// nothing) and the terminal's escaping that every run shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cli_runner.h"
#include "support/iq_signals.h"
#include "support/wav_builder.h"

namespace quarnel::test_support {
namespace {

namespace fs = std::filesystem;

constexpr double kRateHz = 240000.0;
const std::string kChannel = "--channel +20k:am:10k";
// The name of that channel's one file without a squelch.
const std::string kChannelFile = "rec_+0.000s_+20.000kHz_AM.wav";

std::vector<std::uint8_t> wavOf(const std::vector<double>& iq) {
    std::vector<std::int16_t> values(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        values[k] = static_cast<std::int16_t>(std::lround(std::clamp(iq[k], -1.0, 1.0) * 32000));
    }
    return buildRiff({chunk("fmt ", fmtBody(1, 2, static_cast<std::uint32_t>(kRateHz), 16)),
                      chunk("data", bytesOf(values))});
}

// A short recording with a tone on the channel.
std::vector<std::uint8_t> recording(double seconds = 0.5) {
    std::vector<double> iq = silentIq(static_cast<std::size_t>(seconds * kRateHz));
    addTone(iq, kRateHz, 20e3, 0.3);
    return wavOf(iq);
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Runs the CLI with `arguments` (quoted by the caller) in the C locale, at most 30 s, so that a
// run that would block fails the test instead of hanging it. `prefix` comes before (a limit).
CliResult run(const std::string& arguments, const TempDir& dir, const std::string& prefix = "") {
    const std::string outFile = dir.file("stdout.txt");
    const std::string errFile = dir.file("stderr.txt");
    const std::string command = prefix + "timeout 30 env LC_ALL=C " + quoted(QUARNEL_CLI_PATH) +
                                " " + arguments + " >" + quoted(outFile) + " 2>" + quoted(errFile);
    const int raw = std::system(command.c_str());
    CliResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = text(readFile(outFile));
    result.err = text(readFile(errFile));
    return result;
}

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string originOf(const std::string& path) {
    char value[4096];
    const ssize_t bytes = ::getxattr(path.c_str(), "user.quarnel.input", value, sizeof value);
    return bytes > 0 ? std::string(value, static_cast<std::size_t>(bytes)) : std::string{};
}

// A WAV that describes exactly the bytes it holds.
void expectHonestWav(const std::string& path) {
    SCOPED_TRACE(path);
    const auto file = readFile(path);
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(text({file.begin(), file.begin() + 4}), "RIFF");
    EXPECT_EQ(getLe(file, 4, 4), file.size() - 8);
}

class ChannelOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(input, recording());
        writeFile(plan, bytesOf("+20k:am:10k\n"));
        writeFile(dir.file("b.wav"), recording());
        fs::create_directory(dir.file("folder"));
        writeFile(dir.file("user.sigmf-meta"), bytesOf("{\"mine\": true}\n"));
        writeFile(dir.file("hostile.txt"), bytesOf("x\x1b[2Jy\n"));
        ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    }

    // The files that stand in the test folder now, each with its bytes.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> snapshot() const {
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
        for (const std::string& name : namesIn(dir.path().string())) {
            if (name != "stdout.txt" && name != "stderr.txt") {
                const std::string path = dir.file(name);
                files.emplace_back(name, fs::is_regular_file(path) ? readFile(path)
                                                                   : std::vector<std::uint8_t>{});
            }
        }
        return files;
    }

    // A recording long enough to act on while it runs: silence beyond the tone, sparse on the
    // disk.
    void writeLongInput() const {
        auto bytes = recording();
        const std::uint32_t dataBytes = 400u << 20;
        for (int k = 0; k < 4; ++k) {
            bytes[40 + k] = static_cast<std::uint8_t>(dataBytes >> (8 * k));
            bytes[4 + k] = static_cast<std::uint8_t>((dataBytes + 36) >> (8 * k));
        }
        writeFile(input, bytes);
        fs::resize_file(input, 44 + dataBytes);
    }

    // A shell line that starts the channel run into `out` in the background and waits (at most
    // 30 s) until its file exists under a partial name, its pid in $pid.
    std::string startedRun(const std::string& out, const std::string& options = "") const {
        return quoted(QUARNEL_CLI_PATH) + " " + quoted(input) + " " + kChannel + " -q -O " +
               quoted(out) + options + " & pid=$!; n=0; while [ ! -e " +
               quoted(out + "/rec_+0.000s_+20.000kHz_AM.partial.wav") +
               " ] && [ $n -lt 1500 ]; do sleep 0.02; n=$((n+1)); done; ";
    }

    TempDir dir;
    const std::string input = dir.file("rec.wav");
    const std::string plan = dir.file("plan.txt");
};

// What the call names beside its channels, and the plan it reads, are checked before anything is
// read or written, in the one-input run and in a batch: a usage error (exit 2) that names the
// value, every file left as it was, nothing created.
TEST_F(ChannelOutputs, NamedFilesAndOptionsAreCheckedBeforeAnythingIsWritten) {
    const std::string in = quoted(input);
    const std::string both = in + " " + quoted(dir.file("b.wav")); // a batch
    const std::string planned = " --channels " + quoted(plan);
    struct Case {
        std::string arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Inputs and the plan are never written.
        {in + " " + kChannel + " --report " + in, "Er wäre eine Eingabe dieses Aufrufs."},
        {in + planned + " --report " + quoted(plan), "Er wäre eine Eingabe dieses Aufrufs."},
        {in + planned + " --annotate " + quoted(plan), "Sie wäre eine Eingabe dieses Aufrufs."},
        {in + planned + " --waterfall " + quoted(plan), "Er wäre eine Eingabe dieses Aufrufs."},
        {both + planned + " --report " + quoted(plan), "Er wäre eine Eingabe dieses Aufrufs."},
        // Two outputs of one call never share a name.
        {in + " " + kChannel + " --report " + quoted(dir.file("x.json")) + " --annotate " +
             quoted(dir.file("x.json")),
         "Sie wäre die Ausgabe " + dir.file("x.json") + " dieses Aufrufs."},
        // A description that exists is someone's: kept.
        {in + " " + kChannel + " --annotate " + quoted(dir.file("user.sigmf-meta")),
         "Die Datei existiert bereits; sie wird nicht ersetzt."},
        // A path that cannot be written is known before the conversion.
        {in + " " + kChannel + " --report " + quoted(dir.file("missing/r.json")),
         "Ordner " + dir.file("missing") + ": "},
        {in + " " + kChannel + " --annotate " + quoted(dir.file("folder")), "Sie wäre ein Ordner."},
        // A FIFO as the plan would block in its open.
        {in + " --channels " + quoted(dir.file("fifo")), "Sie ist keine reguläre Datei."},
        {both + " --channels " + quoted(dir.file("fifo")), "Sie ist keine reguläre Datei."},
        // What the plan says reaches the terminal escaped.
        {in + " --channels " + quoted(dir.file("hostile.txt")),
         "Zeile 1: 'x\\x1B[2Jy' ist kein Kanal"},
        {both + " --channels " + quoted(dir.file("hostile.txt")),
         "Zeile 1: 'x\\x1B[2Jy' ist kein Kanal"},
        // NaN passes every range; a huge value is named as given; options that act on nothing.
        {in + " " + kChannel + " --pre-roll nan", "'nan' ist keine endliche Zahl"},
        {in + " " + kChannel + " --min-length nan", "'nan' ist keine endliche Zahl"},
        {in + " --gain inf -o " + quoted(dir.file("o.wav")), "'inf' ist keine endliche Zahl"},
        {both + " --am-alpha nan -O " + quoted(dir.file("out")), "'nan' ist keine endliche Zahl"},
        {in + " --channel +0:am:1e30", "Die Bandbreite 1e+30 Hz"},
        {in + " " + kChannel + " --format bin", "--format gilt nicht mit Kanälen"},
        {in + " " + kChannel + " --offset 10k", "--offset gilt nicht mit Kanälen"},
        {both + " " + kChannel + " --filter 3200", "--filter gilt nicht mit Kanälen"},
        {in + " --squelch auto -o " + quoted(dir.file("o.wav")), "--squelch: gilt nur mit Kanälen"},
        {both + " --split -O " + quoted(dir.file("out")), "--split: gilt nur mit Kanälen"},
        {"--info " + in + " --report " + quoted(dir.file("r.json")),
         "--report: gilt nicht mit --info"},
        {"--info " + in + " " + kChannel, "--channel: gilt nicht mit --info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto before = snapshot();
        const CliResult result = run(c.arguments + " -q", dir);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("-9223372036854775808"), std::string::npos) << result.err;
        EXPECT_TRUE(snapshot() == before) << "a file was written, replaced or removed";
    }
}

// A name the call gives to its report or description is never taken by a channel file: the
// channel file takes the next name, the report stays the report and lists the audio where it is.
TEST_F(ChannelOutputs, ChannelFilesKeepClearOfTheCallsOtherOutputs) {
    const std::string out = dir.file("out");
    const std::string taken = out + "/" + kChannelFile;
    const CliResult result =
        run(quoted(input) + " " + kChannel + " -q -O " + quoted(out) + " --report " + quoted(taken),
            dir);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto report = nlohmann::json::parse(readFile(taken));
    const auto outputs = report["files"][0]["outputs"].get<std::vector<std::string>>();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0], out + "/rec_+0.000s_+20.000kHz_AM-2.wav");
    expectHonestWav(outputs[0]);
}

// -O names a folder the one-input run makes, as a batch does; every file it finishes records its
// input: called again, it replaces its own description and passes over its channel file, and a
// later call with -y replaces them all instead of writing copies beside them.
TEST_F(ChannelOutputs, OneInputRunMakesItsFolderAndRecordsItsInput) {
    const std::string out = dir.file("new/sub");
    const std::string described = " --annotate " + quoted(dir.file("rec.sigmf-meta"));
    ASSERT_EQ(run(quoted(input) + " " + kChannel + " -q -O " + quoted(out) + described, dir).status,
              0);
    ASSERT_EQ(namesIn(out), std::vector<std::string>{kChannelFile});
    EXPECT_EQ(originOf(out + "/" + kChannelFile), fs::canonical(input).string());
    const CliResult second =
        run(quoted(input) + " " + kChannel + " -q -O " + quoted(out) + described, dir);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(namesIn(out).size(), 2u);
    // Its channel file carries the same record, and is still no description to replace.
    const auto audio = readFile(out + "/" + kChannelFile);
    const CliResult overAudio = run(quoted(input) + " " + kChannel + " -q -O " + quoted(out) +
                                        " --annotate " + quoted(out + "/" + kChannelFile),
                                    dir);
    EXPECT_EQ(overAudio.status, 2);
    EXPECT_EQ(readFile(out + "/" + kChannelFile), audio);
    const CliResult again = run(quoted(input) + " " + kChannel + " -q -y -O " + quoted(out), dir);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(namesIn(out), std::vector<std::string>{kChannelFile});
}

// -y replaces what Quarnel wrote for the input, never a file it did not write: a SigMF
// recording's own description beside a WAV of the same stem stays, that input is refused, the
// other input's description is written and, on the next call, replaced.
TEST_F(ChannelOutputs, MinusYReplacesOnlyWhatQuarnelWrote) {
    const std::string theirs = dir.file("rec.sigmf-meta");
    writeFile(theirs, bytesOf("{\"global\": {}}\n"));
    const std::string arguments = quoted(input) + " " + quoted(dir.file("b.wav")) + " " + kChannel +
                                  " -q -y --annotate .sigmf-meta";
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const CliResult result = run(arguments, dir);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(theirs + " wurde nicht von Quarnel geschrieben; -y ersetzt sie "
                                           "nicht."),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(text(readFile(theirs)), "{\"global\": {}}\n");
        EXPECT_EQ(nlohmann::json::parse(readFile(dir.file("b.sigmf-meta")))["annotations"].size(),
                  1u);
    }
    EXPECT_FALSE(fs::exists(dir.file("b-2.sigmf-meta")));
    EXPECT_FALSE(fs::exists(dir.file("b_2.sigmf-meta")));
}

// A run killed outright leaves its file under the partial name; the next run takes the same
// name again and finishes it under its final name, instead of passing over it for "-2".
TEST_F(ChannelOutputs, ARunAfterAKilledOneTakesTheSameNames) {
    writeLongInput();
    const std::string out = dir.file("out");
    const std::string script = startedRun(out) + "kill -9 $pid; wait $pid 2>/dev/null";
    ASSERT_NE(std::system(script.c_str()), -1);
    ASSERT_FALSE(fs::exists(out + "/" + kChannelFile));
    writeFile(input, recording());
    const CliResult again = run(quoted(input) + " " + kChannel + " -q -O " + quoted(out), dir);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(namesIn(out), std::vector<std::string>{kChannelFile});
    expectHonestWav(out + "/" + kChannelFile);
}

// An input cut short while it is read fails the run (exit 1, the message says so) and leaves its
// files under their partial names; the report says "failed" and why.
TEST_F(ChannelOutputs, AnInputThatShrinksFailsTheRunAndKeepsThePartialNames) {
    writeLongInput();
    const std::string out = dir.file("out");
    const std::string report = dir.file("r.json");
    const std::string script =
        startedRun(out, " --report " + quoted(report) + " 2>" + quoted(dir.file("err.txt"))) +
        "truncate -s 1000000 " + quoted(input) + "; wait $pid; echo $? >" +
        quoted(dir.file("status.txt"));
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(text(readFile(dir.file("status.txt"))), "1\n");
    const std::string err = text(readFile(dir.file("err.txt")));
    EXPECT_NE(err.find("Sie ist während des Umsetzens kürzer geworden: "), std::string::npos)
        << err;
    const std::string partial = out + "/rec_+0.000s_+20.000kHz_AM.partial.wav";
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"rec_+0.000s_+20.000kHz_AM.partial.wav"});
    expectHonestWav(partial);
    const auto record = nlohmann::json::parse(readFile(report))["files"][0];
    EXPECT_EQ(record["result"], "failed");
    EXPECT_EQ(record["outputs"], nlohmann::json::array({partial}));
    EXPECT_NE(record["message"].get<std::string>().find("kürzer geworden"), std::string::npos);
}

// A write error (here the file size limit) keeps every file under its partial name, whole for
// what it holds, and says so; the report's record says why it failed. In a batch each message
// stands on a line of its own.
TEST_F(ChannelOutputs, AWriteErrorKeepsThePartialNamesAndSaysSo) {
    writeFile(input, recording(3.0));
    for (const bool isBatch : {false, true}) {
        SCOPED_TRACE(isBatch ? "batch" : "one input");
        const std::string out = dir.file(isBatch ? "batch" : "one");
        const std::string report = dir.file(isBatch ? "batch.json" : "one.json");
        const CliResult result =
            run(quoted(input) + (isBatch ? " " + quoted(dir.file("b.wav")) : "") + " " + kChannel +
                    " -q -O " + quoted(out) + " --report " + quoted(report),
                dir, "ulimit -f 64; exec ");
        EXPECT_EQ(result.status, 1) << result.err;
        const std::string partial = out + "/rec_+0.000s_+20.000kHz_AM.partial.wav";
        EXPECT_FALSE(fs::exists(out + "/" + kChannelFile));
        expectHonestWav(partial);
        // A line of its own, not run together with the write error's message.
        EXPECT_NE(("\n" + result.err)
                      .find("\nquarnel-cli: " + input +
                            ": Die unvollständigen Ausgaben bleiben unter ihren vorläufigen "
                            "Namen erhalten: \"" +
                            partial + "\".\n"),
                  std::string::npos)
            << result.err;
        const auto record = nlohmann::json::parse(readFile(report))["files"][0];
        EXPECT_EQ(record["result"], "failed");
        EXPECT_NE(record["message"].get<std::string>().find("kann nicht geschrieben werden"),
                  std::string::npos);
        EXPECT_EQ(record["outputs"], nlohmann::json::array({partial}));
    }
}

// A SigMF description nested beyond reason is refused before it is parsed; a copied one is
// written compactly.
TEST_F(ChannelOutputs, SigmfDescriptionsAreBoundedAndCopiedCompactly) {
    const auto data = recording();
    writeFile(dir.file("s.sigmf-data"), {data.begin() + 44, data.end()});
    const std::string global = R"({"global":{"core:datatype":"ci16_le","core:sample_rate":240000,)"
                               R"("core:version":"1.0.0"},"captures":[{"core:sample_start":0}],)";
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    writeFile(dir.file("s.sigmf-meta"), bytesOf(global + R"("annotations":[],"x":)" + deep + "}"));
    const CliResult refused =
        run(quoted(dir.file("s.sigmf-meta")) + " " + kChannel + " -q -O " + quoted(dir.file("o1")) +
                " --annotate " + quoted(dir.file("o1.sigmf-meta")),
            dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("tiefer verschachtelt als 64 Ebenen"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir.file("o1.sigmf-meta")));

    const std::string nested = std::string(40, '[') + std::string(40, ']');
    const std::string meta = global + R"("annotations":[],"x":)" + nested + "}";
    writeFile(dir.file("s.sigmf-meta"), bytesOf(meta));
    const CliResult copied =
        run(quoted(dir.file("s.sigmf-meta")) + " " + kChannel + " -q -O " + quoted(dir.file("o2")) +
                " --annotate " + quoted(dir.file("o2.sigmf-meta")),
            dir);
    ASSERT_EQ(copied.status, 0) << copied.err;
    const std::string written = text(readFile(dir.file("o2.sigmf-meta")));
    EXPECT_EQ(nlohmann::json::parse(written)["x"], nlohmann::json::parse(nested));
    // Indented, the 40 levels alone would take 40 x 41 x 2 spaces.
    EXPECT_LT(written.size(), meta.size() + 600);
}

// Names and metadata reach the terminal escaped in the information lines too, and the JSON
// lines keep names that are no UTF-8 apart, as the report writes them.
TEST_F(ChannelOutputs, InformationEscapesWhatComesFromTheFile) {
    const std::string hostile = dir.file("a\x1b]0;x\x07\nb.wav");
    writeFile(hostile, recording());
    const auto data = recording();
    writeFile(dir.file("s.sigmf-data"), {data.begin() + 44, data.end()});
    writeFile(dir.file("s.sigmf-meta"),
              bytesOf(R"({"global":{"core:datatype":"ci16_le","core:sample_rate":240000,)"
                      R"("core:version":"1.0.0"},"captures":[{"core:sample_start":0,)"
                      R"("core:datetime":"2025-05-20T11:33:40Z\u001b]0;x\u0007\n"}]})"));
    const CliResult lines = run("--info " + quoted(hostile) + " " + quoted(input) + " " +
                                    quoted(dir.file("s.sigmf-meta")),
                                dir);
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.out.find('\x1b'), std::string::npos) << lines.out;
    EXPECT_EQ(lines.out.find('\x07'), std::string::npos) << lines.out;
    EXPECT_NE(lines.out.find("a\\x1B]0;x\\x07\\x0Ab.wav:"), std::string::npos) << lines.out;

    const std::string first = dir.file("\xfe.wav");
    const std::string second = dir.file("\xff.wav");
    writeFile(first, recording());
    writeFile(second, recording());
    const CliResult json = run("--info --json " + quoted(first) + " " + quoted(second), dir);
    EXPECT_EQ(json.status, 0) << json.err;
    std::vector<std::string> names;
    for (std::size_t at = 0; at < json.out.size();) {
        const std::size_t end = json.out.find('\n', at);
        names.push_back(nlohmann::json::parse(json.out.substr(at, end - at))["input"]);
        at = end + 1;
    }
    EXPECT_EQ(names, (std::vector<std::string>{dir.file("\\xfe.wav"), dir.file("\\xff.wav")}));
}

} // namespace
} // namespace quarnel::test_support
