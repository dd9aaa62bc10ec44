// SPDX-License-Identifier: GPL-3.0-or-later
// The cause shown below the calibration failure: what the user should look at.
#pragma once

#include <QString>

#include "timing/calibration.h"

namespace texts {

QString CalibrationFailureCause(const timing::CalibrationFailure& failure);

// Before any file was loaded there is nothing to calibrate.
QString CalibrationWithoutFile();

// Two points (where the first cue and the last go) that no rate joins.
QString TwoPointsDrawNoLine();

} // namespace texts
