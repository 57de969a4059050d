#pragma once

#include "platform/db/Table.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTableView;
class TFrBTN1;
class TListEditorModel;

// What a master-data editor of a client year works on.
struct TListEditorSetup {
    QString file;       // the year table edited
    QString clientYear; // client name with the year, for the top panel
};

// The list editor of a client year's master data: a grid of the rows over an input group, one table for
// browsing and editing and a second one for inserting, new/edit/ok/delete/cancel, a guarded delete and
// the renaming of a changed key in the dependent table after the question. The account groups, accounts
// and booking types editors stand on it and supply their fields and rules through the hooks below.
class TFmListEditor : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Browse, Edit, Insert };
    // A grid column's text of its value; `row` answers another shown field of the same row.
    using RowValue = std::function<QVariant(const QString& field)>;
    using ColumnText = std::function<QString(const QVariant& value, const RowValue& row)>;

    // The texts that tell the editors apart.
    struct Texts {
        QString caption;       // window title
        QString modeBrowse;    // top panel of the input group while browsing
        QString modeEdit;      // ... while a row is edited
        QString modeInsert;    // ... while a row is inserted
        QString noRows;        // red text in place of an empty grid
        QString closeQuestion; // asked when the form closes during an edit
        QString layoutFile;    // the grid's column layout in the parameter folder
        QString keyMissing;    // the refusal of a row without key
    };

    ~TFmListEditor() override;

    // Both tables opened (the form is shown only then).
    bool TablesOpened() const { return tablesOpened_; }
    Mode mode() const { return mode_; }
    // The table whose row the controls show: the insert table while inserting, else the browsing table.
    db::Table& Current() { return mode_ == Mode::Insert ? in_ : ed_; }
    db::Table& BrowseTable() { return ed_; }

    // The commands of the buttons and keys.
    void NewRow();
    void EditRow();
    void OkRow();
    void DeleteRow();
    void CancelRow();
    // Moves the browsing table and the grid to a row of the list.
    void GotoRow(int row);

    // The key of the row being edited; a placeholder that no key matches while a row is new.
    QString FOldKey;

    QLabel* PnFNr = nullptr;
    QTableView* Grid = nullptr;
    QLabel* PnEmpty = nullptr;
    QGroupBox* Gb = nullptr;
    QLabel* PnTop = nullptr;
    TFrBTN1* FrBTN = nullptr;
    QStatusBar* SbStatus = nullptr;
    QLabel* LbCount = nullptr;
    QLabel* LbFile = nullptr;
    QAction* AcOk = nullptr;

protected:
    TFmListEditor(Texts texts, QWidget* parent);

    // Opens both tables on the file with the key order and filter; false after the error box.
    bool OpenTables(const TListEditorSetup& setup, const QString& indexField,
                    const db::Table::Filter& filter);
    // The grid's columns: fields with captions; a column may show its value through a text function.
    void SetColumns(const QStringList& fields, const QStringList& captions,
                    const QHash<QString, ColumnText>& texts = {});
    void SetColumnVisible(const QString& field, bool visible);
    // A number pattern for a column's field ("#,##0.00").
    void SetColumnFormat(const QString& field, const QString& pattern);
    // Widths of the first columns in pixels; on screens above 96 dots per inch they grow by 15 %.
    void SetColumnWidths(std::initializer_list<int> widths);
    // Row and heading heights of the grid on screens above 96 dots per inch.
    void SetHighDpiHeights(int row, int heading);
    // Lets an input control start editing when it takes the focus while browsing.
    void WatchInput(QWidget* control);
    // An input control changed: starts editing while browsing and enables "&Ok" by the input.
    void InputChanged();
    // The controls show the current row again and the rules of the editor run.
    void ShowCurrent();
    // The grid, the count and the buttons after the rows changed.
    void RefreshList();
    // "&Ok" is enabled while a row is edited or inserted and its input is complete.
    void UpdateOkEnabled();
    // True while the controls are being filled from the table (their change signals are no input then).
    bool Loading() const { return loading_ > 0; }
    // The key's input holds another text than the row showed (always for a new row). An untouched key is
    // written back as stored, also one that the input could not have taken as typed ("02" as a type code).
    bool KeyTyped();

    // The hooks of an editor.
    virtual QString KeyField() const = 0;
    virtual QString PlaceholderKey() const = 0;
    // The input of the key field.
    virtual QLineEdit* KeyInput() = 0;
    // The key as typed, after the editor's checks, as the row stores it; empty when no key is given. Throws
    // AppException to stop the post.
    virtual QString CheckedKey() = 0;
    // The table whose key field is renamed with the key of an edited row.
    virtual QString DependentFile() const = 0;
    virtual void ShowRow(const db::Table& t) = 0;
    // Writes the controls but the key into the row being edited or inserted; throws AppException to stop
    // the post.
    virtual void WriteRow(db::Table& t) = 0;
    virtual void InitNewRow(db::Table& t) = 0;
    virtual bool InputComplete() const = 0;
    // Empty when the current row may be deleted, else the refusal.
    virtual QString DeleteRefusal() = 0;
    // The question before a delete names the row by these two fields.
    virtual QStringList DeleteNameFields() const = 0;
    // The control that takes the focus when a row is edited or inserted.
    virtual QWidget* FirstInput() = 0;
    // After a move, a post, an insert or a cancel: the enabled and visible state of the controls.
    virtual void ApplyRules() {}
    // After a successful post; `inserted` for a new row, whose key follows.
    virtual void AfterPost(bool inserted, const QString& key);
    // Whether the close during an edit asks first (an editor may ask only when something changed).
    virtual bool AskOnClose() { return true; }
    // Leaving the input group for the grid while a row is edited: cancels the edit.
    virtual void LeaveToGrid();
    virtual void Hiding() {}

    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

    Texts texts_;
    db::Table ed_; // browsing and editing
    db::Table in_; // inserting

private:
    void BuildFrame();
    void SetMode(Mode mode);
    bool StartEdit();
    bool CanClose();
    void SyncGrid();
    QString LayoutPath() const;

    TListEditorModel* model_ = nullptr;
    Mode mode_ = Mode::Browse;
    bool tablesOpened_ = false;
    int loading_ = 0;
    QString shownKey_; // the key input's text when the row was shown
    bool syncing_ = false;
    bool closing_ = false;
    int switching_ = 0; // the mode is changing: focus moves are no user input
};

// A modal showing of an editor whose tables opened.
template <class Form> void ShowListEditor(Form& fm) {
    if (fm.TablesOpened())
        fm.exec();
}
