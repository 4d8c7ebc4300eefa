#include "cli/number_options.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace quarnel::cli {

namespace {

const CLI::Validator kFinite(
    [](std::string& text) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && std::isfinite(value)) {
            return std::string{};
        }
        // What strtod does not read at all is left to the option's own check.
        return end == text.c_str() ? std::string{} : "'" + text + "' ist keine endliche Zahl";
    },
    "");

} // namespace

void refuseNonFiniteNumbers(CLI::App& app) {
    for (CLI::Option* option : app.get_options()) {
        if (option->get_type_name().starts_with("FLOAT")) {
            option->check(kFinite);
        }
    }
}

} // namespace quarnel::cli
