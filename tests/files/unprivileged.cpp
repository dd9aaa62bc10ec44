// SPDX-License-Identifier: GPL-3.0-or-later
#include "unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace files {
namespace {

// How the child's outcome travels back in its exit status.
constexpr int kSystemLimit = 200; // error numbers below, the other kinds from here
// The highest status an exit can carry. The child leaves with it when it could not give up its
// privileges, so that a job never started is not taken for one that failed.
constexpr int kNotRun = 255;

// Packs an outcome into the one byte that RunInChild unpacks: 0 for success, an error number as
// itself (13 stays 13), another kind above kSystemLimit (a kind of value 3 gives 203). Only the
// kind survives for those; their other details are lost.
int StatusOf(const std::optional<Failure>& failure) {
    if (!failure) {
        return 0;
    }
    if (failure->kind == FileErrorKind::System) {
        return failure->code > 0 && failure->code < kSystemLimit ? failure->code : kNotRun - 1;
    }
    return kSystemLimit + static_cast<int>(failure->kind);
}

} // namespace

bool IsRoot() {
    return geteuid() == 0;
}

uid_t UnprivilegedUser() {
    return IsRoot() ? kNobody : getuid();
}

std::optional<Failure> RunInChild(const std::function<std::optional<Failure>()>& job) {
    const pid_t child = fork();
    if (child == 0) {
        // _exit, not exit: the child holds copies of the parent's buffers and exit handlers, which
        // must not run twice.
        _exit(StatusOf(job()));
    }
    int status = 0;
    // The order matters: waitpid(-1) would wait for any child, and the exit status means something
    // only after WIFEXITED. A child killed by a signal ends here too.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == kNotRun) {
        ADD_FAILURE() << "the child process did not run";
        return SystemFailure(-1);
    }
    const int code = WEXITSTATUS(status);
    if (code == 0) {
        return std::nullopt;
    }
    if (code < kSystemLimit) {
        return SystemFailure(code);
    }
    return Failure{static_cast<FileErrorKind>(code - kSystemLimit)};
}

std::optional<Failure> RunUnprivileged(const std::function<std::optional<Failure>()>& job,
                                       const std::vector<gid_t>& groups) {
    return RunInChild([&]() -> std::optional<Failure> {
        // Groups go first and the user last, since without root's user ID the process may no
        // longer change its groups. Setting the real, effective and saved IDs leaves no way back.
        // Where the tests do not run as root, groups is ignored.
        if (IsRoot() && (setgroups(groups.size(), groups.data()) != 0 ||
                         setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
                         setresuid(kNobody, kNobody, kNobody) != 0)) {
            _exit(kNotRun);
        }
        return job();
    });
}

} // namespace files
