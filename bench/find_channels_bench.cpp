// The channel finder against recordings of known content: each scene (tests/support/
// emission_scene.h) is rendered, fed to the finder in blocks as the pass feeds it, and what it
// lists is scored against what the scene holds. Prints the Markdown tables of
// bench/RESULTS.md: per emission found or missed, centre and bandwidth error, mode right; per
// scene the false channels (found where nothing was sent, or a spur listed as a channel) and
// the finder's time per second of recording.
//
// quarnel_find_channels_bench [--quick]   (--quick: shorter scenes)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "dsp/emission_finder.h"
#include "support/emission_scene.h"

namespace {

using quarnel::dsp::EmissionFinder;
using quarnel::dsp::EmissionShape;
using quarnel::test_support::Scene;
using quarnel::test_support::SceneEmission;
using quarnel::test_support::SceneKind;

// Short label for the table's "sent" column; "?" is reached only for a value outside the listed
// kinds.
const char* kindName(SceneKind kind) {
    switch (kind) {
    case SceneKind::Carrier:
        return "carrier";
    case SceneKind::Am:
        return "AM";
    case SceneKind::NarrowFm:
        return "NFM";
    case SceneKind::Usb:
        return "USB";
    case SceneKind::Lsb:
        return "LSB";
    case SceneKind::OnOff:
        return "OOK";
    case SceneKind::BroadcastFm:
        return "WFM";
    case SceneKind::Spur:
        return "spur";
    }
    return "?";
}

// The mode a listener would pick: "am", "fm", "usb", "lsb".
std::string modeOf(SceneKind kind) {
    // Spur breaks out to the empty string, but runScene skips spurs before it asks for their mode.
    switch (kind) {
    case SceneKind::Carrier:
    case SceneKind::Am:
    case SceneKind::OnOff:
        return "am";
    case SceneKind::NarrowFm:
    case SceneKind::BroadcastFm:
        return "fm";
    case SceneKind::Usb:
        return "usb";
    case SceneKind::Lsb:
        return "lsb";
    case SceneKind::Spur:
        break;
    }
    return "";
}

// Unclear gives "-", which no SceneKind maps to, so an unclear shape never counts as mode right.
std::string modeOf(EmissionShape shape) {
    switch (shape) {
    case EmissionShape::Carrier:
    case EmissionShape::OnOff:
    case EmissionShape::Am:
        return "am";
    case EmissionShape::NarrowFm:
    case EmissionShape::BroadcastFm:
        return "fm";
    case EmissionShape::Usb:
        return "usb";
    case EmissionShape::Lsb:
        return "lsb";
    case EmissionShape::Unclear:
        break;
    }
    return "-";
}

// A span of frequencies in Hz, relative to the recording's centre.
struct Band {
    double low, high;
};

// USB lies above the offset, LSB below it, every other kind is centred on it: USB at 40000 Hz with
// 2700 Hz gives 40000 ... 42700, AM at -100000 Hz with 10000 Hz gives -105000 ... -95000.
Band truthBand(const SceneEmission& e) {
    switch (e.kind) {
    case SceneKind::Usb:
        return {e.offsetHz, e.offsetHz + e.channelHz};
    case SceneKind::Lsb:
        return {e.offsetHz - e.channelHz, e.offsetHz};
    default:
        return {e.offsetHz - e.channelHz / 2.0, e.offsetHz + e.channelHz / 2.0};
    }
}

// Uses the same convention as truthBand, so that found and sent bands compare like for like.
Band foundBand(const quarnel::dsp::Emission& e) {
    switch (e.shape) {
    case EmissionShape::Usb:
        return {e.carrierHz, e.carrierHz + e.bandwidthHz};
    case EmissionShape::Lsb:
        return {e.carrierHz - e.bandwidthHz, e.carrierHz};
    default:
        return {e.carrierHz - e.bandwidthHz / 2.0, e.carrierHz + e.bandwidthHz / 2.0};
    }
}

// Summed over every scene by runScene; clearShapes goes up with each found emission, so it always
// equals found.
struct Totals {
    int sent = 0, found = 0, centreRight = 0, clearShapes = 0, modeRight = 0, falseFound = 0;
    int sentStrong = 0, foundStrong = 0;
};

// The timing starts after the scene is rendered and stops after the survey, so it covers only the
// finder's construction, feeding and survey, not the matching or printing.
void runScene(const std::string& name, const Scene& scene, Totals& totals) {
    const std::vector<float> iq = quarnel::test_support::renderScene(scene, 7);
    const auto begin = std::chrono::steady_clock::now();
    EmissionFinder finder(scene.rateHz);
    // 65536 complex frames per block as interleaved floats; the last block takes whatever is left.
    constexpr std::size_t kBlockValues = 2 * 65536;
    for (std::size_t at = 0; at < iq.size(); at += kBlockValues) {
        const std::size_t size = std::min(kBlockValues, iq.size() - at);
        finder.processComplex(std::span<const float>(iq.data() + at, size));
    }
    const auto survey = finder.survey();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    std::printf("\n### %s (%.0f kS/s, %.0f s, noise %.0f dBFS)\n\n", name.c_str(),
                scene.rateHz / 1000.0, scene.seconds, scene.noiseDb);
    std::printf("| sent | offset kHz | SNR dB | on | found | centre error Hz | bandwidth "
                "(sent/found) kHz | mode (found) |\n|---|---|---|---|---|---|---|---|\n");
    // Marks the survey entries that some sent emission claimed; the matching below does not leave
    // out entries already claimed, so two sent emissions can share one.
    std::vector<bool> isMatched(survey.emissions.size(), false);
    for (const SceneEmission& e : scene.emissions) {
        if (e.kind == SceneKind::Spur) {
            continue;
        }
        const Band truth = truthBand(e);
        int best = -1;
        // A found band counts only if it overlaps the sent band (bands that merely touch do not);
        // among those, the carrier nearest the sent offset wins, and on a tie the earlier entry
        // stays.
        for (std::size_t k = 0; k < survey.emissions.size(); ++k) {
            const Band band = foundBand(survey.emissions[k]);
            if (band.high > truth.low && band.low < truth.high &&
                (best < 0 || std::fabs(survey.emissions[k].carrierHz - e.offsetHz) <
                                 std::fabs(survey.emissions[best].carrierHz - e.offsetHz))) {
                best = static_cast<int>(k);
            }
        }
        ++totals.sent;
        // 10 dB itself counts as strong, so the 10 dB emissions fall into the strong totals.
        const bool isStrong = e.snrDb >= 10.0;
        totals.sentStrong += isStrong ? 1 : 0;
        // OOK shows its burst length (0.010 s gives "10 ms bursts"); the others show their
        // duration clipped to the scene and cut to whole seconds, so the default of 1e9 s shows as
        // the scene length.
        std::string on = e.kind == SceneKind::OnOff
                             ? std::to_string(static_cast<int>(e.burstSeconds * 1000)) + " ms bursts"
                             : std::to_string(static_cast<int>(std::min(e.seconds, scene.seconds))) +
                                   " s";
        if (best < 0) {
            std::printf("| %s | %+.2f | %.0f | %s | **missed** | | %.2f / - | %s (-) |\n",
                        kindName(e.kind), e.offsetHz / 1000.0, e.snrDb, on.c_str(),
                        e.channelHz / 1000.0, modeOf(e.kind).c_str());
            continue;
        }
        isMatched[static_cast<std::size_t>(best)] = true;
        const auto& f = survey.emissions[static_cast<std::size_t>(best)];
        const double error = f.carrierHz - e.offsetHz;
        // The allowed error is a quarter of the channel, but never less than 1 kHz: 3125 Hz for
        // 12.5 kHz narrow FM, 1000 Hz for 2.7 kHz SSB.
        const bool isCentreRight = std::fabs(error) <= std::max(1000.0, e.channelHz / 4.0);
        const bool isModeRight = modeOf(f.shape) == modeOf(e.kind);
        ++totals.found;
        totals.foundStrong += isStrong ? 1 : 0;
        totals.centreRight += isCentreRight ? 1 : 0;
        ++totals.clearShapes;
        totals.modeRight += isModeRight ? 1 : 0;
        std::printf("| %s | %+.2f | %.0f | %s | yes (%s) | %+.0f%s | %.2f / %.2f | %s (%s)%s |\n",
                    kindName(e.kind), e.offsetHz / 1000.0, e.snrDb, on.c_str(),
                    quarnel::dsp::shapeWord(f.shape), error, isCentreRight ? "" : " **far**",
                    e.channelHz / 1000.0, f.bandwidthHz / 1000.0, modeOf(e.kind).c_str(),
                    modeOf(f.shape).c_str(), isModeRight ? "" : " **wrong**");
    }
    // Every survey entry left unclaimed counts as false, including one found on a sent spur, since
    // spurs are never matched.
    int falseHere = 0;
    for (std::size_t k = 0; k < survey.emissions.size(); ++k) {
        if (!isMatched[k]) {
            ++falseHere;
            const auto& f = survey.emissions[k];
            std::printf("| (none) | %+.2f | | | **false** (%s, SNR %.1f dB) | | - / %.2f | |\n",
                        f.carrierHz / 1000.0, quarnel::dsp::shapeWord(f.shape), f.snrDb,
                        f.bandwidthHz / 1000.0);
        }
    }
    totals.falseFound += falseHere;
    std::printf("\nSpurs left out: %zu. False channels: %d. Finder: %.2f s for %.0f s of "
                "recording (%.0fx real time).\n",
                survey.spurs.size(), falseHere, seconds, scene.seconds, scene.seconds / seconds);
}

// On-off keyed emission on a 10 kHz channel; burst, period and start are in seconds, and its
// duration keeps SceneEmission's default.
SceneEmission ook(double offsetHz, double snrDb, double burst, double period, double start) {
    SceneEmission e;
    e.kind = SceneKind::OnOff;
    e.offsetHz = offsetHz;
    e.snrDb = snrDb;
    e.channelHz = 10000.0;
    e.burstSeconds = burst;
    e.periodSeconds = period;
    e.startSeconds = start;
    return e;
}

// Without start and seconds the emission begins at 0 and runs for 1e9 s, longer than any scene
// here.
SceneEmission emission(SceneKind kind, double offsetHz, double snrDb, double channelHz,
                       double start = 0.0, double seconds = 1e9) {
    SceneEmission e;
    e.kind = kind;
    e.offsetHz = offsetHz;
    e.snrDb = snrDb;
    e.channelHz = channelHz;
    e.startSeconds = start;
    e.seconds = seconds;
    return e;
}

} // namespace

int main(int argc, char** argv) {
    // Only the first argument is checked; anything else runs the full-length scenes.
    const bool isQuick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // Scene lengths and the timing of most emissions follow from this, so --quick scales them
    // together.
    const double length = isQuick ? 6.0 : 20.0;
    Totals totals;

    // Rate and noise keep Scene's defaults; only the broadcast scene sets its own rate.
    Scene ism;
    ism.seconds = length;
    ism.emissions = {
        ook(-100000.0, 40.0, 0.010, length / 2.0, 1.0), // one 10 ms burst a half
        ook(-70000.0, 20.0, 0.050, 2.0, 0.3),
        ook(-40000.0, 10.0, 0.300, 5.0, 0.5),
        ook(-10000.0, 6.0, 1.500, 4.0, 0.2),
        ook(20000.0, 10.0, 0.010, length / 3.0, 0.7),
        emission(SceneKind::Carrier, 45000.0, 30.0, 2700.0, length * 0.2, length * 0.3),
        emission(SceneKind::Carrier, 75000.0, 12.0, 2700.0, length * 0.5, length * 0.4),
        emission(SceneKind::Spur, 0.0, 35.0, 2700.0),
        emission(SceneKind::Spur, 62500.0, 25.0, 2700.0),
        emission(SceneKind::Spur, -117187.5, 20.0, 2700.0),
    };
    runScene("ISM band: OOK bursts, keyed carriers, spurs", ism, totals);

    Scene voice;
    voice.seconds = length;
    voice.emissions = {
        emission(SceneKind::Am, -100000.0, 40.0, 10000.0, 0.5, length * 0.6),
        emission(SceneKind::Am, -80000.0, 10.0, 10000.0, length * 0.3, length * 0.5),
        emission(SceneKind::NarrowFm, -50000.0, 20.0, 12500.0, 1.0, length * 0.4),
        emission(SceneKind::NarrowFm, -37500.0, 10.0, 12500.0, length * 0.5, length * 0.4),
        emission(SceneKind::NarrowFm, -25000.0, 30.0, 12500.0, 0.2, length * 0.8),
        emission(SceneKind::NarrowFm, 10000.0, 6.0, 12500.0, 0.0, length),
        emission(SceneKind::Usb, 40000.0, 20.0, 2700.0, 0.5, length * 0.7),
        emission(SceneKind::Lsb, 60000.0, 20.0, 2700.0, 1.0, length * 0.7),
        emission(SceneKind::Usb, 80000.0, 10.0, 2700.0, 0.5, length * 0.7),
        emission(SceneKind::Am, 105000.0, 20.0, 10000.0, 0.0, length),
    };
    runScene("Voice: AM, narrow FM 12.5 kHz apart, SSB", voice, totals);

    // 1 MS/s for two 200 kHz broadcast channels, at half the length to keep the render size down.
    Scene broadcast;
    broadcast.rateHz = 1000000.0;
    broadcast.seconds = length / 2.0;
    broadcast.emissions = {
        emission(SceneKind::BroadcastFm, -250000.0, 30.0, 200000.0),
        emission(SceneKind::BroadcastFm, 150000.0, 15.0, 200000.0),
        emission(SceneKind::NarrowFm, 380000.0, 20.0, 12500.0, 1.0, length / 4.0),
    };
    runScene("Broadcast FM at 1 MS/s", broadcast, totals);

    // No emissions, so every channel the finder lists here counts as false.
    Scene noise;
    noise.seconds = length;
    runScene("Noise only", noise, totals);

    // The mode share is over clearShapes, which equals found.
    std::printf("\n**All scenes:** %d of %d emissions found (%d of %d at 10 dB SNR or more), "
                "centre right for %d of %d found, mode right for %d of %d found, %d false "
                "channels.\n",
                totals.found, totals.sent, totals.foundStrong, totals.sentStrong,
                totals.centreRight, totals.found, totals.modeRight, totals.clearShapes,
                totals.falseFound);
    return 0;
}
