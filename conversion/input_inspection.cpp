#include "conversion/input_inspection.h"

#include <algorithm>

#include "conversion/conversion_engine.h"
#include "conversion/number_format.h"

namespace quarnel::conversion {

namespace {

using recording_files::WavInputHeader;

// complex16s sizes are taken as signed 32-bit numbers.
constexpr std::int64_t kMaxComplex16sBytes = 2147483647;

std::variant<InputInspection, InputRefusal> inspectComplex16s(InputStream& input) {
    const std::int64_t fileSize = input.size();
    std::vector<std::pair<InfoLabel, std::string>> labels;
    // The rate label is filled in by the caller, which knows the rate text.
    labels.emplace_back(InfoLabel::WaveLength, std::to_string(fileSize));
    if (fileSize > kMaxComplex16sBytes) {
        return InputRefusal{"'" + std::to_string(fileSize) + "' ist kein gültiger Integerwert",
                            false, std::move(labels)};
    }
    InputInspection result;
    result.kind = InputKind::Complex16s;
    result.labels = std::move(labels);
    result.labels.emplace_back(InfoLabel::Wavetyp, "Cpx 2x 8bit");
    result.Complex16sFileSize = static_cast<std::uint32_t>(fileSize);
    result.IQ2RReadCountsfull = static_cast<std::int32_t>(fileSize / kBlockBytes8);
    result.IQ2RReadCountsRest = static_cast<std::int32_t>(fileSize % kBlockBytes8);
    result.sampleDataBytes = fileSize;
    result.presentDataBytes = fileSize;
    result.inputFrames = static_cast<std::uint64_t>(fileSize) / 2;
    result.remainingBlocksAtStart = fileSize / kBlockValues + 1;
    return result;
}

std::variant<InputInspection, InputRefusal> inspectWav(InputStream& input,
                                                       const std::string& decimalSeparator) {
    std::vector<std::uint8_t> start(recording_files::kWavHeaderProbeBytes);
    start.resize(input.read(start.data(), start.size()));
    auto parsed = recording_files::readWavInputHeader(start);
    if (auto* refusal = std::get_if<recording_files::WavRefusal>(&parsed)) {
        return InputRefusal{refusal->message, true, {}};
    }
    InputInspection result;
    result.kind = InputKind::Wav;
    result.wavHeader = std::get<WavInputHeader>(std::move(parsed));
    const WavInputHeader& header = *result.wavHeader;
    result.labels.emplace_back(InfoLabel::Wavetyp, recording_files::wavetypLabel(header));
    result.labels.emplace_back(InfoLabel::Chunk, "");
    result.IQ2RReadCountsfull = static_cast<std::int32_t>(header.waveblocklength / kBlockBytes16);
    result.IQ2RReadCountsRest = static_cast<std::int32_t>(header.waveblocklength % kBlockBytes16);
    result.labels.emplace_back(InfoLabel::Samplerate, recording_files::samplerateLabel(header));
    result.labels.emplace_back(InfoLabel::WaveLength, recording_files::waveLengthLabel(header));
    result.labels.emplace_back(
        InfoLabel::Dauer,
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
    input.seek(header.headerBytes());
    return result;
}

InputInspection inspectRaw16(InputStream& input) {
    // No header: the block counts come from the file's size.
    const std::int64_t fileSize = input.size();
    InputInspection result;
    result.kind = InputKind::Raw16;
    result.IQ2RReadCountsfull = static_cast<std::int32_t>(fileSize / kBlockBytes16);
    result.IQ2RReadCountsRest = static_cast<std::int32_t>(fileSize % kBlockBytes16);
    result.sampleDataBytes = fileSize;
    result.presentDataBytes = fileSize;
    result.inputFrames = static_cast<std::uint64_t>(fileSize) / 4;
    result.remainingBlocksAtStart = fileSize / 2 / kBlockValues + 1;
    return result;
}

} // namespace

std::variant<InputInspection, InputRefusal> inspectInput(InputStream& input, InputKind kind,
                                                         const std::string& decimalSeparator) {
    switch (kind) {
    case InputKind::Complex16s:
        return inspectComplex16s(input);
    case InputKind::Wav:
        return inspectWav(input, decimalSeparator);
    case InputKind::Raw16:
        return inspectRaw16(input);
    }
    return inspectRaw16(input);
}

} // namespace quarnel::conversion
