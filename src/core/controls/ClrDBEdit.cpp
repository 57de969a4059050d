#include "core/controls/ClrDBEdit.h"

#include "platform/system/Format.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

TClrDBEdit::TClrDBEdit(QWidget* parent) : TClrControl<QLineEdit>(parent), binding_(this) {
    Recolour();
}

void TClrDBEdit::SetDataSource(db::Table* table) {
    binding_.SetTable(table);
    FieldBound();
}

void TClrDBEdit::SetDataField(const QString& field) {
    binding_.SetField(field);
    FieldBound();
}

void TClrDBEdit::SetReadOnly(bool on) {
    binding_.SetReadOnly(on);
    setReadOnly(on);
}

void TClrDBEdit::FieldBound() {
    const db::FieldDef* f = binding_.Field();
    setValidator(nullptr);
    setMaxLength(32767);
    binding_.LimitLength();
    if (!f)
        return;
    if (f->type == 'N' || f->type == 'F') {
        // a sign, digits with the thousands separator, and the decimal separator when there are decimals
        const auto& fs = txt::UserSettings();
        QString pattern = "-?[0-9" + QRegularExpression::escape(fs.thousandSeparator) + "]*";
        if (f->decimals > 0)
            pattern += "(" + QRegularExpression::escape(fs.decimalSeparator) + "[0-9]{0," +
                       QString::number(f->decimals) + "})?";
        setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
    }
}

void TClrDBEdit::keyPressEvent(QKeyEvent* e) {
    const auto outcome = binding_.PreviewKey(*e, false);
    if (outcome == ui::FieldBinding::KeyOutcome::Reset)
        selectAll();
    if (outcome == ui::FieldBinding::KeyOutcome::Pass)
        TClrControl::keyPressEvent(e);
}

void TClrDBEdit::focusOutEvent(QFocusEvent* e) {
    TClrControl::focusOutEvent(e);
    binding_.FocusLeft(*this);
}
