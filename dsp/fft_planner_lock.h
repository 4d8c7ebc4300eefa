// FFTW's planner (making and destroying plans) is not thread-safe; executing a finished plan
// is. Every stage that makes plans holds this lock while it does.
#pragma once

#include <mutex>

namespace quarnel::dsp {

std::mutex& fftPlannerMutex();

} // namespace quarnel::dsp
