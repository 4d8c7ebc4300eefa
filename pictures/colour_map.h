// The pictures' colour map: viridis (perceptually uniform, readable in grey and by most
// colour-blind viewers), from dark violet at 0 to yellow at 1.
#pragma once

#include <array>
#include <cstdint>

namespace quarnel::pictures {

// 256 colours as 0xFFRRGGBB (opaque), entry 0 for the lowest value.
const std::array<std::uint32_t, 256>& viridisTable();

} // namespace quarnel::pictures
