// The one check every number option gets besides its own range: NaN and infinity are refused by
// name. A range check alone lets NaN through (every comparison with it is false), and a run
// would then act on whatever the value turns into.
#pragma once

#include <CLI/CLI.hpp>

namespace quarnel::cli {

// Adds the check to every option of `app` that takes a floating-point number. Called once all
// options are added.
void refuseNonFiniteNumbers(CLI::App& app);

} // namespace quarnel::cli
