// Figures taken from alternating pairs: the program, then its reference,
// the program again, and so on. Each pair gives one ratio, so a change in the
// machine's load between pairs cancels out; the figure is the median of the
// pairs' ratios and its spread is their interquartile range (p75 - p25).
// Pairs are added until the median is known to within a set precision, so
// that runs on a busy machine agree with each other.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The q-quantile of v, interpolated between its neighbours.
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t i = static_cast<size_t>(at);
    return i + 1 < v.size() ? v[i] + (at - double(i)) * (v[i + 1] - v[i]) : v[i];
}

inline double interquartileRange(const std::vector<double>& v)
{
    return v.empty() ? -1 : quantile(v, 0.75) - quantile(v, 0.25);
}

struct PairedFigure
{
    double value = -1;   // median of the pairs' ratios
    double spread = -1;  // their interquartile range
    size_t pairs = 0;
};

struct PairPlan
{
    size_t minPairs = 21;
    size_t maxPairs = 151;
    // Stop once the median's standard error (about 0.93 IQR / sqrt(n) for
    // roughly normal ratios) is at most this.
    double precision = 0.025;
};

inline PairedFigure summarize(const std::vector<double>& ratios)
{
    PairedFigure f;
    f.pairs = ratios.size();
    if (!ratios.empty()) {
        f.value = median(ratios);
        f.spread = interquartileRange(ratios);
    }
    return f;
}

// Calls `pair` (one program run and one reference run back to back, giving
// their ratio, or a negative value when either failed) until the plan is met.
// `name` labels the log line on stderr.
inline PairedFigure pairedFigure(const char* name, const std::function<double()>& pair, const PairPlan& plan = {})
{
    std::vector<double> ratios;
    size_t failures = 0;
    while (ratios.size() < plan.maxPairs && failures <= plan.maxPairs / 4) {
        const double r = pair();
        if (!(r > 0)) {
            ++failures;
            continue;
        }
        ratios.push_back(r);
        const double n = double(ratios.size());
        if (ratios.size() >= plan.minPairs && 0.93 * interquartileRange(ratios) / std::sqrt(n) <= plan.precision)
            break;
    }
    const PairedFigure f = summarize(ratios);
    std::fprintf(stderr, "%s: median %.3f, p25 %.3f, p75 %.3f, p10 %.3f, p90 %.3f over %zu pairs (%zu failed)\n", name,
                 f.value, quantile(ratios, 0.25), quantile(ratios, 0.75), quantile(ratios, 0.1), quantile(ratios, 0.9),
                 f.pairs, failures);
    return f;
}

}  // namespace bench
