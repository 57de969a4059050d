#include "FmBuchFixture.h"

#include "core/controls/BtnEdit.h"
#include "core/controls/SpinDblEdit.h"
#include "core/dialogs/FmWahl.h"
#include "support/WhenShown.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using testsupport::ScriptedMessages;

namespace {

// The width the text of a line edit has for its characters: its contents less the text margins and the
// edit's own margin on either side.
int TextRoom(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QMargins margins = edit.textMargins();
    constexpr int kEditMargin = 2; // the edit's inner horizontal margin
    return contents.width() - margins.left() - margins.right() - 2 * kEditMargin;
}

// What of the entry panel's controls does not show its whole text: "name: width < needed".
QStringList CutControls(TFmBuch& fm) {
    QStringList cut;
    auto check = [&](QWidget* w, int width, int needed) {
        if (width < needed)
            cut << QStringLiteral("%1: %2 < %3").arg(w->objectName()).arg(width).arg(needed);
    };
    for (const char* group : {"GbBeleg", "GbKonto", "GbBelegDat", "GbBuchung"}) {
        for (QWidget* w : fm.findChild<QGroupBox*>(group)->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->objectName().isEmpty())
                continue;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (!label->wordWrap() && !label->text().isEmpty())
                    check(w, w->width(), w->sizeHint().width());
            } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QDateEdit*>(w) ||
                       qobject_cast<QSpinBox*>(w)) {
                check(w, w->width(), w->sizeHint().width());
            } else if (qobject_cast<QAbstractSpinBox*>(w)) {
                const QLineEdit* text = w->findChild<QLineEdit*>();
                check(w, TextRoom(*text), text->fontMetrics().horizontalAdvance(text->text()));
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                check(w, TextRoom(*edit), edit->fontMetrics().horizontalAdvance(edit->text()));
            }
        }
    }
    return cut;
}

// Pairs of visible controls of a group that overlap: "a/b".
QStringList Overlaps(QGroupBox& group) {
    QList<QWidget*> shown;
    for (QObject* o : group.children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible())
            shown << w;
    QStringList overlaps;
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                overlaps << shown[i]->objectName() + "/" + shown[j]->objectName();
    return overlaps;
}

class FmBuchEntryRowTest : public FmBuchTest {
public:
    // Puts a booking of the journal into correction as the user does: Enter on its row.
    void Correct(TFmBuch& fm, int row) {
        auto* grid = fm.findChild<QTableView*>("GrJournal");
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QTest::keyClick(grid, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(fm.InCorrection());
    }

    void AddSecondBookingType() {
        SqlInsertFile(files_.beleg, "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                                    "VALUES ('02','Bank',False,True,False,'',0,0,0,0,'EUR','0',0)");
    }
};

TEST_F(FmBuchEntryRowTest, AnAmountEnteredByTabOrEnterIsReplacedByWhatIsTyped) {
    struct Case {
        const char* field;
        Qt::Key key;
    };
    const Case cases[] = {
        {"EdBBR", Qt::Key_Tab},
        {"EdBBR", Qt::Key_Return},
        {"EdBNE", Qt::Key_Tab},
        {"EdBNE", Qt::Key_Return},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.key == Qt::Key_Tab ? " by Tab" : " by Enter"));
        SqlDeleteFile(files_.buch, "");
        ScriptedMessages messages;
        auto fm = Open();
        Type(*fm, "EdKNR", "4000");
        Type(*fm, "EdBTE", "Ware", false);
        auto* field = Child<TSpinDblEdit>(*fm, c.field);
        if (field == Child<QWidget>(*fm, "EdBNE")) {
            // the net is a tab stop once the gross was entered, as long as the group is not left
            Child<QWidget>(*fm, "EdBBR")->setFocus();
            QApplication::processEvents();
        }
        // the field before it in the group
        auto* before = Child<QWidget>(*fm, "EdBMO");
        before->setFocus();
        QApplication::processEvents();
        QTest::keyClick(before, c.key);
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(field, "123,45");
        EXPECT_DOUBLE_EQ(field->Value(), 123.45);
        Post(*fm);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
        const auto rows = StoredRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(field == Child<QWidget>(*fm, "EdBBR") ? rows[0].BBR : rows[0].BNE, M("123.45"));
    }
}

TEST_F(FmBuchEntryRowTest, TheInputVatFieldShowsOnlyForSelfAssessedTaxKinds) {
    // account, and whether the input-VAT field with its label shows at opening, after a posting and in a
    // correction
    struct Case {
        const char* knr;
        const char* kind;
        bool shown;
    };
    const Case cases[] = {
        {"1000", "income", false},          {"1100", "income without turnover", false},
        {"4000", "expense, kind V", false}, {"4200", "expense, import kind E", false},
        {"4100", "expense, kind W", true},  {"5000", "private", false},
    };
    for (const auto& c : cases) {
        SqlDeleteFile(files_.buch, "");
        ScriptedMessages messages;
        auto expectShown = [&](TFmBuch& fm, const char* moment) {
            SCOPED_TRACE(std::string(c.kind) + ", " + moment);
            EXPECT_EQ(Child<QWidget>(fm, "EdBST_1")->isVisible(), c.shown);
            EXPECT_EQ(Child<QWidget>(fm, "LbBST_1")->isVisible(), c.shown);
        };
        {
            auto fm = Open();
            Type(*fm, "EdKNR", c.knr);
            Type(*fm, "EdBBR", "100,00");
            Type(*fm, "EdBTE", "Text");
            Post(*fm);
            ASSERT_EQ(StoredRows().size(), 1u) << c.kind << messages.texts().join("|").toStdString();
            ASSERT_EQ(fm->Entry().row.KNR, c.knr) << "the next row is on the same account";
            expectShown(*fm, "after posting");
        }
        auto fm = Open();
        ASSERT_EQ(fm->Entry().row.KNR, c.knr);
        expectShown(*fm, "at opening");
        Correct(*fm, 0);
        expectShown(*fm, "in the correction");
    }
}

TEST_F(FmBuchEntryRowTest, TheAccountFieldsButtonOpensTheListWithWholeNumbers) {
    ScriptedMessages messages;
    AddAccount("8888", "Sonstige", "A", "2", "V", "0", "2", "", false);
    auto fm = Open();
    auto* button = Child<QToolButton>(*fm, "BnKNRList");
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(Child<TBtnEdit>(*fm, "EdKNR")
                    ->geometry()
                    .contains(button->geometry().translated(Child<TBtnEdit>(*fm, "EdKNR")->pos())))
        << "inside the account field";

    QStringList cut;
    int rows = 0;
    testsupport::WhenShown<TFmWahl> check([&](TFmWahl& list) {
        QTableView* grid = list.Gr();
        rows = grid->model()->rowCount();
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        for (int r = 0; r < rows; ++r) {
            const QString number = grid->model()->index(r, 0).data().toString();
            const int needed = grid->fontMetrics().horizontalAdvance(number) + 2 * margin;
            if (grid->columnWidth(0) < needed)
                cut << QStringLiteral("%1: %2 < %3").arg(number).arg(grid->columnWidth(0)).arg(needed);
        }
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(check.shown()) << "the button opens the account list";
    EXPECT_GT(rows, 5);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
    EXPECT_EQ(fm->focusWidget(), Child<QWidget>(*fm, "EdKNR")) << "back in the account field";
}

TEST_F(FmBuchEntryRowTest, NoTwoControlsOfTheAccountGroupOverlapForAnyKindOfAccount) {
    ScriptedMessages messages;
    auto fm = Open();
    auto* group = Child<QGroupBox>(*fm, "GbKonto");
    for (const char* knr : {"1000", "1100", "1200", "4000", "4100", "4200", "5000"}) {
        SCOPED_TRACE(knr);
        Type(*fm, "EdKNR", knr);
        ASSERT_EQ(fm->Entry().row.KNR, knr);
        EXPECT_TRUE(Child<QLabel>(*fm, "LbKBE")->isVisible());
        EXPECT_TRUE(Overlaps(*group).isEmpty()) << Overlaps(*group).join(", ").toStdString();
        EXPECT_TRUE(CutControls(*fm).isEmpty()) << CutControls(*fm).join(", ").toStdString();
    }
}

TEST_F(FmBuchEntryRowTest, AfterACorrectionTheNextRowTakesTheAccountsText) {
    ScriptedMessages messages;
    auto fm = Open();
    EnterGoodsBooking(*fm); // the account's text becomes "Ware"
    Post(*fm);
    EnterGoodsBooking(*fm);
    Post(*fm);
    ASSERT_EQ(AccountText("4000", "KTE").trimmed(), "Ware");

    // corrected from the text field with F12: the first booking, then the last one (back to entry)
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        Correct(*fm, row);
        Type(*fm, "EdBTE", "Ware korrigiert", false);
        Post(*fm);
        ASSERT_FALSE(fm->InCorrection());
        EXPECT_EQ(StoredRows().at(size_t(row)).BTE, "Ware korrigiert");
        EXPECT_EQ(fm->Entry().row.BTE, "Ware");
        EXPECT_EQ(Child<QLineEdit>(*fm, "EdBTE")->text(), "Ware");
        EXPECT_DOUBLE_EQ(Child<TSpinDblEdit>(*fm, "EdBBR")->Value(), 0.0);
    }
}

// The controls the Tab key reaches from `start` until it comes back, by name.
QStringList TabChain(QWidget* start) {
    start->setFocus();
    QApplication::processEvents();
    QStringList chain{start->objectName()};
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == start)
            break;
        chain << now->objectName();
    }
    return chain;
}

TEST_F(FmBuchEntryRowTest, TheTabKeyFollowsThePanelFromLeftToRightAndAltEReachesTheBookingType) {
    ScriptedMessages messages;
    AddSecondBookingType();
    mand_.FM1 = true; // invoice dates
    auto fm = Open();
    Type(*fm, "EdKNR", "4000");
    Type(*fm, "EdBBR", "120,00");
    Type(*fm, "EdBTE", "Ware", false);
    // a new booking: the booking type is no tab stop; the rate and the invoice date only by the account's
    // options; net and tax only after the gross within the group; the second text line only by the option
    const QStringList newBooking{"EdKNR", "CbBSZ", "EdBDA", "EdBBN", "EdBMO",
                                 "EdBBR", "EdBTE", "BnOK",  "BnBrk"};
    EXPECT_EQ(TabChain(Child<QWidget>(*fm, "EdKNR")).join(",").toStdString(),
              newBooking.join(",").toStdString());
    Child<QWidget>(*fm, "EdBBR")->setFocus();
    QApplication::processEvents();
    // after the gross: net and tax too, and entering the tax takes the gross out of the order
    EXPECT_EQ(TabChain(Child<QWidget>(*fm, "EdBMO")).mid(0, 5).join(",").toStdString(),
              "EdBMO,EdBNE,EdBST,EdBTE,BnOK");

    // its group's mnemonic leads to it
    QTest::keyClick(fm.get(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(*fm, "CbBBA"));
    QTest::keyClick(fm.get(), Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(*fm, "EdKNR"));
    // every other field a booking may need is reached by its label's mnemonic, tab stop or not
    const std::pair<Qt::Key, const char*> mnemonics[] = {
        {Qt::Key_T, "CbBSZ"}, {Qt::Key_D, "EdBDA"},  {Qt::Key_M, "EdBBN"}, {Qt::Key_R, "EdBBD"},
        {Qt::Key_U, "EdBMO"}, {Qt::Key_N, "EdBNE"},  {Qt::Key_S, "EdBST"}, {Qt::Key_O, "EdBBR"},
        {Qt::Key_1, "EdBTE"}, {Qt::Key_2, "EdBTE_2"}};
    for (const auto& [key, name] : mnemonics) {
        QTest::keyClick(fm.get(), key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
    }

    // a correction starts in the booking type, which is a tab stop then
    Post(*fm);
    Correct(*fm, 0);
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(*fm, "CbBBA"));
    EXPECT_EQ(TabChain(Child<QWidget>(*fm, "CbBBA")).mid(0, 3).join(",").toStdString(), "CbBBA,EdKNR,CbBSZ");
}

TEST_F(FmBuchEntryRowTest, TheFormShowsEveryTextOfTheEntryRowWhole) {
    ScriptedMessages messages;
    AddSecondBookingType();
    mand_.FM1 = true;
    {
        auto fm = Open();
        for (const char* knr : {"1000", "4000", "4100"}) {
            Type(*fm, "EdKNR", knr);
            Type(*fm, "EdBBR", "1234567,89");
            Type(*fm, "EdBTE", "Wareneinkauf Lieferant");
            Post(*fm);
        }
        ASSERT_EQ(StoredRows().size(), 3u) << messages.texts().join("|").toStdString();
    }
    auto fm = Open(); // at its default size
    EXPECT_GE(fm->width(), 806);
    // an expense booking, and a private one with its direction
    for (const char* knr : {"4000", "5000"}) {
        SCOPED_TRACE(knr);
        Type(*fm, "EdKNR", knr);
        Type(*fm, "EdBBR", "1234567,89");
        Type(*fm, "EdBTE", "Wareneinkauf Lieferant", false);
        EXPECT_EQ(Child<QWidget>(*fm, "EdBBD")->isVisible(), knr == QLatin1String("4000"))
            << "a private booking has no invoice date";
        EXPECT_FALSE(testsupport::SavePicture(*fm, knr == QLatin1String("4000") ? "booking-form"
                                                                                : "booking-form-private")
                         .isEmpty());
        EXPECT_TRUE(CutControls(*fm).isEmpty()) << CutControls(*fm).join(", ").toStdString();
        for (const char* group : {"GbBeleg", "GbKonto", "GbBelegDat", "GbBuchung"})
            EXPECT_TRUE(Overlaps(*Child<QGroupBox>(*fm, group)).isEmpty())
                << group << ": " << Overlaps(*Child<QGroupBox>(*fm, group)).join(", ").toStdString();
    }

    // the open booking-type list shows code, name and balance whole
    auto* types = Child<QComboBox>(*fm, "CbBBA");
    types->showPopup();
    auto* list = qobject_cast<QTableView*>(types->view());
    ASSERT_NE(list, nullptr);
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    QStringList cut;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        for (int c = 0; c < 3; ++c) {
            const QString text = list->model()->index(r, c).data().toString();
            if (list->columnWidth(c) < list->fontMetrics().horizontalAdvance(text) + 2 * margin)
                cut << text;
        }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
    EXPECT_GE(list->viewport()->width(), list->horizontalHeader()->length());
    types->hidePopup();
}

// Keys typed ahead: each goes to the control that has the focus when it comes, with no event handled between
// the keys, as a window system delivers keys typed faster than the form answers them.
void TypeAhead(TFmBuch& fm, const QStringList& keys) {
    QWindow* window = fm.windowHandle();
    for (const QString& k : keys) {
        if (k == "Tab")
            QTest::keyClick(window, Qt::Key_Tab);
        else if (k == "Enter")
            QTest::keyClick(window, Qt::Key_Return);
        else if (k == "F12")
            QTest::keyClick(window, Qt::Key_F12);
        else
            for (const QChar c : k)
                QTest::keyClick(window, c.toLatin1());
    }
}

// Right after a posting, the next booking typed ahead at once lands field by field where the focus order
// puts each key, whether its account shows the tax kind the account before did not, or the other way round;
// Enter on "Ok" posts it.
TEST_F(FmBuchEntryRowTest, ABookingTypedAheadRightAfterAPostingLandsInItsFields) {
    const struct {
        const char* what;
        const char* before; // the account of the booking posted first
        QStringList keys;   // after F12 on that booking
        const char* knr;
        QDate date;
        const char* bbn;
        int bmo;
        const char* bsz;
        const char* bbr;
        const char* bte;
    } cases[] = {
        {"expense after income",
         "1000",
         {"4000", "Tab", "Tab", "02.05.2024", "Tab", "42", "Tab", "6", "Tab", "120,00", "Tab", "Ware", "Tab",
          "Enter"},
         "4000",
         QDate(2024, 5, 2),
         "0042",
         6,
         "V",
         "120.00",
         "Ware"},
        {"income after expense",
         "4000",
         {"1000", "Tab", "03.06.2024", "Tab", "43", "Tab", "80,00", "Tab", "Erloese", "Tab", "Enter"},
         "1000",
         QDate(2024, 6, 3),
         "0043",
         6,
         "U",
         "80.00",
         "Erloese"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SqlDeleteFile(files_.buch, "");
        ScriptedMessages messages;
        auto fm = Open();
        Type(*fm, "EdKNR", c.before);
        Type(*fm, "EdBBR", "10,00");
        Type(*fm, "EdBTE", "Vorher", false);
        TypeAhead(*fm, QStringList{"F12"} + c.keys);
        QApplication::processEvents();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
        const auto rows = StoredRows();
        ASSERT_EQ(rows.size(), 2u);
        const TBuchRec& r = rows[1];
        EXPECT_EQ(r.KNR, c.knr);
        EXPECT_EQ(r.BDA, c.date);
        EXPECT_EQ(r.BBN, c.bbn);
        EXPECT_EQ(r.BMO.trimmed().toInt(), c.bmo);
        EXPECT_EQ(r.BSZ, c.bsz);
        EXPECT_EQ(r.BBR, M(c.bbr));
        EXPECT_EQ(r.BTE, c.bte);
        EXPECT_EQ(QApplication::focusWidget(), fm->EdKNR) << "ready for the next booking";
    }
}

// Enter on a button that has the focus presses it, as Space does: "Ok" posts and starts the next entry row,
// "Abbrechen" goes back to the account without posting.
TEST_F(FmBuchEntryRowTest, EnterOnAFocusedButtonPressesIt) {
    ScriptedMessages messages;
    auto fm = Open();
    const struct {
        const char* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        size_t rows; // stored afterwards
    } cases[] = {
        {"BnOK", Qt::Key_Return, Qt::NoModifier, 1},
        {"BnOK", Qt::Key_Enter, Qt::KeypadModifier, 2},
        {"BnOK", Qt::Key_Space, Qt::NoModifier, 3},
        {"BnBrk", Qt::Key_Return, Qt::NoModifier, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.key));
        Type(*fm, "EdKNR", "4000");
        Type(*fm, "EdBBR", "120,00");
        Type(*fm, "EdBTE", "Ware"); // Tab leads on to "Ok"
        auto* button = Child<QPushButton>(*fm, c.button);
        if (QApplication::focusWidget() != button) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
        }
        ASSERT_EQ(QApplication::focusWidget(), button);
        ASSERT_EQ(fm->Entry().row.BBR, M("120.00"));
        QTest::keyClick(button, c.key, c.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(StoredRows().size(), c.rows);
        EXPECT_EQ(fm->Entry().row.BBR.IsZero(), QString(c.button) == "BnOK") << "a new entry row after Ok";
        EXPECT_EQ(QApplication::focusWidget(), fm->EdKNR);
        EXPECT_TRUE(fm->isVisible());
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
}

} // namespace
