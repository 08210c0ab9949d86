#include "support/zrhttpmessage.h"

#include <cstring>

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

} // namespace

QSharedPointer<ZrHttpMessage> ZrHttpMessage::createRequest(const QString &method, const QUrl &url, bool versionOne)
{
    const QString scheme = url.scheme().toLower();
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

void ZrHttpMessage::appendHeaderLine(const QByteArray &line)
{
    // Taken apart in place: only what is kept becomes a string.
    const char *begin = line.constData();
    const char *end = begin + line.size();
    trim(&begin, &end);
    const int length = static_cast<int>(end - begin);
    if (length >= 5 && std::memcmp(begin, "HTTP/", 5) == 0) {
        // A new status line starts the answer anew (after 1xx, or the next leg of an exchange).
        m_fields.clear();
        m_complete = false;
        m_statusLine = QString::fromLatin1(begin, length);
        const char *versionEnd = static_cast<const char *>(std::memchr(begin, ' ', static_cast<size_t>(length)));
        m_responseVersion = QString::fromLatin1(begin, versionEnd ? static_cast<int>(versionEnd - begin) : length);
        m_statusCode = 0;
        if (versionEnd) {
            const char *codeEnd = static_cast<const char *>(
                std::memchr(versionEnd + 1, ' ', static_cast<size_t>(end - versionEnd - 1)));
            m_statusCode = QByteArray::fromRawData(versionEnd + 1, static_cast<int>((codeEnd ? codeEnd : end)
                                                                                    - versionEnd - 1))
                               .toInt();
        }
        return;
    }
    if (length == 0) {
        if (m_statusCode >= 200)
            m_complete = true;
        return;
    }
    const char *colon = static_cast<const char *>(std::memchr(begin, ':', static_cast<size_t>(length)));
    if (!colon || colon == begin || m_statusLine.isEmpty())
        return;
    const char *nameEnd = colon;
    const char *value = colon + 1;
    trim(&begin, &nameEnd);
    trim(&value, &end);
    m_fields.append(qMakePair(canonicalName(begin, static_cast<int>(nameEnd - begin)),
                              QString::fromLatin1(value, static_cast<int>(end - value))));
}

QVariantMap ZrHttpMessage::allHeaderFields() const
{
    QVariantMap fields;
    for (const QPair<QString, QString> &field : m_fields) {
        const auto found = fields.find(field.first);
        if (found == fields.end())
            fields.insert(field.first, field.second);
        else
            *found = found->toString() + (field.first == "Set-Cookie" ? "\n" : ", ") + field.second;
    }
    return fields;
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
    QString canonical(length, Qt::Uninitialized);
    QChar *out = canonical.data();
    bool wordStart = true;
    for (int i = 0; i < length; ++i) {
        const QChar character(static_cast<uchar>(name[i]));
        out[i] = wordStart ? character.toUpper() : character.toLower();
        wordStart = character == '-';
    }
    return canonical;
}
