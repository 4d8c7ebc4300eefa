// An allocator whose vectors leave new elements uninitialised (default-initialised), so that
// a long line whose room is written before it is read costs no memory until it is used: its
// pages are touched only where a pass writes. Copies still copy the values.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace quarnel::dsp {

template <class T> class UnclearedAllocator : public std::allocator<T> {
public:
    template <class U> struct rebind { using other = UnclearedAllocator<U>; };
    UnclearedAllocator() = default;
    template <class U> UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(place)) U; // default-initialised: no zeros written
    }
    template <class U, class... Args> void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

} // namespace quarnel::dsp
