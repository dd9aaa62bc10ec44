// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/parallel.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace syncing {
namespace {

TEST(ForEachIndex, RunsEveryIndexOnceOnAtMostTheThreadsAskedAndPassesOnWhatATaskThrows) {
    // Atomic counters, as the tasks run at the same time; the set of thread ids has no such
    // protection of its own and needs the lock.
    std::vector<std::atomic<int>> runs(1000);
    std::mutex lock;
    std::set<std::thread::id> threads;
    ForEachIndex(
        runs.size(),
        [&](std::size_t i) {
            ++runs[i];
            const std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
        },
        3);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i], 1) << i;
    }
    EXPECT_LE(threads.size(), 3u);

    std::atomic<int> done{0};
    EXPECT_THROW(ForEachIndex(50,
                              [&](std::size_t i) {
                                  ++done;
                                  if (i == 7) {
                                      throw std::runtime_error("task 7");
                                  }
                              }),
                 std::runtime_error);
    // Task 7 counts itself before it throws, and the other 49 must still run: an exception reaches
    // the caller without cutting the work short.
    EXPECT_EQ(done, 50);
}

TEST(UsableCores, CountsTheCoresTheAffinityAllows) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableCores(), static_cast<std::size_t>(CPU_COUNT(&all)));
    if (CPU_COUNT(&all) < 3) {
        GTEST_SKIP() << "fewer than three cores";
    }
    // Two of them, as taskset -c would leave, on a thread of its own.
    cpu_set_t two;
    CPU_ZERO(&two);
    // Core numbers may have gaps, so each is tested. The loop ends because at least three are set.
    for (int cpu = 0, kept = 0; kept < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    }
    std::size_t counted = 0;
    std::thread([&] {
        // Process id 0 means the calling thread, so the test's own affinity stays as it was. If
        // the call fails, counted stays 0 and the expectation below fails.
        if (sched_setaffinity(0, sizeof two, &two) == 0) {
            counted = UsableCores();
        }
    }).join();
    EXPECT_EQ(counted, 2u);
}

TEST(ForEachIndex, WhereNoThreadCanBeMadeTheCallerDoesTheWork) {
    // The user change and the limit cannot simply be undone, so a child process takes them. It
    // leaves by _exit, which skips the exit handlers copied from the test program, and its status
    // names the outcome: 2 for a failed setup, 3 for an exception, 4 for tasks missed or run on
    // another thread.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No process or thread more for this user (root is not held to the limit).
        const rlimit none{0, 0};
        if ((getuid() == 0 && setuid(65534) != 0) || setrlimit(RLIMIT_NPROC, &none) != 0) {
            _exit(2);
        }
        std::atomic<int> done{0};
        bool elsewhere = false;
        const auto caller = std::this_thread::get_id();
        try {
            ForEachIndex(
                64,
                [&](std::size_t) {
                    elsewhere = elsewhere || std::this_thread::get_id() != caller;
                    ++done;
                },
                8);
        } catch (...) {
            _exit(3);
        }
        _exit(done == 64 && !elsewhere ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so that is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace syncing
