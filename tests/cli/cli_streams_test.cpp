// quarnel-cli at the edges of its files and streams: standard output that is a file, outputs
// that end early, names that are no regular files, stalled pipes, inputs that shrink while they
// are read, closed standard descriptors. Every case checks the exit status, the message and
// the files left behind.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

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
constexpr std::size_t kBlockBytes = 4 * kBlockFrames;

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string aboutFile(const std::string& path, const std::string& message) {
    return "quarnel-cli: " + path + ": " + message + "\n";
}

struct ShellResult {
    int status = -1; // exit status, or -1 when the shell did not exit normally
    std::string err;
};

// A WAV that describes exactly the bytes it holds.
void expectHonestWav(const std::string& path) {
    SCOPED_TRACE(path);
    const auto file = readFile(path);
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(text({file.begin(), file.begin() + 4}), "RIFF");
    EXPECT_EQ(getLe(file, 4, 4), file.size() - 8);
    EXPECT_EQ(getLe(file, 40, 4), file.size() - 44);
}

// A running quarnel-cli with the descriptors the test gives it for standard input and output;
// stderr goes to a file.
class Child {
public:
    Child(const std::vector<std::string>& arguments, int inFd, int outFd,
          const std::string& errPath) {
        // Nothing of an earlier run's messages may be taken for this one's.
        ::unlink(errPath.c_str());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(inFd, STDIN_FILENO);
            ::dup2(outFd, STDOUT_FILENO);
            ::dup2(errFd, STDERR_FILENO);
            std::vector<char*> argv;
            static std::string cli = QUARNEL_CLI_PATH;
            argv.push_back(cli.data());
            for (const auto& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            ::setenv("LC_ALL", "C", 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !hasExited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void signal(int number) const { ::kill(pid_, number); }
    // The exit status, -1 after a signal, -2 when it had not ended within `seconds` (it is
    // then killed).
    int waitAtMost(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int raw = 0;
        while (::waitpid(pid_, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        hasExited_ = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

private:
    pid_t pid_ = -1;
    bool hasExited_ = false;
};

// Waits until `condition` holds, at most 20 s.
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class CliStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WavSpec spec;
        spec.samples = test_support::noise(3 * kBlockFrames + 123, 5);
        inputBytes = buildWav(spec);
        writeFile(dir.file("in.wav"), inputBytes);
    }

    // Runs `commandLine` in the test folder through sh, with $CLI the converter; stderr kept.
    ShellResult shell(const std::string& commandLine) const {
        const std::string script = dir.file("command.sh");
        std::ofstream(script) << "cd '" << dir.path().string() << "'\nCLI='" << QUARNEL_CLI_PATH
                              << "'\nexport LC_ALL=C\n"
                              << commandLine << "\n";
        const std::string errFile = dir.file("stderr.txt");
        const int raw = std::system(("sh '" + script + "' 2>'" + errFile + "'").c_str());
        ShellResult result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.err = text(readFile(errFile));
        fs::remove(errFile);
        return result;
    }

    // A WAV of two blocks of noise and then zeros (a hole) up to nearly 4 GiB, which takes
    // seconds in FM with the narrowest filter while its output stays small.
    std::string writeLongInput(const std::string& name) const {
        WavSpec spec;
        spec.samples = test_support::noise(2 * kBlockFrames);
        spec.declaredDataBytes = static_cast<std::uint32_t>(33800 * kBlockBytes);
        spec.riffSize = 36 + *spec.declaredDataBytes;
        const std::string path = dir.file(name);
        writeFile(path, buildWav(spec));
        fs::resize_file(path, 44 + *spec.declaredDataBytes);
        return path;
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test_support::TempDir dir;
    std::vector<std::uint8_t> inputBytes;
};

const std::vector<std::string> kSlowRun = {"--mode", "fm", "--filter", "800", "--decimation", "6"};

// Standard output is never repositioned, whatever it is: a file already written to, or opened
// for appending, keeps what stood there, and the run's bytes follow it exactly as a pipe
// receives them.
TEST_F(CliStreamsTest, StandardOutputThatIsAFileIsWrittenInOrder) {
    ASSERT_EQ(shell("\"$CLI\" in.wav -q -o - | cat > piped.wav").status, 0);
    const auto piped = readFile(dir.file("piped.wav"));
    ASSERT_GT(piped.size(), 44 + 3 * 4 * kBlockFrames);
    EXPECT_EQ(getLe(piped, 40, 4), 0xFFFFFFFFu);
    struct Case {
        std::string name;
        std::string commandLine;
        std::string before; // what stands in the file before the run's bytes
    };
    const Case cases[] = {
        {"a new file", "\"$CLI\" in.wav -q -o - > out.wav", ""},
        {"after a prefix", "{ printf PREFIX; \"$CLI\" in.wav -q -o -; } > out.wav", "PREFIX"},
        {"appended", "printf OLD > out.wav; \"$CLI\" in.wav -q -o - >> out.wav", "OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShellResult result = shell(c.commandLine);
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::uint8_t> expected = bytesOf(c.before);
        expected.insert(expected.end(), piped.begin(), piped.end());
        EXPECT_EQ(readFile(dir.file("out.wav")), expected);
        fs::remove(dir.file("out.wav"));
    }
    EXPECT_EQ(readFile(dir.file("in.wav")), inputBytes);
}

// An output that did not take the whole input stays under its partial name, and a later batch
// without -y converts the recording again instead of skipping it as existing; once complete,
// the final name holds the whole output and the partial file is gone.
TEST_F(CliStreamsTest, PartialOutputIsConvertedAgainByALaterBatch) {
    fs::create_directory(dir.file("out"));
    ShellResult result = shell("(ulimit -f 100; exec \"$CLI\" -q -j 1 -O out in.wav)");
    EXPECT_EQ(result.status, 1) << result.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.file("out"))) {
        left.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(left.size(), 1u);
    const std::string partialName = left.front();
    ASSERT_NE(partialName.find(".partial.wav"), std::string::npos) << partialName;
    expectHonestWav(dir.file("out/" + partialName));
    EXPECT_NE(result.err.find("Die unvollständige Ausgabe bleibt als \"out/" + partialName +
                              "\" erhalten."),
              std::string::npos)
        << result.err;

    result = shell("\"$CLI\" -q -j 1 -O out in.wav");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string finalName =
        partialName.substr(0, partialName.size() - std::strlen(".partial.wav")) + ".wav";
    EXPECT_FALSE(fs::exists(dir.file("out/" + partialName)));
    ASSERT_EQ(shell("\"$CLI\" in.wav -q -o reference.wav").status, 0);
    EXPECT_EQ(readFile(dir.file("out/" + finalName)), readFile(dir.file("reference.wav")));
    EXPECT_EQ(readFile(dir.file("in.wav")), inputBytes);
}

// The partial name is a name like any other: it must not be the input.
TEST_F(CliStreamsTest, PartialNameThatIsTheInputIsRefused) {
    fs::rename(dir.file("in.wav"), dir.file("rec.partial.wav"));
    const ShellResult result = shell("\"$CLI\" rec.partial.wav -q -o rec.wav");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, aboutFile("rec.wav", "Datei \"rec.wav\" kann nicht erstellt werden. "
                                               "Ihr vorläufiger Name \"rec.partial.wav\" ist "
                                               "die Eingabedatei."));
    EXPECT_EQ(readFile(dir.file("rec.partial.wav")), inputBytes);
    EXPECT_EQ(files(), (std::vector<std::string>{"command.sh", "rec.partial.wav"}));
}

// Only regular files are opened, and without blocking: a FIFO as the output, as a SigMF
// description or as a picture is refused by name at once (a FIFO without a reader would block
// the open for good), in a single run and in a batch.
TEST_F(CliStreamsTest, FifosAreRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("rec.sigmf-meta").c_str(), 0600), 0);
    writeFile(dir.file("rec.sigmf-data"), std::vector<std::uint8_t>(4000, 0x11));
    const std::string notRegular = "kann nicht erstellt werden. Sie ist keine reguläre Datei.";
    struct Case {
        std::string commandLine;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"\"$CLI\" in.wav -q -o fifo.wav", 1,
         aboutFile("fifo.wav", "Datei \"fifo.wav\" " + notRegular)},
        {"\"$CLI\" in.wav -q -o out.wav --waterfall fifo.png", 1,
         aboutFile("fifo.png", "Datei \"fifo.png\" " + notRegular)},
        {"\"$CLI\" rec.sigmf-meta -q -o out.wav", 1,
         aboutFile("rec.sigmf-meta", "Datei rec.sigmf-meta kann nicht geöffnet werden. Sie ist "
                                     "keine reguläre Datei.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        const ShellResult result = shell("timeout 20 " + c.commandLine);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(fs::exists(dir.file("out.wav")));
    }
    // A batch: the FIFO description is this input's failure; the other input is converted.
    fs::create_directory(dir.file("out"));
    const ShellResult batch = shell("timeout 20 \"$CLI\" -q -j 1 -O out rec.sigmf-meta in.wav");
    EXPECT_EQ(batch.status, 1) << batch.err;
    EXPECT_NE(batch.err.find("rec.sigmf-meta kann nicht geöffnet werden. Sie ist keine reguläre "
                             "Datei."),
              std::string::npos)
        << batch.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("out")), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_fifo(dir.file("fifo.wav")));
    EXPECT_EQ(readFile(dir.file("in.wav")), inputBytes);
}

// A stop signal ends the run while a read waits on a stalled standard input or a write waits on
// a full standard output: exit 130, what was converted kept.
TEST_F(CliStreamsTest, StopSignalEndsAWaitOnAStalledPipe) {
    const std::string longInput = writeLongInput("long.wav");
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // Standard input: two blocks arrive, then nothing more, and the writer never closes.
        {
            int pipeFds[2];
            ASSERT_EQ(::pipe(pipeFds), 0);
            const std::string output = dir.file("stalled.wav");
            const std::string partial = dir.file("stalled.partial.wav");
            const int devNull = ::open("/dev/null", O_WRONLY);
            Child child(
                {"-", "--input-kind", "raw16", "--rate", "48000", "--format", "wav", "-o", output},
                pipeFds[0], devNull, dir.file("err.txt"));
            ::close(pipeFds[0]);
            ::close(devNull);
            const auto samples = readFile(dir.file("in.wav"));
            ASSERT_EQ(::write(pipeFds[1], samples.data() + 44, 2 * kBlockBytes),
                      static_cast<ssize_t>(2 * kBlockBytes));
            // The first block's header refresh shows it has been converted.
            ASSERT_TRUE(eventually([&] {
                return fs::exists(partial) && readFile(partial).size() >= 44 + 4 * kBlockFrames &&
                       getLe(readFile(partial), 40, 4) > 0;
            }));
            child.signal(signalNumber);
            EXPECT_EQ(child.waitAtMost(10), 130) << text(readFile(dir.file("err.txt")));
            ::close(pipeFds[1]);
            EXPECT_FALSE(fs::exists(output));
            expectHonestWav(partial);
            EXPECT_GE(fs::file_size(partial), 44 + 4 * kBlockFrames);
            fs::remove(partial);
        }
        // Standard output: a pipe nobody reads, which fills at once.
        {
            int pipeFds[2];
            ASSERT_EQ(::pipe(pipeFds), 0);
            const int devNull = ::open("/dev/null", O_RDONLY);
            std::vector<std::string> arguments = {longInput, "-o", "-"};
            arguments.insert(arguments.end(), kSlowRun.begin(), kSlowRun.end());
            Child child(arguments, devNull, pipeFds[1], dir.file("err.txt"));
            ::close(pipeFds[1]);
            ::close(devNull);
            ASSERT_TRUE(eventually([&] {
                return text(readFile(dir.file("err.txt"))).find("Restzeit") != std::string::npos;
            }));
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the pipe is full
            child.signal(signalNumber);
            EXPECT_EQ(child.waitAtMost(10), 130) << text(readFile(dir.file("err.txt")));
            ::close(pipeFds[0]);
        }
    }
}

// An input cut while it is read is a read failure, not "Fertig": exit 1, the message says what
// happened, and the output keeps what was converted under its partial name.
TEST_F(CliStreamsTest, InputThatShrinksDuringTheRunIsAReadFailure) {
    struct Case {
        std::string name;
        std::vector<std::string> options; // the old 16-bit reader, the recording readers'
    };
    const Case cases[] = {
        {"long.wav", {}},
        {"long.cu8", {"--input-kind", "cu8", "--rate", "2000000"}},
        {"tuned.wav", {"--offset", "5k", "--bandwidth", "12k"}}, // read ahead on a second core
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = writeLongInput(c.name);
        const std::string output = dir.file("shrunk.wav");
        const std::string partial = dir.file("shrunk.partial.wav");
        std::vector<std::string> arguments = {input, "-o", output};
        arguments.insert(arguments.end(), kSlowRun.begin(), kSlowRun.end());
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const int devNull = ::open("/dev/null", O_RDWR);
        Child child(arguments, devNull, devNull, dir.file("err.txt"));
        ::close(devNull);
        ASSERT_TRUE(eventually([&] {
            return text(readFile(dir.file("err.txt"))).find("Restzeit") != std::string::npos;
        }));
        fs::resize_file(input, 44 + 3 * kBlockBytes);
        EXPECT_EQ(child.waitAtMost(60), 1);
        const std::string err = text(readFile(dir.file("err.txt")));
        EXPECT_NE(err.find("quarnel-cli: " + input + ": Datei " + input +
                           " kann nicht gelesen werden. Sie ist während des Umsetzens kürzer "
                           "geworden: "),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("Die unvollständige Ausgabe bleibt als \"" + partial + "\" erhalten."),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("Fertig"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(output));
        expectHonestWav(partial);
        fs::remove(partial);
        fs::remove(input);
    }
}

// A closed standard input or output would be /dev/null by the time it is used: an empty run
// with exit 0. Refused instead, and nothing is created.
TEST_F(CliStreamsTest, ClosedStandardStreamsAreRefused) {
    struct Case {
        std::string commandLine;
        std::string err;
    };
    const Case cases[] = {
        {"\"$CLI\" in.wav -q -o - >&-",
         "quarnel-cli: -: Die Standardausgabe ist geschlossen; die Ausgabe kann nicht geschrieben "
         "werden.\n"},
        {"\"$CLI\" - --input-kind raw16 --rate 48000 -q -o out.wav <&-",
         "quarnel-cli: -: Die Standardeingabe ist geschlossen; es gibt nichts zu lesen.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        const ShellResult result = shell(c.commandLine);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(files(), (std::vector<std::string>{"command.sh", "in.wav"}));
    }
}

} // namespace
} // namespace quarnel::cli
