#pragma once
// One cell of the table: element 0 is the aggregate, then the measured values in the order
// they were added. A line with fewer than 2 elements is an undefined cell.
//
// The line is a vector of doubles that keeps up to two elements inside itself. Nearly every
// cell holds either nothing or the aggregate and one measured value, so a table of such lines
// needs no heap block per cell; longer lines move to the heap as a vector's would.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

namespace ornel {

class TDataLine {
public:
    using value_type = double;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = double&;
    using const_reference = const double&;
    using pointer = double*;
    using const_pointer = const double*;
    using iterator = double*;
    using const_iterator = const double*;

    TDataLine() noexcept : Inline{0.0, 0.0} {}
    explicit TDataLine(size_type n, double value = 0.0) : TDataLine() { assign(n, value); }
    TDataLine(std::initializer_list<double> values) : TDataLine(values.begin(), values.end()) {}
    template <std::forward_iterator It> TDataLine(It first, It last) : TDataLine() {
        const auto n = static_cast<size_type>(std::distance(first, last));
        Reserve(n, false);
        std::copy(first, last, Storage());
        Size = static_cast<std::uint32_t>(n);
    }

    TDataLine(const TDataLine& other) : TDataLine() {
        Reserve(other.Size, false);
        std::copy_n(other.Storage(), other.Size, Storage());
        Size = other.Size;
    }

    // The source is left empty, as a moved-from vector is.
    TDataLine(TDataLine&& other) noexcept : TDataLine() { Take(other); }

    TDataLine& operator=(const TDataLine& other) {
        if (this != &other) {
            Reserve(other.Size, false);
            std::copy_n(other.Storage(), other.Size, Storage());
            Size = other.Size;
        }
        return *this;
    }

    TDataLine& operator=(TDataLine&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }

    ~TDataLine() { Release(); }

    size_type size() const noexcept { return Size; }
    size_type capacity() const noexcept { return Capacity; }
    bool empty() const noexcept { return Size == 0; }
    static constexpr size_type max_size() noexcept {
        return std::numeric_limits<std::uint32_t>::max();
    }

    double* data() noexcept { return Storage(); }
    const double* data() const noexcept { return Storage(); }
    double& operator[](size_type i) noexcept { return Storage()[i]; }
    const double& operator[](size_type i) const noexcept { return Storage()[i]; }
    double& front() noexcept { return Storage()[0]; }
    const double& front() const noexcept { return Storage()[0]; }
    double& back() noexcept { return Storage()[Size - 1]; }
    const double& back() const noexcept { return Storage()[Size - 1]; }

    iterator begin() noexcept { return Storage(); }
    iterator end() noexcept { return Storage() + Size; }
    const_iterator begin() const noexcept { return Storage(); }
    const_iterator end() const noexcept { return Storage() + Size; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    void reserve(size_type n) { Reserve(n, true); }

    // New elements are value (0.0 unless given); a shrinking line keeps its storage.
    void resize(size_type n, double value = 0.0) {
        if (n > Size) {
            Reserve(n, true);
            std::fill(Storage() + Size, Storage() + n, value);
        }
        Size = static_cast<std::uint32_t>(n);
    }

    void assign(size_type n, double value) {
        Reserve(n, false);
        std::fill_n(Storage(), n, value);
        Size = static_cast<std::uint32_t>(n);
    }

    void push_back(double value) {
        // value may live in this line: read it before the storage moves.
        const double v = value;
        Reserve(size_type{Size} + 1, true);
        Storage()[Size++] = v;
    }

    void clear() noexcept { Size = 0; }

    friend bool operator==(const TDataLine& a, const TDataLine& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr std::uint32_t kInline = 2;

    bool OnHeap() const noexcept { return Capacity > kInline; }
    double* Storage() noexcept { return OnHeap() ? Heap : Inline; }
    const double* Storage() const noexcept { return OnHeap() ? Heap : Inline; }

    // Makes room for n elements, keeping the current ones only when keep is set. A line
    // that grows by appending doubles its capacity so that appends stay amortised O(1).
    void Reserve(size_type n, bool keep) {
        if (n <= Capacity)
            return;
        if (n > max_size())
            throw std::length_error("TDataLine: too many elements");
        const size_type grown = keep ? std::max<size_type>(n, size_type{Capacity} * 2) : n;
        const size_type newCapacity = std::min(grown, max_size());
        double* block = new double[newCapacity];
        if (keep)
            std::copy_n(Storage(), Size, block);
        Release();
        Heap = block;
        Capacity = static_cast<std::uint32_t>(newCapacity);
    }

    // Frees a heap block; the line is then inline with its size unchanged.
    void Release() noexcept {
        if (OnHeap())
            delete[] Heap;
        Capacity = kInline;
    }

    // Takes other's elements into this line, which must hold no heap block. The whole union
    // is copied as bytes: it carries either the heap pointer or the inline doubles.
    void Take(TDataLine& other) noexcept {
        std::memcpy(static_cast<void*>(&Inline), static_cast<const void*>(&other.Inline),
                    sizeof Inline);
        Size = other.Size;
        Capacity = other.Capacity;
        other.Size = 0;
        other.Capacity = kInline;
    }

    std::uint32_t Size = 0;
    std::uint32_t Capacity = kInline;
    union {
        double* Heap;
        double Inline[kInline];
    };
};

static_assert(sizeof(TDataLine) == 24);

} // namespace ornel
