/*
 * Builds single lines of XML text from blanks, tags and content; the one-line elements put their
 * indent in front of the opening tag and close with an indent of 0, so the content gains no
 * blanks.
 */
#include "core/model/XmlLines.h"

#include "core/model/TextUtils.h"

QString XmlOpenTag(const QString& name, int indent) {
    QString tag = name;
    if (!tag.startsWith('<'))
        tag.prepend('<');
    if (!tag.endsWith('>'))
        tag.append('>');
    return Spaces(indent) + tag;
}

QString XmlCloseTag(const QString& name, int indent) {
    return Spaces(indent) + "</" + name + ">";
}

QString XmlElement(const QString& name, const QString& text, int indent) {
    return XmlOpenTag(name, indent) + text + XmlCloseTag(name, 0);
}

QString XmlTypedElement(const QString& name, const QString& type, const QString& text, int indent) {
    return Spaces(indent) + "<" + name + " type=\"" + type + "\">" + text + XmlCloseTag(name, 0);
}
