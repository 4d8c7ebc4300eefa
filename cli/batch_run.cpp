#include "cli/batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>
#include <variant>

#include "cli/batch_inputs.h"
#include "cli/batch_outputs.h"
#include "cli/batch_report.h"
#include "cli/channel_command.h"
#include "cli/channel_options.h"
#include "cli/cli_host.h"
#include "cli/find_command.h"
#include "cli/terminal_text.h"
#include "conversion/channel_report.h"
#include "conversion/conversion_run.h"
#include "conversion/file_streams.h"
#include "conversion/multi_channel_run.h"

namespace quarnel::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A worker's host: keeps the run's messages for the report, counts the blocks for the overall
// progress and turns a stop signal into the run's stop request.
class BatchHost final : public conversion::RunHost {
public:
    BatchHost(bool& stopRequested, std::atomic<std::uint64_t>& bytesInProgress,
              std::uint64_t blockBytes)
        : stopRequested_(stopRequested), bytesInProgress_(bytesInProgress),
          blockBytes_(blockBytes) {}

    void showMessage(const std::string& text) override {
        // One line each: two messages never share a line on the terminal.
        messages_ += messages_.empty() ? text : "\n" + text;
    }
    bool hasStopSignal() const override { return stopSignalReceived != 0; }
    void processPendingMessages() override {
        bytesInProgress_.fetch_add(blockBytes_, std::memory_order_relaxed);
        if (stopSignalReceived != 0) {
            stopRequested_ = true;
        }
    }

    const std::string& messages() const { return messages_; }

private:
    bool& stopRequested_;
    std::atomic<std::uint64_t>& bytesInProgress_;
    std::uint64_t blockBytes_;
    std::string messages_;
};

FileResult resultOf(conversion::RunOutcome outcome) {
    switch (outcome) {
    case conversion::RunOutcome::Completed:
        return FileResult::Completed;
    case conversion::RunOutcome::Stopped:
        return FileResult::Stopped;
    case conversion::RunOutcome::Refused:
    case conversion::RunOutcome::NoOutputName:
        return FileResult::Refused;
    case conversion::RunOutcome::Cancelled:
    case conversion::RunOutcome::Failed:
        return FileResult::Failed;
    }
    return FileResult::Failed;
}

std::string clockText(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

// What a channel batch writes of each input besides its channel files: the activity map
// (--waterfall) and the SigMF description (--annotate).
struct ChannelRunFiles {
    std::optional<std::string> activityMap;
    std::optional<std::string> annotations;
};

// Names them: the input's stem (as its channel files begin) in the -O folder or beside the
// input, followed by the option's value ("_karte.png": "rec.cu8" -> "rec_karte.png"), and "_2",
// "_3" ... before the extension where the name is taken: by such a file of an earlier input of
// the call, by an existing file recorded as made from another input, or by a file the call reads.
// So, as for the outputs (nameOutputs), never an input and never another input's file, and an
// input finds its own earlier ones again.
std::vector<ChannelRunFiles> nameChannelRunFiles(const std::vector<BatchInput>& inputs,
                                                 const CliOptions& options,
                                                 const CallInputs& callInputs) {
    std::vector<ChannelRunFiles> named(inputs.size());
    std::set<std::string> taken;
    auto name = [&](const BatchInput& input, const std::string& end) {
        const fs::path folder =
            options.outputDir ? fs::path(*options.outputDir) : fs::path(input.input).parent_path();
        const fs::path proposal = folder / (fs::path(input.input).stem().string() + end);
        auto key = [](const fs::path& path) {
            return fs::absolute(path).lexically_normal().string();
        };
        fs::path candidate = proposal;
        for (int counter = 2; taken.count(key(candidate)) != 0 ||
                              isTakenByAnother(candidate.string(), input.input, callInputs);
             ++counter) {
            candidate =
                proposal.parent_path() / (proposal.stem().string() + "_" + std::to_string(counter) +
                                          proposal.extension().string());
        }
        taken.insert(key(candidate));
        return candidate.string();
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i].listingError.empty()) {
            continue;
        }
        if (options.waterfall) {
            named[i].activityMap = name(inputs[i], *options.waterfall);
        }
        if (const auto& annotate = options.channelOptions.annotatePath) {
            // Without a value: <stem>.sigmf-meta, as for one input.
            named[i].annotations = name(inputs[i], annotate->empty() ? ".sigmf-meta" : *annotate);
        }
    }
    return named;
}

// Everything the workers and the printing thread share.
class Batch {
public:
    // `channels` empty: each input's one conversion; else each input's many-channel run, with
    // the files `channelRunFiles` names for each input.
    Batch(const CliOptions& options, std::vector<BatchInput> inputs, CallInputs callInputs,
          const std::string& decimalSeparator, std::vector<conversion::ChannelSpec> channels,
          std::vector<ChannelRunFiles> channelRunFiles)
        : options_(options), inputs_(std::move(inputs)), callInputs_(std::move(callInputs)),
          records_(inputs_.size()), settings_(settingsOf(options)),
          decimalSeparator_(decimalSeparator), channels_(std::move(channels)),
          channelRunFiles_(std::move(channelRunFiles)) {
        // No channel file takes the name of another file the call writes.
        if (options_.reportPath) {
            reservedPaths_.push_back(*options_.reportPath);
        }
        for (const ChannelRunFiles& files : channelRunFiles_) {
            for (const auto& path : {files.activityMap, files.annotations}) {
                if (path) {
                    reservedPaths_.push_back(*path);
                }
            }
        }
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            records_[i].input = inputs_[i].input;
            records_[i].output = inputs_[i].output;
            records_[i].inputBytes = inputs_[i].inputBytes;
            totalBytes_ += inputs_[i].inputBytes;
        }
    }

    // The report as it stands before the first input: every input not started, no exit status.
    // A call that is killed leaves this one, not the report of an earlier call.
    std::string writeFirstReport() const {
        return writeReport(*options_.reportPath, records_, options_, std::nullopt);
    }

    int run() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        cores_ = cores;
        const std::size_t workers =
            std::min<std::size_t>(static_cast<std::size_t>(options_.jobs.value_or(cores)),
                                  std::max<std::size_t>(1, inputs_.size()));
        workers_ = workers;
        inProgress_ = std::make_unique<std::atomic<std::uint64_t>[]>(workers);
        started_ = Clock::now();
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < workers; ++w) {
            inProgress_[w] = 0;
            threads.emplace_back([this, w] { work(w); });
        }
        printUntilDone(workers);
        for (auto& thread : threads) {
            thread.join();
        }
        return finish();
    }

private:
    void work(std::size_t worker) {
        for (;;) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= inputs_.size() || stopSignalReceived != 0) {
                break;
            }
            try {
                convertOne(index, inProgress_[worker]);
            } catch (const std::exception& error) {
                // Whatever one input's run throws is that input's failure; the others go on.
                records_[index].result = FileResult::Failed;
                records_[index].message =
                    "Die Umsetzung ist an einem internen Fehler gescheitert (" +
                    std::string(error.what()) + ").";
            }
            {
                // Together, so that the progress never counts the file twice or not at all.
                const std::lock_guard lock(mutex_);
                inProgress_[worker] = 0;
                doneBytes_ += inputs_[index].inputBytes;
                finished_.push_back(index);
            }
            changed_.notify_one();
        }
        {
            const std::lock_guard lock(mutex_);
            ++workersDone_;
        }
        changed_.notify_one();
    }

    void convertOne(std::size_t index, std::atomic<std::uint64_t>& bytesInProgress) {
        const BatchInput& input = inputs_[index];
        FileRecord& record = records_[index];
        if (!input.listingError.empty()) {
            record.result = FileResult::Failed;
            record.message = input.listingError;
            return;
        }
        if (!channels_.empty() || isAutoChannels(options_.channelOptions)) {
            receiveChannels(index, bytesInProgress);
            return;
        }
        // An explicit -o replaces, as it does without batch options.
        if (!input.output.empty() && !options_.output) {
            const OutputDecision decision =
                decideOutput(input.output, callInputs_, options_.overwrite);
            if (decision.action != OutputAction::Write) {
                record.result = decision.action == OutputAction::Skip ? FileResult::Skipped
                                                                      : FileResult::Refused;
                record.message = decision.message;
                return;
            }
        }
        for (const auto& picture : {input.waterfall, input.spectrogram}) {
            if (const auto other = picture ? callInputs_.inputAt(*picture) : std::nullopt) {
                record.result = FileResult::Refused;
                record.message = "Datei \"" + *picture + "\" kann nicht erstellt werden. " +
                                 "Die Bilddatei ist die Eingabe " + *other + " dieses Aufrufs.";
                return;
            }
        }
        conversion::ConversionRequest request = requestOf(options_, input.input);
        request.outputPath = input.output;
        request.pictures.waterfallPath = input.waterfall;
        request.pictures.spectrogramPath = input.spectrogram;
        request.decimalSeparator = decimalSeparator_;
        // With a file per core the cores are busy; a helper per file would only add handovers.
        request.usesHelperThread = workers_ < cores_;
        bool stopRequested = false;
        BatchHost host(stopRequested, bytesInProgress,
                       request.inputKind == conversion::InputKind::Signed8Iq
                           ? conversion::kBlockBytes8
                           : conversion::kBlockBytes16);
        const auto begin = Clock::now();
        // A new engine for every file: an engine's demodulator and filter memories carry over
        // from one run to the next, and each output must be the one its input gives alone.
        auto engine = std::make_unique<conversion::ConversionEngine>();
        const conversion::RunResult result =
            conversion::runConversion(*engine, request, settings_, host, stopRequested);
        record.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        record.result = resultOf(result.outcome);
        // An output that ended early stands under its partial name.
        record.output = result.isOutputPartial ? result.keptOutputPath : result.outputPath;
        record.rate = result.inputRate;
        record.frames = result.frames;
        record.clippedSamples = result.clippedSamples;
        record.outputSamples = result.outputSamples;
        record.kind = conversion::inputKindName(result.kind);
        record.message = host.messages();
        if (result.outcome == conversion::RunOutcome::Completed) {
            recordSource(result.outputPath, input.input);
        }
    }

    // One input's many-channel run. Its files carry the input's stem, so inputs do not collide.
    void receiveChannels(std::size_t index, std::atomic<std::uint64_t>& bytesInProgress) {
        const BatchInput& input = inputs_[index];
        FileRecord& record = records_[index];
        const std::string folder =
            options_.outputDir.value_or(fs::path(input.input).parent_path().string());
        // The batch's rule for an input done before: kept without -y, replaced with it.
        const std::vector<std::string> earlier = earlierChannelOutputs(folder, input.input);
        if (!earlier.empty() && !options_.overwrite) {
            record.result = FileResult::Skipped;
            record.output = earlier.front();
            record.message = "Ausgabe " + earlier.front() + " existiert bereits (-y ersetzt sie).";
            return;
        }
        // The map and the description follow the batch's rule for every output: an existing one
        // is kept without -y (the input skipped), and never an input or a link is replaced.
        const ChannelRunFiles& described = channelRunFiles_[index];
        for (const auto& path : {described.activityMap, described.annotations}) {
            const OutputDecision decision =
                path ? decideOutput(*path, callInputs_, options_.overwrite) : OutputDecision{};
            if (decision.action != OutputAction::Write) {
                record.result = decision.action == OutputAction::Skip ? FileResult::Skipped
                                                                      : FileResult::Refused;
                record.output = *path;
                record.message = decision.message;
                return;
            }
        }
        for (const std::string& path : earlier) {
            if (!callInputs_.inputAt(path)) {
                std::error_code error;
                fs::remove(path, error);
            }
        }
        conversion::MultiChannelRequest request;
        request.input = requestOf(options_, input.input);
        request.input.decimalSeparator = decimalSeparator_;
        request.activityMapPath = channelRunFiles_[index].activityMap;
        request.reservedPaths = reservedPaths_;
        // As for the single conversions: with a file per core a helper would only add handovers.
        request.input.usesHelperThread = workers_ < cores_;
        request.channels = channels_;
        if (isAutoChannels(options_.channelOptions)) {
            std::vector<std::string> notes; // channels found that cannot be received
            auto found = autoChannelsOf(options_, input.input, notes);
            if (const auto* problem = std::get_if<AutoChannelsProblem>(&found)) {
                record.result = FileResult::Refused;
                record.message = problem->message;
                return;
            }
            const auto& specs = std::get<std::vector<conversion::ChannelSpec>>(found);
            request.channels.insert(request.channels.end(), specs.begin(), specs.end());
        }
        request.squelch = squelchOf(options_.channelOptions);
        request.outputDirectory = options_.outputDir.value_or("");
        request.isShared = options_.channelOptions.isShared;
        if (options_.channelOptions.startTime) {
            request.start = recording_files::startTimeOfIsoText(*options_.channelOptions.startTime);
        }
        bool stopRequested = false;
        BatchHost host(stopRequested, bytesInProgress,
                       request.input.inputKind == conversion::InputKind::Signed8Iq
                           ? conversion::kBlockBytes8
                           : conversion::kBlockBytes16);
        const auto begin = Clock::now();
        const conversion::MultiChannelResult result =
            conversion::runChannels(request, settings_, host, stopRequested);
        record.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        record.result = resultOf(result.outcome);
        std::string files;
        for (const std::string& file : result.files) {
            files += (files.empty() ? "" : ", ") + file;
        }
        record.output = files;
        record.rate = result.inputRate;
        record.frames = result.frames;
        record.clippedSamples = result.clippedSamples;
        record.outputSamples = result.outputSamples;
        record.kind = conversion::inputKindName(result.kind);
        record.message = host.messages();
        record.channelRun = conversion::channelRunRecord(result);
        describeChannelRun(index, request.input, result);
    }

    // The input's SigMF description and activity map, as the single channel run writes them,
    // after a run that heard something (completed, stopped, or failed after planning); each
    // listed in its record ("annotations", "waterfall": the path, null when not written). A file
    // that cannot be written fails an input that was completed, with the reason as its message.
    void describeChannelRun(std::size_t index, const conversion::ConversionRequest& request,
                            const conversion::MultiChannelResult& result) {
        FileRecord& record = records_[index];
        const ChannelRunFiles& described = channelRunFiles_[index];
        const bool hasRun =
            result.outcome == conversion::RunOutcome::Completed ||
            result.outcome == conversion::RunOutcome::Stopped ||
            (result.outcome == conversion::RunOutcome::Failed && !result.channels.empty());
        auto take = [&](const std::optional<std::string>& path, const char* key, auto write) {
            if (!path) {
                return;
            }
            record.channelRun[key] = nullptr;
            if (!hasRun) {
                return;
            }
            const std::string problem = write(*path);
            if (!problem.empty()) {
                record.message += (record.message.empty() ? "" : "\n") + problem;
                if (record.result == FileResult::Completed) {
                    record.result = FileResult::Failed; // a stopped run stays stopped
                }
                return;
            }
            record.channelRun[key] = reportText(*path);
            recordSource(*path, request.inputPath);
        };
        take(described.annotations, "annotations", [&](const std::string& path) {
            return conversion::writeAnnotations(path, request.inputPath, result);
        });
        take(described.activityMap, "waterfall",
             [&](const std::string& path) { return conversion::writeActivityMap(path, result); });
    }

    // The one thread that prints: a line per finished file as it finishes and, on a terminal,
    // the overall progress.
    void printUntilDone(std::size_t workers) {
        const bool showProgress = !options_.quiet && ::isatty(STDERR_FILENO) != 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait_for(lock, std::chrono::milliseconds(500),
                              [&] { return !finished_.empty() || workersDone_ == workers; });
            while (!finished_.empty()) {
                const std::size_t index = finished_.front();
                finished_.pop_front();
                ++filesDone_;
                lock.unlock();
                if (showProgress) {
                    std::cerr << "\r\033[K" << std::flush;
                }
                printRecord(records_[index]);
                lock.lock();
            }
            if (workersDone_ == workers) {
                break;
            }
            if (showProgress) {
                std::uint64_t done = doneBytes_;
                for (std::size_t w = 0; w < workers; ++w) {
                    done += inProgress_[w].load(std::memory_order_relaxed);
                }
                // A file's last block may count more than its rest: never show a step back.
                shownBytes_ = std::max(shownBytes_, std::min(done, totalBytes_));
                lock.unlock();
                printProgress(shownBytes_);
                lock.lock();
            }
        }
        if (showProgress) {
            std::cerr << "\r\033[K" << std::flush;
        }
    }

    void printProgress(std::uint64_t done) const {
        const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
        const std::string remaining =
            done > 0 ? clockText(elapsed * static_cast<double>(totalBytes_ - done) /
                                 static_cast<double>(done))
                     : "--:--:--";
        char text[160];
        std::snprintf(text, sizeof text, "%zu von %zu Dateien, %.1f von %.1f MB, Restzeit: %s",
                      filesDone_, inputs_.size(), static_cast<double>(done) / 1e6,
                      static_cast<double>(totalBytes_) / 1e6, remaining.c_str());
        std::cerr << '\r' << text << "\033[K" << std::flush;
    }

    void printRecord(const FileRecord& record) const {
        if (!options_.quiet) {
            std::cout << terminalSafe(fileLine(record)) << std::endl;
        }
        for (std::size_t at = 0; at < record.message.size();) {
            const std::size_t end = std::min(record.message.find('\n', at), record.message.size());
            std::cerr << "quarnel-cli: " << terminalSafe(record.input) << ": "
                      << terminalSafe(record.message.substr(at, end - at)) << std::endl;
            at = end + 1;
        }
        if (record.clippedSamples > 0) {
            std::cerr << "quarnel-cli: " << terminalSafe(record.input) << ": "
                      << clippingNote(record.clippedSamples, record.outputSamples) << std::endl;
        }
    }

    int finish() {
        // Inputs whose turn never came, after a stop signal.
        for (auto& record : records_) {
            if (record.result == FileResult::NotStarted && record.message.empty()) {
                record.message = "nicht begonnen: die Stapelverarbeitung wurde abgebrochen.";
            }
        }
        int exitStatus = 0;
        std::size_t completed = 0;
        std::size_t skipped = 0;
        std::size_t failed = 0;
        for (const auto& record : records_) {
            switch (record.result) {
            case FileResult::Completed:
                ++completed;
                break;
            case FileResult::Skipped:
                ++skipped;
                break;
            case FileResult::Refused:
            case FileResult::Failed:
                ++failed;
                exitStatus = 1;
                break;
            case FileResult::Stopped:
            case FileResult::NotStarted:
                break;
            }
        }
        if (stopSignalReceived != 0) {
            exitStatus = 130;
        }
        if (!options_.quiet) {
            std::cout << records_.size() << " Eingaben: " << completed << " fertig, " << skipped
                      << " übersprungen, " << failed << " fehlgeschlagen"
                      << (exitStatus == 130 ? ", abgebrochen" : "") << std::endl;
        }
        if (options_.reportPath) {
            const std::string error =
                writeReport(*options_.reportPath, records_, options_, exitStatus);
            if (!error.empty()) {
                std::cerr << "quarnel-cli: " << terminalSafe(error) << std::endl;
                return exitStatus == 0 ? 1 : exitStatus;
            }
        }
        return exitStatus;
    }

    const CliOptions& options_;
    const std::vector<BatchInput> inputs_;
    const CallInputs callInputs_;
    std::vector<FileRecord> records_; // each written by the worker that converts it
    const conversion::Settings settings_;
    const std::string decimalSeparator_;
    const std::vector<conversion::ChannelSpec> channels_;
    const std::vector<ChannelRunFiles> channelRunFiles_; // by input; empty without channels
    std::vector<std::string> reservedPaths_;             // the call's files beside the channels
    std::atomic<std::size_t> next_{0};
    std::unique_ptr<std::atomic<std::uint64_t>[]> inProgress_; // bytes of each worker's file
    std::uint64_t totalBytes_ = 0;
    Clock::time_point started_;
    std::size_t workers_ = 1;
    std::size_t cores_ = 1;

    std::mutex mutex_; // guards the fields below
    std::condition_variable changed_;
    std::deque<std::size_t> finished_;
    std::size_t workersDone_ = 0;
    std::uint64_t doneBytes_ = 0;
    std::size_t filesDone_ = 0;
    std::uint64_t shownBytes_ = 0;
};

// The options a batch of many-channel runs cannot take; the message, or nothing.
std::optional<std::string> channelBatchProblem(const CliOptions& options) {
    if (const auto problem = channelOptionProblem(options)) {
        return problem;
    }
    // Each input's map and description are named after it: the value is a name's end.
    for (const auto& [option, value] :
         {std::pair{"--waterfall", options.waterfall},
          std::pair{"--annotate", options.channelOptions.annotatePath}}) {
        const bool isEmptyMap = value == options.waterfall && value && value->empty();
        if (value && (isEmptyMap || value->find('/') != std::string::npos)) {
            return std::string(option) +
                   ": mehrere Eingaben: der Wert ist das Ende des Namens jeder Eingabe (z. B. "
                   "_karte.png, .sigmf-meta) und enthält kein /";
        }
    }
    if (options.waterfall && options.waterfall == options.channelOptions.annotatePath) {
        return "--annotate: Wasserfall und SigMF-Beschreibung wären dieselbe Datei";
    }
    return std::nullopt;
}

} // namespace

int runBatch(const CliOptions& options, const std::string& decimalSeparator) {
    std::vector<conversion::ChannelSpec> channels;
    if (options.channelOptions.hasChannels()) {
        // What holds for every input is checked once, before any input is read.
        if (const auto problem = channelBatchProblem(options)) {
            std::cerr << "quarnel-cli: " << terminalSafe(*problem) << std::endl;
            return 2;
        }
        auto specs = channelsOf(options.channelOptions);
        if (auto* problem = std::get_if<conversion::ChannelProblem>(&specs)) {
            std::cerr << "quarnel-cli: " << terminalSafe(problem->message) << std::endl;
            return 2;
        }
        channels = std::get<std::vector<conversion::ChannelSpec>>(std::move(specs));
    }
    std::vector<BatchInput> inputs = collectInputs(options);
    if (inputs.empty()) {
        std::cerr << "quarnel-cli: keine Aufnahmen gefunden." << std::endl;
        return 1;
    }
    CallInputs callInputs;
    for (const auto& input : inputs) {
        if (input.listingError.empty()) {
            callInputs.add(input.input);
        }
    }
    if (options.channelOptions.channelsFile) {
        callInputs.addRead(*options.channelOptions.channelsFile);
    }
    nameOutputs(inputs, options, settingsOf(options), callInputs);
    std::vector<ChannelRunFiles> channelRunFiles;
    if (!channels.empty() || isAutoChannels(options.channelOptions)) {
        channelRunFiles = nameChannelRunFiles(inputs, options, callInputs);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            inputs[i].waterfall = channelRunFiles[i].activityMap; // not the conversion's picture
        }
    }
    // The report is the call's last word: a path it cannot be written to is a usage error before
    // anything is created.
    if (options.reportPath) {
        std::vector<std::string> written;
        for (const auto& input : inputs) {
            written.push_back(input.output);
            written.push_back(input.waterfall.value_or(""));
            written.push_back(input.spectrogram.value_or(""));
        }
        for (const auto& files : channelRunFiles) {
            written.push_back(files.annotations.value_or(""));
        }
        if (const auto message =
                checkReportPath(*options.reportPath, callInputs, written, options.outputDir)) {
            std::cerr << "quarnel-cli: " << terminalSafe(*message) << std::endl;
            return 2;
        }
    }
    if (options.outputDir) {
        std::error_code error;
        fs::create_directories(*options.outputDir, error);
        if (error) {
            std::cerr << "quarnel-cli: " << terminalSafe(*options.outputDir)
                      << ": Ordner kann nicht erstellt werden. "
                      << conversion::systemReason(error.value()) << std::endl;
            return 1;
        }
    }
    Batch batch(options, std::move(inputs), std::move(callInputs), decimalSeparator,
                std::move(channels), std::move(channelRunFiles));
    if (options.reportPath) {
        if (const std::string error = batch.writeFirstReport(); !error.empty()) {
            std::cerr << "quarnel-cli: " << terminalSafe(error) << std::endl;
            return 2;
        }
    }
    return batch.run();
}

} // namespace quarnel::cli
