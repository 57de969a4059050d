#include "vat/vqXML.h"

#include "platform/ui/MessageService.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>

QString XmlNodeTypeName(TvqXMLNodeType type) {
    static const char* const names[] = {"ROOT",    "TAG",     "DATA",   "COMMENT",  "PI",    "DOCTYPE",
                                        "ATTLIST", "ELEMENT", "ENTITY", "NameDECL", "CDATA", "NOTATION"};
    return QString::fromLatin1(names[int(type)]);
}

TvqXMLNode* TvqXMLNode::AddChild(TvqXMLNodeType type) {
    auto node = std::make_unique<TvqXMLNode>();
    node->ParentNode = this;
    node->Level = Level + 1;
    node->Type = type;
    children_.push_back(std::move(node));
    return children_.back().get();
}

TvqXMLNode::~TvqXMLNode() {
    FreeChildren();
}

void TvqXMLNode::FreeChildren() {
    std::vector<std::unique_ptr<TvqXMLNode>> pending = std::move(children_);
    children_.clear();
    while (!pending.empty()) {
        const std::unique_ptr<TvqXMLNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children_)
            pending.push_back(std::move(child));
        node->children_.clear(); // it goes without any child, so its destructor does not descend
    }
}

void TvqXMLNode::Clear() {
    FreeChildren();
    ParamNames.clear();
    ParamValues.clear();
    Name.clear();
    Text.clear();
    ParsedText.clear();
    Interpreted = false;
    Type = TvqXMLNodeType::DATA;
    Level = 0;
}

QString TvqXML::ErrorMessage(quint16 code) {
    switch (code) {
    case NoError:
        return QStringLiteral("FEHLER 0: kein Fehler aufgetreten!");
    case ReadFailed:
        return QStringLiteral("FEHLER 1: XML-Datei kann nicht gelesen werden!");
    case TagNotClosed:
        return QStringLiteral("FEHLER 2: XML-Tag endet nicht mit \">\", oder \"[\"!");
    case EmptyAndEndTag:
        return QStringLiteral("FEHLER 3: XML-Tag ist zugleich leer und End-Tag!");
    case ValueWithoutName:
        return QStringLiteral("FEHLER 4: XML-Tag enthält \"=\", ohne vorherigen Parameternamen!");
    case Nesting:
        return QStringLiteral("FEHLER 5: Fehler in der \"Schachtelstruktur\" des XML-Dokumentes!");
    case BadEncoding:
        return QStringLiteral(
            "FEHLER 7: Zeichensatz der XML-Datei ist unbekannt oder passt nicht zum Inhalt!");
    case TagMismatch:
        return QStringLiteral("FEHLER 8: Fehler in Tag-Struktur (ungültige Verschachtelung)");
    case Empty:
        return QStringLiteral("FEHLER 9: XML-Datei enthält keine Daten");
    }
    return QStringLiteral("FEHLER %1").arg(code);
}

quint16 TvqXML::Fail(quint16 code, const QString& item) {
    errorItem_ = item;
    if (ShowError)
        ui::ShowErrorBox(item.isEmpty() ? ErrorMessage(code) : ErrorMessage(code) + "\r\nXML: " + item);
    return code;
}

namespace {

// Stands for the "&" of an entity reference in the text the stream reader gets, which then takes it for a
// plain character: the reader neither resolves the reference nor refuses it as undeclared or unfinished. A
// private-use character, turned back into "&" in every text of the tree.
constexpr QChar kRefMark(0xE000);
// The control characters XML forbids stand in the stream reader's text as these private-use characters
// (the first for 0x00), so that a file holding one is read like any other; every text of the tree gets them
// back.
constexpr char16_t kControlMarkBase = 0xF700;
// What replacements may add to the texts of one file: a few times the file, so that no nesting or
// repetition of entities makes the tree much larger than the file.
constexpr qsizetype kReplaceFactor = 4;
constexpr qsizetype kReplaceBase = 64 * 1024;

// The characters that make up names and values: "!", "-", ".", digits, ":", "?", letters, "_" and every
// character from 128 on.
bool IsNameChar(QChar c) {
    const char16_t u = c.unicode();
    return u == u'!' || u == u'-' || u == u'.' || (u >= u'0' && u <= u'9') || u == u':' || u == u'?' ||
           (u >= u'A' && u <= u'Z') || u == u'_' || (u >= u'a' && u <= u'z') || u >= 128;
}

// Whether `what` stands in the text at `pos`.
bool At(const QString& text, qsizetype pos, QStringView what) {
    return QStringView(text).mid(pos).startsWith(what);
}

// The control characters XML refuses in a text: all below the blank but tab, LF and CR.
bool IsForbiddenControl(char16_t u) {
    return u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r';
}

void RestoreRaw(QString& text) {
    for (QChar& c : text) {
        if (c == kRefMark)
            c = QChar(u'&');
        else if (c.unicode() >= kControlMarkBase && c.unicode() < kControlMarkBase + 0x20)
            c = QChar(char16_t(c.unicode() - kControlMarkBase));
    }
}

QString Raw(QString text) {
    RestoreRaw(text);
    return text;
}

// The first of the characters `stops` from `pos` on outside quoted parts, or -1.
qsizetype UnquotedIndexOf(const QString& text, qsizetype pos, QStringView stops) {
    QChar quote;
    for (qsizetype i = pos; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (stops.contains(c)) {
            return i;
        }
    }
    return -1;
}

// The end of a markup item starting at `pos` ("<" ... ">" with quoted parts skipped): the place after its
// ">", or -1 when it does not end.
qsizetype MarkupEnd(const QString& text, qsizetype pos) {
    const qsizetype end = UnquotedIndexOf(text, pos + 1, u">");
    return end < 0 ? -1 : end + 1;
}

// The "[" that opens the internal subset of the document type before the first element, or -1.
qsizetype SubsetOpen(const QString& text) {
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text[pos].isSpace() || text[pos] == QChar(0xFEFF)) {
            ++pos;
        } else if (At(text, pos, u"<!--")) {
            const qsizetype end = text.indexOf(u"-->", pos + 4);
            if (end < 0)
                return -1;
            pos = end + 3;
        } else if (At(text, pos, u"<?")) {
            const qsizetype end = text.indexOf(u"?>", pos + 2);
            if (end < 0)
                return -1;
            pos = end + 2;
        } else if (At(text, pos, u"<!DOCTYPE")) {
            const qsizetype stop = UnquotedIndexOf(text, pos + 9, u"[>");
            return stop >= 0 && text[stop] == u'[' ? stop + 1 : -1;
        } else {
            return -1;
        }
    }
    return -1;
}

// Whether a character reference's code stands for a character an XML text may hold.
bool IsXmlChar(uint code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Whether the reference whose "&" stands at `pos` is one the stream reader resolves as written: one of the
// five entities XML predefines, or a character reference ("#" with 1 to 7 decimal digits, "#x" with 1 to 6
// hexadecimal ones) to a character XML allows. It looks at the few characters such a reference can have.
bool ResolvedAsWritten(const QString& text, qsizetype pos) {
    constexpr qsizetype kLongest = 8; // "#x" and 6 digits, or "#" and 7
    const QStringView rest = QStringView(text).mid(pos + 1, kLongest + 1);
    const qsizetype semi = rest.indexOf(u';');
    if (semi < 1)
        return false;
    const QStringView name = rest.left(semi);
    for (const QStringView known : {u"amp", u"lt", u"gt", u"quot", u"apos"})
        if (name == known)
            return true;
    if (!name.startsWith(u'#'))
        return false;
    const bool hex = name.size() > 1 && name[1] == u'x';
    const QStringView digits = name.mid(hex ? 2 : 1);
    if (digits.isEmpty() || digits.size() > (hex ? 6 : 7))
        return false;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        const bool decimal = u >= u'0' && u <= u'9';
        if (!(decimal || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))))
            return false;
    }
    return IsXmlChar(digits.toUInt(nullptr, hex ? 16 : 10));
}

// The text the stream reader gets: the "&" of every reference it would not resolve as written (an entity
// other than the five it knows, a reference broken by white space or a control character, one without its
// ";", a bare "&", a character reference to a character XML refuses) marked, and the forbidden control
// characters put aside.
QString MarkForStreamReader(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out[i].unicode();
        if (IsForbiddenControl(u))
            out[i] = QChar(char16_t(kControlMarkBase + u));
        else if (u == u'&' && !ResolvedAsWritten(text, i))
            out[i] = kRefMark;
    }
    return out;
}

// The character a character reference's digits ("x41" or "65") stand for; empty for no valid number.
QString CharacterOf(QStringView digits) {
    bool ok = false;
    const uint code = digits.startsWith(u'x') || digits.startsWith(u'X') ? digits.mid(1).toUInt(&ok, 16)
                                                                         : digits.toUInt(&ok, 10);
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
}

// The encoding the declaration names, empty without one.
QString DeclaredEncoding(const QByteArray& bytes) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*<\?xml[^>]*?encoding\s*=\s*["']([^"']*)["'])"));
    const auto m = re.match(QString::fromLatin1(bytes.left(512)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The item an error stands at: from the first "<" at or after the offset up to its ">" (or the end).
QString FaultyItem(const QString& text, qsizetype from) {
    const qsizetype start = text.indexOf(u'<', from);
    if (start < 0)
        return text.mid(from).trimmed();
    const qsizetype end = text.indexOf(u'>', start);
    return end < 0 ? text.mid(start).trimmed() : text.mid(start, end - start + 1);
}

quint16 ClassifyItem(const QString& item, bool tagOpen) {
    if (item.startsWith(u"</") && item.endsWith(u"/>"))
        return TvqXML::EmptyAndEndTag;
    if (!item.startsWith(u'<') || !item.endsWith(u'>'))
        return TvqXML::TagNotClosed;
    if (item.startsWith(u"</"))
        return tagOpen ? TvqXML::TagMismatch : TvqXML::Nesting;
    static const QRegularExpression noName(
        QStringLiteral(R"(^<[^\s=/>!?]*(\s+[^\s=/>]+\s*=\s*("[^"]*"|'[^']*'))*\s*=)"));
    if (noName.match(item).hasMatch())
        return TvqXML::ValueWithoutName;
    return TvqXML::Nesting;
}

} // namespace

void TvqXML::LogNode(const TvqXMLNode& node) {
    log_ << QStringLiteral("Tag:................") + node.Name;
    if (node.ParamCount() > 0)
        log_ << QStringLiteral("   Parameter 1:.....") + node.ParamNames[0] + " = " + node.ParamValues[0];
}

// An entity declaration's text is what follows "<!ENTITY": the name, then the value in quotes. An external
// entity's system literal counts as its value; nothing is ever fetched.
void TvqXML::ReadEntityDeclaration(TvqXMLNode& node) {
    const QString& text = node.Text;
    qsizetype quote = -1;
    for (qsizetype i = 0; i < text.size() && quote < 0; ++i)
        if (text[i] == u'"' || text[i] == u'\'')
            quote = i;
    if (quote < 0)
        return;
    qsizetype i = 0;
    while (i < quote && (text[i].isSpace() || text[i] == u'%'))
        ++i;
    QString name;
    for (; i < quote && IsNameChar(text[i]); ++i)
        name += text[i];
    if (name.isEmpty())
        return;
    qsizetype close = text.indexOf(text[quote], quote + 1);
    if (close < 0)
        close = text.size();
    const QString value = text.mid(quote + 1, close - quote - 1);
    entities_.append({name, value});
    entityValues_.insert(name, value);
    node.Interpreted = true;
}

// A markup item of the internal subset as a node of its kind, with the text after its keyword.
TvqXMLNode* TvqXML::AddItemNode(TvqXMLNode& parent, const QString& item) {
    struct Kind {
        const char16_t* prefix;
        TvqXMLNodeType type;
    };
    static constexpr Kind kinds[] = {{u"<!ATTLIST", TvqXMLNodeType::ATTLIST},
                                     {u"<!ELEMENT", TvqXMLNodeType::ELEMENT},
                                     {u"<!ENTITY", TvqXMLNodeType::ENTITY},
                                     {u"<!NOTATION", TvqXMLNodeType::NOTATION}};
    TvqXMLNodeType type = TvqXMLNodeType::TAG;
    QString text = item;
    for (const Kind& k : kinds) {
        const QStringView prefix(k.prefix);
        if (item.startsWith(prefix)) {
            type = k.type;
            text = item.mid(prefix.size());
            break;
        }
    }
    if (text.endsWith(u'>'))
        text.chop(1);
    TvqXMLNode* node = parent.AddChild(type);
    node->Text = node->ParsedText = Raw(text.trimmed());
    if (type == TvqXMLNodeType::ENTITY && TryInterpret)
        ReadEntityDeclaration(*node);
    return node;
}

TvqXML::SubsetEnd TvqXML::ReadSubset(const QString& text, qsizetype pos, TvqXMLNode* doctype) {
    TvqXMLNode* current = doctype;
    const qsizetype n = text.size();
    const auto unfinished = [&text, start = pos] {
        return SubsetEnd{-1, TagNotClosed, FaultyItem(text, text.lastIndexOf(u"<!DOCTYPE", start))};
    };
    while (pos < n) {
        const QChar c = text[pos];
        if (c.isSpace()) {
            ++pos;
        } else if (At(text, pos, u"]]>") && current != doctype) {
            // the end of a conditional section
            current = current->ParentNode;
            pos += 3;
        } else if (c == u']') {
            return {pos, NoError, {}};
        } else if (At(text, pos, u"<!--")) {
            const qsizetype end = text.indexOf(u"-->", pos + 4);
            if (end < 0)
                return unfinished();
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::COMMENT);
            node->Text = node->ParsedText = Raw(text.mid(pos + 4, end - pos - 4));
            LogNode(*node);
            pos = end + 3;
        } else if (At(text, pos, u"<![")) {
            // a conditional section "<![%name;[" or "<![INCLUDE[": its declarations below it
            const qsizetype open = text.indexOf(u'[', pos + 3);
            if (open < 0)
                return unfinished();
            if (current->Level >= MaxLevel)
                return {-1, Nesting, text.mid(pos, open + 1 - pos)};
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::NameDECL);
            node->Name = Raw(text.mid(pos + 3, open - pos - 3)).remove(u'%').remove(u';').trimmed();
            LogNode(*node);
            current = node;
            pos = open + 1;
        } else if (At(text, pos, u"<?")) {
            const qsizetype end = text.indexOf(u"?>", pos + 2);
            if (end < 0)
                return unfinished();
            const QString inner = Raw(text.mid(pos + 2, end - pos - 2));
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::PI);
            const auto space =
                std::find_if(inner.cbegin(), inner.cend(), [](QChar c) { return c.isSpace(); });
            const qsizetype blank = space == inner.cend() ? -1 : space - inner.cbegin();
            node->Name = blank < 0 ? inner : inner.left(blank);
            node->Text = node->ParsedText = blank < 0 ? QString() : inner.mid(blank).trimmed();
            LogNode(*node);
            pos = end + 2;
        } else if (c == u'<') {
            const qsizetype end = MarkupEnd(text, pos);
            if (end < 0)
                return unfinished();
            LogNode(*AddItemNode(*current, text.mid(pos, end - pos)));
            pos = end;
        } else {
            // text between declarations, such as a parameter-entity reference
            qsizetype end = pos;
            while (end < n && text[end] != u'<' && text[end] != u']')
                ++end;
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::DATA);
            node->Text = node->ParsedText = Raw(text.mid(pos, end - pos).simplified());
            pos = end;
        }
    }
    return unfinished();
}

// A marked reference runs from its mark to the next ";"; blanks, tabs, line breaks, "%" and "&" inside it are
// skipped. A mark without a ";" after it drops the rest of the text.
QString TvqXML::Replaced(const QString& text) {
    if (text.size() < 3 || !text.contains(kRefMark))
        return Raw(text);
    QString out;
    out.reserve(text.size());
    QString name; // one buffer for the names of all references
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype mark = text.indexOf(kRefMark, pos);
        if (mark < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, mark - pos);
        const qsizetype semi = text.indexOf(u';', mark + 1);
        if (semi < 0)
            break;
        name.resize(0);
        for (const QChar c : QStringView(text).mid(mark + 1, semi - mark - 1))
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'%' && c != u'&' &&
                c != kRefMark)
                name += c;
        RestoreRaw(name);
        // The references XML predefines, and the blank of HTML's "nbsp".
        static const QHash<QString, QString> predefined{
            {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
            {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
            {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")}};
        const auto known = predefined.constFind(name);
        const QString value = name.startsWith(u'#')        ? CharacterOf(QStringView(name).mid(1))
                              : known != predefined.cend() ? *known
                                                           : entityValues_.value(name);
        if (value.size() <= replaceBudget_) {
            out += value;
            replaceBudget_ -= value.size();
        } else {
            out += QChar(u'&') + name + QChar(u';'); // past the bound the reference stays as written
        }
        pos = semi + 1;
    }
    RestoreRaw(out);
    return out;
}

quint16 TvqXML::Read() {
    ResetForRead();
    QString text;
    if (const quint16 error = ReadText(text); error != NoError)
        return error;

    // Text without any tag is one text node under the prolog.
    if (!text.contains(u'<')) {
        if (!text.trimmed().isEmpty()) {
            TvqXMLNode* node = prolog_.AddChild(TvqXMLNodeType::DATA);
            node->Text = node->ParsedText = ConvertSpaces ? text.simplified() : text;
        }
        return NoError;
    }

    // The stream reader gets the internal subset as blanks (the places in the text stay) and the entity
    // references marked.
    replaceBudget_ = kReplaceFactor * text.size() + kReplaceBase;
    const qsizetype subsetOpen = SubsetOpen(text);
    qsizetype subsetClose = -1;
    QString parsed = text;
    if (subsetOpen >= 0) {
        TvqXMLNode probe;
        probe.Level = 1; // the level of the document type
        const SubsetEnd end = ReadSubset(text, subsetOpen, &probe);
        if (end.code != NoError)
            return Fail(end.code, end.item);
        subsetClose = end.close;
        for (qsizetype i = subsetOpen; i < subsetClose; ++i)
            parsed[i] = u' ';
        log_.clear();
        entities_.clear();
        entityValues_.clear();
    }
    parsed = MarkForStreamReader(parsed);

    QXmlStreamReader reader(parsed);
    reader.setNamespaceProcessing(false); // "xmlns" stays a parameter like any other
    TvqXMLNode* current = &prolog_;
    QStringList open;
    QString pending;
    bool pendingCData = false;
    qint64 lastEnd = 0;

    auto logNode = [this](const TvqXMLNode& node) { LogNode(node); };
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        TvqXMLNode* node = current->AddChild(pendingCData ? TvqXMLNodeType::CDATA : TvqXMLNodeType::DATA);
        const QString shown = ConvertSpaces && !pendingCData ? pending.simplified() : pending;
        node->Text = Raw(shown);
        node->ParsedText = pendingCData ? node->Text : Replaced(shown);
        pending.clear();
    };

    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (reader.hasError())
            break;
        if (token != QXmlStreamReader::Characters)
            flush();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            if (TryInterpret && !reader.documentVersion().isEmpty())
                AddDeclaration(reader);
            break;
        case QXmlStreamReader::DTD: {
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::DOCTYPE);
            node->Name = Raw(reader.dtdName().toString());
            if (subsetOpen >= 0) {
                // the declarations are its children; it has no text of its own
                logNode(*node);
                ReadSubset(text, subsetOpen, node);
            } else {
                node->Text = node->ParsedText = Raw(reader.text().toString().simplified());
                logNode(*node);
            }
            break;
        }
        case QXmlStreamReader::StartElement: {
            if (current == &prolog_)
                current = &document_;
            if (current->Level >= MaxLevel)
                return Fail(Nesting, FaultyItem(text, lastEnd));
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::TAG);
            node->Name = Raw(reader.qualifiedName().toString());
            for (const auto& attribute : reader.attributes()) {
                node->ParamNames << Raw(attribute.qualifiedName().toString());
                node->ParamValues << Raw(attribute.value().toString());
            }
            logNode(*node);
            open << node->Name;
            current = node;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (current->ParentNode)
                current = current->ParentNode;
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (pending.isEmpty() && reader.isWhitespace())
                break;
            if (!pending.isEmpty() && pendingCData != reader.isCDATA())
                flush();
            pendingCData = reader.isCDATA();
            pending += reader.text();
            break;
        case QXmlStreamReader::Comment: {
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::COMMENT);
            node->Text = node->ParsedText = Raw(reader.text().toString());
            logNode(*node);
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::PI);
            node->Name = Raw(reader.processingInstructionTarget().toString());
            node->Text = node->ParsedText = Raw(reader.processingInstructionData().toString());
            logNode(*node);
            break;
        }
        default:
            break;
        }
        lastEnd = reader.characterOffset();
    }
    if (!pending.trimmed().isEmpty() || !reader.hasError())
        flush();
    if (!reader.hasError())
        return NoError;

    return ReadFault(text, reader, lastEnd, !open.isEmpty());
}

void TvqXML::ResetForRead() {
    prolog_.Clear();
    prolog_.Type = TvqXMLNodeType::ROOT;
    document_.Clear();
    document_.Type = TvqXMLNodeType::ROOT;
    log_.clear();
    errorItem_.clear();
    entities_.clear();
    entityValues_.clear();
    XMLVersion.clear();
    Encoding.clear();
    Standalone = false;
}

// The file's text into `text`; NoError, or the error as Fail gave it.
quint16 TvqXML::ReadText(QString& text) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(ReadFailed, FileName);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Fail(ReadFailed, FileName);
    if (bytes.isEmpty())
        return Fail(Empty, {});

    // The text in the declared encoding (UTF-8 without a declaration); it must decode without a fault.
    const QString declared = DeclaredEncoding(bytes);
    QStringDecoder decoder(declared.isEmpty() ? "UTF-8" : declared.toLatin1().constData());
    if (!decoder.isValid())
        return Fail(BadEncoding, declared);
    text = decoder.decode(bytes);
    if (decoder.hasError())
        return Fail(BadEncoding, declared.isEmpty() ? QStringLiteral("UTF-8") : declared);
    return NoError;
}

// The declaration "<?xml ...?>" as the first node of the prolog, interpreted.
void TvqXML::AddDeclaration(const QXmlStreamReader& reader) {
    XMLVersion = reader.documentVersion().toString();
    Encoding = reader.documentEncoding().toString();
    Standalone = reader.isStandaloneDocument();
    TvqXMLNode* node = prolog_.AddChild(TvqXMLNodeType::PI);
    node->Name = QStringLiteral("xml");
    node->ParamNames << QStringLiteral("version");
    node->ParamValues << XMLVersion;
    if (!Encoding.isEmpty()) {
        node->ParamNames << QStringLiteral("encoding");
        node->ParamValues << Encoding;
    }
    node->Interpreted = true;
    LogNode(*node);
}

// The outcome of a read the reader stopped in an error; `tagOpen` where an element was left open.
quint16 TvqXML::ReadFault(const QString& text, const QXmlStreamReader& reader, qint64 lastEnd, bool tagOpen) {
    // The faulty item is the markup the reader stopped in: the last "<" before the place of the error.
    const qsizetype stop = text.lastIndexOf(u'<', std::max<qsizetype>(0, reader.characterOffset() - 1));
    const QString item = FaultyItem(text, stop >= 0 ? stop : lastEnd);
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        // A tag left open at the end of the file is tolerated; an item cut off in the middle is not.
        const qsizetype lastOpen = text.lastIndexOf(u'<');
        if (lastOpen < 0 || text.indexOf(u'>', lastOpen) >= 0) {
            return NoError;
        }
        return Fail(TagNotClosed, text.mid(lastOpen).trimmed());
    }
    return Fail(ClassifyItem(item, tagOpen), item);
}
