// A short spin on an atomic state before a thread goes to sleep on it: two threads that hand
// work to each other many times a second mostly find the other's answer within a fraction of a
// millisecond, and a sleep and wake-up through the kernel costs more than that (a woken
// thread also tends to land on the busy core).
#pragma once

#include <atomic>

namespace quarnel::conversion {

// Spins up to `rounds` pause rounds while keepsSpinning(the state seen) holds; returns the
// state seen last.
template <class KeepsSpinning>
int spinWhile(const std::atomic<int>& state, int rounds, KeepsSpinning keepsSpinning) {
    int seen = state.load(std::memory_order_acquire);
    for (int round = 0; keepsSpinning(seen) && round < rounds; ++round) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        seen = state.load(std::memory_order_acquire);
    }
    return seen;
}

} // namespace quarnel::conversion
