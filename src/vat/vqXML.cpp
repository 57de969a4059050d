#include "vat/vqXML.h"

#include "platform/ui/MessageService.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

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

void TvqXMLNode::Clear() {
    children_.clear();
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
    case EntitiesRefused:
        return QStringLiteral("FEHLER 6: XML-Datei mit Entity-Deklarationen wird nicht gelesen!");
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

quint16 TvqXML::Read() {
    prolog_.Clear();
    prolog_.Type = TvqXMLNodeType::ROOT;
    document_.Clear();
    document_.Type = TvqXMLNodeType::ROOT;
    log_.clear();
    errorItem_.clear();
    XMLVersion.clear();
    Encoding.clear();
    Standalone = false;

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
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Fail(BadEncoding, declared.isEmpty() ? QStringLiteral("UTF-8") : declared);

    // Text without any tag is one text node under the prolog.
    if (!text.contains(u'<')) {
        if (!text.trimmed().isEmpty()) {
            TvqXMLNode* node = prolog_.AddChild(TvqXMLNodeType::DATA);
            node->Text = node->ParsedText = ConvertSpaces ? text.simplified() : text;
        }
        return NoError;
    }

    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false); // "xmlns" stays a parameter like any other
    TvqXMLNode* current = &prolog_;
    QStringList open;
    QString pending;
    bool pendingCData = false;
    qint64 lastEnd = 0;

    auto logNode = [this](const TvqXMLNode& node) {
        log_ << QStringLiteral("Tag:................") + node.Name;
        if (node.ParamCount() > 0)
            log_ << QStringLiteral("   Parameter 1:.....") + node.ParamNames[0] + " = " + node.ParamValues[0];
    };
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        TvqXMLNode* node = current->AddChild(pendingCData ? TvqXMLNodeType::CDATA : TvqXMLNodeType::DATA);
        node->Text = ConvertSpaces && !pendingCData ? pending.simplified() : pending;
        node->ParsedText = node->Text;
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
            if (TryInterpret && !reader.documentVersion().isEmpty()) {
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
                logNode(*node);
            }
            break;
        case QXmlStreamReader::DTD: {
            if (!reader.entityDeclarations().isEmpty())
                return Fail(EntitiesRefused, FaultyItem(text, lastEnd));
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::DOCTYPE);
            node->Name = reader.dtdName().toString();
            node->Text = node->ParsedText = reader.text().toString().simplified();
            logNode(*node);
            break;
        }
        case QXmlStreamReader::StartElement: {
            if (current == &prolog_)
                current = &document_;
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::TAG);
            node->Name = reader.qualifiedName().toString();
            for (const auto& attribute : reader.attributes()) {
                node->ParamNames << attribute.qualifiedName().toString();
                node->ParamValues << attribute.value().toString();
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
            node->Text = node->ParsedText = reader.text().toString();
            logNode(*node);
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            TvqXMLNode* node = current->AddChild(TvqXMLNodeType::PI);
            node->Name = reader.processingInstructionTarget().toString();
            node->Text = node->ParsedText = reader.processingInstructionData().toString();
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
    return Fail(ClassifyItem(item, !open.isEmpty()), item);
}
