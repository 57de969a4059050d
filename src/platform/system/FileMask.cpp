#include "platform/system/FileMask.h"

#include <QChar>
#include <QStringView>

namespace sys {
namespace {

// The character at `at` of a text, a surrogate pair taken whole; `next` is where the one after it starts.
char32_t CharAt(QStringView text, qsizetype at, qsizetype& next) {
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        next = at + 2;
        return QChar::surrogateToUcs4(c, text[at + 1]);
    }
    next = at + 1;
    return c.unicode();
}

} // namespace

bool MatchesFileMask(const QString& name, const QString& mask) {
    // A '*' first takes nothing; on a mismatch the last '*' takes one character more and the match goes on
    // after it.
    qsizetype n = 0, m = 0, starAt = -1, resumeAt = 0;
    while (n < name.size()) {
        qsizetype nextN = 0, nextM = 0;
        const char32_t c = CharAt(name, n, nextN);
        const char32_t k = m < mask.size() ? CharAt(mask, m, nextM) : 0;
        if (m < mask.size() && k == U'*') {
            starAt = m;
            m = nextM;
            resumeAt = n;
        } else if (m < mask.size() && (k == U'?' || QChar::toCaseFolded(k) == QChar::toCaseFolded(c))) {
            n = nextN;
            m = nextM;
        } else if (starAt >= 0) {
            qsizetype after = 0;
            CharAt(name, resumeAt, after);
            m = starAt + 1;
            n = resumeAt = after;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace sys
