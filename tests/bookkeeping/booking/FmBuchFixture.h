#pragma once

#include "../BookingFixture.h"

#include "bookkeeping/booking/FmBuch.h"
#include "core/model/MandRec.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// The booking form on the fixture's year, opened and shown as the user sees it.
class FmBuchTest : public BookingFixture {
public:
    TBuchFormSetup FormSetup() {
        mand_.FNR = "001";
        TBuchFormSetup s;
        s.files = files_;
        s.clientLabel = "001 Testfirma";
        s.fnr = "001";
        s.currency = "EUR";
        s.mand = &mand_;
        s.tax = &tax_;
        return s;
    }

    std::unique_ptr<TFmBuch> Open() {
        auto fm = std::make_unique<TFmBuch>(FormSetup());
        EXPECT_TRUE(fm->TablesOpened());
        testsupport::ActivateWindow(*fm);
        return fm;
    }

    template <class T> T* Child(TFmBuch& fm, const char* name) {
        T* w = fm.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Focuses a field, replaces its text by typing, and leaves it with Tab as a user would.
    void Type(TFmBuch& fm, const char* name, const QString& text, bool leave = true) {
        QWidget* w = Child<QWidget>(fm, name);
        w->setFocus();
        QApplication::processEvents();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->selectAll();
            QTest::keyClick(w, Qt::Key_Backspace);
        }
        QTest::keyClicks(w, text);
        if (leave)
            QTest::keyClick(w, Qt::Key_Tab);
        QApplication::processEvents();
    }

    void Post(TFmBuch& fm) {
        QTest::keyClick(&fm, Qt::Key_F12);
        QApplication::processEvents();
    }

    // A booking of 120.00 on the goods account typed through the entry row.
    void EnterGoodsBooking(TFmBuch& fm, const QString& gross = "120,00") {
        Type(fm, "EdKNR", "4000");
        Type(fm, "EdBBR", gross);
        Type(fm, "EdBTE", "Ware");
    }

    // A split head of 500.00 on income typed through the entry row, and one of its parts.
    void EnterIncomeHead(TFmBuch& fm, const QString& text = "Sammelbeleg") {
        Type(fm, "EdKNR", "9991");
        Child<QComboBox>(fm, "CbBMM")->setCurrentIndex(0); // EINNAHMEN
        Type(fm, "EdBBR", "500,00");
        Type(fm, "EdBTE", text);
        Post(fm);
    }
    void EnterPart(TFmBuch& fm, const char* knr, const QString& gross, const QString& text = {}) {
        Type(fm, "EdKNR", knr);
        Type(fm, "EdBBR", gross);
        Type(fm, "EdBTE", text.isEmpty() ? QString("Teil ") + knr : text);
        Post(fm);
    }

    TMandRec mand_;
};
