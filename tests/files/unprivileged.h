// SPDX-License-Identifier: GPL-3.0-or-later
// Runs part of a test as a user with no privileges, so that what such a user meets is tested
// where the tests run as root (as in CI) too.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "failure.h"

namespace files {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool IsRoot();
// The user that RunUnprivileged runs as: kNobody under root, else this one.
uid_t UnprivilegedUser();

// Runs job in a child process. Gives what job gave.
std::optional<Failure> RunInChild(const std::function<std::optional<Failure>()>& job);

// Runs job in a child process, which first becomes kNobody, in kNoGroup and groups, where this
// process is root. Gives what job gave.
std::optional<Failure> RunUnprivileged(const std::function<std::optional<Failure>()>& job,
                                       const std::vector<gid_t>& groups = {});

} // namespace files
