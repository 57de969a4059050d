#include "bookkeeping/masterdata/FmManSt.h"
#include "core/controls/ClrComboBox.h"
#include "core/controls/ClrDBEdit.h"
#include "core/frames/FrameMAND.h"
#include "core/model/DmAZU.h"
#include "core/model/PathRec.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QStatusBar>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

class ClientChooserTest : public MainWindowFixture {
protected:
    std::unique_ptr<TFmMainAZU> Start() {
        testsupport::WriteFile(PathRec.ListDir + "Finanz0.TXT", "Finanzamt Nord#01\r\n"); // for the editor
        auto fm = std::make_unique<TFmMainAZU>();
        fm->FormActivate();
        return fm;
    }
};

// The contrast of two colours as the guidelines for readable text reckon it: 1 for equal colours, 21 for
// black on white; 4.5 is the least for text.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background (the most frequent colour) and the text (the colour farthest from it) of a painted area.
std::pair<QColor, QColor> BackgroundAndText(const QImage& picture, const QRect& wanted) {
    const QRect area = wanted & picture.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            most = n;
            background = rgb;
        }
    QRgb text = background;
    int farthest = -1;
    for (const auto& [rgb, n] : counts) {
        const int d = std::abs(qRed(rgb) - qRed(background)) + std::abs(qGreen(rgb) - qGreen(background)) +
                      std::abs(qBlue(rgb) - qBlue(background));
        if (d > farthest) {
            farthest = d;
            text = rgb;
        }
    }
    return {QColor(background), QColor(text)};
}

// The client names are readable where they show: in the drop-down of the tool bar, enabled, focused and
// disabled (one client only), and in its opened list.
TEST_F(ClientChooserTest, TheClientNamesAreReadableInTheBoxAndInItsList) {
    auto fm = Start();
    fm->resize(900, 500);
    testsupport::ActivateWindow(*fm);
    QComboBox* box = fm->FrMAND()->CbMand();
    ASSERT_EQ(box->count(), 2);
    const auto expectReadable = [](const QImage& picture, const QRect& area, const char* where) {
        const auto [background, text] = BackgroundAndText(picture, area);
        EXPECT_GE(Contrast(background, text), 4.5)
            << where << ": text " << text.name().toStdString() << " on " << background.name().toStdString();
    };
    // the face: the name's part of it, left of the arrow
    const QRect face(4, 4, box->width() * 2 / 3, box->height() - 8);
    expectReadable(box->grab().toImage(), face, "the box");
    box->setFocus();
    QApplication::processEvents();
    expectReadable(box->grab().toImage(), face, "the focused box");
    box->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    const QRect other = list->visualRect(list->model()->index(1, 0)); // the row not chosen
    const QImage shown = list->viewport()->grab().toImage();
    testsupport::SavePicture(*list, "FmMainAZU_CbMand_list");
    expectReadable(shown, other.adjusted(1, 1, -1, -1), "the list");
    box->hidePopup();
    box->setEnabled(false);
    expectReadable(box->grab().toImage(), face, "the disabled box");
    box->setEnabled(true);
    testsupport::SavePicture(*fm, "FmMainAZU");
}

// The status bar of the client editor names the order of the client list it steps through.
TEST_F(ClientChooserTest, TheClientEditorSaysHowTheClientsAreSorted) {
    auto fm = Start();
    QStringList shown;
    const ManStDialogRunner before = SetManStDialogRunner([&shown](TFmManSt& form) {
        shown << form.StBar->currentMessage();
        form.reject();
    });
    struct Case {
        bool byName;
        const char* message;
    } cases[] = {{true, "  1 von 2 (Nach \"Mandantenbezeichnung\" sortiert)"},
                 {false, "  1 von 2 (Nach \"Mandantennummer\" sortiert)"},
                 {true, "  1 von 2 (Nach \"Mandantenbezeichnung\" sortiert)"}};
    for (const Case& c : cases) {
        QAction* sort = fm->Action("AcSort");
        if (sort->isChecked() != c.byName)
            sort->trigger();
        ASSERT_EQ(sort->isChecked(), c.byName);
        shown.clear();
        fm->Action("AcMandEdit")->trigger();
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.message)}) << (c.byName ? "by name" : "by number");
    }
    SetManStDialogRunner(before);
    EXPECT_TRUE(boxes_.asked().empty()) << boxes_.texts().join('|').toStdString();
}

} // namespace
