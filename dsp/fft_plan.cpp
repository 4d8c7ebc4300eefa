/*
 * Wraps one FFTW float plan: the constructor allocates aligned input and output buffers under the
 * planner lock and plans into them. execute runs the plan on whatever the caller wrote to input,
 * and the destructor frees everything under the same lock.
 */
#include "dsp/fft_plan.h"

#include <stdexcept>

#include <fftw3.h>

#include "dsp/fft_planner_lock.h"

namespace quarnel::dsp {

FftPlan::FftPlan(std::size_t size, Kind kind, std::size_t outputComplexValues) {
    const std::lock_guard lock(fftPlannerMutex());
    // A complex input needs two floats per point, re and im interleaved.
    input_ = fftwf_alloc_real(kind == Kind::Complex ? 2 * size : size);
    output_ = fftwf_alloc_real(2 * outputComplexValues);
    const int n = static_cast<int>(size);
    auto* out = reinterpret_cast<fftwf_complex*>(output_);
    if (input_ != nullptr && output_ != nullptr) {
        plan_ = kind == Kind::Complex
                    ? fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(input_), out,
                                        FFTW_FORWARD, FFTW_ESTIMATE)
                    : fftwf_plan_dft_r2c_1d(n, input_, out, FFTW_ESTIMATE);
    }
    if (plan_ == nullptr) {
        // No destructor runs after a throw, so the buffers are freed here.
        fftwf_free(input_);
        fftwf_free(output_);
        throw std::runtime_error("FFT plan could not be made");
    }
}

FftPlan::~FftPlan() {
    const std::lock_guard lock(fftPlannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(input_);
    fftwf_free(output_);
}

void FftPlan::execute() {
    fftwf_execute(static_cast<fftwf_plan>(plan_));
}

} // namespace quarnel::dsp
