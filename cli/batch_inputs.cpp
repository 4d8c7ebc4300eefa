/*
 * Expands the command-line arguments of a batch call into BatchInput entries and then gives each
 * one its output and picture names. collectInputs takes each argument that is not a folder as it
 * stands. It hands each folder to listFolder, which keeps only the recordings that
 * isRecordingOfKind accepts, sorts them and appends an error entry for each folder it could not
 * list. nameOutputs runs afterwards on the same vector and fills in output, waterfall and
 * spectrogram. It relies on a CallInputs already filled from the collected inputs, which runBatch
 * does between the two calls.
 */
#include "cli/batch_inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <utility>

#include "conversion/conversion_run.h"
#include "conversion/file_streams.h"
#include "recording_files/recording_kind.h"

namespace quarnel::cli {

namespace {

namespace fs = std::filesystem;

// Each byte reaches std::tolower as unsigned char, because a plain char above 127 would be a
// negative argument, which std::tolower does not accept.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Decides whether a listed file belongs to the batch for the given input kind: "auto" and the
// named kinds go by the kind found from the name, while "raw16", "complex16s" and every other
// value go by the extension alone.
bool isRecordingOfKind(const fs::path& path, const std::string& inputKind) {
    const std::string name = path.filename().string();
    // Hidden files such as ".a.wav" are never taken, whatever the kind.
    if (name.empty() || name.front() == '.') {
        return false;
    }
    const std::string extension = lowerCase(path.extension().string());
    // The kind comes from the whole file name, while the checks below use the lower-cased last
    // extension, so "Rec.WAV" gives ".wav".
    const auto kind = recording_files::kindFromExtension(name);
    if (inputKind == "auto") {
        // Every kind the name tells; of a SigMF pair the description stands for both.
        return kind && extension != ".sigmf-data";
    }
    using recording_files::RecordingKind;
    const std::pair<const char*, RecordingKind> kNamedKinds[] = {{"cu8", RecordingKind::Cu8},
                                                                 {"cs8", RecordingKind::Cs8},
                                                                 {"cs16", RecordingKind::Cs16},
                                                                 {"cf32", RecordingKind::Cf32},
                                                                 {"sigmf", RecordingKind::Sigmf}};
    // A named kind takes only files whose name gives that same kind, and even for "sigmf" it
    // leaves out the data half, ".sigmf-data".
    for (const auto& [named, recordingKind] : kNamedKinds) {
        if (inputKind == named) {
            return kind == recordingKind && extension != ".sigmf-data";
        }
    }
    if (inputKind == "raw16") {
        return extension == ".raw" || extension == ".iq";
    }
    if (inputKind == "complex16s") {
        return extension == ".complex16s" || extension == ".cs8";
    }
    // Any other kind text, "wav" included, falls through to here and takes only ".wav" files.
    return extension == ".wav";
}

// Returns 0 when the size cannot be read, so such a file is still listed but adds nothing to the
// batch's byte total.
std::uint64_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// The recordings of one folder. A folder or subfolder that cannot be listed becomes an entry
// of its own carrying the reason.
void listFolder(const fs::path& folder, const CliOptions& options,
                std::vector<BatchInput>& inputs) {
    std::vector<std::string> files;
    std::vector<BatchInput> failures;
    // Each unlisted folder becomes an entry of its own, with an empty output and the reason in
    // listingError.
    auto note = [&](const fs::path& where, const std::error_code& error) {
        BatchInput failure;
        failure.input = where.string();
        failure.listingError = "Ordner " + where.string() + " kann nicht gelesen werden. " +
                               conversion::systemReason(error.value());
        failures.push_back(std::move(failure));
    };
    std::error_code error;
    if (options.recursive) {
        fs::recursive_directory_iterator it(folder, error), end;
        if (error) {
            note(folder, error);
        }
        // The first error from increment ends the whole walk, and that error is noted against the
        // top folder.
        for (; !error && it != end; it.increment(error)) {
            std::error_code typeError;
            // If is_directory fails it returns false, so the entry is then tested as a recording
            // file.
            if (it->is_directory(typeError)) {
                // Look into it here to name it when it cannot be listed; the iterator then
                // leaves it out.
                std::error_code probe;
                fs::directory_iterator test(it->path(), probe);
                if (probe) {
                    note(it->path(), probe);
                    // Stops the iterator from descending into a subfolder it could not open, so
                    // one bad subfolder does not end the walk with an error.
                    it.disable_recursion_pending();
                }
            } else if (isRecordingOfKind(it->path(), options.inputKind)) {
                files.push_back(it->path().string());
            }
        }
        if (error) {
            note(folder, error);
        }
    } else {
        fs::directory_iterator it(folder, error), end;
        if (error) {
            note(folder, error);
        }
        for (; !error && it != end; it.increment(error)) {
            std::error_code typeError;
            // Without -r, subfolders are skipped rather than listed.
            if (!it->is_directory(typeError) && isRecordingOfKind(it->path(), options.inputKind)) {
                files.push_back(it->path().string());
            }
        }
    }
    // Sorting the full path strings gives a name order that does not depend on the order the
    // directory returns.
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        BatchInput input;
        input.inputBytes = sizeOf(file);
        input.input = std::move(file);
        inputs.push_back(std::move(input));
    }
    // The failures come after all the folder's recordings, so the recordings stay in name order.
    inputs.insert(inputs.end(), failures.begin(), failures.end());
}

// "probe_Demod-FM.wav" + "_F3200" -> "probe_Demod-FM_F3200.wav".
std::string withTag(const std::string& path, const std::string& tag) {
    const fs::path p(path);
    return (p.parent_path() / (p.stem().string() + tag + p.extension().string())).string();
}

std::string settingsTag(const conversion::Settings& settings) {
    std::string tag;
    static const char* const kFilterHz[] = {"", "800", "1600", "3200", "7200", "14400"};
    // Filter indices 1 to 5 map onto the table, so index 3 gives "_F3200"; index 0 or any other
    // index adds no tag.
    const int filter = conversion::filterIndex(settings.lowpassFilter);
    if (filter >= 1 && filter <= 5) {
        tag += std::string("_F") + kFilterHz[filter];
    }
    // Adds a tag only when decimation is not By1: a factor of 4 gives "_D4", and together with the
    // filter tag the result is "_F3200_D4".
    if (settings.decimation != conversion::Decimation::By1) {
        tag += "_D" + std::to_string(conversion::decimationFactor(settings.decimation));
    }
    return tag;
}

} // namespace

std::vector<BatchInput> collectInputs(const CliOptions& options) {
    std::vector<BatchInput> inputs;
    // An argument that is not a folder, or whose type cannot be read, is kept even if it does not
    // exist; the run reports it later.
    for (const auto& argument : options.inputs) {
        std::error_code error;
        if (fs::is_directory(argument, error)) {
            listFolder(argument, options, inputs);
        } else {
            BatchInput input;
            input.input = argument;
            input.inputBytes = sizeOf(argument);
            inputs.push_back(std::move(input));
        }
    }
    return inputs;
}

void nameOutputs(std::vector<BatchInput>& inputs, const CliOptions& options,
                 const conversion::Settings& settings, const CallInputs& callInputs) {
    const std::string tag = settingsTag(settings);
    std::set<std::string> taken;
    for (auto& input : inputs) {
        // Entries for unlisted folders get neither an output nor picture names.
        if (!input.listingError.empty()) {
            continue;
        }
        if (options.output) {
            // This name is neither checked against the others nor added to taken.
            input.output = *options.output; // the one input's explicit name, as it stands
        } else {
            conversion::ConversionRequest request = requestOf(options, input.input);
            request.outputPath.clear();
            std::string proposal = conversion::proposedOutputPath(request, settings);
            // With no proposal the output and the pictures stay empty, and the run reports the
            // refusal later.
            if (proposal.empty()) {
                continue;
            }
            if (options.outputDir) {
                // Under -O only the proposal's file name is kept, so every output lands in that
                // one folder.
                proposal = (fs::path(*options.outputDir) / fs::path(proposal).filename()).string();
            }
            proposal = withTag(proposal, tag);
            // Two names for the same file must compare equal: "./a" and "a", "x/../a".
            auto key = [](const std::string& path) {
                return fs::absolute(path).lexically_normal().string();
            };
            std::string candidate = proposal;
            // Tries "_2", "_3" and so on before the extension: if "a_F3200.wav" is taken, the next
            // candidate is "a_F3200_2.wav". A candidate counts as taken if it is already used in
            // this call or isTakenByAnother reports it on disk.
            for (int counter = 2; taken.count(key(candidate)) != 0 ||
                                  isTakenByAnother(candidate, input.input, callInputs);
                 ++counter) {
                std::string suffix = "_";
                suffix += std::to_string(counter);
                candidate = withTag(proposal, suffix);
            }
            // The normalized key is stored so that later inputs avoid this name, even when they
            // spell the same path another way.
            taken.insert(key(candidate));
            input.output = candidate;
        }
        // One input with -o names its pictures as the single run does.
        const fs::path output(input.output);
        // With -o the stem is empty, so the picture options are used as whole paths. Otherwise
        // "out/a_F3200.wav" and "_wf.png" give "out/a_F3200_wf.png".
        const std::string stem =
            options.output ? std::string{} : (output.parent_path() / output.stem()).string();
        if (options.waterfall) {
            input.waterfall = stem + *options.waterfall;
        }
        if (options.spectrogram) {
            input.spectrogram = stem + *options.spectrogram;
        }
    }
}

} // namespace quarnel::cli
