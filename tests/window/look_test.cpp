// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

#include "qt_print.h"

#include "window/look.h"

namespace {

// Each test runs in a process of its own: here the application exists and no control has
// been made yet.
TEST(Look, SegoeUiHasItsStandInsFromTheStart) {
    EXPECT_EQ(QFont::substitutes(QStringLiteral("Segoe UI")).join(u',').toLower(),
              "noto sans,open sans,dejavu sans");
}

TEST(Look, SegoeUiAsksForItsFamilyAndGetsTheStandIn) {
    const QFont font = window::SegoeUi(14.25);
    EXPECT_EQ(font.family(), "Segoe UI");
    EXPECT_EQ(font.pointSizeF(), 14.25);
    EXPECT_EQ(QFontInfo(font).family(), "Noto Sans");
}

} // namespace
