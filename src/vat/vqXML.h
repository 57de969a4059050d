#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A reader of XML files into a tree of nodes, for viewing the program's upload files. It keeps the XML
// declaration's version, encoding and standalone flag and a log of the tags it met, and reports the first
// error with a German message. Parsing is Qt's stream reader; a document type with entity declarations is
// refused, never expanded.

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
    TvqXMLNode* ParentNode = nullptr; // nullptr for a root
    int Level = 0;                    // 0 for a root, else the parent's level + 1
    TvqXMLNodeType Type = TvqXMLNodeType::DATA;
    QString Name;
    QString Text;       // a text node's text; a comment's or CDATA section's content
    QString ParsedText; // the text with entity references replaced (the reader resolves them)
    QStringList ParamNames;
    QStringList ParamValues;
    bool Interpreted = false; // the XML declaration was read from it

    int ChildCount() const { return int(children_.size()); }
    TvqXMLNode* Child(int i) const { return children_.at(size_t(i)).get(); }
    int ParamCount() const { return int(ParamNames.size()); }
    TvqXMLNode* AddChild(TvqXMLNodeType type);
    // Empties children, parameters and texts; kind DATA, level 0.
    void Clear();

private:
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
        EntitiesRefused = 6,  // a document type that declares entities
        BadEncoding = 7,      // an unknown encoding, or bytes that do not fit the declared one
        TagMismatch = 8,      // an end tag that does not close the open tag
        Empty = 9,            // the file has no bytes
    };
    static QString ErrorMessage(quint16 code);

    QString FileName;
    bool ShowError = true; // show the message of an error
    bool TryInterpret = true;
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
    // The faulty item of the last error ("" when there is none).
    const QString& ErrorItem() const { return errorItem_; }

private:
    quint16 Fail(quint16 code, const QString& item);

    TvqXMLNode prolog_;
    TvqXMLNode document_;
    QStringList log_;
    QString errorItem_;
};
