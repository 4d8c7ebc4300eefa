/*
 * Runs each block of a conversion through its processing stages. startRun either builds a tuned
 * receiver for the run or leaves the untuned chain. Untuned blocks go through complex-to-real, or
 * through demodulation and then an optional low-pass bank that also decimates. Tuned blocks take
 * the receiver's whole path, either in one call or as front and rest. finishRun drains what the
 * receiver still holds. primeStages and takeStagesFrom let an engine begin mid-recording by
 * rebuilding or copying the stage memories.
 */
#include "conversion/conversion_engine.h"

#include <algorithm>
#include <cmath>

namespace quarnel::conversion {

// Every buffer is sized once for a whole block; filteredOutput is sized for the most frames the
// low-pass bank can return.
ConversionEngine::ConversionEngine()
    : rawValues16(kBlockValues), unitIq(kBlockValues), realOutput(kBlockValues),
      demodulatedOutput(kBlockValues), filteredOutput(dsp::FirLowpassBank::kMaxFrames) {}

void ConversionEngine::startRun(const TuningPlan* tuning) {
    std::fill(realOutput.begin(), realOutput.end(), 0);
    iqToReal.reset();
    tuned.receiver.reset();
    if (tuning != nullptr) {
        tuned.receiver.emplace(tuning->receiver, kBlockFrames);
        // The receiver's output buffer is sized for the most audio one block of kBlockFrames can
        // give, so process never outgrows it.
        tuned.out.assign(tuned.receiver->maxOutputFrames(kBlockFrames), 0);
    }
}

std::span<const std::int16_t> ConversionEngine::finishRun(const Settings& settings) {
    if (!tuned.receiver) {
        return {};
    }
    // flush writes the held-back audio into tuned.out, and its count limits the returned span to
    // what was written.
    const std::size_t count = tuned.receiver->flush(tuned.out, settings.outputGain);
    return {tuned.out.data(), count};
}

void ConversionEngine::lendWorkSplitter(dsp::WorkSplitter* splitter) {
    lentSplitter = splitter;
    demodulator.setWorkSplitter(splitter);
    firBank.setWorkSplitter(splitter);
    iqToReal.setWorkSplitter(splitter);
    if (tuned.receiver) {
        tuned.receiver->setWorkSplitter(splitter);
    }
}

bool ConversionEngine::canPrime(const Settings& settings) {
    const OutputMode mode = settings.outputMode;
    return !settings.tuning.isActive() &&
           (isRealMode(mode) ||
            (isDemodulatingMode(mode) && !(mode == OutputMode::AM && settings.hasAmHighPass)));
}

bool ConversionEngine::primeStages(std::size_t frames, const Settings& settings) {
    // Odd counts are refused so the sign phase of "Real" is kept. Fewer than 2 frames leaves
    // nothing after the first sample. A span beyond unitIq would overrun it.
    if (!canPrime(settings) || tuned.receiver || frames < 2 || frames % 2 != 0 ||
        2 * frames > unitIq.size()) {
        return false;
    }
    const std::span<const double> iq(unitIq.data(), 2 * frames);
    // The first sample only becomes FM's previous sample; every step after it is right, and
    // the latest value is known once one of them succeeds.
    convertValues(iq.first(2), settings);
    // For example, with 512 frames: values 0–1 run alone, the last value is forgotten, then the
    // other 511 samples run. If FM's last value is still NaN, every step of those 511 failed.
    const bool isDemodulating = isDemodulatingMode(settings.outputMode);
    if (isDemodulating) {
        demodulator.forgetLastValue();
    }
    const bool hasOutput = !convertValues(iq.subspan(2), settings).empty();
    return hasOutput && !(isDemodulating && std::isnan(demodulator.lastValue()));
}

void ConversionEngine::takeStagesFrom(const ConversionEngine& other) {
    iqToReal = other.iqToReal;
    demodulator = other.demodulator;
    firBank = other.firBank;
    // The copied stages are given the helper lent to this engine, so they do not keep whatever
    // helper they arrived with.
    lendWorkSplitter(lentSplitter);
}

// The same scale as the unpacking's division by 32767, as a product.
constexpr double kRawValueScale = 1.0 / 32767.0;

std::span<const std::int16_t> ConversionEngine::convertRawBlock(std::size_t frames,
                                                                const Settings& settings) {
    const std::span<const std::int16_t> iq(rawValues16.data(), 2 * frames);
    // The caller must have started a tuned run (takesRawBlocks). The 16-bit values are scaled by
    // 1/32767 inside the receiver, without a pass through unitIq.
    return {tuned.out.data(),
            tuned.receiver->process(iq, kRawValueScale, tuned.out, settings.outputGain)};
}

dsp::TunedReceiver::Front::Line
ConversionEngine::runFrontToLine(std::span<const std::int16_t> values16, std::span<float> line) {
    return tuned.receiver->front().processToLine(values16, kRawValueScale, line);
}

dsp::TunedReceiver::Front::Line
ConversionEngine::runFrontToLine(std::span<const double> unitIqValues, std::span<float> line) {
    return tuned.receiver->front().processToLine(unitIqValues, line);
}

std::span<const std::int16_t>
ConversionEngine::convertFrontBlock(std::size_t frames, std::span<const float> frontFrames,
                                    const Settings& settings) {
    // A block of no frames leaves every stage as it is, as it does block by block.
    if (frames == 0) {
        return {};
    }
    return {tuned.out.data(),
            tuned.receiver->processFromFront(frontFrames, tuned.out, settings.outputGain)};
}

std::span<const std::int16_t> ConversionEngine::convertBlock(std::size_t frames,
                                                             const Settings& settings) {
    return convertValues(std::span<const double>(unitIq.data(), 2 * frames), settings);
}

std::span<const std::int16_t> ConversionEngine::convertValues(std::span<const double> iq,
                                                              const Settings& settings) {
    const OutputMode mode = settings.outputMode;
    const double gain = settings.outputGain;
    // A tuned receiver takes precedence over the output mode, the filter and the decimation in
    // settings.
    if (tuned.receiver) {
        return {tuned.out.data(), tuned.receiver->process(iq, tuned.out, gain)};
    }
    if (isRealMode(mode)) {
        const std::size_t count =
            iqToReal.process(iq, realOutput, mode == OutputMode::RealInv, gain);
        return {realOutput.data(), count};
    }
    if (!isDemodulatingMode(mode)) {
        return {};
    }
    const dsp::DemodSettings demod{gain, settings.hasAmHighPass, settings.amHighPassAlpha};
    const std::size_t demodulated =
        demodulator.process(iq, demodulatedOutput, modeIndex(mode), demod);
    const std::int32_t filter = filterIndex(settings.lowpassFilter);
    // Filter index 0 means no low-pass, so the demodulated samples go out undecimated.
    if (filter == 0) {
        return {demodulatedOutput.data(), demodulated};
    }
    // Indices outside the bank's five filters yield no samples rather than an out-of-range filter.
    if (filter < 1 || filter > 5) {
        return {};
    }
    const std::size_t filtered =
        firBank.process(std::span<const std::int16_t>(demodulatedOutput.data(), demodulated),
                        filteredOutput, filter, decimationFactor(settings.decimation), gain);
    return {filteredOutput.data(), filtered};
}

} // namespace quarnel::conversion
