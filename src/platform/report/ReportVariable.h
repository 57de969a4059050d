#pragma once

#include "platform/base/Money.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace rpt {

class Group;

// A report variable: a sum, a counter or a value of one's own, updated each time the detail band prints.
//   Sum:   adds the field's amount (or `value()`) when `condition` holds or is unset.
//   Count: adds 1 under the same condition.
//   Calc:  `onCalc(value)` changes the value as it likes.
// It restarts at 0 when its group starts a new value, at every page, or never.
class Variable {
public:
    enum class Kind { Sum, Count, Calc };
    enum class Reset { Never, Group, Page };

    Variable(Kind kind, const QString& name) : kind_(kind), name_(name) {}

    Kind kind() const { return kind_; }
    const QString& name() const { return name_; }

    QString field;                   // Sum: field of the current record
    std::function<Money()> value;    // Sum: the amount to add instead of a field
    std::function<bool()> condition; // Sum and Count: add only when it holds
    std::function<void(double& value)> onCalc;
    Reset reset = Reset::Never;
    Group* resetGroup = nullptr; // with Reset::Group

    // Count and Calc: the number they hold.
    double Value() const { return value_; }
    void SetValue(double value) { value_ = value; }
    // Sum: the exact total.
    Money Total() const { return sum_; }
    // Sums add amounts as money, so a long column adds up exactly.
    void Add(Money amount) { sum_ += amount; }
    // What the variable shows: a sum's total as money, the others' number.
    QVariant Result() const { return kind_ == Kind::Sum ? sum_.ToVariant() : QVariant(value_); }
    void Restart() {
        value_ = 0;
        sum_ = Money();
    }

private:
    Kind kind_;
    QString name_;
    double value_ = 0; // Count and Calc
    Money sum_;        // Sum
};

} // namespace rpt
