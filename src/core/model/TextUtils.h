#pragma once

#include <QChar>
#include <QString>
#include <QVariant>

// Small operations on texts and paths: padding, trailing characters, wildcards, list keys.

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
// The whole number of a field's text (blanks around it allowed); 0 when it holds none.
int IntOf(const QVariant& value);
// The path with a trailing '/'. A trailing '\' (a folder stored on Windows) becomes '/'; an empty path
// stays empty rather than becoming the root folder.
QString IncludeSlash(const QString& path);
