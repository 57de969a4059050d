/*
 * Turns a client password into the short text stored in its column and checks entries against it.
 * New texts consist of a marker, a salt and a cut PBKDF2 hash; texts without the marker are the
 * older scrambled form, which PasswordMatches still accepts. Both creating and checking go through
 * NormalisePassword and HashPasswordWithSalt, so a change to either, or to the iteration count,
 * stops stored passwords from matching.
 */
#include "core/model/PasswordHash.h"

#include "platform/base/AppException.h"

#include <QRandomGenerator>
#include <openssl/evp.h>

namespace {

constexpr int kScrambleLength = 18;

// Three bytes fill four Base64 characters exactly, so the salt needs no padding and can be cut out
// by position.
constexpr int kSaltBytes = 3;
constexpr int kSaltChars = 4;
// What the column has left after marker and salt: 12 - 1 - 4 = 7 characters for the 12-wide PASSW
// column.
constexpr int kHashChars = kPasswordColumnWidth - 1 - kSaltChars;
constexpr int kDerivedBytes = 6; // 8 Base64 characters, of which kHashChars are kept

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray Derive(const QString& password, const QByteArray& salt) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(kDerivedBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), static_cast<int>(pw.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), kPasswordIterations, EVP_sha256(), kDerivedBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        RaiseError(QStringLiteral("Das Passwort kann nicht verschlüsselt werden"));
    return out;
}

// Looks at every character even after a difference, so the time taken does not tell where two
// texts of equal length part.
bool ConstantTimeEqual(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    unsigned diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a[i].unicode() ^ b[i].unicode();
    return diff == 0;
}

} // namespace

QString NormalisePassword(const QString& entry) {
    // Cut first, trimmed second: the cut itself can expose blanks at the end, which must go too.
    QString text = entry.left(kPasswordColumnWidth);
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

QString HashPasswordWithSalt(const QString& entry, const QByteArray& salt) {
    const QString password = NormalisePassword(entry);
    // An empty result means "no password", which PasswordMatches accepts only for an empty entry.
    if (password.isEmpty())
        return {};
    const QString saltText = QString::fromLatin1(salt.left(kSaltBytes).toBase64(kBase64));
    const QString hashText = QString::fromLatin1(Derive(password, salt.left(kSaltBytes)).toBase64(kBase64));
    return kPasswordMarker + saltText + hashText.left(kHashChars);
}

QString HashPassword(const QString& entry) {
    // A fresh random salt each time, so hashing one password twice normally gives different texts;
    // compare through PasswordMatches, never by hashing again with this function.
    QByteArray salt(kSaltBytes, '\0');
    for (char& c : salt)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return HashPasswordWithSalt(entry, salt);
}

bool IsOldPasswordForm(const QString& stored) {
    return !stored.isEmpty() && !stored.startsWith(kPasswordMarker);
}

bool PasswordMatches(const QString& stored, const QString& entry) {
    const QString password = NormalisePassword(entry);
    if (stored.isEmpty())
        return password.isEmpty();
    if (password.isEmpty())
        return false;
    if (IsOldPasswordForm(stored)) {
        // The old form was built over the blank-filled column, and only as many scrambled
        // characters as the column holds were kept.
        const QString padded = password.leftJustified(kPasswordColumnWidth, u' ');
        return ConstantTimeEqual(ScramblePassword(padded).left(kPasswordColumnWidth), stored);
    }
    if (stored.size() != kPasswordColumnWidth)
        return false;
    // The salt follows the one-character marker; hashing the entry with it must reproduce the
    // entire stored text.
    const QByteArray salt = QByteArray::fromBase64(stored.mid(1, kSaltChars).toLatin1(), kBase64);
    if (salt.size() != kSaltBytes)
        return false;
    return ConstantTimeEqual(HashPasswordWithSalt(password, salt), stored);
}

QString ScramblePassword(const QString& text) {
    // The program's own code table: 64 plain ASCII characters (safe in a DBF text column and in SQL) and
    // one key per position. Each position also depends on all before it, so equal characters in a
    // password do not show as equal characters in the result.
    static const char kAlphabet[] = "Qm7ZkT2xVf9RbN4wLc8HjP3sYd6GhK5tEa1UnW0zXr-CgMqJ+yBuAe_FvSiDoIpO";
    // Key table and alphabet are part of the stored form: changing either makes every old password
    // fail.
    static constexpr int kKeys[kScrambleLength] = {23, 5, 41, 17, 58, 11, 36, 2, 49,
                                                   30, 7, 62, 14, 45, 27, 53, 9, 38};
    constexpr unsigned kAlphabetSize = 64;
    QString out;
    unsigned chain = 0x2A;
    for (int i = 0; i < kScrambleLength; ++i) {
        const unsigned c = i < text.size() ? text[i].unicode() : ' ';
        // For "A" (65) at the first position: 42 * 31 + 65 * 7 + 23 = 1780, then 1780 ^ 27 = 1775,
        // and 1775 % 64 picks index 47. Positions past the end of the text count as blanks, so the
        // result has the same length for any input.
        chain = (chain * 31 + c * 7 + static_cast<unsigned>(kKeys[i])) % 65521;
        out += QChar::fromLatin1(kAlphabet[(chain ^ (chain >> 6)) % kAlphabetSize]);
    }
    return out;
}
