// The low-pass bank of the demodulating modes: five linear-phase FIR filters ("800 Hz" ...
// "14400 Hz", named for 48 kHz; tables in lowpass_coefficients.h) with decimation by plain
// sub-sampling. The results are those of accumulation in extended precision (long double) over
// double taps and samples, in tap order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/scratch_buffer.h"
#include "dsp/work_splitter.h"

namespace quarnel::dsp {

class FirLowpassBank {
public:
    // Most samples one call takes.
    static constexpr std::size_t kMaxFrames = 65536;
    // Longest filter ("800 Hz"): 121 taps.
    static constexpr std::size_t kMaxTaps = 121;

    FirLowpassBank();

    // Filters one block of demodulated 16-bit samples with the filter of index
    // lowpassFilter (1 "800 Hz" ... 5 "14400 Hz") and computes only the outputs at
    // positions 0, D, 2D ... of the block (D = decimation: 1, 2, 4 or 6; the grid restarts at
    // every block). Each output passes through the quantiser with the gain. Takes the first
    // min(in.size(), kMaxFrames, D * out.size()) samples of `in`, writes their outputs (that
    // number div D) and returns how many it wrote. The history (FirInputArray) carries over
    // between calls, runs and changes of filter. A filter index outside 1..5 or decimation below 1
    // does nothing and returns 0.
    std::size_t process(std::span<const std::int16_t> in, std::span<std::int16_t> out,
                        int lowpassFilter, int decimation, double gain);

    // Outputs computed on the extended path since construction (the few whose fast value lay
    // within its bound of an edge).
    std::size_t exactPathOutputs() const { return exactOutputs; }

    // Where the independent parts of a block (the output sums) may run; none: here.
    void setWorkSplitter(WorkSplitter* splitter) { workSplitter = splitter; }

private:
    std::size_t filter(std::span<const double> h, std::span<const std::int16_t> in,
                       std::span<std::int16_t> out, std::size_t step, double gain);

    // FirInputArray: places 0 ... N-2 hold the last N-1 inputs (divided by 32768) of the
    // previous block, followed by the current block. One line serves all five filters, so
    // after a change of filter the new one reads the first N-1 places the old one left
    // (older samples when the new filter is the shorter one): a short transient, by design.
    // Sized kMaxFrames + kMaxTaps in the constructor; zero at start, never cleared.
    std::vector<double> FirInputArray;
    // Scratch of one call: the double-precision sums of the outputs.
    ScratchBuffer<double> sumScratch;
    ScratchBuffer<double> boundScratch;
    ScratchBuffer<std::uint8_t> undecidedScratch; // 1 where the exact sum must decide
    WorkSplitter* workSplitter = nullptr;
    std::size_t exactOutputs = 0; // see exactPathOutputs
};

} // namespace quarnel::dsp
