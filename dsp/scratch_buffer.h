// Room for a stage's intermediate values within one call: written before it is read and never
// carried from one call to the next. It is not cleared, so its pages are touched (and, for a
// large one, mapped) only where a call uses them: a stage sized for the longest block costs
// nothing for the room a short one leaves unused. A copy gets fresh room of the same size.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

namespace quarnel::dsp {

template <class T>
class ScratchBuffer {
    static_assert(std::is_trivially_default_constructible_v<T>);

public:
    ScratchBuffer() = default;
    explicit ScratchBuffer(std::size_t size)
        : values_(size > 0 ? std::make_unique_for_overwrite<T[]>(size) : nullptr), size_(size) {}
    ScratchBuffer(const ScratchBuffer& other) : ScratchBuffer(other.size_) {}
    ScratchBuffer& operator=(const ScratchBuffer& other) {
        if (size_ != other.size_) {
            *this = ScratchBuffer(other.size_);
        }
        return *this;
    }
    ScratchBuffer(ScratchBuffer&&) noexcept = default;
    ScratchBuffer& operator=(ScratchBuffer&&) noexcept = default;
    ~ScratchBuffer() = default;

    T* data() { return values_.get(); }
    const T* data() const { return values_.get(); }
    std::size_t size() const { return size_; }
    std::span<T> span() { return {values_.get(), size_}; }

private:
    std::unique_ptr<T[]> values_;
    std::size_t size_ = 0;
};

} // namespace quarnel::dsp
