#pragma once

#include <QChar>
#include <QString>
#include <Qt>

// Small text helpers shared by many forms: counted phrases, padding, XML lines of the upload files,
// wildcard conversion, pick-list column captions and the scrambling of the client password.

// "Keine Mandanten", "1 Mandant", "1.234 Mandanten"; a non-empty suffix follows after one blank.
QString CountMandText(qint64 count, const QString& suffix = {});
// "Kein Datensatz", "1 Datensatz", "%.0n Datensätze".
QString CountRecordsText(qint64 count, const QString& suffix = {});
// "Keine Buchung", "1 Buchung", "%.0n Buchungen".
QString CountBuchText(qint64 count, const QString& suffix = {});

// The fill character put in front until the text is `width` long, then cut to exactly `width` (a longer
// text keeps its first `width` characters). The width is one byte: below 0 counts as 0, above 255 as 255.
QString PadLeft(const QString& text, int width, QChar fill = u' ');
QString Spaces(int count);
// Every occurrence, case-sensitive; an empty `before` changes nothing.
QString ReplaceAll(const QString& text, const QString& before, const QString& after);
// Appends c unless the text already ends with it; an empty text stays empty.
QString AddTrailingChar(const QString& text, QChar c);
// Drops the last character when it is c.
void RemoveTrailingChar(QString& text, QChar c);
// The first character that is not a blank (or another control character); QChar() when there is none.
QChar FirstNonBlank(const QString& text);
// Whether the text converts to a float in the user's number format.
bool IsFloat(const QString& text);
// File wildcards to SQL LIKE: '?' to '_', '*' to '%'.
QString WildcardsToLike(const QString& text);
// The key of a list text "[key] description": empty when the text contains "(*)" or has no ']';
// otherwise the text before its first ']' without any '[', trimmed.
QString GetBracketKey(const QString& text);
// The path with a trailing '/'. A trailing '\' (a folder stored on Windows) becomes '/'; an empty path
// stays empty rather than becoming the root folder.
QString IncludeSlash(const QString& path);

// Lines of the XML upload files, indented by `indent` blanks. Unlike PadLeft they are never cut: a long
// text keeps its closing tag.
QString XmlOpenTag(const QString& name, int indent);
QString XmlCloseTag(const QString& name, int indent);
QString XmlElement(const QString& name, const QString& text, int indent);
QString XmlTypedElement(const QString& name, const QString& type, const QString& text, int indent);

// Column captions of the pick lists. The caption of FIRMA depends on the program's table prefix:
// "Mandantenbezeichnung" for 'A', "Lieferfirma" for 'F'. The one-argument form takes SysRec.FilePrefix.
QString GetFieldCaption(const QString& fieldName);
QString GetFieldCaption(const QString& fieldName, QChar tablePrefix);
// Centred for KART and FNR, right-aligned for KNR, KBR, KNE and GNR, else left-aligned.
Qt::Alignment GetFieldAlignment(const QString& fieldName);

// An 18-character scramble of a password (blank-padded to 18 first); deterministic, so storing and
// checking compare the same result. It hides the password from a casual look at the table and is no
// protection against anyone who reads this code.
QString ScramblePassword(const QString& text);
