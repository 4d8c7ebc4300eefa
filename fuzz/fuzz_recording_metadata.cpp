// Fuzzes the readers of what a recording says about itself outside its samples: the SigMF
// meta JSON (first byte even) and the file-name patterns (first byte odd). Checks that
// nothing crashes or hangs, that accepted descriptions are consistent (a supported format,
// channels even and the chosen pair inside them, frequencies above 0) and that every text for
// the user is well-formed.
#include <string>
#include <string_view>

#include "fuzz/fuzz_invariants.h"
#include "recording_files/recording_kind.h"
#include "recording_files/recording_metadata.h"
#include "recording_files/sigmf_meta.h"

using namespace quarnel;
using namespace quarnel::fuzz;
using namespace quarnel::recording_files;

namespace {

void checkMetadata(const RecordingMetadata& m) {
    FUZZ_CHECK(!m.sampleRateHz || *m.sampleRateHz > 0);
    FUZZ_CHECK(!m.centreHz || (*m.centreHz > 0 && isUtf8(centreFrequencyText(*m.centreHz))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        const unsigned pair = data[0] / 2 % 4;
        const auto result = parseSigmfMeta(text, pair);
        if (const auto* refusal = std::get_if<FormatRefusal>(&result)) {
            FUZZ_CHECK(isUtf8(refusal->message) || !isUtf8(std::string(text)));
            return 0;
        }
        const auto& description = std::get<SigmfDescription>(result);
        FUZZ_CHECK(description.layout.channels % 2 == 0);
        FUZZ_CHECK(description.layout.iqPair == pair);
        FUZZ_CHECK(2u * pair + 1 < description.layout.channels);
        checkMetadata(description.metadata);
        return 0;
    }
    const RecordingMetadata m = metadataFromFileName(text);
    checkMetadata(m);
    FUZZ_CHECK(!m.startTime || isUtf8(*m.startTime));
    (void)kindFromExtension(text);
    FUZZ_CHECK(sigmfDataPath(std::string(text)).size() >= 11);
    return 0;
}
