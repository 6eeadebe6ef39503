/*
 * Reads a process's resident memory from /proc at intervals on a background thread and finds the
 * lowest value in a time window. The thread and stop() share the flag and the samples under one
 * mutex, and stop() joins the thread before copying the samples.
 */
#include "MemorySampler.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace glk::test {

std::optional<uint64_t> residentKilobytes(pid_t pid) {
    std::ifstream status{"/proc/" + std::to_string(pid) + "/status"};
    std::string line;
    // A file that did not open ends the loop at once, so a missing process and a missing VmRSS
    // line both give nullopt.
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            std::istringstream fields{line.substr(6)};
            uint64_t kilobytes = 0;
            if (fields >> kilobytes) {
                return kilobytes;
            }
        }
    }
    return std::nullopt;
}

uint64_t floorBetween(const std::vector<MemorySample>& samples, std::chrono::steady_clock::duration from,
                      std::chrono::steady_clock::duration to) {
    uint64_t floor = 0;
    for (const MemorySample& sample : samples) {
        // A floor of 0 means that no sample has matched yet.
        if (sample.at >= from && sample.at < to && (floor == 0 || sample.residentKilobytes < floor)) {
            floor = sample.residentKilobytes;
        }
    }
    return floor;
}

// thread_ is declared last, so the mutex, flag and samples exist before run() can touch them.
MemorySampler::MemorySampler(pid_t pid, std::chrono::milliseconds interval)
    : thread_{[this, pid, interval] { run(pid, interval); }} {}

MemorySampler::~MemorySampler() { stop(); }

std::vector<MemorySample> MemorySampler::stop() {
    {
        std::lock_guard lock{mutex_};
        stopping_ = true;
    }
    stopRequested_.notify_all();
    // A second call, such as the destructor's after an explicit stop(), finds nothing to join.
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock{mutex_};
    return samples_;
}

void MemorySampler::run(pid_t pid, std::chrono::milliseconds interval) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock{mutex_};
    while (!stopping_) {
        // Unlocked while reading, so that stop() need not wait for file access to set the flag.
        lock.unlock();
        const std::optional<uint64_t> resident = residentKilobytes(pid);
        const auto at = std::chrono::steady_clock::now() - start;
        lock.lock();
        if (!resident) {
            return;
        }
        samples_.push_back({at, *resident});
        // Wakes early when stop() notifies; the predicate catches a flag set before the wait
        // began.
        stopRequested_.wait_for(lock, interval, [this] { return stopping_; });
    }
}

}  // namespace glk::test
