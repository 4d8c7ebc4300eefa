// Fuzzes the RIFF/RF64 chunk walker with whole files, and everything that follows it on an
// accepted file: the format description, the span reader and the sample unpacker. Besides
// crashes and undefined behaviour it checks that the data spans lie inside the file in file
// order without overlapping, that the span reader delivers exactly their bytes, that every
// unpacked value is finite, and that every text for the user is well-formed.
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_invariants.h"
#include "recording_files/recording_metadata.h"
#include "recording_files/riff_chunks.h"
#include "recording_files/sample_format.h"
#include "recording_files/sample_unpacker.h"
#include "recording_files/span_reader.h"

using namespace quarnel;
using namespace quarnel::fuzz;
using namespace quarnel::recording_files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(std::span(data, size));
    const auto result = walkRiffChunks(source, "f.wav");
    if (const auto* refusal = std::get_if<RiffRefusal>(&result)) {
        FUZZ_CHECK(!refusal->message.empty() && isUtf8(refusal->message));
        return 0;
    }
    const auto& layout = std::get<RiffLayout>(result);
    FUZZ_CHECK(layout.dataChunkCount >= layout.dataSpans.size() && layout.dataChunkCount > 0);
    std::uint64_t sum = 0;
    std::uint64_t previousEnd = 12;
    for (const DataSpan& span : layout.dataSpans) {
        FUZZ_CHECK(span.bytes > 0);
        FUZZ_CHECK(span.offset >= previousEnd + 8); // a chunk header stands before each span
        FUZZ_CHECK(span.offset + span.bytes <= size);
        previousEnd = span.offset + span.bytes;
        sum += span.bytes;
    }
    FUZZ_CHECK(sum == layout.dataBytes);
    FUZZ_CHECK(layout.chunkCount <= kMaxChunks);
    FUZZ_CHECK(layout.repair == DataSizeRepair::None || !layout.notes.empty());
    for (const std::string& note : layout.notes) {
        FUZZ_CHECK(isUtf8(note));
    }
    for (const MetadataChunk& chunk : layout.metadata) {
        if (std::string(chunk.tag.data(), 4) == "auxi") {
            if (const auto m = parseAuxiChunk(chunk.body)) {
                FUZZ_CHECK(!m->startTime || isUtf8(*m->startTime));
                FUZZ_CHECK(!m->centreHz || isUtf8(centreFrequencyText(*m->centreHz)));
            }
        }
    }

    std::string note;
    const auto described = describeWavFrames(decodeWavFormat(layout.fmtBody), 0, note);
    if (const auto* refusal = std::get_if<FormatRefusal>(&described)) {
        FUZZ_CHECK(isUtf8(refusal->message));
        return 0;
    }
    FUZZ_CHECK(isUtf8(note));
    const FrameLayout& frames = std::get<FrameLayout>(described);
    const SampleUnpacker unpacker(frames);
    SpanReader reader(source, layout.dataSpans);
    std::vector<std::uint8_t> block(3 * frames.bytesPerFrame() + 5); // pieces split frames
    std::vector<double> values(2 * 4);
    std::vector<std::uint8_t> pending;
    std::uint64_t delivered = 0;
    while (const std::size_t got = reader.read(block.data(), block.size())) {
        delivered += got;
        pending.insert(pending.end(), block.begin(), block.begin() + got);
        const std::size_t count = unpacker.process(pending, values);
        for (std::size_t k = 0; k < 2 * count; ++k) {
            FUZZ_CHECK(std::isfinite(values[k]) && std::fabs(values[k]) <= 65536.0 * 32768 / 32767);
        }
        pending.erase(pending.begin(), pending.begin() + count * frames.bytesPerFrame());
    }
    FUZZ_CHECK(!reader.isFailed());
    FUZZ_CHECK(delivered == layout.dataBytes);
    return 0;
}
