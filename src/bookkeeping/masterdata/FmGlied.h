#pragma once

#include "bookkeeping/masterdata/FmListEditor.h"

class QButtonGroup;
class QLineEdit;
class QRadioButton;
class TFrYEAR;

// What the account groups editor works on: the year's groups table and accounts table.
struct TGliedSetup : TListEditorSetup {
    QString kontoFile; // the accounts, whose group numbers follow a renamed group
};

// The account groups editor: the user groups (10 to 999) of a client year, their name and kind. A group
// that accounts use keeps its kind and cannot be deleted; a new number is carried into its accounts.
class TFmGlied : public TFmListEditor {
    Q_OBJECT
public:
    explicit TFmGlied(TGliedSetup setup, QWidget* parent = nullptr);

    QLineEdit* edtGNR = nullptr;
    QLineEdit* edtGBE = nullptr;
    QGroupBox* rgGART = nullptr;
    QRadioButton* rbE = nullptr;
    QRadioButton* rbA = nullptr;

protected:
    QString KeyField() const override { return QStringLiteral("GNR"); }
    QString PlaceholderKey() const override { return QStringLiteral("xxx"); }
    QString DependentFile() const override { return setup_.kontoFile; }
    QLineEdit* KeyInput() override { return edtGNR; }
    // The typed number as stored, after the range and duplicate checks.
    QString CheckedKey() override;
    void ShowRow(const db::Table& t) override;
    void WriteRow(db::Table& t) override;
    void InitNewRow(db::Table& t) override;
    bool InputComplete() const override;
    QString DeleteRefusal() override;
    QStringList DeleteNameFields() const override { return {"GNR", "GBE"}; }
    QWidget* FirstInput() override;
    void ApplyRules() override;
    void Hiding() override;

private:
    void BuildInput();
    QString Gart() const;
    // The accounts that use the current group.
    int AccountsOfCurrent() const;
    // No account uses the current group (false also when the accounts cannot be read).
    bool GroupFree() const;

    TGliedSetup setup_;
    QButtonGroup* gartGroup_ = nullptr;
};

// Opens the account groups editor of the client and year chosen in the year frame; nothing without a client.
void ShowGlied(QWidget* parent, TFrYEAR& yearFrame, const QString& clientYear, bool fromKontoForm = false);
