// Synthetic recordings of known truth for the squelch's benchmark (bench/detector.sh): 16-bit
// I/Q WAVs with white complex noise and keyed carriers in channels at known offsets, and beside
// each a truth file, one line per transmission: "channel startSeconds endSeconds snrDb".
// The SNR is the carrier's power over the noise's power in the channel bandwidth (white noise
// of power N over the recording's rate R holds N x B / R in a channel of width B).
//
// Cases (seed fixed, so every build sees the same recordings):
//   bursts   250 kS/s, 60 s, channels at -100, 0 and +70 kHz (10 kHz wide): OOK bursts of
//            5 ... 120 ms, the gaps between them 70 ... 400 ms, at 13 ... 30 dB SNR
//   weak     the same timing at 9 ... 13 dB SNR (at and just above the default margin of 8 dB)
//   short    250 kS/s, 30 s, the same channels: bursts of 5 ... 30 ms, gaps of 12 ... 60 ms, at
//            13 ... 30 dB SNR (run with a hang of 5 ms)
//   voice    48 kS/s, 120 s, one channel at +10 kHz: AM carriers of 0.5 ... 8 s (a tone and a
//            slow fade in their level, 100 % modulation peaks) at 12 ... 30 dB, gaps 1 ... 6 s
//   carrier  48 kS/s, 40 s, two channels: -10 kHz a carrier from the first sample to 4 s (within
//            the look-ahead) and another from 10 s to the end; +10 kHz a carrier the whole
//            recording (no quiet stretch: none, as the README says; so not in the truth, and
//            any transmission there counts as false)
//   noise    48 kS/s, 600 s, one channel at +10 kHz: noise only
// Usage: detector_recordings CASE OUT.wav OUT.truth
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Burst {
    int channel;
    double start, end, snrDb;
};

struct Case {
    double rateHz;
    double seconds;
    std::vector<double> offsetsHz;
    std::vector<Burst> bursts;
    bool isVoice = false;
};

constexpr double kBandwidthHz = 10000.0;
constexpr double kNoisePower = 1e-4; // of the whole band; full scale is 1

void putLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
        out.put(static_cast<char>((value >> (8 * k)) & 0xff));
    }
}

Case burstCase(bool isWeak, bool isShort, std::mt19937& random) {
    Case c{250000.0, isShort ? 30.0 : 60.0, {-100000.0, 0.0, 70000.0}, {}};
    std::uniform_real_distribution<double> length(0.005, isShort ? 0.03 : 0.12);
    std::uniform_real_distribution<double> gap(isShort ? 0.012 : 0.07, isShort ? 0.06 : 0.4);
    std::uniform_real_distribution<double> snr(isWeak ? 9.0 : 13.0, isWeak ? 13.0 : 30.0);
    for (int channel = 0; channel < 3; ++channel) {
        for (double t = 0.5 + 0.1 * channel; t < c.seconds - 0.5;) {
            const double end = t + length(random);
            c.bursts.push_back({channel, t, end, snr(random)});
            t = end + gap(random);
        }
    }
    return c;
}

Case voiceCase(std::mt19937& random) {
    Case c{48000.0, 120.0, {10000.0}, {}, true};
    std::uniform_real_distribution<double> length(0.5, 8.0), gap(1.0, 6.0), snr(12.0, 30.0);
    for (double t = 1.0; t < c.seconds - 9.0;) {
        const double end = t + length(random);
        c.bursts.push_back({0, t, end, snr(random)});
        t = end + gap(random);
    }
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s bursts|weak|short|voice|carrier|noise OUT.wav OUT.truth\n",
                     argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    std::mt19937 random(31);
    Case c;
    if (name == "bursts" || name == "weak" || name == "short") {
        c = burstCase(name == "weak", name == "short", random);
    } else if (name == "voice") {
        c = voiceCase(random);
    } else if (name == "carrier") {
        c = Case{48000.0,
                 40.0,
                 {-10000.0, 10000.0},
                 {{0, 0.0, 4.0, 20.0}, {0, 10.0, 40.0, 20.0}, {1, 0.0, 40.0, 20.0}}};
    } else if (name == "noise") {
        c = Case{48000.0, 600.0, {10000.0}, {}};
    } else {
        std::fprintf(stderr, "unknown case %s\n", name.c_str());
        return 2;
    }
    const auto frames = static_cast<std::uint64_t>(c.seconds * c.rateHz);
    std::ofstream wav(argv[2], std::ios::binary);
    wav.write("RIFF", 4);
    putLe(wav, static_cast<std::uint32_t>(36 + 4 * frames), 4);
    wav.write("WAVEfmt ", 8);
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);
    putLe(wav, 2, 2);
    putLe(wav, static_cast<std::uint32_t>(c.rateHz), 4);
    putLe(wav, static_cast<std::uint32_t>(4 * c.rateHz), 4);
    putLe(wav, 4, 2);
    putLe(wav, 16, 2);
    wav.write("data", 4);
    putLe(wav, static_cast<std::uint32_t>(4 * frames), 4);

    // Each burst's amplitude from its SNR in the channel bandwidth.
    const double channelNoise = kNoisePower * kBandwidthHz / c.rateHz;
    std::vector<double> amplitude;
    for (const Burst& b : c.bursts) {
        amplitude.push_back(std::sqrt(channelNoise * std::pow(10.0, b.snrDb / 10.0)));
    }
    std::normal_distribution<double> gauss(0.0, std::sqrt(kNoisePower / 2.0));
    std::vector<std::size_t> next(c.offsetsHz.size(), 0); // per channel: the first burst not over
    std::vector<std::vector<std::size_t>> ofChannel(c.offsetsHz.size());
    for (std::size_t k = 0; k < c.bursts.size(); ++k) {
        ofChannel[static_cast<std::size_t>(c.bursts[k].channel)].push_back(k);
    }
    std::vector<char> block;
    block.reserve(1 << 20);
    for (std::uint64_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / c.rateHz;
        double i = gauss(random), q = gauss(random);
        for (std::size_t ch = 0; ch < c.offsetsHz.size(); ++ch) {
            auto& list = ofChannel[ch];
            while (next[ch] < list.size() && c.bursts[list[next[ch]]].end <= t) {
                ++next[ch];
            }
            if (next[ch] == list.size() || c.bursts[list[next[ch]]].start > t) {
                continue;
            }
            const std::size_t k = list[next[ch]];
            double a = amplitude[k];
            if (c.isVoice) {
                // AM: a 700 Hz tone at 80 % under a slow fade of +-3 dB; the carrier keeps the
                // SNR as stated (the sidebands add a little power, as speech does).
                a *= (1.0 + 0.8 * std::sin(2 * M_PI * 700.0 * t)) / std::sqrt(1.0 + 0.32) *
                     std::pow(10.0, 0.15 * std::sin(2 * M_PI * 0.3 * t));
            }
            const double phase = 2 * M_PI * c.offsetsHz[ch] * t;
            i += a * std::cos(phase);
            q += a * std::sin(phase);
        }
        for (const double v : {i, q}) {
            const auto s = static_cast<std::int16_t>(
                std::lround(std::fmax(-32768.0, std::fmin(32767.0, v * 32767.0))));
            block.push_back(static_cast<char>(s & 0xff));
            block.push_back(static_cast<char>((s >> 8) & 0xff));
        }
        if (block.size() >= (1u << 20)) {
            wav.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    wav.write(block.data(), static_cast<std::streamsize>(block.size()));
    std::ofstream truth(argv[3]);
    truth << "# rate " << c.rateHz << " offsets";
    for (const double f : c.offsetsHz) {
        truth << ' ' << f;
    }
    truth << '\n';
    for (const Burst& b : c.bursts) {
        if (name == "carrier" && b.channel == 1) {
            continue;
        }
        truth << b.channel << ' ' << b.start << ' ' << b.end << ' ' << b.snrDb << '\n';
    }
    return 0;
}
