#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// A settings file with the semantics of Windows profile files: section and key names ignore case, sections
// and keys keep their order, values stand unescaped after the first '=' (surrounding blanks and one pair of
// enclosing quotes are dropped on reading; a value that would lose them is written in quotes). Lines that are
// neither section, key nor comment are ignored. A NUL byte counts for nothing, in the file as in the names
// and values handed in: "A<NUL>B" and "AB" are one name everywhere. A change touches only its own line:
// comments, blank lines and unreadable lines stay as they were.
//
// Encoding: a file with a UTF-8 signature, or with non-ASCII bytes that form valid UTF-8, is UTF-8; any other
// file is Windows-1252, as the program's files on Windows are. CR LF, LF and a bare CR all end a line. A file
// is written back in the encoding and line ends it was read with; a new file gets Windows-1252 and CR LF.
namespace settings {

class IniFile {
public:
    enum class Encoding { Cp1252, Utf8 };

    // Loads the file; a missing or unreadable file gives an empty one (IsLoaded() tells which).
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& Path() const { return path_; }
    bool IsLoaded() const { return loaded_; }
    Encoding FileEncoding() const { return encoding_; }

    // The value of the first key of that name; nothing when the section or key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Replaces the value of the first key of that name (which keeps its spelling), else adds the key behind
    // the section's last key, else the section at the end. Line breaks become blanks: a value cannot span
    // lines.
    void SetValue(const QString& section, const QString& key, const QString& value);
    bool DeleteKey(const QString& section, const QString& key);
    bool EraseSection(const QString& section);

    bool SectionExists(const QString& section) const;
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    // Writes the whole file (a temporary file replaces the old one when complete). Does not create the
    // folder. Throws AppException when the file cannot be written.
    void Save() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    QString path_;
    bool loaded_ = false;
    Encoding encoding_ = Encoding::Cp1252;
    bool utf8Signature_ = false;
    QString eol_ = QStringLiteral("\r\n"); // line end of the file
};

} // namespace settings
