/*
 * Turns an opened input into an InputInspection (information lines, block and byte counts, frame
 * layout, centre and start time) or an InputRefusal. openRecording runs first: it settles an Auto
 * or SigMF kind, reads a SigMF description into choices.sigmfMetaText and opens the file that
 * holds the samples. inspectOpenedRecording then sends raw 16-bit input, and signed 8-bit input up
 * to kMaxSigned8Bytes, to the fixed readers behind inspectInput. Everything else goes to
 * inspectRecording, which walks WAV chunks, parses the SigMF description or treats the file as
 * headerless raw. These recording paths share resolveRate for the rate, describeRecording for
 * lines and counts, and takeMetadata for the chunk line; streams get an inspection with no size.
 */
#include "conversion/input_inspection.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "conversion/conversion_engine.h"
#include "conversion/number_format.h"
#include "recording_files/hertz_text.h"
#include "recording_files/recording_kind.h"
#include "recording_files/recording_metadata.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::conversion {

namespace {

using recording_files::WavInputHeader;

// Counts everything from the byte size. Each complex sample is two bytes, so 10000 bytes give 5000
// frames; full blocks and the remainder come from kBlockBytes8.
std::variant<InputInspection, InputRefusal> inspectSigned8(InputStream& input) {
    const std::int64_t fileSize = input.size();
    std::vector<std::pair<InputLine, std::string>> labels;
    // The rate label is filled in by the caller, which knows the rate text.
    labels.emplace_back(InputLine::Length, std::to_string(fileSize));
    // The refusal keeps the Length label already made, so the size can still be shown next to the
    // message.
    if (fileSize > kMaxSigned8Bytes) {
        std::string message = "'";
        message += std::to_string(fileSize);
        message += "' ist kein gültiger Integerwert";
        return InputRefusal{std::move(message), false, std::move(labels), {}};
    }
    InputInspection result;
    result.kind = InputKind::Signed8Iq;
    result.labels = std::move(labels);
    result.labels.emplace_back(InputLine::Format, "Cpx 2x 8bit");
    // Reached only after the size check above.
    result.Complex16sFileSize = static_cast<std::uint32_t>(fileSize);
    result.fullBlockCount = static_cast<std::int32_t>(fileSize / kBlockBytes8);
    result.restBlockBytes = static_cast<std::int32_t>(fileSize % kBlockBytes8);
    result.sampleDataBytes = fileSize;
    result.presentDataBytes = fileSize;
    result.inputFrames = static_cast<std::uint64_t>(fileSize) / 2;
    // Counts one value per byte, then adds one for a partial block; the 16-bit reader below halves
    // the size first.
    result.remainingBlocksAtStart = fileSize / kBlockValues + 1;
    return result;
}

// Reads the header from the stream's current position, so callers that moved the stream seek to 0
// first. The Chunk line starts empty and is filled only when takeMetadata runs later.
std::variant<InputInspection, InputRefusal> inspectWav(InputStream& input,
                                                       const std::string& decimalSeparator) {
    std::vector<std::uint8_t> start(recording_files::kWavHeaderProbeBytes);
    // Keeps only the bytes actually read, so a file shorter than the probe hands the parser just
    // what it has.
    start.resize(input.read(start.data(), start.size()));
    auto parsed = recording_files::readWavInputHeader(start);
    if (auto* refusal = std::get_if<recording_files::WavRefusal>(&parsed)) {
        return InputRefusal{refusal->message, true, {}, {}};
    }
    InputInspection result;
    result.kind = InputKind::Wav;
    result.wavHeader = std::get<WavInputHeader>(std::move(parsed));
    const WavInputHeader& header = *result.wavHeader;
    result.labels.emplace_back(InputLine::Format, recording_files::wavetypLabel(header));
    result.labels.emplace_back(InputLine::Chunk, "");
    // The block counts follow the declared data length, not the bytes present; presentDataBytes
    // below is the clamped figure.
    result.fullBlockCount = static_cast<std::int32_t>(header.waveblocklength / kBlockBytes16);
    result.restBlockBytes = static_cast<std::int32_t>(header.waveblocklength % kBlockBytes16);
    result.labels.emplace_back(InputLine::SampleRate, recording_files::samplerateLabel(header));
    result.labels.emplace_back(InputLine::Length, recording_files::waveLengthLabel(header));
    result.labels.emplace_back(
        InputLine::Duration,
        "Länge: " + formatFixed(recording_files::durationSeconds(header), 8, 3, decimalSeparator) +
            " Sek.");
    result.dataOffset = header.headerBytes();
    result.inputRate = header.samplerate;
    result.sampleDataBytes = header.waveblocklength;
    // A recording cut off (or whose size field was never filled in) declares more than the
    // file holds: what is there is converted, and the user is told.
    result.presentDataBytes = std::clamp<std::int64_t>(
        input.size() - static_cast<std::int64_t>(header.headerBytes()), 0, header.waveblocklength);
    result.inputFrames = static_cast<std::uint64_t>(result.presentDataBytes) / 4;
    // The estimate's counter subtracts the header's bytes from a count of 16-bit values, so it
    // counts headerBytes / 2 values too few. A header the reader accepts is shorter than one
    // block, so the counter is at most one block short: the display reaches "00:00:00" up to
    // one block early, and the count of what is converted does not depend on it.
    result.remainingBlocksAtStart =
        (input.size() / 2 - static_cast<std::int64_t>(header.headerBytes())) / kBlockValues + 1;
    // Leaves the stream at the first sample byte for the conversion's reads.
    input.seek(header.headerBytes());
    return result;
}

// Every byte is sample data here. For 4096 bytes: 1024 frames, 2048 16-bit values for the
// remaining-block counter, and full blocks from kBlockBytes16.
InputInspection inspectRaw16(InputStream& input) {
    // No header: the block counts come from the file's size.
    const std::int64_t fileSize = input.size();
    InputInspection result;
    result.kind = InputKind::Raw16;
    result.fullBlockCount = static_cast<std::int32_t>(fileSize / kBlockBytes16);
    result.restBlockBytes = static_cast<std::int32_t>(fileSize % kBlockBytes16);
    result.sampleDataBytes = fileSize;
    result.presentDataBytes = fileSize;
    result.inputFrames = static_cast<std::uint64_t>(fileSize) / 4;
    result.remainingBlocksAtStart = fileSize / 2 / kBlockValues + 1;
    return result;
}

namespace rf = recording_files;

std::string aboutFile(const std::string& path, const std::string& reason) {
    return "Datei " + path + ": " + reason;
}

// A refusal shown after the return to idle, as the platform's messages are.
InputRefusal refusedFile(const std::string& path, const std::string& reason) {
    return InputRefusal{aboutFile(path, reason), false, {}, path};
}

// The rate of a recording: the request's text where it overrides, else what the recording
// names, else the request's text where it serves as a fallback. Empty with `refusal` set when
// there is none or the text is no valid rate.
std::optional<std::uint64_t> resolveRate(std::optional<std::uint64_t> named,
                                         const RecordingChoices& choices,
                                         std::vector<std::string>& notes, std::string& refusal) {
    // The text is used always under Override, and under Fallback only when the recording names no
    // rate. Example: the header says 2000000 and the mode is Fallback, so the header wins; under
    // Override with text 1000000, 1000000 is returned and a note tells of the change.
    const bool isTextUsed = choices.rateTextUse == RateTextUse::Override ||
                            (!named && choices.rateTextUse == RateTextUse::Fallback);
    if (!isTextUsed) {
        // With no text to use and no named rate, the hint from the choices tells the user how to
        // give one.
        if (!named) {
            refusal = "die Samplerate ist unbekannt (weder im Header noch im Dateinamen); " +
                      choices.rateHint;
        }
        return named;
    }
    // An unreadable rate text refuses the run with the parser's own message, even when the
    // recording names a rate.
    const auto rate = rf::readSampleRate(choices.rateText);
    if (const auto* rateRefusal = std::get_if<rf::RateRefusal>(&rate)) {
        refusal = rateRefusal->message;
        return std::nullopt;
    }
    const std::uint64_t given = std::get<std::uint64_t>(rate);
    // A note only when both exist and differ; equal values pass silently.
    if (named && *named != given) {
        notes.push_back("Hinweis: Datei " + choices.path + ": Samplerate " + std::to_string(given) +
                        " Hz aus --rate statt " + std::to_string(*named) + " Hz aus der Aufnahme.");
    }
    return given;
}

// "Mittenfrequenz: 100 MHz, Start: 2020-01-01 12:00:00 UTC": the chunk line, empty when the
// recording says neither.
std::string metadataText(const rf::RecordingMetadata& metadata) {
    std::string text;
    // A part is added only when the recording states it; the separator at 317 appears only when
    // both parts are present.
    if (metadata.centreHz) {
        text = "Mittenfrequenz: " + rf::centreFrequencyText(*metadata.centreHz);
    }
    if (metadata.startTime) {
        if (!text.empty()) {
            text += ", ";
        }
        text += "Start: " + *metadata.startTime;
    }
    return text;
}

// The centre and start time for tuning and the pictures; the chunk line names them.
void takeMetadata(InputInspection& result, const rf::RecordingMetadata& metadata) {
    if (metadata.centreHz) {
        result.centreFrequencyHz = static_cast<double>(*metadata.centreHz);
    }
    // Assigned even when empty, so the result's start time always matches this metadata.
    result.startTime = metadata.startTime;
    // Only a Chunk line is rewritten. Inspections without one, such as the raw 16-bit and signed
    // 8-bit ones, keep no chunk text.
    for (auto& [label, text] : result.labels) {
        if (label == InputLine::Chunk) {
            text = metadataText(metadata);
        }
    }
}

// The information lines and block counts of a recording read through the readers.
InputInspection describeRecording(InputKind kind, const std::string& kindText,
                                  const rf::FrameLayout& layout, std::vector<rf::DataSpan> spans,
                                  std::uint64_t rate, const rf::RecordingMetadata& metadata,
                                  const std::string& decimalSeparator) {
    // Needs at least one information line per kind: Format, Chunk, SampleRate, Length and Duration
    // are appended in that order, and takeMetadata then fills the Chunk line.
    InputInspection result;
    result.kind = kind;
    std::uint64_t dataBytes = 0;
    for (const rf::DataSpan& span : spans) {
        dataBytes += span.bytes;
    }
    const std::uint64_t frameBytes = layout.bytesPerFrame();
    std::string typeText = kindText + ", " + rf::sampleFormatName(layout.format);
    // Multi-channel layouts name the pair shown as 1-based: channels 4 with iqPair 1 reads
    // "I/Q-Paar 2 von 2".
    if (layout.channels > 2) {
        typeText += ", I/Q-Paar " + std::to_string(layout.iqPair + 1) + " von " +
                    std::to_string(layout.channels / 2);
    }
    // Bytes past the last whole frame are dropped: 10 bytes with 4-byte frames give 2 frames.
    result.inputFrames = dataBytes / frameBytes;
    result.labels.emplace_back(InputLine::Format, typeText);
    result.labels.emplace_back(InputLine::Chunk, "");
    result.labels.emplace_back(InputLine::SampleRate,
                               "Samplerate: " + std::to_string(rate) + " Hz");
    result.labels.emplace_back(InputLine::Length, std::to_string(result.inputFrames) + " Samples");
    result.labels.emplace_back(
        InputLine::Duration,
        "Länge: " +
            formatFixed(static_cast<double>(result.inputFrames) / static_cast<double>(rate), 8, 3,
                        decimalSeparator) +
            " Sek.");
    result.inputRate = rate;
    // The first span's offset is where reading starts; an empty file has no spans, and 0 is used.
    result.dataOffset = spans.empty() ? 0 : spans.front().offset;
    result.sampleDataBytes = static_cast<std::int64_t>(dataBytes);
    result.presentDataBytes = result.sampleDataBytes;
    result.fullBlockCount = static_cast<std::int32_t>(result.inputFrames / kBlockFrames);
    // Counted from whole frames, so bytes of a trailing partial frame are not in the rest block.
    result.restBlockBytes =
        static_cast<std::int32_t>(result.inputFrames % kBlockFrames * frameBytes);
    result.remainingBlocksAtStart = result.fullBlockCount + 1;
    result.frameLayout = layout;
    result.dataSpans = std::move(spans);
    // Must follow the labels above, since it writes into the Chunk line added at 356.
    takeMetadata(result, metadata);
    return result;
}

// The 16-bit stereo PCM reader's checks, in its order and with its texts, on the walked format.
std::optional<std::string> sixteenBitRefusal(const rf::WavFormatFields& fields) {
    // The first failing check decides the message: channel count, then format tag 1 (PCM), then 16
    // bits, then a nonzero rate.
    if (fields.channels != 2) {
        return "die erkannte Kanalzahl " + std::to_string(fields.channels) +
               " des Wavefiles passt nicht !";
    }
    if (fields.formatTag != 1) {
        return std::string("das Waveformat muss PCM sein ! ");
    }
    if (fields.bitsPerSample != 16) {
        return "BitsperSample = " + std::to_string(fields.bitsPerSample) +
               "es können nur 16 Bits verarbeitet werden ! ";
    }
    if (fields.sampleRate == 0) {
        return std::string("die Samplerate 0 des Wavefiles ist ungültig !");
    }
    return std::nullopt;
}

std::variant<InputInspection, InputRefusal> inspectWalkedWav(InputStream& input,
                                                             const RecordingChoices& choices) {
    // Both readers judge the same file. The chunk walk moves the stream, so it is rewound before
    // the old header reader's probe is read from the start.
    InputByteSource source(input);
    auto walked = rf::walkRiffChunks(source, choices.path);
    std::vector<std::uint8_t> start(rf::kWavHeaderProbeBytes);
    input.seek(0);
    start.resize(input.read(start.data(), start.size()));
    const auto old = rf::readWavInputHeader(start);
    if (auto* refusal = std::get_if<rf::RiffRefusal>(&walked)) {
        // When the walker marks its refusal as legacy, the old reader's message is preferred if
        // that reader refused too, else the walker's message is used.
        if (refusal->isLegacyText) {
            // Refused by both readers: the words users have always read, first check first.
            const auto* oldRefusal = std::get_if<rf::WavRefusal>(&old);
            return InputRefusal{oldRefusal ? oldRefusal->message : refusal->message, true, {}, {}};
        }
        // Other walker refusals are shown with the file's path.
        return refusedFile(choices.path, refusal->message);
    }
    rf::RiffLayout layout = std::get<rf::RiffLayout>(std::move(walked));
    rf::RecordingMetadata metadata;
    // Metadata comes from "auxi" chunks first, then from the file name through fillMissing; a
    // --centre value then replaces whatever centre either gave.
    for (const rf::MetadataChunk& chunk : layout.metadata) {
        if (std::string(chunk.tag.data(), 4) == "auxi") {
            if (const auto auxi = rf::parseAuxiChunk(chunk.body)) {
                metadata.fillMissing(*auxi);
            }
        }
    }
    metadata.fillMissing(rf::metadataFromFileName(choices.path));
    if (choices.centreHz) {
        metadata.centreHz = choices.centreHz;
    }

    // The layouts the 16-bit reader has always read right stay exactly as they were: one
    // data chunk, where its search finds the tag, with a size filled in (and no rate given to
    // replace the header's, which that reader never took, nor a pair other than its only one).
    // A size of 0 or 0xFFFFFFFF (the streaming convention) means "to the end of the file" in
    // every layout, with a note. What the name and chunks say of the recording is theirs as well.
    if (const auto* header = std::get_if<WavInputHeader>(&old);
        header && choices.rateTextUse != RateTextUse::Override && choices.iqPair == 0 &&
        !layout.isRf64 && layout.dataChunkCount == 1 &&
        layout.repair != rf::DataSizeRepair::Unset &&
        layout.repair != rf::DataSizeRepair::Unknown &&
        header->headerBytes() == layout.firstDataOffset) {
        // The stream is rewound because inspectWav reads the header from the current position. The
        // layout's notes are kept on this path only for a PastEnd repair and when a cut recording
        // does not count as a failure.
        input.seek(0);
        auto inspected = inspectWav(input, choices.decimalSeparator);
        if (auto* inspection = std::get_if<InputInspection>(&inspected)) {
            takeMetadata(*inspection, metadata);
            if (layout.repair == rf::DataSizeRepair::PastEnd && !choices.isCutRecordingAFailure) {
                inspection->notes = std::move(layout.notes);
            }
        }
        // A refusal from inspectWav is returned unchanged.
        return inspected;
    }

    // Layouts outside the old reader's get the 16-bit checks unless any WAV format is allowed.
    const rf::WavFormatFields fields = rf::decodeWavFormat(layout.fmtBody);
    if (!choices.isAnyWavFormat) {
        if (const auto refusal = sixteenBitRefusal(fields)) {
            return InputRefusal{*refusal, true, {}, {}};
        }
    }
    std::string pairNote;
    // Picks the frame layout of the requested I/Q pair and may leave a note about the pair in
    // pairNote.
    const auto described = rf::describeWavFrames(fields, choices.iqPair, pairNote);
    if (const auto* refusal = std::get_if<rf::FormatRefusal>(&described)) {
        return refusedFile(choices.path, refusal->message);
    }
    // Copied because layout's spans and metadata chunks are moved out further down.
    std::vector<std::string> notes = layout.notes;
    if (!pairNote.empty()) {
        notes.push_back(pairNote);
    }
    std::string refusal;
    const auto rate = resolveRate(fields.sampleRate, choices, notes, refusal);
    if (!rate) {
        return refusedFile(choices.path, refusal);
    }
    InputInspection result = describeRecording(
        InputKind::Wav, layout.isRf64 ? "RF64" : "WAV", std::get<rf::FrameLayout>(described),
        std::move(layout.dataSpans), *rate, metadata, choices.decimalSeparator);
    // The metadata chunks are moved only after the loop at 417 has read them.
    result.keptChunks = std::move(layout.metadata);
    result.notes = std::move(notes);
    return result;
}

// The readers' kind of a header-less input kind.
rf::RecordingKind rawKindOf(InputKind kind) {
    // Signed8Iq is read as Cs8; any kind not listed, Raw16 included, is read as Cs16.
    switch (kind) {
    case InputKind::Cu8:
        return rf::RecordingKind::Cu8;
    case InputKind::Cs8:
    case InputKind::Signed8Iq:
        return rf::RecordingKind::Cs8;
    case InputKind::Cf32:
        return rf::RecordingKind::Cf32;
    default:
        return rf::RecordingKind::Cs16;
    }
}

std::variant<InputInspection, InputRefusal> inspectRaw(InputStream& input,
                                                       const RecordingChoices& choices) {
    const rf::RecordingKind kind = rawKindOf(choices.kind);
    // A raw file holds one pair, so any other index is refused; iqPair 1 is reported as "Paar 2".
    if (choices.iqPair != 0) {
        return refusedFile(choices.path, "die Datei hat 1 I/Q-Paar(e); Paar " +
                                             std::to_string(choices.iqPair + 1) + " gibt es nicht");
    }
    std::vector<std::string> notes;
    // Only the file name can say anything about a raw recording, its rate included.
    rf::RecordingMetadata metadata = rf::metadataFromFileName(choices.path);
    if (choices.centreHz) {
        metadata.centreHz = choices.centreHz;
    }
    std::string refusal;
    const auto rate = resolveRate(metadata.sampleRateHz, choices, notes, refusal);
    if (!rate) {
        return refusedFile(choices.path, refusal);
    }
    const auto size = static_cast<std::uint64_t>(input.size());
    std::vector<rf::DataSpan> spans;
    // An empty file gets no span, so describeRecording reports 0 frames and offset 0.
    if (size > 0) {
        spans.push_back({0, size});
    }
    InputInspection result =
        describeRecording(choices.kind, rf::kindLabel(kind), rf::rawFrameLayout(kind),
                          std::move(spans), *rate, metadata, choices.decimalSeparator);
    result.notes = std::move(notes);
    return result;
}

std::variant<InputInspection, InputRefusal> inspectSigmf(InputStream& input,
                                                         const RecordingChoices& choices) {
    // Parses the text openRecording read; its refusals name the description file, not the data
    // file.
    const auto parsed = rf::parseSigmfMeta(choices.sigmfMetaText, choices.iqPair);
    if (const auto* refusal = std::get_if<rf::FormatRefusal>(&parsed)) {
        return refusedFile(rf::sigmfMetaPath(choices.path), refusal->message);
    }
    const auto& description = std::get<rf::SigmfDescription>(parsed);
    // The description's own metadata first, then the file name through fillMissing, then --centre
    // over both.
    rf::RecordingMetadata metadata = description.metadata;
    metadata.fillMissing(rf::metadataFromFileName(choices.path));
    if (choices.centreHz) {
        metadata.centreHz = choices.centreHz;
    }
    std::vector<std::string> notes;
    std::string refusal;
    const auto rate = resolveRate(metadata.sampleRateHz, choices, notes, refusal);
    if (!rate) {
        return refusedFile(rf::sigmfMetaPath(choices.path), refusal);
    }
    // The stream here is the data file that openRecording opened in place of the named path.
    const auto size = static_cast<std::uint64_t>(input.size());
    std::vector<rf::DataSpan> spans;
    if (size > 0) {
        spans.push_back({0, size});
    }
    InputInspection result =
        describeRecording(InputKind::Sigmf, "SigMF " + description.datatype, description.layout,
                          std::move(spans), *rate, metadata, choices.decimalSeparator);
    result.notes = std::move(notes);
    return result;
}

} // namespace

std::variant<InputInspection, InputRefusal> inspectRecording(InputStream& input,
                                                             const RecordingChoices& choices) {
    // An Auto kind that reaches this point is read as WAV through the chunk walker.
    switch (choices.kind) {
    case InputKind::Wav:
    case InputKind::Auto:
        return inspectWalkedWav(input, choices);
    case InputKind::Sigmf:
        return inspectSigmf(input, choices);
    default:
        return inspectRaw(input, choices);
    }
}

std::variant<InputInspection, InputRefusal> inspectInput(InputStream& input, InputKind kind,
                                                         const std::string& decimalSeparator) {
    // Any kind other than Signed8Iq and Wav goes to the raw 16-bit reader.
    switch (kind) {
    case InputKind::Signed8Iq:
        return inspectSigned8(input);
    case InputKind::Wav:
        return inspectWav(input, decimalSeparator);
    default:
        return inspectRaw16(input);
    }
}

std::variant<InputInspection, InputRefusal> inspectRawStream(const RecordingChoices& choices) {
    // Only --centre can name the centre: a stream has no name.
    rf::RecordingMetadata metadata;
    // Assigned even when empty: no other source of a centre exists for a stream.
    metadata.centreHz = choices.centreHz;
    std::vector<std::string> notes;
    std::string refusal;
    // With nothing named, the rate must come from the text under Override or Fallback; any other
    // use of the text refuses the run.
    const auto rate = resolveRate(std::nullopt, choices, notes, refusal);
    if (!rate) {
        return refusedFile(choices.path, refusal);
    }
    const rf::RecordingKind kind = rawKindOf(choices.kind);
    InputInspection result;
    result.kind = choices.kind;
    result.isStream = true;
    result.inputRate = *rate;
    result.frameLayout = rf::rawFrameLayout(kind);
    // One span without end: the span reader reads on until the stream ends.
    result.dataSpans.push_back({0, std::numeric_limits<std::uint64_t>::max()});
    // No Length or Duration line: neither is known before the stream ends.
    result.labels.emplace_back(InputLine::Format,
                               rf::kindLabel(kind) + ", " +
                                   rf::sampleFormatName(result.frameLayout->format));
    result.labels.emplace_back(InputLine::Chunk, "");
    result.labels.emplace_back(InputLine::SampleRate,
                               "Samplerate: " + std::to_string(*rate) + " Hz");
    takeMetadata(result, metadata);
    return result;
}

// Only a kind and, for Signed8Iq, a Format line; rate and counts stay at their defaults.
InputInspection inspectStream(InputKind kind) {
    InputInspection result;
    result.kind = kind;
    result.isStream = true;
    if (kind == InputKind::Signed8Iq) {
        result.labels.emplace_back(InputLine::Format, "Cpx 2x 8bit");
    }
    return result;
}

InputKind inputKindOf(recording_files::RecordingKind kind) {
    using recording_files::RecordingKind;
    switch (kind) {
    case RecordingKind::Wav:
        return InputKind::Wav;
    case RecordingKind::Cs16:
        return InputKind::Cs16;
    case RecordingKind::Cs8:
        return InputKind::Cs8;
    case RecordingKind::Cu8:
        return InputKind::Cu8;
    case RecordingKind::Cf32:
        return InputKind::Cf32;
    case RecordingKind::Sigmf:
        return InputKind::Sigmf;
    }
    // Reached only for a value outside the enumerators listed above.
    return InputKind::Wav;
}

std::variant<InputKind, RecordingProblem> detectInputKind(InputStream& input,
                                                          const std::string& path) {
    // A file shorter than 12 bytes passes only the bytes it has to detectKind, which can still
    // decide by the extension.
    std::uint8_t start[12]{};
    const std::size_t got = input.read(start, sizeof start);
    if (input.error() != 0) {
        return RecordingProblem{path, "Datei " + path + " kann nicht gelesen werden. " +
                                          systemReason(input.error())};
    }
    // Rewound so that every later reader starts at the first byte.
    input.seek(0);
    const auto detected = recording_files::detectKind(path, std::span(start, got));
    if (!detected) {
        return RecordingProblem{path, "Datei " + path +
                                          ": die Art der Aufnahme ist weder am Inhalt noch an "
                                          "der Endung zu erkennen; --input-kind nennt sie."};
    }
    return inputKindOf(*detected);
}

std::variant<std::string, RecordingProblem> readSigmfDescription(const std::string& path) {
    // Far more than any description needs; a larger file is no description.
    constexpr std::uintmax_t kMaxSigmfMetaBytes = 16 << 20;
    const std::string metaPath = recording_files::sigmfMetaPath(path);
    const std::string dataPath = recording_files::sigmfDataPath(path);
    std::error_code error;
    // The data file is checked first; a missing one is reported against the description's path.
    if (!std::filesystem::is_regular_file(dataPath, error)) {
        return RecordingProblem{metaPath,
                                "Datei " + metaPath + ": die Datendatei " + dataPath + " fehlt."};
    }
    // Opened like every input: without blocking (a FIFO under the name holds no run) and only
    // as a regular file.
    InputStream meta;
    // A name that is not a regular file gets its own message; every other failure to open or read
    // falls to the error check below.
    if (!meta.open(metaPath) && meta.isNotRegularFile()) {
        return RecordingProblem{metaPath, "Datei " + metaPath +
                                              " kann nicht geöffnet werden. Sie ist keine "
                                              "reguläre Datei."};
    }
    if (meta.error() != 0) {
        return RecordingProblem{dataPath, "Datei " + dataPath + ": die Beschreibung " + metaPath +
                                              " fehlt oder ist nicht lesbar."};
    }
    if (static_cast<std::uintmax_t>(meta.size()) > kMaxSigmfMetaBytes) {
        return RecordingProblem{metaPath,
                                "Datei " + metaPath + ": zu groß für eine SigMF-Beschreibung."};
    }
    // Sized from the reported size, then cut to what the read delivered.
    std::string text(static_cast<std::size_t>(meta.size()), '\0');
    text.resize(meta.read(text.data(), text.size()));
    if (meta.error() != 0) {
        return RecordingProblem{dataPath, "Datei " + dataPath + ": die Beschreibung " + metaPath +
                                              " fehlt oder ist nicht lesbar."};
    }
    return text;
}

std::optional<OpeningProblem> openRecording(InputStream& input, RecordingChoices& choices) {
    const std::string& path = choices.path;
    // Decided before opening, because a SigMF recording's samples live in a file other than the
    // named one.
    if (choices.kind == InputKind::Auto &&
        recording_files::kindFromExtension(path) == recording_files::RecordingKind::Sigmf) {
        choices.kind = InputKind::Sigmf;
    }
    std::string openedPath = path;
    if (choices.kind == InputKind::Sigmf) {
        auto description = readSigmfDescription(path);
        if (auto* problem = std::get_if<RecordingProblem>(&description)) {
            return OpeningProblem{problem->path, problem->message, false};
        }
        choices.sigmfMetaText = std::move(std::get<std::string>(description));
        openedPath = recording_files::sigmfDataPath(path);
    }
    // Open failures carry true, as unreadable content does at 716, while SigMF description
    // problems above carry false.
    if (!input.open(openedPath)) {
        return OpeningProblem{openedPath,
                              "Datei " + openedPath + " kann nicht geöffnet werden. " +
                                  (input.isNotRegularFile() ? "Sie ist keine reguläre Datei."
                                                            : systemReason(input.error())),
                              true};
    }
    // Detection uses the named path for its extension check; SigMF was already settled above.
    if (choices.kind == InputKind::Auto) {
        auto detected = detectInputKind(input, path);
        if (auto* problem = std::get_if<RecordingProblem>(&detected)) {
            // What could not be read failed; what says nothing of its kind is refused.
            return OpeningProblem{problem->path, problem->message, input.error() != 0};
        }
        choices.kind = std::get<InputKind>(detected);
    }
    return std::nullopt;
}

std::variant<InputInspection, InputRefusal> inspectOpenedRecording(InputStream& input,
                                                                   RecordingChoices choices) {
    // Raw16 always takes the fixed reader, and Signed8Iq only up to kMaxSigned8Bytes; a larger
    // Signed8Iq file is read as Cs8 through inspectRaw instead.
    const bool isOldKind =
        choices.kind == InputKind::Raw16 ||
        (choices.kind == InputKind::Signed8Iq && input.size() <= kMaxSigned8Bytes);
    if (isOldKind) {
        return inspectInput(input, choices.kind, choices.decimalSeparator);
    }
    if (choices.kind == InputKind::Signed8Iq) {
        // choices is a copy, so this override does not reach the caller's choices.
        choices.rateTextUse = RateTextUse::Override; // its rate is the text, as always
    }
    return inspectRecording(input, choices);
}

} // namespace quarnel::conversion
