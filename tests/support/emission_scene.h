// Recordings of known content for the channel finder: white noise of a chosen level and, on
// top, emissions of a chosen kind, place, time and signal-to-noise ratio in their channel. Used
// by the finder's tests and by its benchmark (bench/find_channels_bench.cpp), which scores what
// the finder lists against the scene.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace quarnel::test_support {

enum class SceneKind {
    Carrier,     // unmodulated, on from start to start + seconds
    Am,          // 80 % AM with a voice-like message
    NarrowFm,    // 2.5 kHz deviation, voice-like message with pauses (carrier alone there)
    Usb,         // upper sideband of the voice-like message, no carrier
    Lsb,
    OnOff,       // bursts of `burstSeconds` of keyed carrier (PWM bits), every `periodSeconds`
    BroadcastFm, // 75 kHz deviation, 19 kHz pilot
    Spur,        // a constant line the whole time (a receiver's birdie)
};

struct SceneEmission {
    SceneKind kind = SceneKind::Carrier;
    double offsetHz = 0.0;     // carrier (suppressed for USB/LSB) from the centre
    double snrDb = 20.0;       // signal power over the noise in `channelHz`
    double channelHz = 10000.0; // the channel the SNR is measured in
    double startSeconds = 0.0;
    double seconds = 1e9;      // how long it lasts (clipped to the recording)
    double burstSeconds = 0.0; // OnOff: each burst
    double periodSeconds = 0.0; // OnOff: from one burst to the next
};

struct Scene {
    double rateHz = 250000.0;
    double seconds = 4.0;
    double noiseDb = -40.0; // total noise power over the whole band, dB relative to full scale
    std::vector<SceneEmission> emissions;
};

namespace scene_detail {

// A voice-like message: 40 tones spread over 300 ... 2700 Hz, falling above 500 Hz as speech
// does, under a syllable envelope; its real part has an RMS of about 0.35 and is kept within
// +-1. Tones advance by rotation, one sample per next().
struct Voice {
    std::vector<std::complex<double>> tone, turn;
    std::vector<double> amplitude;
    double rateHz;
    std::size_t sample = 0;
    Voice(std::mt19937& random, double rate) : rateHz(rate) {
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        double power = 0.0;
        for (int k = 0; k < 40; ++k) {
            const double hertz = 300.0 + 60.0 * (k + uniform(random));
            tone.push_back(std::polar(1.0, 2.0 * std::numbers::pi * uniform(random)));
            turn.push_back(std::polar(1.0, 2.0 * std::numbers::pi * hertz / rate));
            amplitude.push_back(std::min(1.0, 500.0 / hertz));
            power += amplitude.back() * amplitude.back() / 2.0;
        }
        for (double& a : amplitude) {
            a *= 0.35 / std::sqrt(power);
        }
    }
    static double syllable(double t) {
        return 0.3 + 0.7 * std::fabs(std::sin(2.0 * std::numbers::pi * 2.7 * t));
    }
    // The analytic message; its real part is the message.
    std::complex<double> next() {
        std::complex<double> value;
        for (std::size_t k = 0; k < tone.size(); ++k) {
            value += amplitude[k] * tone[k];
            tone[k] *= turn[k];
        }
        if (++sample % 4096 == 0) {
            for (auto& z : tone) {
                z /= std::abs(z);
            }
        }
        value *= syllable(static_cast<double>(sample) / rateHz);
        return {std::clamp(value.real(), -1.0, 1.0), std::clamp(value.imag(), -1.0, 1.0)};
    }
};

} // namespace scene_detail

// Interleaved I, Q values (full scale 1.0) of the scene; `seed` fixes noise and messages.
inline std::vector<float> renderScene(const Scene& scene, std::uint32_t seed = 1) {
    const auto frames = static_cast<std::size_t>(scene.seconds * scene.rateHz);
    std::vector<float> iq(2 * frames);
    std::mt19937 random(seed);
    const double noisePower = std::pow(10.0, scene.noiseDb / 10.0);
    std::normal_distribution<double> gauss(0.0, std::sqrt(noisePower / 2.0));
    std::vector<std::complex<double>> sum(frames);
    for (auto& value : sum) {
        value = {gauss(random), gauss(random)};
    }
    for (const SceneEmission& e : scene.emissions) {
        const double power =
            noisePower * e.channelHz / scene.rateHz * std::pow(10.0, e.snrDb / 10.0);
        const double amplitude = std::sqrt(power);
        scene_detail::Voice voice(random, scene.rateHz);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        const auto first = static_cast<std::size_t>(std::max(0.0, e.startSeconds) * scene.rateHz);
        const auto last = static_cast<std::size_t>(
            std::min(scene.seconds, e.startSeconds + e.seconds) * scene.rateHz);
        double phase = 2.0 * std::numbers::pi * uniform(random);
        const double step = 2.0 * std::numbers::pi * e.offsetHz / scene.rateHz;
        // OnOff: the bits of the bursts, 500 us each, a short or long pulse (PWM).
        std::vector<std::uint8_t> bits(4096);
        for (auto& bit : bits) {
            bit = uniform(random) < 0.5 ? 1 : 0;
        }
        for (std::size_t n = first; n < last && n < frames; ++n) {
            const double t = static_cast<double>(n) / scene.rateHz;
            const double local = t - e.startSeconds;
            std::complex<double> value;
            const bool isVoiced = e.kind == SceneKind::Am || e.kind == SceneKind::NarrowFm ||
                                  e.kind == SceneKind::Usb || e.kind == SceneKind::Lsb ||
                                  e.kind == SceneKind::BroadcastFm;
            const std::complex<double> message = isVoiced ? voice.next() : 0.0;
            switch (e.kind) {
            case SceneKind::Carrier:
            case SceneKind::Spur:
                value = amplitude;
                break;
            case SceneKind::Am:
                // 80 % at the message's peaks; the carrier holds most of the power.
                value = amplitude * (1.0 + 0.8 * message.real());
                break;
            case SceneKind::NarrowFm: {
                const bool isPause = std::fmod(local, 3.0) > 2.0; // 1 s of each 3 silent
                phase += 2.0 * std::numbers::pi * 2500.0 * (isPause ? 0.0 : 2.0 * message.real()) /
                         scene.rateHz;
                value = amplitude;
                break;
            }
            case SceneKind::Usb:
            case SceneKind::Lsb: {
                // The analytic message's power is about 2 x 0.35^2 x the syllables' 0.6: scaled
                // to the power.
                const std::complex<double> scaled = message * 1.5;
                value = amplitude * (e.kind == SceneKind::Usb ? scaled : std::conj(scaled));
                break;
            }
            case SceneKind::OnOff: {
                const double inPeriod = std::fmod(local, e.periodSeconds);
                if (inPeriod < e.burstSeconds) {
                    const auto bit = static_cast<std::size_t>(inPeriod / 0.0005);
                    const double inBit = std::fmod(inPeriod, 0.0005) / 0.0005;
                    const bool isOn = inBit < (bits[bit % bits.size()] != 0 ? 0.7 : 0.3);
                    // On half the time on average: twice the power while on.
                    value = isOn ? amplitude * std::numbers::sqrt2 : 0.0;
                }
                break;
            }
            case SceneKind::BroadcastFm:
                phase += 2.0 * std::numbers::pi *
                         (75000.0 * message.real() +
                          7500.0 * std::sin(2.0 * std::numbers::pi * 19000.0 * t)) /
                         scene.rateHz;
                value = amplitude;
                break;
            }
            if (e.kind != SceneKind::NarrowFm && e.kind != SceneKind::BroadcastFm) {
                phase += step;
                sum[n] += value * std::polar(1.0, phase);
            } else {
                phase += step;
                sum[n] += std::polar(amplitude, phase);
            }
        }
    }
    for (std::size_t n = 0; n < frames; ++n) {
        iq[2 * n] = static_cast<float>(sum[n].real());
        iq[2 * n + 1] = static_cast<float>(sum[n].imag());
    }
    return iq;
}

} // namespace quarnel::test_support
