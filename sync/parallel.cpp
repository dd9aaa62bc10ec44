// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace syncing {

std::size_t UsableCores() {
    // std::thread::hardware_concurrency counts the machine's cores, not the ones this process
    // is allowed: under taskset it would start threads that only wait for each other.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void ForEachIndex(std::size_t count, const std::function<void(std::size_t)>& task,
                  std::size_t threads) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
    };
    {
        const std::size_t wanted = std::min(count, threads > 0 ? threads : UsableCores());
        std::vector<std::jthread> workers;
        try {
            workers.reserve(wanted);
            for (std::size_t t = 1; t < wanted; ++t) {
                workers.emplace_back(work);
            }
        } catch (const std::exception&) {
            // The process may make no more threads (its limit, or memory): the ones made and
            // this one share the work.
        }
        work();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace syncing
