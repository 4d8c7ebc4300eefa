/*
 * Decides which reader a recording goes to and how it is labelled. detectKind trusts the file's
 * first bytes for WAV and otherwise falls back to kindFromExtension's table. rawFrameLayout gives
 * the sample format that each kind's reader expects, and kindLabel names the kind for display. The
 * functions keep no state and can be called in any order.
 */
#include "recording_files/recording_kind.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "recording_files/riff_chunks.h"

namespace quarnel::recording_files {

std::optional<RecordingKind> kindFromExtension(std::string_view path) {
    // Only the part after the last separator is searched, so a dot in a folder name
    // ("/data.v2/capture") never yields an extension.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot decides: "a.sigmf-meta" gives "sigmf-meta". A name without a dot has no kind,
    // and a trailing dot gives an empty extension that matches no entry.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    struct Entry {
        const char* extension;
        RecordingKind kind;
    };
    // Several extensions share a kind. ".raw" maps to 32-bit float, not 16-bit; the 16-bit
    // spelling is ".raw16".
    static constexpr std::array kEntries{
        Entry{"wav", RecordingKind::Wav},          Entry{"rf64", RecordingKind::Wav},
        Entry{"cu8", RecordingKind::Cu8},          Entry{"u8", RecordingKind::Cu8},
        Entry{"complex16u", RecordingKind::Cu8},   Entry{"cs8", RecordingKind::Cs8},
        Entry{"s8", RecordingKind::Cs8},           Entry{"complex16s", RecordingKind::Cs8},
        Entry{"cs16", RecordingKind::Cs16},        Entry{"s16", RecordingKind::Cs16},
        Entry{"complex32s", RecordingKind::Cs16},  Entry{"raw16", RecordingKind::Cs16},
        Entry{"iq16", RecordingKind::Cs16},        Entry{"cf32", RecordingKind::Cf32},
        Entry{"fc32", RecordingKind::Cf32},        Entry{"cfile", RecordingKind::Cf32},
        Entry{"complex", RecordingKind::Cf32},     Entry{"complex64", RecordingKind::Cf32},
        Entry{"raw", RecordingKind::Cf32},         Entry{"sigmf-meta", RecordingKind::Sigmf},
        Entry{"sigmf-data", RecordingKind::Sigmf}, Entry{"sigmf", RecordingKind::Sigmf},
    };
    for (const Entry& entry : kEntries) {
        if (extension == entry.extension) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::optional<RecordingKind> detectKind(std::string_view path,
                                        std::span<const std::uint8_t> fileStart) {
    // The content check comes first, so a WAV renamed to ".cu8" is still read as WAV.
    if (looksLikeRiffWave(fileStart)) {
        return RecordingKind::Wav;
    }
    const auto byName = kindFromExtension(path);
    // A ".wav" that is no RIFF file is still offered to the WAV reader, which says why not.
    return byName;
}

FrameLayout rawFrameLayout(RecordingKind kind) {
    FrameLayout layout;
    // Wav and Sigmf fall into the S16 case as well; every other field of the layout keeps
    // FrameLayout's defaults.
    switch (kind) {
    case RecordingKind::Cs8:
        layout.format = SampleFormat::S8;
        break;
    case RecordingKind::Cu8:
        layout.format = SampleFormat::U8;
        break;
    case RecordingKind::Cf32:
        layout.format = SampleFormat::F32;
        break;
    case RecordingKind::Wav:
    case RecordingKind::Cs16:
    case RecordingKind::Sigmf:
        layout.format = SampleFormat::S16;
        break;
    }
    return layout;
}

std::string kindLabel(RecordingKind kind) {
    switch (kind) {
    case RecordingKind::Wav:
        return "WAV";
    case RecordingKind::Cs16:
        return "cs16 (roh)";
    case RecordingKind::Cs8:
        return "cs8 (roh)";
    case RecordingKind::Cu8:
        return "cu8 (roh)";
    case RecordingKind::Cf32:
        return "cf32 (roh)";
    case RecordingKind::Sigmf:
        return "SigMF";
    }
    // Reached only for a value outside the enumerators, which yields an empty label.
    return {};
}

} // namespace quarnel::recording_files
