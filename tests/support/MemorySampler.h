#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace glk::test {

struct MemorySample {
    std::chrono::steady_clock::duration at;  // since the sampler started
    uint64_t residentKilobytes = 0;
};

// The resident set size (VmRSS) of a running process, or nothing once it is gone.
std::optional<uint64_t> residentKilobytes(pid_t pid);

// The lowest resident size among the samples taken in [from, to); 0 when there are none.
uint64_t floorBetween(const std::vector<MemorySample>& samples, std::chrono::steady_clock::duration from,
                     std::chrono::steady_clock::duration to);

// Samples a process's resident memory on a thread of its own, so the samples keep coming while
// the test blocks on the program (waiting for a frame, a console line, a rebuild).
class MemorySampler {
public:
    MemorySampler(pid_t pid, std::chrono::milliseconds interval);
    ~MemorySampler();

    MemorySampler(const MemorySampler&) = delete;
    MemorySampler& operator=(const MemorySampler&) = delete;

    // Ends the sampling (also when the process has already gone) and hands over the samples.
    std::vector<MemorySample> stop();

private:
    void run(pid_t pid, std::chrono::milliseconds interval);

    std::mutex mutex_;
    std::condition_variable stopRequested_;
    bool stopping_ = false;
    std::vector<MemorySample> samples_;
    std::thread thread_;
};

}  // namespace glk::test
