#include "core/model/TaxNumber.h"

#include "platform/base/AppException.h"

#include <algorithm>
#include <array>

namespace {

// Numbers no tax office carries.
constexpr std::array<int, 11> kNoOffice = {13, 35, 36, 37, 40, 56, 58, 64, 88, 95, 96};

bool AllDigits(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

bool CheckFinanzamtNr(const QString& text) {
    // A whole number: leading blanks, an optional sign, digits, nothing after them.
    int start = 0;
    while (start < text.size() && text[start] == u' ')
        ++start;
    bool ok = false;
    const int value = text.mid(start).toInt(&ok, 10);
    if (!ok || text.mid(start).contains(u' ') || value <= 0 ||
        std::find(kNoOffice.begin(), kNoOffice.end(), value) != kNoOffice.end())
        RaiseError(QStringLiteral("Keine oder ungültige Finanzamt-Nummer"));
    return true;
}

int StNrCheckDigit(const QString& firstEight) {
    int sum = 0;
    for (int i = 0; i + 1 < 8 && i + 1 < firstEight.size(); i += 2) {
        const int odd = firstEight[i].digitValue();
        const int even = firstEight[i + 1].digitValue();
        // The second term is the digit sum of twice the even-position digit.
        sum += odd + even / 5 + (even % 5) * 2;
    }
    return (10 - sum % 10) % 10;
}

bool CheckStNr(QString& text) {
    if (text.isEmpty())
        return false;
    const QString digits = QString(text).remove(u'/').left(9);
    if (digits.size() == 9 && AllDigits(digits) && digits[8].digitValue() == StNrCheckDigit(digits.left(8))) {
        text = digits;
        return true;
    }
    text.clear();
    return false;
}
