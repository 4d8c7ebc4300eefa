// Runs the built quarnel-cli through the shell, its output and messages caught in files.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/wav_builder.h"

namespace quarnel::test_support {

struct CliResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// `arguments` are already quoted; stdout and stderr land in `dir`.
inline CliResult runCli(const std::string& arguments, const TempDir& dir) {
    const std::string outFile = dir.file("stdout.txt");
    const std::string errFile = dir.file("stderr.txt");
    const std::string command = quoted(QUARNEL_CLI_PATH) + " " + arguments + " >" +
                                quoted(outFile) + " 2>" + quoted(errFile);
    const int raw = std::system(command.c_str());
    CliResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto out = readFile(outFile);
    const auto err = readFile(errFile);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

} // namespace quarnel::test_support
