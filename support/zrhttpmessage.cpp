/*
 * Holds an HTTP request or a response header, keeping fields as an ordered list of name-value
 * pairs. For a response, appendHeaderLine parses each raw line in place: a line starting with
 * "HTTP/" clears the fields and reads the version and status code, an empty line marks the header
 * complete once the code is 200 or more, and other lines become fields under canonical names.
 * setHeaderField, headerField and headerFieldValues compare names without case, while
 * allHeaderFields and joinedHeaderField compare them exactly and so rely on canonical names; both
 * join repeats the same way.
 */
#include "support/zrhttpmessage.h"

#include <charconv>
#include <cstring>
#include <initializer_list>

namespace {

// Narrows [*begin, *end) to leave out white space at either end, as QByteArray::trimmed() does.
void trim(const char **begin, const char **end)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (*begin < *end && space(**begin))
        ++*begin;
    while (*end > *begin && space((*end)[-1]))
        --*end;
}

// Whether the bytes spell the known name (ASCII letters and '-') in any case. Qt's case-insensitive
// comparison folds every character through the Unicode tables, which costs more than the rest of the line.
bool sameNameIgnoringCase(const QString &known, const char *name)
{
    // Reads only known.size() bytes of name; the caller has checked that the lengths match.
    const QChar *characters = known.constData();
    for (int i = 0; i < known.size(); ++i) {
        const ushort expected = characters[i].unicode();
        const ushort given = static_cast<uchar>(name[i]);
        // OR with 0x20 folds an ASCII capital to lower case, so both cases pass the letter test;
        // '-' (0x2D) is no letter and must match exactly. Expected 'C' (0x43) accepts given 'c'
        // (0x63), which is 0x43 ^ 0x20.
        const bool letter = (expected | 0x20) >= 'a' && (expected | 0x20) <= 'z';
        if (given != expected && !(letter && given == (expected ^ 0x20)))
            return false;
    }
    return true;
}

// Names most answers carry, in canonical form: their strings are shared instead of made anew.
QString knownName(const char *name, int length)
{
    // Nineteen names, each spelled as canonicalName would make it, so the shared string equals the
    // one the general path would build.
    static const QString names[] = {
        QStringLiteral("Server"),          QStringLiteral("Date"),           QStringLiteral("Content-Type"),
        QStringLiteral("Content-Length"),  QStringLiteral("Last-Modified"),  QStringLiteral("Connection"),
        QStringLiteral("Etag"),            QStringLiteral("Accept-Ranges"),  QStringLiteral("Keep-Alive"),
        QStringLiteral("Location"),        QStringLiteral("Set-Cookie"),     QStringLiteral("Content-Encoding"),
        QStringLiteral("Transfer-Encoding"), QStringLiteral("Cache-Control"), QStringLiteral("Expires"),
        QStringLiteral("Vary"),            QStringLiteral("Content-Range"),  QStringLiteral("Www-Authenticate"),
        QStringLiteral("Proxy-Authenticate")};
    for (const QString &known : names) {
        // Testing the length first also keeps the byte comparison within the name.
        if (known.size() == length && sameNameIgnoringCase(known, name))
            return known;
    }
    // A null string means not found; canonicalName tests isNull.
    return QString();
}

// What joins the values of a repeated field.
QLatin1String joiner(const QString &name)
{
    // Set-Cookie values can hold commas of their own, such as in dates, so they are joined on a
    // line break.
    return QLatin1String(name == QLatin1String("Set-Cookie") ? "\n" : ", ");
}

} // namespace

QSharedPointer<ZrHttpMessage> ZrHttpMessage::createRequest(const QString &method, const QUrl &url, bool versionOne)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case; an empty method or host also gives a null request.
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty() || method.isEmpty())
        return QSharedPointer<ZrHttpMessage>();
    QSharedPointer<ZrHttpMessage> message(new ZrHttpMessage);
    message->m_method = method;
    message->m_url = url;
    message->m_versionOne = versionOne;
    return message;
}

QSharedPointer<ZrHttpMessage> ZrHttpMessage::createEmptyResponse()
{
    return QSharedPointer<ZrHttpMessage>(new ZrHttpMessage);
}

void ZrHttpMessage::setHeaderField(const QString &name, const QString &value)
{
    for (QPair<QString, QString> &field : m_fields) {
        // Only the first match is replaced, and it keeps its original spelling.
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field.second = value;
            return;
        }
    }
    m_fields.append(qMakePair(name, value));
}

QString ZrHttpMessage::headerField(const QString &name) const
{
    for (const QPair<QString, QString> &field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QString();
}

void ZrHttpMessage::appendHeaderLine(const char *line, int size)
{
    // Taken apart in place: only what is kept becomes a string.
    const char *begin = line;
    const char *end = line + size;
    trim(&begin, &end);
    const int length = static_cast<int>(end - begin);
    // Tested on the trimmed line and with case.
    if (length >= 5 && std::memcmp(begin, "HTTP/", 5) == 0) {
        // A new status line starts the answer anew (after 1xx, or the next leg of an exchange).
        m_fields.clear();
        m_fields.reserve(16);
        m_complete = false;
        m_statusLine = QString::fromLatin1(begin, length);
        const char *versionEnd = static_cast<const char *>(std::memchr(begin, ' ', static_cast<size_t>(length)));
        // The version runs to the first space, or over the whole line when there is none.
        m_responseVersion = QString::fromLatin1(begin, versionEnd ? static_cast<int>(versionEnd - begin) : length);
        m_statusCode = 0;
        if (versionEnd) {
            const char *codeEnd = static_cast<const char *>(
                std::memchr(versionEnd + 1, ' ', static_cast<size_t>(end - versionEnd - 1)));
            // Digits only, all of them: anything else is no code.
            const char *codeBegin = versionEnd + 1;
            // The code runs to the next space or the line's end: "HTTP/1.1 200 OK" gives 200,
            // "HTTP/1.1 20x OK" gives 0.
            if (!codeEnd)
                codeEnd = end;
            if (std::from_chars(codeBegin, codeEnd, m_statusCode).ptr != codeEnd)
                m_statusCode = 0;
        }
        return;
    }
    // The empty line after a 1xx answer leaves the header incomplete; the next status line starts
    // over.
    if (length == 0) {
        if (m_statusCode >= 200)
            m_complete = true;
        return;
    }
    const char *colon = static_cast<const char *>(std::memchr(begin, ':', static_cast<size_t>(length)));
    // A line with no colon, a colon first, or no status line before it is dropped.
    if (!colon || colon == begin || m_statusLine.isEmpty())
        return;
    const char *nameEnd = colon;
    const char *value = colon + 1;
    // Name and value are trimmed apart: "Content-Type : text/html" gives "Content-Type" and
    // "text/html".
    trim(&begin, &nameEnd);
    trim(&value, &end);
    m_fields.append(qMakePair(canonicalName(begin, static_cast<int>(nameEnd - begin)),
                              QString::fromLatin1(value, static_cast<int>(end - value))));
}

QVariantMap ZrHttpMessage::allHeaderFields() const
{
    QVariantMap fields;
    for (const QPair<QString, QString> &field : m_fields) {
        // Keys compare exactly, so repeats meet only under one spelling, as the canonical names
        // from appendHeaderLine are.
        const auto found = fields.find(field.first);
        if (found == fields.end())
            fields.insert(field.first, field.second);
        else
            *found = found->toString() + joiner(field.first) + field.second;
    }
    return fields;
}

QString ZrHttpMessage::joinedHeaderField(const QString &name) const
{
    QString joined;
    bool found = false;
    for (const QPair<QString, QString> &field : m_fields) {
        // Exact comparison, unlike headerField: the name must be canonical.
        if (field.first != name)
            continue;
        if (found)
            joined += joiner(name);
        joined += field.second;
        found = true;
    }
    return joined;
}

QStringList ZrHttpMessage::headerFieldValues(const QString &name) const
{
    QStringList values;
    for (const QPair<QString, QString> &field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            values << field.second;
    }
    return values;
}

QString ZrHttpMessage::canonicalName(const char *name, int length)
{
    // Written straight into the string: every header line of every response comes through here.
    const QString known = knownName(name, length);
    if (!known.isNull())
        return known;
    // Left uninitialised because every character is written below.
    QString canonical(length, Qt::Uninitialized);
    QChar *out = canonical.data();
    bool wordStart = true;
    for (int i = 0; i < length; ++i) {
        // Each byte is taken as a Latin-1 character.
        const QChar character(static_cast<uchar>(name[i]));
        out[i] = wordStart ? character.toUpper() : character.toLower();
        // Capital at the start and after each '-', lower case elsewhere: "x-FORWARDED-for" becomes
        // "X-Forwarded-For".
        wordStart = character == '-';
    }
    return canonical;
}
