// The engine of a conversion: the fixed block buffers, the processing stages with their memories
// and the block chain that runs a block through them. Sized once; one engine per conversion
// that runs at the same time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "conversion/settings.h"
#include "conversion/tuning.h"
#include "dsp/demodulator.h"
#include "dsp/fir_lowpass_bank.h"
#include "dsp/iq_to_real.h"
#include "dsp/unit_values.h"
#include "dsp/work_splitter.h"

namespace quarnel::conversion {

// One block: 31700 complex samples, 63400 values, 126800 bytes of 16-bit input or 63400
// bytes of complex16s input.
inline constexpr std::int32_t kBlockFrames = 31700;
inline constexpr std::int32_t kBlockValues = 2 * kBlockFrames;
inline constexpr std::int32_t kBlockBytes16 = 2 * kBlockValues;
inline constexpr std::int32_t kBlockBytes8 = kBlockValues;

// A complex16s byte on the 16-bit scale (dsp/unit_values.h).
using dsp::sixteenBitOfSigned8;

// The tuned path of the current run: built by startRun for each run, never carried into the
// next. A copy therefore starts without one (so a pristine engine may be copied over a used
// one, as the whole state is); the receiver itself, which owns a resampler, is not copyable.
struct TunedPath {
    TunedPath() = default;
    TunedPath(const TunedPath&) {}
    TunedPath& operator=(const TunedPath&) {
        receiver.reset();
        out.clear();
        return *this;
    }

    std::optional<dsp::TunedReceiver> receiver;
    std::vector<std::int16_t> out; // its audio of a block
};

struct ConversionEngine {
    ConversionEngine();

    // Clears what every run starts without: the complex-to-real history and its output. The
    // demodulator and low-pass memories persist from run to run. With a tuning plan the run
    // goes through the tuned path, built here for this run (its filters depend on the rates);
    // without one the tuned path is gone.
    void startRun(const TuningPlan* tuning = nullptr);

    // Converts the first `frames` complex samples of unitIq by the mode and filter
    // of `settings`; returns the samples to write (empty for a mode or filter outside the
    // tables). A tuned run demodulates in the plan's mode for the whole run, ignores the
    // low-pass and decimation choices (it limits the audio band itself) and applies the gain.
    std::span<const std::int16_t> convertBlock(std::size_t frames, const Settings& settings);
    // A tuned run reads its 16-bit blocks straight from rawValues16: the block loop then
    // leaves unitIq alone and calls convertRawBlock.
    bool takesRawBlocks() const { return tuned.receiver.has_value(); }
    std::span<const std::int16_t> convertRawBlock(std::size_t frames, const Settings& settings);

    // The tuned path as two stages, for reading ahead on a second thread (TunedReadAhead): the
    // receiver's front (TunedReceiver::Front) runs on a block's 16-bit values (as
    // convertRawBlock) or unit values (as convertBlock) up to the line of its last stage, whose
    // sums (Front::lineSums) any thread may take; convertFrontBlock turns the front's frames
    // into the block's audio. Each stage has memories of its own, so the front of one block
    // may run beside the rest of the one before.
    dsp::TunedReceiver::Front::Line runFrontToLine(std::span<const std::int16_t> values16,
                                                   std::span<float> line);
    dsp::TunedReceiver::Front::Line runFrontToLine(std::span<const double> unitIqValues,
                                                   std::span<float> line);
    std::span<const std::int16_t> convertFrontBlock(std::size_t frames,
                                                    std::span<const float> frontFrames,
                                                    const Settings& settings);

    // After the last block: the next part of the audio a tuned run still holds back; empty
    // when there is none (and always for an untuned run).
    std::span<const std::int16_t> finishRun(const Settings& settings);

    // Lends a helper for the stages' independent per-block work; nullptr takes it back.
    void lendWorkSplitter(dsp::WorkSplitter* splitter);

    // Complex samples before a block from which primeStages rebuilds the memories the stages
    // carry into it: the sideband transformer reaches 254 samples back and the longest
    // low-pass 120 demodulated samples behind that, the complex-to-real history 32. Even, so
    // the sign phase of "Real" comes out as it went in.
    static constexpr std::size_t kPrimingFrames = 512;
    // The stages of `settings` have memories that primeStages can rebuild: every mode but the
    // AM high-pass (its memory reaches back to the run's start), untuned.
    static bool canPrime(const Settings& settings);
    // Runs the first `frames` complex samples of unitIq (the last samples before a
    // block) through the stages of `settings` without output, so that their memories become
    // those that converting every block before would have left. True when they did: false
    // where canPrime does not hold, and for FM when every arcsine step of the samples failed
    // (the value a failed step repeats lies further back); the stages' memories are then
    // spoilt and must be taken from an engine that converted the block before (takeStagesFrom).
    bool primeStages(std::size_t frames, const Settings& settings);
    // Takes the stages with all their memories from `other`, keeping the helper lent here.
    void takeStagesFrom(const ConversionEngine& other);

    std::vector<std::int16_t> rawValues16;       // a block as 16-bit values (FrameTargets)
    std::vector<double> unitIq;                  // the block as I, Q values / 32767
    std::vector<std::int16_t> realOutput;        // "Real" output of a block
    std::vector<std::int16_t> demodulatedOutput; // demodulated samples of a block
    std::vector<std::int16_t> filteredOutput;    // filtered, decimated samples of a block

    dsp::IqToReal iqToReal;
    dsp::Demodulator demodulator;
    dsp::FirLowpassBank firBank;
    TunedPath tuned;
    dsp::WorkSplitter* lentSplitter = nullptr; // see lendWorkSplitter

private:
    // convertBlock's chain, on any run of interleaved I, Q values.
    std::span<const std::int16_t> convertValues(std::span<const double> iq,
                                                const Settings& settings);
};

} // namespace quarnel::conversion
