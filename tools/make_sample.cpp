// Writes the bundled sample recording: 4 s of 16-bit stereo I/Q (I left, Q right) at
// 48000 Hz in a standard 44-byte WAV header. The complex baseband holds, relative to the
// centre frequency:
//   +6000 Hz  carrier, amplitude 0.25, AM 50 % with a 400 Hz tone      (try "AM", "Real")
//   -9000 Hz  carrier, amplitude 0.25, FM with a 1000 Hz tone, 3 kHz deviation
//   +1500 Hz  plain tone, amplitude 0.1 (upper sideband)               (try "USB")
//   -2500 Hz  plain tone, amplitude 0.1 (lower sideband)               (try "LSB")
// Values are rounded to the nearest 16-bit integer after scaling by 32767.
// Usage: make_sample OUTPUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 4 * kRate;

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT.wav\n");
        return 2;
    }
    const double twoPi = 2.0 * std::numbers::pi;
    const std::uint32_t dataBytes = 4 * kFrames;
    std::vector<std::uint8_t> file;
    putTag(file, "RIFF");
    putLe(file, 36 + dataBytes, 4);
    putTag(file, "WAVE");
    putTag(file, "fmt ");
    putLe(file, 16, 4);
    putLe(file, 1, 2);            // PCM
    putLe(file, 2, 2);            // I and Q
    putLe(file, kRate, 4);
    putLe(file, 4 * kRate, 4);
    putLe(file, 4, 2);
    putLe(file, 16, 2);
    putTag(file, "data");
    putLe(file, dataBytes, 4);
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        double i = 0.0;
        double q = 0.0;
        auto add = [&](double amplitude, double phase) {
            i += amplitude * std::cos(phase);
            q += amplitude * std::sin(phase);
        };
        add(0.25 * (1.0 + 0.5 * std::sin(twoPi * 400.0 * t)), twoPi * 6000.0 * t);
        // FM: phase = 2 pi fc t + (deviation / fm) sin(2 pi fm t)
        add(0.25, twoPi * -9000.0 * t + 3.0 * std::sin(twoPi * 1000.0 * t));
        add(0.1, twoPi * 1500.0 * t);
        add(0.1, twoPi * -2500.0 * t);
        putLe(file, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(i * 32767.0))), 2);
        putLe(file, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(q * 32767.0))), 2);
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
