// The names of the files a run makes as it goes (the channel and transmission files), whose names
// depend on what was heard and so cannot be checked before the run. Each is written under its
// partial name (conversion/output_file.h) and keeps it until the whole run is complete: only then
// does every file get its final name, with the record of its input (conversion/output_origin.h).
// A run that stops, fails or finds its input cut short leaves partial names, which a later run
// writes again; a partial file left by a killed run takes no name from a later one. Runs side by
// side in one process (a batch's workers) never take the same name: a name stays taken from
// take() until its file gets it (or, kept under its partial name, while the process lives).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarnel::conversion {

class RunFileNames {
public:
    // `reserved`: the call's other outputs (report, description, map), never given to a file.
    explicit RunFileNames(const std::vector<std::string>& reserved = {});
    ~RunFileNames(); // names not settled are given free
    RunFileNames(const RunFileNames&) = delete;
    RunFileNames& operator=(const RunFileNames&) = delete;

    // The final name for a file wished at `wished`: itself, or the first of "<stem>-2<ext>",
    // "<stem>-3<ext>" ... that no existing file, no file of this run and no reserved name holds.
    // Called from the recorders' threads.
    std::string take(const std::string& wished);
    // `finalPath` (a name take() gave) cannot be written (its partial name is locked by
    // another run): the next one is taken instead.
    std::string takeNext(const std::string& finalPath);

    struct Settled {
        std::vector<std::string> files; // where each file stands now, in the order given
        std::string problem;            // German; empty when every file got its final name
    };
    // Every file (given by its partial name) renamed to its final name and recorded as made from
    // `input`, when `isComplete`; else every file keeps its partial name and the problem says so.
    Settled settle(const std::vector<std::string>& partialPaths, bool isComplete,
                   const std::string& input);

private:
    std::string nextFree(const std::string& wished);

    std::set<std::string> reserved_;             // the call's other outputs
    std::map<std::string, std::string> finalOf_; // partial name -> final name, not yet settled
};

} // namespace quarnel::conversion
