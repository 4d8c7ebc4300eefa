/*
 * One mutex for the whole process, made on the first call.
 */
#include "dsp/fft_planner_lock.h"

namespace quarnel::dsp {

std::mutex& fftPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace quarnel::dsp
