#include "conversion/run_file_names.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

#include "conversion/file_streams.h"
#include "conversion/output_file.h"
#include "conversion/output_origin.h"

namespace quarnel::conversion {

namespace {

namespace fs = std::filesystem;

std::string keyOf(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Gives `partial` the name `final` unless a file holds that name by now: nothing is replaced.
int renameWithoutReplacing(const std::string& partial, const std::string& final) {
    if (::link(partial.c_str(), final.c_str()) != 0) {
        return errno;
    }
    ::unlink(partial.c_str());
    return 0;
}

// The final names every run of the process has taken and not settled yet.
struct TakenNames {
    std::mutex mutex;
    std::set<std::string> keys;
};

TakenNames& takenNames() {
    static TakenNames taken;
    return taken;
}

} // namespace

RunFileNames::~RunFileNames() {
    TakenNames& taken = takenNames();
    const std::lock_guard lock(taken.mutex);
    for (const auto& [partial, final] : finalOf_) {
        taken.keys.erase(keyOf(final));
    }
}

RunFileNames::RunFileNames(const std::vector<std::string>& reserved) {
    for (const std::string& path : reserved) {
        if (!path.empty()) {
            reserved_.insert(keyOf(path));
        }
    }
}

// Called with takenNames() locked.
std::string RunFileNames::nextFree(const std::string& wished) {
    std::set<std::string>& taken = takenNames().keys;
    const auto isFree = [&](const std::string& path) {
        const std::string key = keyOf(path);
        return !exists(path) && taken.count(key) == 0 && reserved_.count(key) == 0;
    };
    std::string path = wished;
    const std::size_t slash = wished.find_last_of('/');
    const std::size_t dot = wished.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? wished.substr(0, dot) : wished;
    const std::string extension = hasExtension ? wished.substr(dot) : "";
    for (int k = 2; !isFree(path); ++k) {
        path = stem + "-" + std::to_string(k) + extension;
    }
    taken.insert(keyOf(path));
    return path;
}

std::string RunFileNames::take(const std::string& wished) {
    const std::lock_guard lock(takenNames().mutex);
    const std::string path = nextFree(wished);
    finalOf_[partialPathOf(path)] = path;
    return path;
}

std::string RunFileNames::takeNext(const std::string& finalPath) {
    const std::lock_guard lock(takenNames().mutex);
    finalOf_.erase(partialPathOf(finalPath)); // stays taken: another run writes it
    const std::string path = nextFree(finalPath);
    finalOf_[partialPathOf(path)] = path;
    return path;
}

RunFileNames::Settled RunFileNames::settle(const std::vector<std::string>& partialPaths,
                                           bool isComplete, const std::string& input) {
    TakenNames& taken = takenNames();
    const std::lock_guard lock(taken.mutex);
    Settled settled;
    std::string kept;
    for (const std::string& partial : partialPaths) {
        const auto found = finalOf_.find(partial);
        if (found == finalOf_.end()) {
            settled.files.push_back(partial); // not a name of this run's
            continue;
        }
        const std::string final = found->second;
        finalOf_.erase(found);
        const int error = isComplete ? renameWithoutReplacing(partial, final) : 0;
        if (isComplete && error == 0) {
            recordSource(final, input);
            taken.keys.erase(keyOf(final)); // its file holds the name from now on
            settled.files.push_back(final);
            continue;
        }
        // The name stays taken while the process lives: a later run of it (a batch's next
        // input of the same stem) does not write over the partial file that stays.
        if (error != 0 && settled.problem.empty()) {
            settled.problem = "Datei \"" + partial + "\" kann nicht in \"" + final +
                              "\" umbenannt werden. " + systemReason(error) + ".";
        }
        settled.files.push_back(partial);
        kept += (kept.empty() ? "\"" : ", \"") + partial + "\"";
    }
    if (!kept.empty()) {
        settled.problem += (settled.problem.empty() ? "" : " ") +
                           std::string("Die unvollständigen Ausgaben bleiben unter ihren "
                                       "vorläufigen Namen erhalten: ") +
                           kept + ".";
    }
    return settled;
}

} // namespace quarnel::conversion
