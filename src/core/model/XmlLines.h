#pragma once

#include <QString>

// Lines of the XML upload files, indented by `indent` blanks. Unlike PadLeft they are never cut: a long
// text keeps its closing tag.
QString XmlOpenTag(const QString& name, int indent);
QString XmlCloseTag(const QString& name, int indent);
QString XmlElement(const QString& name, const QString& text, int indent);
QString XmlTypedElement(const QString& name, const QString& type, const QString& text, int indent);
