#include "assets/LargeStackThread.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace glk {

namespace {

struct Job {
    const std::function<void()>* task;
    std::exception_ptr failure;
};

void* runJob(void* argument) {
    auto* job = static_cast<Job*>(argument);
    try {
        (*job->task)();
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

// An unused mapping with no page behind it until it is touched (MAP_NORESERVE: not even counted
// against the commit limit under the kernel's default overcommit heuristic), with one
// inaccessible page at its low end so that an overflow faults instead of writing into whatever
// lies below.
class StackMapping {
public:
    explicit StackMapping(size_t bytes) : bytes_{bytes} {
        base_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
        if (base_ == MAP_FAILED) {
            base_ = nullptr;
        } else if (mprotect(base_, guardBytes(), PROT_NONE) != 0) {
            munmap(base_, bytes_);
            base_ = nullptr;
        }
    }
    ~StackMapping() {
        if (base_ != nullptr) {
            munmap(base_, bytes_);
        }
    }
    StackMapping(const StackMapping&) = delete;
    StackMapping& operator=(const StackMapping&) = delete;

    bool mapped() const { return base_ != nullptr; }
    void* usableBase() const { return static_cast<char*>(base_) + guardBytes(); }
    size_t usableBytes() const { return bytes_ - guardBytes(); }

private:
    static size_t guardBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

    void* base_ = nullptr;
    size_t bytes_;
};

}  // namespace

void LargeStackThread::run(size_t stackBytes, const std::function<void()>& task) {
    // Under a strict commit limit (overcommit mode 2) the reservation counts in full, and may not fit.
    auto stack = std::make_unique<StackMapping>(stackBytes);
    for (size_t bytes = stackBytes / 2; !stack->mapped() && bytes >= stackBytes / 16; bytes /= 2) {
        stack.reset();
        stack = std::make_unique<StackMapping>(bytes);
    }
    if (!stack->mapped()) {
        throw std::runtime_error("could not reserve the stack for the import");
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack->usableBase(), stack->usableBytes());
    Job job{&task, nullptr};
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, runJob, &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        throw std::runtime_error("could not start the import's thread: " + std::string{std::strerror(created)});
    }
    pthread_join(thread, nullptr);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

}  // namespace glk
