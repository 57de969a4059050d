#include "core/model/YearFileNames.h"

#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"
#include "platform/db/DbfVTab.h"
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QRegularExpression>

namespace {

bool MatchesYearMask(const QString& name, QChar prefix) {
    static const QRegularExpression mask("^[0-9]{3}[XY][0-9]{2}.\\.DBF$",
                                         QRegularExpression::CaseInsensitiveOption);
    const QString bare = BareName(name);
    return bare.size() == 12 && bare[0].toUpper() == prefix && mask.match(bare.mid(1)).hasMatch();
}

} // namespace

QString BareName(const QString& name) {
    QString n = name;
    n.replace('\\', '/');
    return n.mid(n.lastIndexOf('/') + 1);
}

bool IsClientYearFile(const QString& name) {
    return MatchesYearMask(name, 'A');
}
bool IsAssetYearFile(const QString& name) {
    return MatchesYearMask(name, 'F');
}

int YearOfYearFile(const QString& name) {
    if (!IsClientYearFile(name) && !IsAssetYearFile(name))
        return 0;
    const QString bare = BareName(name).toUpper();
    const int yy = bare.mid(5, 2).toInt();
    return (bare[4] == 'X' ? 1900 : 2000) + yy;
}

bool TryYearOfClientYearFile(const QString& name, int& year) {
    year = 0;
    static const QRegularExpression strict("^A[0-9]{3}([XY])([0-9]{2})[OPRU]\\.DBF$");
    const auto m = strict.match(BareName(name).toUpper());
    if (!m.hasMatch())
        return false;
    const int yy = m.captured(2).toInt();
    const bool x = m.captured(1) == "X";
    if ((x && yy <= 50) || (!x && yy >= 50))
        return false;
    year = yy <= 50 ? yy + 2000 : yy + 1900;
    return true;
}

QString GetKeyField(const QString& fileName) {
    const QString bare = BareName(fileName).toUpper();
    if (bare.size() < 8)
        return {};
    const QChar letter = bare[7];
    if (bare[0] == 'A') {
        switch (letter.unicode()) {
        case 'O':
            return "KNR";
        case 'P':
            return "GNR";
        case 'R':
            return "BBA";
        case 'U':
            return "CHRON";
        default:
            return {};
        }
    }
    if (bare[0] == 'F') {
        if (letter == 'P')
            return "GRUPPEN_NR";
        if (letter == 'U')
            return "INVENT_NR";
    }
    return {};
}

void InstallIndexTags() {
    static const bool installed = [] {
        db::SetIndexTagResolver([](const QString& bareFileName) {
            const QString tag = GetKeyField(bareFileName);
            // Every posting recomputes the sums of one account and one booking type over the bookings,
            // so the engine keeps those key orders of the bookings table as well.
            return tag == QLatin1String("CHRON") ? QStringLiteral("CHRON,KNR,BBA") : tag;
        });
        // The index files on disk hold the same tags, and for the bookings the running number too: a
        // posting finds its account's and booking type's rows and the highest number through them.
        db::cdx::SetTagResolver([](const QString& bareFileName) {
            const QString tag = GetKeyField(bareFileName);
            if (tag == QLatin1String("CHRON") && bareFileName.startsWith(u'A', Qt::CaseInsensitive))
                return QStringList{tag, QStringLiteral("KNR"), QStringLiteral("BBA"),
                                   QStringLiteral("REC_NO")};
            return tag.isEmpty() ? QStringList() : QStringList{tag};
        });
        // The index files the storage rebuilds on the way are told through the message service; a process
        // without windows and without an answering handler (a batch tool) writes them to its log.
        db::SetNoticeHandler([](const QString& text) {
            ui::MessageHandler handler = ui::SetMessageHandler({});
            const bool canShow = handler || qobject_cast<QApplication*>(QCoreApplication::instance());
            ui::SetMessageHandler(handler);
            if (canShow)
                ui::ShowWarningBox(text);
            else
                qWarning("%s", qPrintable(text));
        });
        return true;
    }();
    (void)installed;
}
