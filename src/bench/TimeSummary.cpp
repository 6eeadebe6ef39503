/*
 * Reduces a set of durations to a few figures by sorting its own copy of the samples and reading
 * positions from it.
 */
#include "bench/TimeSummary.h"

#include <algorithm>
#include <numeric>

namespace glk {

TimeSummary TimeSummary::of(std::vector<double> samplesMs) {
    TimeSummary summary;
    summary.count = samplesMs.size();
    if (samplesMs.empty()) {
        return summary;
    }
    // Median, percentile and extremes are read by position, so sorting comes first. With 20
    // samples the tenth percentile is index (20 + 9) / 10 - 1 = 1.
    std::sort(samplesMs.begin(), samplesMs.end());
    const size_t middle = samplesMs.size() / 2;
    summary.medianMs =
        samplesMs.size() % 2 == 1 ? samplesMs[middle] : (samplesMs[middle - 1] + samplesMs[middle]) / 2.0;
    // Nearest rank: the ceil(n / 10)-th smallest sample.
    summary.tenthPercentileMs = samplesMs[(samplesMs.size() + 9) / 10 - 1];
    summary.minMs = samplesMs.front();
    summary.maxMs = samplesMs.back();
    summary.meanMs = std::accumulate(samplesMs.begin(), samplesMs.end(), 0.0) / static_cast<double>(samplesMs.size());
    return summary;
}

}  // namespace glk
