#pragma once

#include "core/controls/ClrState.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
class QToolButton;

// The glyph of the button inside a button edit; stCustom keeps the glyph set by SetGlyph.
enum class TDBBtnEditStyle { stArrow, stCheck, stCustom, stMinus, stOpen, stPath, stPlus, stSave, stDown };

// The glyph of a style, drawn to the size asked for; a null icon for stCustom.
QIcon BtnEditGlyph(TDBBtnEditStyle style, int size = 16);

// An edit with a button inside its right edge. The button opens the assigned file dialog (the edit's text
// is the file name) or, without one, raises BtnClicked. In a read-only edit the button is the only way to
// change the text: there it is the tab stop right after the edit, and F4 or Alt+Down in the edit press it.
class TBtnEdit : public TClrControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TBtnEdit(QWidget* parent = nullptr);

    TDBBtnEditStyle Style() const { return style_; }
    void SetStyle(TDBBtnEditStyle style);
    void SetGlyph(const QIcon& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count) { numGlyphs_ = count; }
    QString HintBtn() const;
    void SetHintBtn(const QString& hint);
    void SetAction(QAction* action);
    QFileDialog* Dialog() const { return dialog_; }
    void SetDialog(QFileDialog* dialog) { dialog_ = dialog; }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool on) { autoSelect_ = on; }
    QToolButton* Button() const { return button_; }

    // The edit's least height: 4 border heights, the font height and a quarter of the smaller of font and
    // system font height, less 5.
    int MinHeight() const;
    // Clicks the button in code.
    void BtnClick();

signals:
    void BtnClicked();
    // The file dialog put the chosen name into the edit.
    void DialogTextChosen();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void PlaceButton();
    // The button is a tab stop exactly when the edit is read-only.
    void UpdateButtonFocus();

    QToolButton* button_ = nullptr;                   // the button inside the edit
    TDBBtnEditStyle style_ = TDBBtnEditStyle::stDown; // its glyph
    QIcon customGlyph_;                               // glyph for stCustom
    int numGlyphs_ = 1;                               // images in the glyph (kept for the forms)
    QPointer<QFileDialog> dialog_;                    // optional file dialog
    bool autoSelect_ = true;                          // select all on entering
};
