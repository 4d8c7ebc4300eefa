// A run's output plan: the name proposed for it, the format chosen (WAV or bare samples), the
// rate and the tuned path it is written with, its header (RIFF or RF64, with the rate as it
// stands), and the checks that refuse an output that would be wrong before it exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/conversion_request.h"
#include "conversion/run_failure.h"
#include "conversion/run_input.h"
#include "conversion/run_outcome.h"
#include "conversion/settings.h"
#include "conversion/tuning.h"
#include "recording_files/output_naming.h"

namespace quarnel::conversion {

class OutputPlan {
public:
    // The output's format (mode, filter, decimation) is taken from `settings` now, at the run's
    // start; the tuning and the live mode are read where they are used.
    OutputPlan(const Settings& settings, RunFailure& failure, const RunInput& input)
        : settings_(settings), format_(formatOf(settings)), failure_(failure), input_(input) {}

    // The proposal step: updates the save dialog's memory; returns nameHasRateTag.
    // `openDialogEntry` is the open dialog's entry the input came through.
    bool propose(int openDialogEntry, recording_files::SaveDialogState& saveDialog);
    bool isProposed() const { return isProposed_; }

    // Everything that could make the output wrong is refused before the output exists.
    std::optional<RunOutcome> choose(const std::string& path, OutputFormat format,
                                     bool isOutputStream = false);

    const std::string& path() const { return outputPath_; }
    bool isWav() const { return isWavOutput_; }
    bool isStream() const { return isOutputStream_; }
    const OutputFormatSettings& format() const { return format_; }
    const std::optional<TuningPlan>& tuning() const { return tuning_; }
    // The rate the run uses, as chosen; 0 before the output is chosen.
    std::uint64_t inputRate() const { return inputRate_; }
    std::uint64_t headerBytes() const { return headerBytes_; }
    // The most sample bytes a RIFF header's 32-bit sizes hold; 0: no limit (RF64).
    std::uint64_t limitBytes() const { return outputLimitBytes_; }

    // The header for sampleBytes of samples, with the rate as it stands now.
    std::vector<std::uint8_t> header(std::uint64_t sampleBytes) const;
    // The output rate for an input rate of `inputRate`; empty for a mode that has none.
    std::optional<std::uint32_t> outputRateNow(std::uint64_t inputRate) const;
    // Output samples the whole input gives with the settings as they are now.
    std::uint64_t expectedOutputSamples() const;

private:
    std::optional<RunOutcome> chooseRate();
    std::optional<RunOutcome> planTuned();
    std::optional<RunOutcome> planWavSizes();
    std::optional<RunOutcome> checkNotInput();
    std::vector<std::uint8_t> headerOf(std::uint64_t sampleBytes, std::uint64_t rate = 0) const;

    const Settings& settings_;
    const OutputFormatSettings format_; // taken at the run's start
    RunFailure& failure_;
    const RunInput& input_;
    std::string outputPath_;
    bool isProposed_ = false;
    bool isWavOutput_ = false;
    bool isOutputStream_ = false;
    bool isRf64Output_ = false;
    std::uint64_t inputRate_ = 0;
    std::uint64_t headerBytes_ = 0;
    std::uint64_t outputLimitBytes_ = 0;
    std::optional<TuningPlan> tuning_; // the tuned path of this run, planned with the output
};

} // namespace quarnel::conversion
