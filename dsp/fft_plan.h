// One FFTW single-precision transform with its aligned buffers: complex to complex (forward) or
// real to complex, made and destroyed under the planner's one lock (dsp/fft_planner_lock.h).
#pragma once

#include <cstddef>

namespace quarnel::dsp {

class FftPlan {
public:
    enum class Kind { Complex, RealToComplex };
    // `size` points; the input holds `size` complex values (Complex) or `size` real values, the
    // output `outputComplexValues` complex values (size for Complex, at least size / 2 + 1).
    // Throws std::runtime_error where FFTW cannot make the plan or its buffers.
    FftPlan(std::size_t size, Kind kind, std::size_t outputComplexValues);
    ~FftPlan();
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;

    float* input() { return input_; }               // interleaved re, im (Complex) or real values
    const float* output() const { return output_; } // interleaved re, im
    void execute();

private:
    float* input_ = nullptr;
    float* output_ = nullptr;
    void* plan_ = nullptr; // fftwf_plan
};

} // namespace quarnel::dsp
