#pragma once

#include "platform/ui/FieldBinding.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A group of radio buttons bound to one text field: each button stands for one stored value. Choosing a
// button starts editing the record; the value is written when the record is posted. A stored value that
// no button stands for leaves every button unchecked.
class TDBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    // `captions` and `values` pair up in order.
    TDBRadioGroup(const QString& title, const QStringList& captions, const QStringList& values,
                  QWidget* parent = nullptr);
    ~TDBRadioGroup() override;

    void SetDataSource(db::Table* table) { binding_.SetTable(table); }
    void SetDataField(const QString& field) { binding_.SetField(field); }
    ui::FieldBinding& Binding() { return binding_; }

    // The value of the checked button; empty when none is checked.
    QString Value() const;
    QRadioButton* Button(int index) const;
    int Count() const { return int(values_.size()); }

signals:
    // The checked button changed, by the user or by the record shown.
    void Changed();

private:
    void Show(const QVariant& value);

    QStringList values_;            // stored value of each button
    QButtonGroup* group_ = nullptr; // the buttons, exclusive
    ui::FieldBinding binding_;      // the field shown
    bool showing_ = false;          // the field is being shown: no change of the user's
};
