// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own classes have their own meta-objects, so that qobject_cast and findChild
// tell them from the Qt classes they derive from.
#include <QAbstractItemView>

#include "window_fixture.h"

namespace {

TEST_F(WindowTest, TheWindowsOwnClassesAreKnownByName) {
    auto* list = Control<QAbstractItemView>("List1");
    const struct {
        const QObject* object;
        const char* className;
    } kCases[] = {
        {window.get(), "window::frmVarnoli"},     {list, "window::DocumentView"},
        {list->model(), "window::DocumentModel"}, {Outline("shpeHere"), "window::Shape"},
        {Outline("shpBoton0"), "window::Shape"},  {Outline("shpBoton1"), "window::Shape"},
    };
    for (const auto& item : kCases) {
        ASSERT_NE(item.object, nullptr) << item.className;
        EXPECT_STREQ(item.object->metaObject()->className(), item.className);
    }
    EXPECT_NE(qobject_cast<window::DocumentView*>(list), nullptr);
    EXPECT_EQ(qobject_cast<window::Shape*>(Control<QWidget>("frmeHere")), nullptr);
}

} // namespace
