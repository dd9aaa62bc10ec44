// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers are told about controls that are not what they look like.
#pragma once

#include <functional>

#include <QAbstractItemView>
#include <QLabel>

namespace window {

// Presents the label to accessibility as a button whose press action runs press.
void PresentAsButton(QLabel* label, std::function<void()> press);

// A label that only draws (a separator): screen readers skip it.
void HideFromScreenReaders(QLabel* label);

// The view to accessibility as a list whose items are its rows, with their text.
void PresentAsList(QAbstractItemView* view);

} // namespace window
