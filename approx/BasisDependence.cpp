#include "approx/BasisDependence.h"

#include "formula/FormulaCheck.h"
#include "table/QuorTable.h"
#include "table/TextEncoding.h"

#include <algorithm>
#include <cmath>

namespace ornel {

namespace {

// A function whose values keep less than this share of their length once the parts the
// functions before it can make are taken away is taken for a combination of those.
constexpr double kDependent = 1e-9;
// Shares of a combination below this are rounding, not part of it.
constexpr double kNegligible = 1e-9;

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    long double sum = 0.0L;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += static_cast<long double>(a[i]) * b[i];
    return static_cast<double>(sum);
}

// Rounded to 6 significant digits, as the message shows it.
double Rounded(double c) {
    if (c == 0.0)
        return 0.0;
    const double scale = std::pow(10.0, 5 - static_cast<int>(std::floor(std::log10(std::fabs(c)))));
    return std::round(c * scale) / scale;
}

// "f2 = 2·f1 − f0"
std::string CombinationText(int function, const std::vector<std::pair<int, double>>& terms) {
    std::string text = "f" + std::to_string(function) + " =";
    bool first = true;
    for (const auto& [j, c] : terms) {
        const double shown = Rounded(c);
        if (first)
            text += shown < 0 ? " −" : " ";
        else
            text += shown < 0 ? " − " : " + ";
        if (std::fabs(shown) != 1.0)
            text += NumberInMessage(std::fabs(shown)) + "·";
        text += "f" + std::to_string(j);
        first = false;
    }
    return text;
}

} // namespace

std::optional<TBasisDependence> FindBasisDependence(const TFunctionRecord& record,
                                                    const TQuorTable& table) {
    const int column = record.Series + 1;
    if (record.Series < 0 || column > table.SeriesCount || record.FuncCount < 1 ||
        record.FuncCount > kMaxBasisFunctions)
        return std::nullopt;
    const int m = record.FuncCount;
    const std::string series = "Y" + std::to_string(column);

    std::vector<double> xs;
    for (int i = 1; i <= table.PointCount; ++i)
        if (table.IsDefined(i, column))
            xs.push_back(table.GetX(i));
    // The values of each function in use at the cells, in point order.
    std::vector<std::vector<double>> values(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
        for (const double x : xs) {
            double value = 0.0, same = 0.0;
            if (!EvaluateFormula(record.Funcs[k], value, same, x, x, 0.0, 0.0))
                return std::nullopt;
            values[static_cast<std::size_t>(k)].push_back(value);
        }
    }

    TBasisDependence found;
    std::vector<double> distinct = xs;
    std::sort(distinct.begin(), distinct.end());
    found.Points =
        static_cast<int>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    const std::string head = "Система уравнений вырождена: ";
    if (xs.empty()) {
        found.Kind = TBasisDependence::TKind::NoPoints;
        found.Message = head + "в ряду " + series + " нет заполненных ячеек.";
        return found;
    }
    if (found.Points < m) {
        found.Kind = TBasisDependence::TKind::FewPoints;
        found.Message =
            head + "в ряду " + series + " точек с разными X: " + std::to_string(found.Points) +
            ", а функций: " + std::to_string(m) + ". Уменьшите число функций или добавьте точки.";
        return found;
    }

    // Gram–Schmidt over the functions in order, each scaled to its largest value: q holds the
    // orthonormal directions of the independent ones, r their makings of those functions
    // (function basis[c] / scales[c] = Σ r[c][t]·q[t] over t ≤ c).
    std::vector<std::vector<double>> q;
    std::vector<std::vector<double>> r;
    std::vector<int> basis;
    std::vector<double> scales;
    for (int k = 0; k < m; ++k) {
        std::vector<double> v = values[static_cast<std::size_t>(k)];
        double scale = 0.0;
        for (const double value : v)
            scale = std::max(scale, std::fabs(value));
        const std::string named =
            "функция f" + std::to_string(k) + " = " +
            ShortenedForMessage(Cp1251ToUtf8(record.Texts[static_cast<std::size_t>(k)]));
        if (scale == 0.0) {
            found.Kind = TBasisDependence::TKind::Dependent;
            found.Function = k;
            found.Message = head + "в точках ряда " + series + " " + named +
                            " равна 0. Исправьте её или уменьшите число функций.";
            return found;
        }
        for (double& value : v)
            value /= scale;
        const double length = std::sqrt(Dot(v, v));
        std::vector<double> h(q.size(), 0.0);
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t t = 0; t < q.size(); ++t) {
                const double share = Dot(q[t], v);
                h[t] += share;
                for (std::size_t i = 0; i < v.size(); ++i)
                    v[i] -= share * q[t][i];
            }
        }
        const double rest = std::sqrt(Dot(v, v));
        if (rest > kDependent * length) {
            for (double& value : v)
                value /= rest;
            q.push_back(std::move(v));
            h.push_back(rest);
            r.push_back(std::move(h));
            basis.push_back(k);
            scales.push_back(scale);
            continue;
        }
        // v / scale = Σ h[t]·q[t]: back substitution through r gives the shares of the
        // scaled functions before it.
        std::vector<double> c(q.size(), 0.0);
        for (std::size_t t = q.size(); t-- > 0;) {
            double sum = h[t];
            for (std::size_t d = t + 1; d < q.size(); ++d)
                sum -= c[d] * r[d][t];
            c[t] = sum / r[t][t];
        }
        found.Kind = TBasisDependence::TKind::Dependent;
        found.Function = k;
        for (std::size_t t = 0; t < c.size(); ++t)
            if (std::fabs(c[t]) > kNegligible)
                found.Combination.emplace_back(basis[t], c[t] * scale / scales[t]);
        found.Message = head + "в точках ряда " + series + " " + named +
                        " выражается через другие: " + CombinationText(k, found.Combination) +
                        ". Уберите одну из зависимых функций или уменьшите число функций.";
        return found;
    }
    found.Message = "Система уравнений не решается: функции в точках ряда " + series +
                    " почти линейно зависимы или их значения слишком велики.";
    return found;
}

} // namespace ornel
