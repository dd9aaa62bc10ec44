// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers are told about controls that are not what they look like.
#pragma once

#include <functional>

#include <QLabel>

namespace window {

// Presents the label to accessibility as a button whose press action runs press.
void PresentAsButton(QLabel* label, std::function<void()> press);

} // namespace window
