#pragma once

#include <QString>
#include <cmath>
#include <functional>

namespace rpt {

class Group;

// A report variable: a sum, a counter or a value of one's own, updated each time the detail band prints.
//   Sum:   adds the field's value (or `value()`) when `condition` holds or is unset.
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
    std::function<double()> value;   // Sum: the amount to add instead of a field
    std::function<bool()> condition; // Sum and Count: add only when it holds
    std::function<void(double& value)> onCalc;
    Reset reset = Reset::Never;
    Group* resetGroup = nullptr; // with Reset::Group

    double Value() const { return value_; }
    void SetValue(double value) {
        value_ = value;
        units_ = std::llround(value * kUnits);
    }
    // Sums add amounts rounded to 1/10000 in whole units, so a long column of money adds up exactly.
    void Add(double amount) {
        units_ += std::llround(amount * kUnits);
        value_ = double(units_) / kUnits;
    }

private:
    Kind kind_;
    QString name_;
    static constexpr double kUnits = 10000;
    double value_ = 0;
    long long units_ = 0; // value_ in 1/10000
};

} // namespace rpt
