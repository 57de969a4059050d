#pragma once

#include "bookkeeping/masterdata/FmListEditor.h"

class QCheckBox;
class QLineEdit;
class TFrYEAR;

// What the booking types editor works on: the year's booking types and bookings.
struct TBelegSetup : TListEditorSetup {
    QString buchFile; // the bookings, whose type codes follow a renamed type
    QString currency; // of the year, for a first type
};

// The booking types editor: the user's booking types of a client year (never the system type "AA"), their
// name, money-account, counter and balance options. A type with bookings cannot be deleted; a new code is
// carried into its bookings.
class TFmBeleg : public TFmListEditor {
    Q_OBJECT
public:
    explicit TFmBeleg(TBelegSetup setup, QWidget* parent = nullptr);

    QLineEdit* edtBBA = nullptr;
    QLineEdit* edtABE_LANG = nullptr;
    QCheckBox* ckbAART = nullptr;
    QCheckBox* ckbACO = nullptr;
    QCheckBox* ckbAM1 = nullptr;
    QCheckBox* ckbASALDO = nullptr;

protected:
    QString KeyField() const override { return QStringLiteral("BBA"); }
    QString PlaceholderKey() const override { return QStringLiteral("xx"); }
    QString DependentFile() const override { return setup_.buchFile; }
    QLineEdit* KeyInput() override { return edtBBA; }
    QString CheckedKey() override;
    void ShowRow(const db::Table& t) override;
    void WriteRow(db::Table& t) override;
    void InitNewRow(db::Table& t) override;
    bool InputComplete() const override;
    QString DeleteRefusal() override;
    QStringList DeleteNameFields() const override { return {"BBA", "ABE_LANG"}; }
    QWidget* FirstInput() override;
    void ApplyRules() override;

private:
    void BuildInput();
    int BookingsOfCurrent() const;

    TBelegSetup setup_;
};

// Opens the booking types editor of the client and year chosen in the year frame; nothing without a client.
void ShowBeleg(QWidget* parent, TFrYEAR& yearFrame, const QString& clientYear);
