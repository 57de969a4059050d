/*
 * Tests three widget helpers: setting the focus where a control can take it, showing a label
 * together with its buddy, and scaling pixels to the screen's resolution. The tests share no
 * state; the ones with widgets build a small window of their own.
 */
#include "core/controls/WidgetHelpers.h"

#include "platform/base/AppException.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(SafeSetFocus, FocusesOnlyAnEnabledVisibleControl) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* disabled = new QLineEdit(&window);
    auto* hidden = new QLineEdit(&window);
    auto* target = new QLineEdit(&window);
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(disabled),
                       static_cast<QWidget*>(hidden), static_cast<QWidget*>(target)})
        layout->addWidget(w);
    disabled->setEnabled(false);
    hidden->hide();
    testsupport::ActivateWindow(window);
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());

    // None of the three calls may move the focus, and the null pointer must be accepted too, so
    // one check after them is enough.
    SafeSetFocus(nullptr);
    SafeSetFocus(disabled);
    SafeSetFocus(hidden);
    EXPECT_TRUE(first->hasFocus());
    SafeSetFocus(target);
    EXPECT_TRUE(target->hasFocus());
}

TEST(SetLabelVisible, ShowsAndHidesTheLabelWithItsBuddy) {
    QWidget window;
    auto* label = new QLabel("&Betrag", &window);
    auto* edit = new QLineEdit(&window);
    label->setBuddy(edit);
    SetLabelVisible(label, false);
    // isHidden() is asked because the window is never shown; isVisible() would be false in both
    // cases.
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(edit->isHidden());
    SetLabelVisible(label, true);
    EXPECT_FALSE(label->isHidden());
    EXPECT_FALSE(edit->isHidden());
}

TEST(SetLabelVisible, ALabelWithoutBuddyIsRefused) {
    QWidget window;
    auto* label = new QLabel("Text", &window);
    try {
        SetLabelVisible(label, false);
        FAIL() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "Kein 'FocusControl' vorhanden");
    }
    // The missing buddy must be noticed before the label is touched: a refused call leaves it
    // shown.
    EXPECT_FALSE(label->isHidden());
}

TEST(ScaleDpi, ScalesFrom96PixelsPerInchAndTruncates) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int dpi = qRound(screen->logicalDotsPerInch());
    EXPECT_EQ(ScaleDpi(96), dpi);
    EXPECT_EQ(ScaleDpi(0), 0);
    EXPECT_EQ(ScaleDpi(192), 2 * dpi);
    // 1 pixel at 96 dpi is below one pixel on any screen under 192 dpi: truncated, not rounded up.
    if (dpi < 192) {
        // At 144 dpi 1 × 144 / 96 = 1.5 becomes 1; at 72 dpi 0.75 becomes 0.
        EXPECT_EQ(ScaleDpi(1), dpi >= 96 ? 1 : 0);
    }
}

} // namespace
