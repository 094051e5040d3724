/*
 * Checks that FindBasisDependence explains why a record's basis functions give a least-squares
 * system with no solution. Each case builds a record over one series and a table whose defined
 * cells sit at the given X values. It then compares the reported kind and a fragment of the
 * message. For a dependent function it also compares the function index and the combination that
 * expresses it. Separate tests cover failing functions, bad series indices and a record whose
 * FitRecord has already failed.
 */
#include "approx/BasisDependence.h"

#include "formula/NumberText.h"
#include "table/QuorTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace ornel {
namespace {

using Kind = TBasisDependence::TKind;

struct DependenceCase {
    std::string name;
    std::vector<std::string> functions;
    // Duplicate X values are allowed; FewPoints cases use them to cut the count of distinct X
    // below the function count.
    std::vector<double> xs; // one defined cell per X
    Kind kind;
    // Checked only when kind is Dependent; other cases put -1 here.
    int function; // for Dependent
    // Pairs of (function index, coefficient); an empty list means the function is zero at every
    // point.
    std::vector<std::pair<int, double>> combination;
    // Matched as a substring, so the case names just the part of the message that matters.
    std::string says; // a part of the message
};

void PrintTo(const DependenceCase& c, std::ostream* os) {
    *os << c.name;
}

class BasisDependenceTest : public ::testing::TestWithParam<DependenceCase> {
protected:
    // Expected messages such as "1E-300·f0" are written with '.', so the separator is fixed before
    // each case.
    BasisDependenceTest() { SetDecimalSeparator('.'); }
};

TFunctionRecord Record(const std::vector<std::string>& functions) {
    TFunctionRecord r;
    // Series 0 is the only series that Table creates.
    r.Series = 0;
    SetBasis(r, functions);
    return r;
}

TQuorTable Table(const std::vector<double>& xs) {
    TQuorTable table;
    // Only points 1..n get an X and a value, so the two extra points stay undefined and the search
    // has to skip them.
    table.SetPointCount(static_cast<int>(xs.size()) + 2); // and two undefined cells
    table.SetSeriesCount(1);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        table.SetX(static_cast<int>(i) + 1, xs[i]);
        // Y values are 1, 2, 3, …, so the values themselves never make the system degenerate.
        table.AddValue(static_cast<int>(i) + 1, 1, 1.0 + static_cast<double>(i));
    }
    return table;
}

TEST_P(BasisDependenceTest, TellsWhyTheEquationsHaveNoSolution) {
    const DependenceCase& c = GetParam();
    TFunctionRecord record = Record(c.functions);
    const TQuorTable table = Table(c.xs);
    const std::optional<TBasisDependence> found = FindBasisDependence(record, table);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Kind, c.kind);
    // On failure the whole message is printed, because the fragment alone does not show what was
    // found.
    EXPECT_NE(found->Message.find(c.says), std::string::npos) << found->Message;
    if (c.kind != Kind::Dependent)
        return;
    EXPECT_EQ(found->Function, c.function);
    ASSERT_EQ(found->Combination.size(), c.combination.size()) << found->Message;
    for (std::size_t i = 0; i < c.combination.size(); ++i) {
        EXPECT_EQ(found->Combination[i].first, c.combination[i].first);
        // Compared as a ratio so that one relative tolerance fits coefficients of any scale, down
        // to 1e-300; expected coefficients must therefore be nonzero.
        EXPECT_NEAR(found->Combination[i].second / c.combination[i].second, 1.0, 1e-9);
    }
}

const std::vector<double> kFive = {-2, -1, 0, 1, 3};

INSTANTIATE_TEST_SUITE_P(
    Records, BasisDependenceTest,
    ::testing::Values(
        DependenceCase{"SameFunctionTwice",
                       {"1", "x", "x"},
                       kFive,
                       Kind::Dependent,
                       2,
                       {{1, 1.0}},
                       "в точках ряда Y1 функция f2 = x выражается через другие: f2 = f1."},
        DependenceCase{
            "Multiple", {"1", "x", "2*x"}, kFive, Kind::Dependent, 2, {{1, 2.0}}, "f2 = 2·f1"},
        DependenceCase{"Combination",
                       {"x", "1", "x pwr 2", "3-x/2"},
                       kFive,
                       Kind::Dependent,
                       3,
                       {{0, -0.5}, {1, 3.0}},
                       "f3 = −0.5·f0 + 3·f1"},
        // Scaled to its largest value, a tiny function is as good as any other.
        DependenceCase{"FarApartScales",
                       {"x*1E150", "1", "x*1E-150"},
                       kFive,
                       Kind::Dependent,
                       2,
                       {{0, 1e-300}},
                       "f2 = 1E-300·f0"},
        DependenceCase{"ZeroAtThePoints",
                       {"1", "x*0"},
                       kFive,
                       Kind::Dependent,
                       1,
                       {},
                       "функция f1 = x*0 равна 0"},
        // x^2 and |x| agree where x is 0 or 1 only: there they are the same function.
        DependenceCase{"DependentOnlyAtThesePoints",
                       {"x pwr 2", "abs x"},
                       {0, 1, 1},
                       Kind::Dependent,
                       1,
                       {{0, 1.0}},
                       "f1 = f0"},
        DependenceCase{"NoPoints", {"1"}, {}, Kind::NoPoints, -1, {}, "в ряду Y1 нет заполненных"},
        DependenceCase{"FewerXThanFunctions",
                       {"1", "x", "x pwr 2"},
                       {1, 2, 2, 1},
                       Kind::FewPoints,
                       -1,
                       {},
                       "точек с разными X: 2, а функций: 3"},
        DependenceCase{"Independent",
                       {"1", "x", "x pwr 2"},
                       kFive,
                       Kind::Unexplained,
                       -1,
                       {},
                       "почти линейно зависимы"}));

TEST(BasisDependence, ExplainsNothingWhenAFunctionFailsOrTheRecordIsUnbound) {
    SetDecimalSeparator('.');
    const TQuorTable table = Table({-1, 0, 1});
    // ln fails at the points -1 and 0, so no basis dependence is reported.
    TFunctionRecord failing = Record({"1", "ln x"}); // no value at 0: the point explains it
    EXPECT_FALSE(FindBasisDependence(failing, table));
    TFunctionRecord unbound = Record({"1", "x"});
    unbound.Series = -1;
    EXPECT_FALSE(FindBasisDependence(unbound, table));
    // The table has one series, index 0, so index 1 is out of range just as -1 is.
    unbound.Series = 1; // a series the table does not have
    EXPECT_FALSE(FindBasisDependence(unbound, table));
}

TEST(BasisDependence, AFitThatFailsOnDependentFunctionsIsExplained) {
    SetDecimalSeparator('.');
    const TQuorTable table = Table(kFive);
    TFunctionRecord record = Record({"x", "1", "x"});
    // f0 and f2 are both x, so the fit must fail before a dependence can be asked for.
    FitRecord(record, table);
    ASSERT_TRUE(record.Failed);
    const std::optional<TBasisDependence> found = FindBasisDependence(record, table);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Kind, Kind::Dependent);
    // The later duplicate, f2, is the one expressed through the others.
    EXPECT_EQ(found->Function, 2);
}

} // namespace
} // namespace ornel
