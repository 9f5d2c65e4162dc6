// Prints a benchmark's own figures: as "name: value" lines (--text), or as
// Google-Benchmark-shaped JSON with a "figures" object that scripts/bench reads.
#pragma once

#include <cstdio>
#include <utility>
#include <vector>

namespace bench {

using Figures = std::vector<std::pair<const char*, double>>;

inline void printFigures(const Figures& figures, bool text, int textDecimals = 3)
{
    if (text) {
        for (const auto& [k, v] : figures)
            std::printf("%s: %.*f\n", k, textDecimals, v);
        return;
    }
    std::printf("{\"benchmarks\": [], \"figures\": {");
    bool first = true;
    for (const auto& [k, v] : figures) {
        std::printf("%s\"%s\": %.4f", first ? "" : ", ", k, v);
        first = false;
    }
    std::printf("}}\n");
}

}  // namespace bench
