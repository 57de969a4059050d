/*
 * Codes each finished page into one run of bytes and turns it back into drawing commands when the
 * page is asked for. push_back runs Encode, then Store, which puts the bytes in memory or in the
 * spill file; operator[] looks among the decoded pages first and calls Decode for the rest. Fonts,
 * pictures and text documents stay outside the bytes in shared tables, so a coded page can only be
 * read together with the Impl that coded it. Page numbers and counts are worked out at decoding,
 * so SetPrintTime belongs after the last push_back.
 */
#include "platform/report/ReportPages.h"

#include "platform/base/AppException.h"
#include "platform/base/SpillFile.h"
#include "platform/report/ReportFormat.h"

#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace rpt {

namespace {

constexpr qint64 kMemoryBytes = 4 << 20;  // coded pages kept in memory; beyond, they go to a spill file
// A reference from operator[] survives requests for 15 different other pages; the 16th can drop
// its page.
constexpr std::size_t kDecodedPages = 16; // decoded pages kept for the callers' references

// Flags of a coded item.
enum : quint8 {
    kColorValid = 1,
    kFillValid = 2,
    kKeepAspect = 4,
    kChecked = 8,
    kPageVar = 16,
    kPageBand = 32,
};

// Copies the value's bytes as they lie in memory, so T must be a plain value type and Reader::Get
// must ask for the same type at the same place.
template <typename T> void Put(QByteArray& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length counts QChars, not bytes: "Ab" takes 4 + 4 bytes, an empty text just the 4 of its
// length.
void PutText(QByteArray& out, const QString& text) {
    Put<qint32>(out, qint32(text.size()));
    out.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

// Points into `data` without holding it, so the byte array must outlive the reader.
class Reader {
public:
    explicit Reader(const QByteArray& data) : p_(data.constData()), end_(p_ + data.size()) {}
    template <typename T> T Get() {
        T value;
        Need(sizeof value);
        // Copied rather than read through a cast pointer: a text of odd length leaves the
        // following numbers off a 4-byte boundary.
        std::memcpy(&value, p_, sizeof value);
        p_ += sizeof value;
        return value;
    }
    QString Text() {
        const qint32 n = Get<qint32>();
        Need(std::size_t(n) * sizeof(QChar));
        // This constructor copies the characters, so the text stays valid after the coded bytes
        // are gone.
        QString s(reinterpret_cast<const QChar*>(p_), n);
        p_ += std::size_t(n) * sizeof(QChar);
        return s;
    }
    bool AtEnd() const { return p_ >= end_; }

private:
    void Need(std::size_t n) const {
        if (std::size_t(end_ - p_) < n)
            RaiseError(QStringLiteral("Die Seiten des Berichts sind beschädigt"));
    }
    const char* p_;
    const char* end_;
};

// Index of `value` in `table`, appended when new. The few fonts of a report are mostly the one asked for
// last, and copies of one font compare by a pointer test.
template <typename T> qint32 Intern(std::vector<T>& table, const T& value, qint32& last) {
    if (last >= 0 && table[std::size_t(last)] == value)
        return last;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == value)
            return last = qint32(i);
    // Entries are only ever appended, since pages already coded refer to them by index.
    table.push_back(value);
    return last = qint32(table.size() - 1);
}

} // namespace

struct PageStore::Impl {
    std::vector<qint64> offsets; // where each coded page starts (in memory or in the file)
    std::vector<qint32> sizes;   // its length in bytes
    QByteArray memory;           // coded pages while no file is used
    std::unique_ptr<SpillFile> file;
    QByteArray buffer; // the page being coded

    std::vector<QFont> fonts;
    qint32 lastFont = -1;
    // Compared by pointer: two equal images in separate objects get two entries. The table shares
    // ownership, so pictures stay in memory even when the coded pages are in the file.
    std::vector<std::shared_ptr<QImage>> pictures;
    qint32 lastPicture = -1;
    std::vector<std::shared_ptr<QTextDocument>> documents;
    qint32 lastDocument = -1;
    QDateTime printTime;

    struct Decoded {
        std::size_t index;
        // Held by pointer so that reordering or erasing entries moves only the pointers and
        // references to the other pages stay valid.
        std::unique_ptr<Page> page;
    };
    std::vector<Decoded> decoded; // most recent last

    // The order and types of the fields are the format, and Decode must mirror each change. An
    // item takes 52 bytes plus 2 per character, so a page with the one text "Summe" is 4 + 52 + 10
    // = 66 bytes; a page variable adds its display format.
    void Encode(const Page& page) {
        buffer.clear();
        Put<qint32>(buffer, qint32(page.items.size()));
        for (const PageItem& item : page.items) {
            quint8 flags = 0;
            // The rgba value cannot say that a colour is unset, so validity goes into the flags.
            if (item.color.isValid())
                flags |= kColorValid;
            if (item.fill.isValid())
                flags |= kFillValid;
            if (item.keepAspect)
                flags |= kKeepAspect;
            if (item.checked)
                flags |= kChecked;
            if (item.pageVar)
                flags |= kPageVar;
            if (item.pageBand)
                flags |= kPageBand;
            Put<quint8>(buffer, quint8(item.kind));
            Put<quint8>(buffer, quint8(item.align));
            Put<quint8>(buffer, flags);
            Put<quint8>(buffer, quint8(item.sysVar));
            Put<qint32>(buffer, item.rect.left());
            Put<qint32>(buffer, item.rect.top());
            Put<qint32>(buffer, item.rect.width());
            Put<qint32>(buffer, item.rect.height());
            Put<qint32>(buffer, item.penWidth);
            Put<qint32>(buffer, item.documentTop);
            Put<quint32>(buffer, item.color.rgba());
            Put<quint32>(buffer, item.fill.rgba());
            // Only text items keep their font; the others come back with the default one. -1
            // stands for no entry in the three index fields.
            Put<qint32>(buffer, item.kind == PageItem::Kind::Text ? Intern(fonts, item.font, lastFont) : -1);
            Put<qint32>(buffer, item.picture ? Intern(pictures, item.picture, lastPicture) : -1);
            Put<qint32>(buffer, item.document ? Intern(documents, item.document, lastDocument) : -1);
            PutText(buffer, item.text);
            if (item.pageVar)
                PutText(buffer, item.displayFormat);
        }
    }

    Page Decode(std::size_t index) const {
        QByteArray data;
        if (file) {
            data.resize(sizes[index]);
            if (!file->ReadAt(data.data(), sizes[index], offsets[index]))
                data.clear();
        } else {
            // Wraps the stored bytes without copying them; `memory` must not change until the page
            // is decoded.
            data = QByteArray::fromRawData(memory.constData() + offsets[index], sizes[index]);
        }
        // Also catches the failed read above: a coded page has at least the 4 bytes of its item
        // count, so the cleared array never matches.
        if (data.size() != sizes[index])
            RaiseError(QStringLiteral("Die Seiten des Berichts können nicht gelesen werden"));
        Reader in(data);
        Page page;
        const qint32 count = in.Get<qint32>();
        page.items.resize(std::size_t(count));
        for (PageItem& item : page.items) {
            item.kind = PageItem::Kind(in.Get<quint8>());
            item.align = TextAlign(in.Get<quint8>());
            const quint8 flags = in.Get<quint8>();
            item.sysVar = SystemVarKind(in.Get<quint8>());
            // Read into variables first, because C++ does not fix the order in which the arguments
            // of one call are evaluated.
            const qint32 left = in.Get<qint32>();
            const qint32 top = in.Get<qint32>();
            const qint32 width = in.Get<qint32>();
            const qint32 height = in.Get<qint32>();
            item.rect = QRect(left, top, width, height);
            item.penWidth = in.Get<qint32>();
            item.documentTop = in.Get<qint32>();
            const quint32 color = in.Get<quint32>();
            const quint32 fill = in.Get<quint32>();
            item.color = (flags & kColorValid) ? QColor::fromRgba(color) : QColor();
            item.fill = (flags & kFillValid) ? QColor::fromRgba(fill) : QColor();
            item.keepAspect = flags & kKeepAspect;
            item.checked = flags & kChecked;
            item.pageVar = flags & kPageVar;
            item.pageBand = flags & kPageBand;
            if (const qint32 font = in.Get<qint32>(); font >= 0)
                item.font = fonts.at(std::size_t(font));
            if (const qint32 picture = in.Get<qint32>(); picture >= 0)
                item.picture = pictures.at(std::size_t(picture));
            if (const qint32 document = in.Get<qint32>(); document >= 0)
                item.document = documents.at(std::size_t(document));
            item.text = in.Text();
            if (item.pageVar) {
                item.displayFormat = in.Text();
                // Replaces the coded text with one made from the number of pages stored now: index
                // 2 of 12 pages passes 3 and 12.
                item.text = SystemVarText(item.sysVar, int(index) + 1, int(offsets.size()), printTime,
                                          item.displayFormat);
            }
        }
        return page;
    }

    void Store(const QByteArray& coded) {
        // With 4,194,000 bytes held, a page of 300 still fits in memory, one of 400 moves
        // everything to the file. From then on all pages go there.
        if (!file && memory.size() + coded.size() > kMemoryBytes) {
            file = SpillFile::Create({});
            // The offsets noted so far are used unchanged for the file, which relies on this first
            // Reserve answering 0.
            if (!file || !file->WriteAt(memory.constData(), memory.size(), file->Reserve(memory.size())))
                RaiseError(QStringLiteral("Die Seiten des Berichts können nicht zwischengespeichert werden"));
            memory = QByteArray();
        }
        if (file) {
            const qint64 at = file->Reserve(coded.size());
            offsets.push_back(at);
            if (!file->WriteAt(coded.constData(), coded.size(), at))
                RaiseError(QStringLiteral("Die Seiten des Berichts können nicht zwischengespeichert werden"));
        } else {
            offsets.push_back(memory.size());
            memory.append(coded);
        }
        sizes.push_back(qint32(coded.size()));
    }
};

PageStore::PageStore() : d_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as unique_ptr needs for deleting it.
PageStore::~PageStore() = default;
// Leaves the source without an Impl: it may only be destroyed or assigned to afterwards.
PageStore::PageStore(PageStore&&) noexcept = default;
PageStore& PageStore::operator=(PageStore&&) noexcept = default;

std::size_t PageStore::size() const {
    return d_->offsets.size();
}

// Does not check `index`, which must be below size(). Although const, it reorders and fills the
// decoded pages, so threads sharing a store must take turns even for reading.
const Page& PageStore::operator[](std::size_t index) const {
    auto& decoded = d_->decoded;
    for (auto it = decoded.begin(); it != decoded.end(); ++it)
        if (it->index == index) {
            // Moves the hit to the end and keeps the order of the rest: asking for 3 in 3, 7, 9
            // gives 7, 9, 3.
            if (it + 1 != decoded.end())
                std::rotate(it, it + 1, decoded.end());
            return *decoded.back().page;
        }
    // Decoded before an older page is dropped, so an exception leaves the decoded pages as they
    // were.
    auto page = std::make_unique<Page>(d_->Decode(index));
    if (decoded.size() >= kDecodedPages)
        decoded.erase(decoded.begin());
    decoded.push_back({index, std::move(page)});
    return *decoded.back().page;
}

const Page& PageStore::at(std::size_t index) const {
    if (index >= size())
        throw std::out_of_range("PageStore::at");
    return (*this)[index];
}

void PageStore::push_back(Page&& page) {
    d_->Encode(page);
    d_->Store(d_->buffer);
}

void PageStore::SetPrintTime(const QDateTime& time) {
    d_->printTime = time;
    // Decoded pages carry texts made with the old time and page count. Dropping them ends every
    // reference handed out before.
    d_->decoded.clear();
}

qint64 PageStore::BytesInMemory() const {
    return d_->memory.size();
}

} // namespace rpt
