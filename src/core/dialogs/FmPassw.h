#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The stored password of a client (column PASSW of the client master table in `folder`) and its
// client's name; empty texts when the row does not exist.
struct TPasswRow {
    QString firma;
    QString passw;
};
TPasswRow ReadPasswRow(const QString& folder, const QString& fnr);
// Stores a new password of a client in its stored form (an empty one removes the password). False when
// the client has no row.
bool SavePassword(const QString& folder, const QString& fnr, const QString& newPassword);

// The client password dialog: checks a password (check page) or sets or changes it (set page).
class TFmPassw : public QDialog {
    Q_OBJECT
public:
    // `checkMode` shows the check page, otherwise the set page.
    TFmPassw(const QString& folder, const QString& fnr, const QString& caption, bool checkMode,
             QWidget* parent = nullptr);
    ~TFmPassw() override;

    // Check mode: true once the right password was given. Set mode: true once a new password was saved.
    // Leaving the dialog any other way answers false.
    bool Result() const { return result_; }
    bool CheckMode() const { return checkMode_; }

    QLineEdit* EdPassCheck() const { return edPassCheck_; }
    QLineEdit* EdPassOld() const { return edPassOld_; }
    QLineEdit* EdPassNew0() const { return edPassNew0_; }
    QLineEdit* EdPassNew1() const { return edPassNew1_; }
    QCheckBox* CkbPassChar() const { return ckbPassChar_; }
    QPushButton* BnOkCheck() const { return bnOkCheck_; }
    QPushButton* BnCloseCheck() const { return bnCloseCheck_; }
    QPushButton* BnOkSet() const { return bnOkSet_; }
    QPushButton* BnCancelSet() const { return bnCancelSet_; }
    QTabWidget* Pages() const { return pages_; }

    // The check page's OK, the set page's OK and the leaving of "Bisheriges Passwort", as the buttons and
    // the focus run them.
    void CheckOkClick();
    void SetOkClick();
    bool CheckOldPassword();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    void ShowCheckPage();
    void ShowSetPage();
    void UpdateSetOk();
    void UpdatePassChar();
    void InvalidPassword(QLineEdit* edit);
    void TellOldForm();
    QString IniFile() const;

    QString folder_;
    QString fnr_;
    QString stored_; // the stored form of the password, empty without one
    bool checkMode_;
    bool result_ = false;
    bool checkingOld_ = false; // the leaving check of EdPassOld runs

    QLabel* pnFNr_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QLineEdit* edPassCheck_ = nullptr;
    QPushButton* bnOkCheck_ = nullptr;
    QPushButton* bnCloseCheck_ = nullptr;
    QLineEdit* edPassOld_ = nullptr;
    QLineEdit* edPassNew0_ = nullptr;
    QLineEdit* edPassNew1_ = nullptr;
    QCheckBox* ckbPassChar_ = nullptr;
    QPushButton* bnOkSet_ = nullptr;
    QPushButton* bnCancelSet_ = nullptr;
    QMetaObject::Connection focusWatch_;
};

// Check mode: true when the client has no password (no window shows) or the right one was entered.
// Set mode: true when a new password was saved. Cancelling never answers true.
bool ShowPassw(const QString& folder, const QString& fnr, const QString& caption, bool checkMode);

// How ShowPassw gets its answer; tests install one that answers instead of a person (it gets the dialog
// before it would show). An empty runner restores the modal showing. Answers the runner before.
using PasswDialogRunner = std::function<void(TFmPassw& dialog)>;
PasswDialogRunner SetPasswDialogRunner(PasswDialogRunner runner);
