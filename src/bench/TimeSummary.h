#pragma once

#include <cstddef>
#include <vector>

namespace glk {

// Median, extremes, tenth percentile and mean of a set of durations in milliseconds. Medians are
// what the benchmark reports for frames, since one slow frame (a page fault, a busy neighbour)
// must not move them.
struct TimeSummary {
    size_t count = 0;
    double medianMs = 0.0;
    // The nearest-rank tenth percentile: a tenth of the samples are at most this long.
    double tenthPercentileMs = 0.0;
    double minMs = 0.0;
    double maxMs = 0.0;
    double meanMs = 0.0;

    // An empty set gives a summary with count 0 and all figures 0. With an even count the
    // median is the mean of the two middle values.
    static TimeSummary of(std::vector<double> samplesMs);
};

}  // namespace glk
