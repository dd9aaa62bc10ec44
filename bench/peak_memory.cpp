// SPDX-License-Identifier: GPL-3.0-or-later
#include "peak_memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {
namespace {

// Forks a child for the work and gets the growth of its peak resident set back through a pipe, in
// bytes, since Linux counts ru_maxrss in KiB.
long MaxResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024;
}

} // namespace

long PeakGrowth(const std::function<void()>& work) {
    // Freed memory that the heap still holds would hide the growth.
    malloc_trim(0);
    int channel[2];
    if (pipe(channel) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long before = MaxResidentBytes();
        work();
        const long growth = MaxResidentBytes() - before;
        (void)!write(channel[1], &growth, sizeof growth);
        // Unlike exit, this does not flush stdio buffers copied from the parent.
        _exit(0);
    }
    // With this end closed, a child that dies before writing ends the read with no data, and
    // growth stays -1.
    close(channel[1]);
    long growth = -1;
    (void)!read(channel[0], &growth, sizeof growth);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return growth;
}

} // namespace bench
