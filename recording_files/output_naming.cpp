#include "recording_files/output_naming.h"

#include <array>
#include <cctype>
#include <filesystem>

namespace quarnel::recording_files {

namespace {

constexpr std::size_t kWavExtensionLength = 4;         // ".wav", ".bin"
constexpr std::size_t kComplex16sExtensionLength = 11; // ".complex16s"

// "Real" and "Real inv." share their suffix: the mirrored band is not told apart in the name.
constexpr std::array<std::string_view, 6> kModeSuffixes = {"_Real",     "_Real",      "_Demod-FM",
                                                           "_Demod-AM", "_Demod-USB", "_Demod-LSB"};

constexpr std::string_view kRateTag = "SR_";
constexpr std::string_view kRateTagEnd = "HZ) ";

// Bytes 10xxxxxx continue a UTF-8 sequence; every other byte starts a character. A stray
// continuation byte in a malformed name simply belongs to the character before it.
bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Everything after the last folder separator or drive colon. The separators are ASCII, so a
// byte search never lands inside a UTF-8 sequence.
std::string_view namePart(std::string_view path) {
    const auto separator = path.find_last_of("/\\:");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Byte offset of the character that stands `count` characters before the end of `text`, or
// npos when `text` holds fewer than `count` characters.
std::size_t offsetOfCharacterFromEnd(std::string_view text, std::size_t count) {
    std::size_t offset = text.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (offset == 0) {
            return std::string_view::npos;
        }
        --offset;
        while (offset > 0 && isUtf8Continuation(text[offset])) {
            --offset;
        }
    }
    return offset;
}

bool isProposalMode(int modeIndex) {
    return modeIndex >= 0 && modeIndex < static_cast<int>(kModeSuffixes.size());
}

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            suffix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string NettoDateiname(std::string_view Dateiname, bool isSigned8Input) {
    const std::string_view name = namePart(Dateiname);
    const std::size_t k = isSigned8Input ? kComplex16sExtensionLength : kWavExtensionLength;
    const std::size_t dot = offsetOfCharacterFromEnd(name, k);
    // A name without the expected extension gives an empty base rather than the whole name, so
    // the proposal then is the suffix alone and the user sees that the name was not understood.
    if (dot == std::string_view::npos || name[dot] != '.') {
        return {};
    }
    return std::string(name.substr(0, dot));
}

bool proposeOutputName(const ProposalInput& input, SaveDialogState& dialog) {
    const bool hasMode = isProposalMode(input.modeIndex);
    const std::string suffix =
        hasMode ? std::string(kModeSuffixes[input.modeIndex]) + input.channelTag : std::string{};

    if (input.isSigned8Input) {
        // The save dialog's filters offer no complex16s entry, so the extension goes into the
        // name itself and the entry and default extension stay as the user left them.
        if (hasMode) {
            dialog.fileName = NettoDateiname(input.inputPath, true);
            dialog.fileName += suffix;
            dialog.fileName += ".wav";
        }
        return false;
    }

    const std::string_view name = namePart(input.inputPath);
    const std::size_t tag = name.find(kRateTag);
    const bool nameHasRateTag = tag != std::string_view::npos;

    const auto proposeWithoutTag = [&] {
        if (hasMode) {
            dialog.fileName = NettoDateiname(input.inputPath, false);
            dialog.fileName += suffix;
        }
    };

    switch (input.openDialogEntry) {
    case 1:
        dialog.filterIndex = 1;
        dialog.defaultExtension = "*.wav";
        if (!hasMode) {
            break;
        }
        if (nameHasRateTag) {
            // Only the text before the first tag survives; the old rate and whatever followed
            // it are replaced by this run's rate and the mode's suffix.
            dialog.fileName = std::string(name.substr(0, tag));
            dialog.fileName += kRateTag;
            dialog.fileName += std::to_string(input.sampleRate);
            dialog.fileName += kRateTagEnd;
            dialog.fileName += suffix;
        } else {
            proposeWithoutTag();
        }
        break;
    case 2:
        // Bare samples carry no rate, so a tag in the input name is not carried over.
        dialog.filterIndex = 2;
        dialog.defaultExtension = "*.bin";
        proposeWithoutTag();
        break;
    case 3:
        dialog.filterIndex = 3;
        proposeWithoutTag();
        break;
    default:
        // Entry 4 "Complex16s" with the complex16s box unchecked: the input kind and the
        // chosen filter disagree, so nothing is proposed.
        break;
    }
    return nameHasRateTag;
}

std::string defaultOutputPath(const std::string& inputPath, const std::string& proposedName,
                              bool isWavOutput) {
    std::string name = proposedName;
    if (!endsWithIgnoringCase(name, ".wav") && !endsWithIgnoringCase(name, ".bin")) {
        name += isWavOutput ? ".wav" : ".bin";
    }
    const std::filesystem::path folder = std::filesystem::path(inputPath).parent_path();
    return (folder / name).string();
}

} // namespace quarnel::recording_files
