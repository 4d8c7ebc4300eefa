// Rates and frequencies as people and programs write them: "48000", "2.4M", "250k", "-250k",
// "12,5k" (the window's decimal comma as well as a point). The one reader of such texts for the
// command line, the window's rate field and the recordings' names, so that a text means the
// same everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel::recording_files {

// The value in Hz of `text`: optional leading blanks, an optional sign, digits with an optional
// fraction after '.' or ',', an optional exponent ("433.92e6") and an optional unit k or K
// (x 1000) or M (x 1000000). The value is the decimal number the text states, rounded once to
// the nearest double ("2.4M" is exactly 2400000). Empty for anything else: blanks after the
// number, "inf", a unit alone.
std::optional<double> readHertz(std::string_view text);

// Why a rate text names no sample rate, in the words the rate field has always used.
struct RateRefusal {
    std::string message;
};

// A sample rate text (the window's rate field, --rate): readHertz's value, which must be a whole
// number of Hz within 32 bits signed ("12.5" and "99999999999" are "kein gültiger Integerwert")
// and above 0.
std::variant<std::uint64_t, RateRefusal> readSampleRate(std::string_view text);

// The rate `text` names when it names a valid one (readSampleRate), else empty.
std::optional<std::uint64_t> validSampleRate(std::string_view text);

} // namespace quarnel::recording_files
