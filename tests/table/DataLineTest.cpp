// The cell line: a vector of doubles with two inline elements. The faults worth catching are
// in the storage changes (inline to heap and back), in copies that share storage, and in moves.

#include "table/DataLine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace ornel;

namespace {

std::vector<double> Values(const TDataLine& line) {
    return {line.begin(), line.end()};
}

// A line of n elements 1, 2, ..., n.
TDataLine Counting(std::size_t n) {
    TDataLine line;
    for (std::size_t i = 1; i <= n; ++i)
        line.push_back(static_cast<double>(i));
    return line;
}

std::vector<double> CountingValues(std::size_t n) {
    std::vector<double> v;
    for (std::size_t i = 1; i <= n; ++i)
        v.push_back(static_cast<double>(i));
    return v;
}

// Line lengths around the inline limit: empty, inline, just past it, well past it.
const std::size_t kLengths[] = {0, 1, 2, 3, 17};

TEST(DataLineTest, GrowsAndShrinksAcrossTheInlineLimitKeepingValues) {
    TDataLine line;
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(line.capacity(), 2u);
    // Appends past the inline limit move the values to the heap without losing any.
    for (int i = 1; i <= 40; ++i) {
        line.push_back(i * 1.5);
        ASSERT_EQ(line.size(), static_cast<std::size_t>(i));
        for (int k = 1; k <= i; ++k)
            ASSERT_EQ(line[k - 1], k * 1.5) << "after " << i << " appends";
    }
    // An element of the line itself appended while the storage moves.
    TDataLine two{4.0, 5.0};
    two.push_back(two[0]);
    EXPECT_EQ(Values(two), (std::vector<double>{4.0, 5.0, 4.0}));

    // resize fills new elements with zeros (or the value given) also where a shorter line
    // left old values in its storage.
    TDataLine r{7.0, 8.0};
    r.resize(1);
    r.resize(4);
    EXPECT_EQ(Values(r), (std::vector<double>{7.0, 0.0, 0.0, 0.0}));
    r.resize(1);
    r.resize(3, -1.0);
    EXPECT_EQ(Values(r), (std::vector<double>{7.0, -1.0, -1.0}));
    r.clear();
    EXPECT_TRUE(r.empty());
    r.resize(2);
    EXPECT_EQ(Values(r), (std::vector<double>{0.0, 0.0}));

    TDataLine a = Counting(5);
    a.assign(1, 9.0);
    EXPECT_EQ(Values(a), (std::vector<double>{9.0}));
    a.assign(6, 2.0);
    EXPECT_EQ(Values(a), std::vector<double>(6, 2.0));
    EXPECT_EQ(a.back(), 2.0);

    const double raw[] = {1.0, 2.0, 3.0};
    EXPECT_EQ(Values(TDataLine(raw, raw + 3)), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(Values(TDataLine(3)), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(DataLineTest, CopiesAndMovesAreIndependentForEveryPairOfLengths) {
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(n);
        // Copy construction, then changes on either side.
        TDataLine source = Counting(n);
        TDataLine copy(source);
        EXPECT_EQ(copy, source);
        source.push_back(99.0);
        if (n > 0)
            copy[0] = -5.0;
        EXPECT_EQ(Values(source).back(), 99.0);
        EXPECT_EQ(source.size(), n + 1);
        EXPECT_EQ(copy.size(), n);
        if (n > 0) {
            EXPECT_EQ(source[0], 1.0);
            EXPECT_EQ(copy[0], -5.0);
        }

        // Move construction takes the values and leaves the source empty and usable.
        TDataLine from = Counting(n);
        TDataLine to(std::move(from));
        EXPECT_EQ(Values(to), CountingValues(n));
        EXPECT_TRUE(from.empty()); // NOLINT(bugprone-use-after-move)
        from.push_back(3.0);
        EXPECT_EQ(Values(from), (std::vector<double>{3.0}));
        EXPECT_EQ(Values(to), CountingValues(n));

        for (const std::size_t m : kLengths) {
            SCOPED_TRACE(m);
            // Copy assignment onto a line of every length, inline or heap.
            TDataLine target = Counting(m);
            const TDataLine original = Counting(n);
            target = original;
            EXPECT_EQ(target, original);
            target.resize(n + 3, 6.0);
            EXPECT_EQ(Values(original), CountingValues(n));

            // Move assignment: the target's old storage goes, the source ends empty.
            TDataLine moved = Counting(m);
            TDataLine giver = Counting(n);
            moved = std::move(giver);
            EXPECT_EQ(Values(moved), CountingValues(n));
            EXPECT_TRUE(giver.empty()); // NOLINT(bugprone-use-after-move)
            giver.resize(3, 1.0);
            EXPECT_EQ(Values(moved), CountingValues(n));
        }

        // Assigning a line to itself keeps it whole.
        TDataLine self = Counting(n);
        TDataLine& alias = self;
        self = alias;
        EXPECT_EQ(Values(self), CountingValues(n));
        self = std::move(alias);
        EXPECT_EQ(Values(self), CountingValues(n));
    }
}

TEST(DataLineTest, EqualityComparesLengthAndEveryElement) {
    EXPECT_EQ(TDataLine(), TDataLine{});
    EXPECT_EQ((TDataLine{1.0, 2.0}), (TDataLine{1.0, 2.0}));
    EXPECT_NE((TDataLine{1.0, 2.0}), (TDataLine{1.0, 2.5}));
    EXPECT_NE((TDataLine{1.0, 2.0}), (TDataLine{1.0, 2.0, 0.0}));
    EXPECT_NE(TDataLine{}, (TDataLine{0.0}));
    // The same values in inline and in heap storage are equal.
    TDataLine heap = Counting(8);
    heap.resize(2);
    EXPECT_EQ(heap, (TDataLine{1.0, 2.0}));
    // Doubles compare as doubles: -0 equals 0.
    EXPECT_EQ((TDataLine{-0.0}), (TDataLine{0.0}));
}

} // namespace
