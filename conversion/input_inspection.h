// Inspection of an opened input: a WAV input's header is read and checked, a header-less input
// is sized. The result says what the information labels show, how the block loop walks the
// input, and what the output header and name are built from; or why the input is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "conversion/conversion_request.h"
#include "conversion/file_streams.h"
#include "conversion/run_host.h"
#include "recording_files/recording_kind.h"
#include "recording_files/riff_chunks.h"
#include "recording_files/sample_format.h"
#include "recording_files/wav_input_header.h"

namespace quarnel::conversion {

// complex16s sizes are signed 32-bit numbers: a file up to here is inspected the way it always
// was, a larger one through the recording readers, which take any size.
inline constexpr std::int64_t kMaxSigned8Bytes = 2147483647;

struct InputInspection {
    InputKind kind = InputKind::Wav;
    // The information labels, in the order they are set.
    std::vector<std::pair<InputLine, std::string>> labels;
    std::optional<recording_files::WavInputHeader> wavHeader; // WAV input only
    std::uint64_t inputRate = 0;       // from the WAV header; header-less input: from its rate text
    std::uint64_t dataOffset = 0;      // first sample byte
    std::int64_t sampleDataBytes = 0;  // as the header declares them (header-less: the file size)
    std::int64_t presentDataBytes = 0; // of those, the bytes the file really holds
    std::uint64_t inputFrames = 0;     // complex samples present
    std::int32_t fullBlockCount = 0;   // full blocks
    std::int32_t restBlockBytes = 0;   // bytes after the full blocks
    std::uint32_t Complex16sFileSize = 0;
    std::int64_t remainingBlocksAtStart = 0; // start of the remaining-time estimate's counter
    bool isStream = false;                   // read until it ends; sizes and block counts stay 0
    // The recording's centre frequency in Hz and its start time ("YYYY-MM-DD HH:MM:SS[.fff]
    // UTC") as its metadata (or --centre) state them: for tuning to an absolute frequency and
    // for the pictures' axes.
    std::optional<double> centreFrequencyHz;
    std::optional<std::string> startTime;

    // Set for every input read through the recording readers (the new kinds, and WAV layouts
    // the 16-bit reader never read right): the block loop reads these spans' frames and
    // unpacks them by this layout; the output header carries `keptChunks`.
    std::optional<recording_files::FrameLayout> frameLayout;
    std::vector<recording_files::DataSpan> dataSpans;
    std::vector<recording_files::MetadataChunk> keptChunks;
    std::vector<std::string> notes; // for the user, before the conversion starts
};

struct InputRefusal {
    std::string message;
    // true: shown at once and the stop request set (a refused WAV header); false: shown after
    // the run has returned to idle, as the platform's messages are.
    bool isShownAtOnce = false;
    std::vector<std::pair<InputLine, std::string>> labels; // set before the refusal
    std::string path; // the file the refusal is about; empty: the input itself
};

// Wraps an open input as random-access bytes for the recording readers.
class InputByteSource final : public recording_files::ByteSource {
public:
    explicit InputByteSource(InputStream& input) : input_(input) {}
    std::uint64_t size() const override { return static_cast<std::uint64_t>(input_.size()); }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        // A stream cannot seek: the span reader asks for its bytes in order, so it reads on.
        if (!input_.isRegularFile()) {
            return input_.read(buffer, bytes);
        }
        return input_.seek(offset) ? input_.read(buffer, bytes) : 0;
    }
    int error() const override { return input_.error(); }

private:
    InputStream& input_;
};

// What the recording readers need besides the file: the request's choices.
// The command line's words for where a missing rate is given.
inline constexpr const char* kRateOptionHint = "sie wird mit --rate angegeben.";

struct RecordingChoices {
    std::string path;                // as the user named it (for messages and name patterns)
    InputKind kind = InputKind::Wav; // Wav, Complex16s (past 2 GiB), Cu8, Cs8, Cs16, Cf32, Sigmf
    bool isAnyWavFormat = false;
    unsigned iqPair = 0;
    std::string rateText;
    RateTextUse rateTextUse = RateTextUse::Fallback;
    // How the user names a rate the recording does not: the end of the refusal without one.
    std::string rateHint = kRateOptionHint;
    std::optional<std::uint64_t> centreHz;
    std::string decimalSeparator = ",";
    // SigMF: the meta file's text (the input stream is the data file).
    std::string sigmfMetaText;
    // A 16-bit WAV cut off (its data size runs past the end of the file): the window converts
    // what is there and then fails the run with its own message; the command line notes it
    // when the recording is read and completes, as it does for every other layout.
    bool isCutRecordingAFailure = false;
};

// Reads or sizes the input, which is positioned at its start; on acceptance it is left at its
// first sample byte.
std::variant<InputInspection, InputRefusal> inspectInput(InputStream& input, InputKind kind,
                                                         const std::string& decimalSeparator);

// The request's kind for a kind the recording readers found.
InputKind inputKindOf(recording_files::RecordingKind kind);

// What stops a recording before its inspection: the file concerned and the German reason.
struct RecordingProblem {
    std::string path;
    std::string message;
};

// The kind of an "auto" input from its first bytes and its name; the input is left at its start.
// A problem when neither tells, or when the first bytes cannot be read (input.error() set).
std::variant<InputKind, RecordingProblem> detectInputKind(InputStream& input,
                                                          const std::string& path);

// The SigMF description that belongs to `path` (its .sigmf-meta, .sigmf-data or their stem);
// a problem when the data file or the description is missing, unreadable or too large.
std::variant<std::string, RecordingProblem> readSigmfDescription(const std::string& path);

// Why a recording could not be opened: the file concerned and the German message. A failure
// when the file could not be opened or read; else the recording is refused (its description
// is missing or its kind unknown).
struct OpeningProblem {
    std::string path;
    std::string message;
    bool isFailure = false;
};

// The one way a recording file is opened, for the single run, the channels and the waterfall:
// `choices.path` into `input`, as `choices.kind` says. An "auto" kind named .sigmf-* is SigMF;
// a SigMF recording opens its data file, with its description read into
// choices.sigmfMetaText; an "auto" kind is settled from the first bytes and the name into
// choices.kind. Empty when open, `input` then at its start.
std::optional<OpeningProblem> openRecording(InputStream& input, RecordingChoices& choices);

// Inspects a recording opened by openRecording as its kind: the header-less 16-bit input and
// complex16s up to kMaxSigned8Bytes as they always were (inspectInput; complex16s takes its
// rate from the rate text), everything else through the recording readers (inspectRecording).
// A read error is left in input.error().
std::variant<InputInspection, InputRefusal> inspectOpenedRecording(InputStream& input,
                                                                   RecordingChoices choices);

// A header-less input of unknown length (standard input): what it is, not how long.
InputInspection inspectStream(InputKind kind);
// The same for the kinds the recording readers read (cu8, cf32, ...): their rate from the
// choices' rate text (refused as for a file without one), the frames from one endless span.
std::variant<InputInspection, InputRefusal> inspectRawStream(const RecordingChoices& choices);
// Inspects `input` (positioned anywhere) as the recording `choices` describe. A WAV the
// 16-bit reader reads right on its own (one data chunk where it finds it, a size other than
// 0) goes the old way, byte for byte as always; everything else through the chunk walker,
// the format description and the metadata readers.
std::variant<InputInspection, InputRefusal> inspectRecording(InputStream& input,
                                                             const RecordingChoices& choices);

} // namespace quarnel::conversion
