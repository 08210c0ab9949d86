/*
 * Inline timing and summary helpers for benchmarks: wall milliseconds since a steady-clock start,
 * the process's CPU milliseconds, and statistics over samples (percentile, median, mean) plus a
 * "median (min-max)" text. The percentile and median take their vector by value, so sorting it
 * leaves the caller's samples unchanged. Each statistic gives 0 for no samples, and the text gives
 * "-".
 */
#ifndef RQ_BENCHSTATS_H
#define RQ_BENCHSTATS_H

// Timing helpers the codec benchmarks share.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

namespace benchstats {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time of the whole process, milliseconds.
inline double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The index is p times (n - 1), rounded to nearest and capped at the last element: with 5
    // values and p = 0.9 it is size_t(3.6 + 0.5) = 4, the largest value.
    return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count takes the upper of the two middle values: with 4 values it is index 2.
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double mean(const std::vector<double> &values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// "median (min-max)" with one decimal.
inline std::string spread(const std::vector<double> &values)
{
    if (values.empty())
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f)", median(values), *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
}

}

#endif
