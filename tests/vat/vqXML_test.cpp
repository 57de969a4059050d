#include "vat/vqXML.h"

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <sys/resource.h>

using testsupport::ScriptedMessages;
using testsupport::TempFolder;

namespace {

QString Write(const TempFolder& dir, const QByteArray& bytes) {
    const QString path = dir.file(QStringLiteral("test.xml"));
    testsupport::WriteFile(path, bytes);
    return path;
}

const QByteArray kBomb = "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE lolz [\n"
                         " <!ENTITY lol \"lol\">\n"
                         " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
                         " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
                         " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
                         "]>\n"
                         "<lolz>&lol3;</lolz>\n";

TEST(vqXML, ReturnsItsCodeForEachCraftedFileWithAndWithoutMessages) {
    struct Case {
        const char* what;
        QByteArray bytes;
        quint16 code;
    };
    const Case cases[] = {
        {"valid", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a x=\"1\"><b>t\xe4xt</b></a>\r\n", 0},
        {"empty", "", 9},
        {"truncated inside a tag", "<?xml version=\"1.0\"?><a><b>1</b><c x=\"2\"", 2},
        {"tag left open at the end", "<a><b>1</b>", 0},
        {"end tag of another element", "<a><b></a>", 8},
        {"end tag before any start tag", "</a>", 5},
        {"second root element", "<a/><b/>", 5},
        {"empty and end tag at once", "<a></a/></a>", 3},
        {"value without a name", "<a =\"1\"></a>", 4},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><a/>", 7},
        {"Latin-1 bytes declared as UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xe4</a>", 7},
        {"entity bomb", kBomb, 0},
        {"internal subset without its end", "<!DOCTYPE a [ <!ENTITY x \"y\"> <a>&x;</a>", 2},
    };
    TempFolder dir;
    for (const bool show : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (show ? " shown" : " silent"));
            ScriptedMessages messages;
            TvqXML xml;
            xml.ShowError = show;
            xml.FileName = Write(dir, c.bytes);
            EXPECT_EQ(xml.Read(), c.code);
            if (show && c.code != 0) {
                ASSERT_EQ(messages.texts().size(), 1);
                EXPECT_TRUE(messages.texts()[0].startsWith(TvqXML::ErrorMessage(c.code)))
                    << messages.texts()[0].toStdString();
            } else {
                EXPECT_TRUE(messages.texts().isEmpty());
            }
        }
    }
}

// Reads the file in a child process with a bound on its memory; answers the code, or -1 when the child
// ran out of memory, failed or did not finish in a generous time (it is then killed).
int CodeReadInChild(const QString& path) {
    testsupport::Child child([&](int fd) {
        // What the read may add to the process: far more than any of the small files needs.
        constexpr rlim_t kMoreMemory = 512u << 20;
        QFile status(QStringLiteral("/proc/self/status"));
        rlim_t used = 0;
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    used = rlim_t(line.mid(7).trimmed().split(' ').at(0).toULongLong()) * 1024;
        if (used == 0)
            ::_exit(4);
        const rlimit limit{used + kMoreMemory, used + kMoreMemory};
        ::setrlimit(RLIMIT_AS, &limit);
        TvqXML xml;
        xml.ShowError = false;
        xml.FileName = path;
        testsupport::Report(fd, xml.Read());
    });
    const QDeadlineTimer deadline(60000);
    int code = -1;
    while (!child.Poll(code)) {
        if (deadline.hasExpired()) {
            child.Kill();
            return -1;
        }
        QThread::msleep(10);
    }
    return code;
}

// Damaged and unusual texts and references come back with their code in bounded time and memory (a read
// that does not end fails here instead of hanging), and their text as the reference rules give it: a
// reference runs from "&" to the next ";", blanks, tabs and line breaks in it are skipped, a control
// character is part of its name, an "&" without a ";" after it drops the rest of the text, and a text of
// fewer than 3 characters stays as it is.
TEST(vqXML, EveryTextReadsInBoundedTimeWithItsCode) {
    struct Case {
        const char* what;
        QByteArray bytes;
        quint16 code;
        QString parsed; // ParsedText of the first text node below the first element
    };
    const QByteArray subset = "<!DOCTYPE A [<!ENTITY h \"Z\">]>";
    const Case cases[] = {
        {"NUL in a reference after text", QByteArray("<A>a&h\0;</A>", 12), 0, "a"},
        {"NUL in a reference alone", QByteArray("<A>&h\0;</A>", 11), 0, ""},
        {"0x01 in a reference", "<A>a&h\x01;</A>", 0, "a"},
        {"0x1F in a reference", "<A>a&h\x1F;b</A>", 0, "ab"},
        {"NUL in a declared reference", subset + QByteArray("<A>a&h\0;</A>", 12), 0, "a"},
        {"NUL in a reference without its ;", QByteArray("<A>a&h\0</A>", 11), 0, "a"},
        {"control character in plain text", "<A>a\x01b</A>", 0, QString::fromLatin1("a\x01b")},
        {"control character before a mismatched end tag", QByteArray("<A>a&h\0;</B>", 12), 8, {}},
        {"& without ; drops the rest", "<A>Fa &amp; Sohn &#x41; x &b c</A>", 0, "Fa & Sohn A x "},
        {"bare & without ;", "<A>a & b</A>", 0, "a "},
        {"tab inside a reference", "<A>x&am\tp;y</A>", 0, "x&y"},
        {"tab inside a declared reference", subset + "<A>x&\th;y</A>", 0, "xZy"},
        {"blank and % inside a reference", subset + "<A>x& %h;y</A>", 0, "xZy"},
        {"declared then unfinished reference", subset + "<A>&h;&h</A>", 0, "Z"},
        {"undeclared reference gives nothing", "<A>x&nix;y</A>", 0, "xy"},
        {"reference to NUL gives nothing", "<A>x&#0;y</A>", 0, "xy"},
        {"reference to a control character", "<A>x&#1;y</A>", 0, QString::fromLatin1("x\x01y")},
        {"nbsp", "<A>x&nbsp;y</A>", 0, "x y"},
        {"text of two characters stays", "<A>&h</A>", 0, "&h"},
        {"reference cut off by the end tag", "<A>ab&h</A>", 0, "ab"},
    };
    TempFolder dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.file(QStringLiteral("case%1.xml").arg(++n));
        testsupport::WriteFile(path, c.bytes);
        const int code = CodeReadInChild(path);
        EXPECT_EQ(code, int(c.code)) << "-1: no code in bounded time and memory";
        if (code < 0)
            continue;
        // Known to end now: the tree in this process.
        TvqXML xml;
        xml.ShowError = false;
        xml.FileName = path;
        ASSERT_EQ(xml.Read(), c.code);
        if (c.code != 0)
            continue;
        ASSERT_EQ(xml.DocumentRoot().ChildCount(), 1);
        const TvqXMLNode* a = xml.DocumentRoot().Child(0);
        ASSERT_EQ(a->ChildCount(), 1);
        EXPECT_EQ(a->Child(0)->Type, TvqXMLNodeType::DATA);
        EXPECT_EQ(a->Child(0)->ParsedText, c.parsed);
    }
}

TEST(vqXML, MissingFileIsAFailureWithItsMessage) {
    TempFolder dir;
    ScriptedMessages messages;
    TvqXML xml;
    xml.FileName = dir.file(QStringLiteral("none.xml"));
    EXPECT_EQ(xml.Read(), TvqXML::ReadFailed);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("FEHLER 1:")));
}

// One pass: the reference gives the entity's value as declared, whose references are not expanded again.
TEST(vqXML, EntityBombIsNotExpanded) {
    TempFolder dir;
    TvqXML xml;
    xml.ShowError = false;
    xml.FileName = Write(dir, kBomb);
    EXPECT_EQ(xml.Read(), TvqXML::NoError);
    ASSERT_EQ(xml.DocumentRoot().ChildCount(), 1);
    const TvqXMLNode* lolz = xml.DocumentRoot().Child(0);
    ASSERT_EQ(lolz->ChildCount(), 1);
    EXPECT_EQ(lolz->Child(0)->Text, QStringLiteral("&lol3;"));
    EXPECT_EQ(lolz->Child(0)->ParsedText, QStringLiteral("&lol2;").repeated(10));
    ASSERT_EQ(xml.Entities().size(), 4);
    EXPECT_EQ(xml.Entities()[3].second, QStringLiteral("&lol2;").repeated(10));
}

const QByteArray kSubset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE firma [\n"
                           "  <!ELEMENT firma (#PCDATA)>\n"
                           "  <!ATTLIST firma art CDATA \"U30\">\n"
                           "  <!ENTITY ort \"Wien\">\n"
                           "  <!ENTITY gruss 'Grüß \"dich\"'>\n"
                           "  <!ENTITY ort \"Graz\">\n"
                           "  <!ENTITY kette \"&ort; &kette;\">\n"
                           "  <!NOTATION gif SYSTEM \"image/gif\">\n"
                           "  <!-- im Subset -->\n"
                           "  <![%extra;[ <!ENTITY innen \"i\"> ]]>\n"
                           "  %pe;\n"
                           "]>\n"
                           "<firma art=\"&ort;\">Sitz &ort;, &gruss;, &fehlt;|&kette;|&innen; &amp; &#x41;"
                           "<![CDATA[&ort;]]></firma>\n";

// The internal subset: the document type holds its declarations, each a node of its kind with its text; the
// entity declarations are read, and a reference takes the last declared value, an undeclared one nothing,
// and a reference inside a value stays as written.
TEST(vqXML, InternalSubsetGivesDeclarationNodesAndEntities) {
    TempFolder dir;
    ScriptedMessages messages;
    TvqXML xml;
    xml.FileName = Write(dir, kSubset);
    ASSERT_EQ(xml.Read(), TvqXML::NoError);
    EXPECT_TRUE(messages.texts().isEmpty());

    const TvqXMLNode& prolog = xml.PrologRoot();
    ASSERT_EQ(prolog.ChildCount(), 2);
    const TvqXMLNode* doctype = prolog.Child(1);
    EXPECT_EQ(doctype->Type, TvqXMLNodeType::DOCTYPE);
    EXPECT_EQ(doctype->Name, QStringLiteral("firma"));
    struct Declaration {
        TvqXMLNodeType type;
        const char* name;
        const char* text;
        bool interpreted;
    };
    const Declaration declarations[] = {
        {TvqXMLNodeType::ELEMENT, "", "firma (#PCDATA)", false},
        {TvqXMLNodeType::ATTLIST, "", "firma art CDATA \"U30\"", false},
        {TvqXMLNodeType::ENTITY, "", "ort \"Wien\"", true},
        {TvqXMLNodeType::ENTITY, "", "gruss 'Grüß \"dich\"'", true},
        {TvqXMLNodeType::ENTITY, "", "ort \"Graz\"", true},
        {TvqXMLNodeType::ENTITY, "", "kette \"&ort; &kette;\"", true},
        {TvqXMLNodeType::NOTATION, "", "gif SYSTEM \"image/gif\"", false},
        {TvqXMLNodeType::COMMENT, "", " im Subset ", false},
        {TvqXMLNodeType::NameDECL, "extra", "", false},
        {TvqXMLNodeType::DATA, "", "%pe;", false},
    };
    ASSERT_EQ(doctype->ChildCount(), int(std::size(declarations)));
    for (int i = 0; i < doctype->ChildCount(); ++i) {
        const Declaration& d = declarations[i];
        const TvqXMLNode* node = doctype->Child(i);
        SCOPED_TRACE(d.text);
        EXPECT_EQ(node->Type, d.type);
        EXPECT_EQ(node->Name, QString::fromUtf8(d.name));
        EXPECT_EQ(node->Text, QString::fromUtf8(d.text));
        EXPECT_EQ(node->Interpreted, d.interpreted);
        EXPECT_EQ(node->Level, 2);
        EXPECT_EQ(node->ParentNode, doctype);
    }
    const TvqXMLNode* section = doctype->Child(8);
    ASSERT_EQ(section->ChildCount(), 1);
    EXPECT_EQ(section->Child(0)->Type, TvqXMLNodeType::ENTITY);
    EXPECT_EQ(section->Child(0)->Text, QStringLiteral("innen \"i\""));

    EXPECT_EQ(xml.Entities(),
              (QList<std::pair<QString, QString>>{{"ort", "Wien"},
                                                  {"gruss", QString::fromUtf8("Grüß \"dich\"")},
                                                  {"ort", "Graz"},
                                                  {"kette", "&ort; &kette;"},
                                                  {"innen", "i"}}));

    ASSERT_EQ(xml.DocumentRoot().ChildCount(), 1);
    const TvqXMLNode* firma = xml.DocumentRoot().Child(0);
    EXPECT_EQ(firma->ParamValues, QStringList{QStringLiteral("&ort;")});
    ASSERT_EQ(firma->ChildCount(), 2);
    const TvqXMLNode* data = firma->Child(0);
    EXPECT_EQ(data->Type, TvqXMLNodeType::DATA);
    EXPECT_EQ(data->Text, QStringLiteral("Sitz &ort;, &gruss;, &fehlt;|&kette;|&innen; & A"));
    EXPECT_EQ(data->ParsedText, QString::fromUtf8("Sitz Graz, Grüß \"dich\", |&ort; &kette;|i & A"));
    const TvqXMLNode* cdata = firma->Child(1);
    EXPECT_EQ(cdata->Type, TvqXMLNodeType::CDATA);
    EXPECT_EQ(cdata->ParsedText, QStringLiteral("&ort;"));
    EXPECT_TRUE(xml.Log().contains(QStringLiteral("Tag:................firma")));

    // Without interpreting, no entity is declared: every reference gives nothing.
    TvqXML plain;
    plain.TryInterpret = false;
    plain.FileName = xml.FileName;
    ASSERT_EQ(plain.Read(), TvqXML::NoError);
    EXPECT_TRUE(plain.Entities().isEmpty());
    EXPECT_FALSE(plain.PrologRoot().Child(0)->Interpreted);
    EXPECT_EQ(plain.DocumentRoot().Child(0)->Child(0)->ParsedText, QStringLiteral("Sitz , , || & A"));
}

// Replacements add at most a few times the file: a large value referred to many times is replaced until the
// bound, the references after it stay as written.
TEST(vqXML, ReplacementsStayWithinABoundOfTheFile) {
    const QByteArray big(100000, 'x');
    const QByteArray bytes =
        "<!DOCTYPE a [<!ENTITY big \"" + big + "\">]><a>" + QByteArray("&big;").repeated(2000) + "</a>";
    TempFolder dir;
    TvqXML xml;
    xml.FileName = Write(dir, bytes);
    ASSERT_EQ(xml.Read(), TvqXML::NoError);
    const QString parsed = xml.DocumentRoot().Child(0)->Child(0)->ParsedText;
    EXPECT_LE(parsed.size(), 5 * bytes.size());
    EXPECT_TRUE(parsed.startsWith(QString::fromLatin1(big + big)));
    EXPECT_TRUE(parsed.endsWith(QStringLiteral("&big;&big;")));
}

TEST(vqXML, BuildsTreeDeclarationAndLog) {
    TempFolder dir;
    TvqXML xml;
    xml.FileName = Write(dir, "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n"
                              "<!-- head -->\n"
                              "<a art=\"U30\">\n  <b>  Fa &amp; \n Sohn &#x41; </b>\n  <c/>\n</a>\n");
    ASSERT_EQ(xml.Read(), 0);
    EXPECT_EQ(xml.XMLVersion, QStringLiteral("1.0"));
    EXPECT_EQ(xml.Encoding, QStringLiteral("iso-8859-1"));
    EXPECT_TRUE(xml.Standalone);

    const TvqXMLNode& prolog = xml.PrologRoot();
    ASSERT_EQ(prolog.ChildCount(), 2);
    EXPECT_EQ(prolog.Child(0)->Type, TvqXMLNodeType::PI);
    EXPECT_TRUE(prolog.Child(0)->Interpreted);
    EXPECT_EQ(prolog.Child(1)->Type, TvqXMLNodeType::COMMENT);
    EXPECT_EQ(prolog.Child(1)->Text, QStringLiteral(" head "));

    const TvqXMLNode& doc = xml.DocumentRoot();
    ASSERT_EQ(doc.ChildCount(), 1);
    const TvqXMLNode* a = doc.Child(0);
    EXPECT_EQ(a->Name, QStringLiteral("a"));
    EXPECT_EQ(a->Level, 1);
    EXPECT_EQ(a->ParamNames, QStringList{QStringLiteral("art")});
    EXPECT_EQ(a->ParamValues, QStringList{QStringLiteral("U30")});
    ASSERT_EQ(a->ChildCount(), 2); // white space between tags gives no text node
    const TvqXMLNode* b = a->Child(0);
    ASSERT_EQ(b->ChildCount(), 1);
    EXPECT_EQ(b->Child(0)->Type, TvqXMLNodeType::DATA);
    EXPECT_EQ(b->Child(0)->ParsedText, QStringLiteral("Fa & Sohn A"));
    EXPECT_EQ(b->Child(0)->Level, 3);
    EXPECT_EQ(b->Child(0)->ParentNode, b);
    EXPECT_EQ(a->Child(1)->Name, QStringLiteral("c"));

    EXPECT_EQ(xml.Log(),
              (QStringList{
                  QStringLiteral("Tag:................xml"),
                  QStringLiteral("   Parameter 1:.....version = 1.0"), QStringLiteral("Tag:................"),
                  QStringLiteral("Tag:................a"), QStringLiteral("   Parameter 1:.....art = U30"),
                  QStringLiteral("Tag:................b"), QStringLiteral("Tag:................c")}));
}

TEST(vqXML, TextWithoutTagsIsOneTextNodeOfTheProlog) {
    TempFolder dir;
    TvqXML xml;
    xml.FileName = Write(dir, "just a line\r\n");
    ASSERT_EQ(xml.Read(), 0);
    ASSERT_EQ(xml.PrologRoot().ChildCount(), 1);
    EXPECT_EQ(xml.PrologRoot().Child(0)->Text, QStringLiteral("just a line"));
    EXPECT_EQ(xml.DocumentRoot().ChildCount(), 0);
}

TEST(vqXML, ErrorLeavesTheTreeBuiltSoFar) {
    TempFolder dir;
    TvqXML xml;
    xml.ShowError = false;
    xml.FileName = Write(dir, "<a><b>1</b><c></a>");
    EXPECT_EQ(xml.Read(), TvqXML::TagMismatch);
    EXPECT_EQ(xml.ErrorItem(), QStringLiteral("</a>"));
    ASSERT_EQ(xml.DocumentRoot().ChildCount(), 1);
    EXPECT_EQ(xml.DocumentRoot().Child(0)->ChildCount(), 2);
}

// What a child reports of one timed read: the best time of a plain document of the file's size and of the
// file, in microseconds, and the file's code; answered is false when the child ended without them (a crash)
// or did not finish in time (`signal` then tells which: SIGALRM for the time limit).
struct TimedRead {
    bool answered = false;
    int signal = 0;
    int plainMicros = 0;
    int micros = 0;
    int code = -1;
};

constexpr int kRuns = 3;

int BestMicros(const QString& path, int& code) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        TvqXML xml;
        xml.ShowError = false;
        xml.FileName = path;
        code = xml.Read();
        best = std::min(best, timer.nsecsElapsed() / 1000);
    }
    return int(best);
}

// Generous for a loaded machine: a linear read of the texts below takes a few times the plain one.
constexpr int kFactor = 15;
constexpr int kSlackMicros = 150000;

TimedRead ReadTimedInChild(const QString& plain, const QString& path) {
    testsupport::Child child([&](int fd) {
        ::alarm(60); // the plain document's reads, which end in well under a second
        int code = 0;
        const int plainMicros = BestMicros(plain, code);
        testsupport::Report(fd, plainMicros);
        // The time limit: the child ends by its alarm when the reads take far longer than allowed.
        constexpr int kMarginSeconds = 5;
        ::alarm(unsigned(kMarginSeconds + qint64(kRuns) * (kFactor * plainMicros + kSlackMicros) / 1000000));
        testsupport::Report(fd, BestMicros(path, code));
        testsupport::Report(fd, code);
    });
    TimedRead result;
    result.answered = child.Read(result.plainMicros) && child.Read(result.micros) && child.Read(result.code);
    if (!result.answered) {
        const int status = child.Wait();
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

// A plain document of `size` bytes: one element holding one text without any reference.
QByteArray PlainDocument(qsizetype size) {
    return "<a>" + QByteArray(std::max<qsizetype>(0, size - 7), 'x') + "</a>";
}

// Texts full of references and nesting far beyond the bound read in a time within a small multiple of a plain
// document of their size (a quadratic read takes a hundred times that and more); the deep ones end with
// their code instead of overflowing the stack.
TEST(vqXML, ReadsInTimeLinearInTheFileAndRefusesDeepNesting) {
    struct Case {
        const char* what;
        QByteArray bytes;
        quint16 code;
    };
    constexpr int kRefs = 100000;
    constexpr int kDeep = 500000;
    const QByteArray declared = "<!DOCTYPE a [<!ENTITY e \"Wert\">]>";
    const Case cases[] = {
        {"bare & in a text", "<a>" + QByteArray("&x").repeated(kRefs) + "</a>", 0},
        {"& in attribute values", "<a>" + QByteArray("<b c=\"&x;\"/>").repeated(kRefs / 10) + "</a>", 0},
        {"references to a declared entity", declared + "<a>" + QByteArray("&e;").repeated(kRefs) + "</a>", 0},
        {"undeclared references", "<a>" + QByteArray("&nix;").repeated(kRefs) + "</a>", 0},
        {"&amp;", "<a>" + QByteArray("x&amp;").repeated(kRefs) + "</a>", 0},
        {"character references", "<a>" + QByteArray("&#x41;&#66;").repeated(kRefs / 2) + "</a>", 0},
        {"processing instructions in the internal subset",
         "<!DOCTYPE a [" + QByteArray("<?p x?>").repeated(kRefs) + "]><a/>", 0},
        {"elements nested deep", QByteArray("<a>").repeated(kDeep) + QByteArray("</a>").repeated(kDeep),
         TvqXML::Nesting},
        {"elements nested deep and left open", QByteArray("<a>").repeated(kDeep), TvqXML::Nesting},
        {"conditional sections nested deep",
         "<!DOCTYPE a [" + QByteArray("<![INCLUDE[").repeated(kDeep) + QByteArray("]]>").repeated(kDeep) +
             "]><a/>",
         TvqXML::Nesting},
    };
    TempFolder dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString plain = dir.file(QStringLiteral("plain%1.xml").arg(++n));
        const QString path = dir.file(QStringLiteral("case%1.xml").arg(n));
        testsupport::WriteFile(plain, PlainDocument(c.bytes.size()));
        testsupport::WriteFile(path, c.bytes);
        const TimedRead read = ReadTimedInChild(plain, path);
        EXPECT_TRUE(read.answered) << "the read crashed or did not end in time, signal " << read.signal;
        if (!read.answered)
            continue;
        EXPECT_EQ(read.code, int(c.code));
        EXPECT_LE(read.micros, kFactor * read.plainMicros + kSlackMicros)
            << read.micros << " us against " << read.plainMicros << " us for a plain document";
    }
}

// The levels of the first branch below `root`.
int FirstBranchDepth(const TvqXMLNode& root) {
    int depth = 0;
    for (const TvqXMLNode* node = &root; node->ChildCount() > 0; node = node->Child(0))
        ++depth;
    return depth;
}

// Nesting up to the bound is read; one level more is refused with its code at the item that goes too deep.
TEST(vqXML, NestingUpToTheBoundIsReadOneLevelMoreRefused) {
    struct Case {
        const char* what;
        QByteArray bytes;
        quint16 code;
        int prologDepth;
        int documentDepth;
        const char* item;
    };
    constexpr int kMax = TvqXML::MaxLevel;
    // Below the document type, itself at level 1, sections start at level 2.
    auto sections = [](int count) {
        return "<!DOCTYPE a [" + QByteArray("<![ INCLUDE [").repeated(count) +
               QByteArray("]]>").repeated(count) + "]><a/>";
    };
    const QByteArray elements = QByteArray("<a>").repeated(kMax);
    const Case cases[] = {
        {"elements up to the bound", elements + QByteArray("</a>").repeated(kMax), 0, 0, kMax, ""},
        {"elements one level deeper", elements + "<b>", TvqXML::Nesting, 0, kMax, "<b>"},
        {"sections up to the bound", sections(kMax - 1), 0, kMax, 1, ""},
        {"sections one level deeper", sections(kMax), TvqXML::Nesting, 0, 0, "<![ INCLUDE ["},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessages messages;
        TvqXML xml;
        xml.FileName = Write(dir, c.bytes);
        ASSERT_EQ(xml.Read(), c.code);
        EXPECT_EQ(FirstBranchDepth(xml.PrologRoot()), c.prologDepth);
        EXPECT_EQ(FirstBranchDepth(xml.DocumentRoot()), c.documentDepth);
        EXPECT_EQ(xml.ErrorItem(), QString::fromLatin1(c.item));
        if (c.code == 0) {
            EXPECT_TRUE(messages.texts().isEmpty());
        } else {
            ASSERT_EQ(messages.texts().size(), 1);
            EXPECT_TRUE(messages.texts()[0].startsWith(TvqXML::ErrorMessage(c.code)));
        }
    }
}

// A tree of any depth is taken apart without deepening the stack: cleared and destroyed in a child whose
// stack of 1 MB a recursion through its levels would overflow many times.
TEST(vqXML, DeepTreeIsFreedWithoutRecursion) {
    constexpr int kLevels = 200000;
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "cleared" : "destroyed");
        testsupport::Child child([&](int fd) {
            ::alarm(60); // ends a child that does not end by itself
            const rlimit stack{1u << 20, 1u << 20};
            ::setrlimit(RLIMIT_STACK, &stack);
            auto root = std::make_unique<TvqXMLNode>();
            TvqXMLNode* node = root.get();
            for (int i = 0; i < kLevels; ++i)
                node = node->AddChild(TvqXMLNodeType::TAG);
            if (clear)
                root->Clear();
            root.reset();
            testsupport::Report(fd, kLevels);
        });
        int reported = 0;
        EXPECT_TRUE(child.Read(reported));
        EXPECT_EQ(reported, kLevels);
    }
}

} // namespace
