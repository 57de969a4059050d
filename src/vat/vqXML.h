#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QXmlStreamReader;

// A reader of XML files into a tree of nodes, for viewing the program's upload files. It keeps the XML
// declaration's version, encoding and standalone flag, the declared entities and a log of the tags it met,
// and reports the first error with a German message. The document is parsed by Qt's stream reader; the
// internal subset of a document type is read here, each declaration a node, and entity references are
// replaced here in one pass (a reference inside an entity's value stays as it is), within a bound on the
// characters replacements may add. Reading takes time linear in the file, and nesting deeper than
// TvqXML::MaxLevel ends it with an error.

enum class TvqXMLNodeType {
    ROOT,
    TAG,
    DATA,
    COMMENT,
    PI,
    DOCTYPE,
    ATTLIST,
    ELEMENT,
    ENTITY,
    NameDECL,
    CDATA,
    NOTATION
};

// "ROOT", "TAG", ... as the viewer shows a node's kind.
QString XmlNodeTypeName(TvqXMLNodeType type);

class TvqXMLNode {
public:
    TvqXMLNode() = default;
    ~TvqXMLNode();
    TvqXMLNode(const TvqXMLNode&) = delete;
    TvqXMLNode& operator=(const TvqXMLNode&) = delete;

    TvqXMLNode* ParentNode = nullptr; // nullptr for a root
    int Level = 0;                    // 0 for a root, else the parent's level + 1
    TvqXMLNodeType Type = TvqXMLNodeType::DATA;
    QString Name;
    QString Text;       // a text node's text; a comment's or CDATA section's content; a declaration's text
    QString ParsedText; // a text node's text with entity references replaced; any other node's text
    QStringList ParamNames;
    QStringList ParamValues;
    bool Interpreted = false; // the XML declaration or an entity declaration was read from it

    int ChildCount() const { return int(children_.size()); }
    TvqXMLNode* Child(int i) const { return children_.at(size_t(i)).get(); }
    int ParamCount() const { return int(ParamNames.size()); }
    TvqXMLNode* AddChild(TvqXMLNodeType type);
    // Empties children, parameters and texts; kind DATA, level 0.
    void Clear();

private:
    // Frees the subtree level by level, so that no depth of the tree deepens the stack.
    void FreeChildren();

    std::vector<std::unique_ptr<TvqXMLNode>> children_;
};

class TvqXML {
public:
    // The reader's results; 0 is success, every other code comes with its message.
    enum Code : quint16 {
        NoError = 0,
        ReadFailed = 1,       // the file cannot be opened or read
        TagNotClosed = 2,     // a tag does not end with ">"
        EmptyAndEndTag = 3,   // "</a/>"
        ValueWithoutName = 4, // "=" without a parameter name before it
        Nesting = 5,          // any other fault of the document's structure
        BadEncoding = 7,      // an unknown encoding, or bytes that do not fit the declared one
        TagMismatch = 8,      // an end tag that does not close the open tag
        Empty = 9,            // the file has no bytes
    };
    static QString ErrorMessage(quint16 code);
    // The deepest level an element or a conditional section may have (a root is level 0, the document type
    // level 1); the first one nested deeper ends the reading with Nesting. What they hold lies one level
    // below. The viewer builds its tree by recursion over the levels.
    static constexpr int MaxLevel = 1000;

    QString FileName;
    bool ShowError = true;     // show the message of an error
    bool TryInterpret = true;  // read the XML declaration and the entity declarations
    bool ConvertSpaces = true; // trim text nodes and turn each run of white space into one blank
    QString XMLVersion;
    QString Language; // never filled
    QString Encoding;
    bool Standalone = false;

    // Reads FileName and rebuilds tree, log and declaration. Answers the code; on an error the tree holds
    // what was built up to the faulty item.
    quint16 Read();

    const TvqXMLNode& PrologRoot() const { return prolog_; }
    const TvqXMLNode& DocumentRoot() const { return document_; }
    const QStringList& Log() const { return log_; }
    // The declared entities as (name, value) in the order of their declarations; a reference takes the
    // value of the last one of its name.
    const QList<std::pair<QString, QString>>& Entities() const { return entities_; }
    // The faulty item of the last error ("" when there is none).
    const QString& ErrorItem() const { return errorItem_; }

private:
    quint16 Fail(quint16 code, const QString& item);
    // Read's steps.
    void ResetForRead();
    quint16 ReadText(QString& text);
    void AddDeclaration(const QXmlStreamReader& reader);
    quint16 ReadFault(const QString& text, const QXmlStreamReader& reader, qint64 lastEnd, bool tagOpen);
    // Where the internal subset ends: the place of its "]", or an error with its faulty item.
    struct SubsetEnd {
        qsizetype close = -1;
        quint16 code = NoError;
        QString item;
    };
    // Reads the internal subset from `pos` (after its "[") into declaration nodes below `doctype`.
    SubsetEnd ReadSubset(const QString& text, qsizetype pos, TvqXMLNode* doctype);
    TvqXMLNode* AddItemNode(TvqXMLNode& parent, const QString& item);
    void ReadEntityDeclaration(TvqXMLNode& node);
    // A text with its entity references replaced (see the .cpp for the marks it expects).
    QString Replaced(const QString& text);
    void LogNode(const TvqXMLNode& node);

    TvqXMLNode prolog_;
    TvqXMLNode document_;
    QStringList log_;
    QString errorItem_;
    QList<std::pair<QString, QString>> entities_;
    QHash<QString, QString> entityValues_; // the last value of each name
    qsizetype replaceBudget_ = 0;          // characters replacements may still add
};
