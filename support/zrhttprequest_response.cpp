// Response headers, redirects, text encodings, the body in memory or in a file, cached responses.
#include "support/zrhttprequest.h"

#include "support/zrcachedelegate.h"
#include "support/zrcookiestorage.h"
#include "support/zrdatadecompressor.h"
#include "support/zrhttpauthentication.h"
#include "support/zrhttpmessage.h"
#include "support/zrhttpstream.h"
#include "support/zrinputstream.h"
#include "support/zrrunloop.h"
#include "support/zrselector.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Header key under which the cache keeps the status code; useDataFromCache reads the status back
// from it.
const char *const CachedStatusKey = "X-ZRHTTPRequest-Response-Status-Code";
// 256 KiB per read and write when copying a download across file systems.
const qint64 CopyChunkSize = 262144;
// Inflating a kept body to check it takes this much of it at a time.
const qint64 CheckSliceSize = 16384;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // QUrl::port() is -1 when no port is written, so a URL without a port and the same URL with an
    // explicit 80 count as different origins here.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port();
}

// The first byte position of a "Content-Range: bytes first-last/length" value, or -1.
qint64 contentRangeStart(const QString &value)
{
    const QRegularExpressionMatch match = QRegularExpression("^\\s*bytes\\s+(\\d+)-").match(value);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

ZrError posixError(int code)
{
    // Must be called while errno still holds the failing call's code; the message comes from
    // strerror.
    return ZrError("NSPOSIXErrorDomain", code, QString::fromLocal8Bit(std::strerror(code)));
}

// Copies the file to a new one beside the destination and renames that over it, so the
// destination is replaced whole or not at all.
ZrError copyBesideAndRename(const QString &from, const QString &to)
{
    // Reached only after a rename failed with EXDEV.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return zrFileError(source);
    // Made in the destination's directory so the final rename stays on one file system;
    // QTemporaryFile removes it when it goes out of scope, so each early return leaves no copy
    // behind.
    QTemporaryFile copy(QFileInfo(to).absoluteDir().filePath(".download-XXXXXX"));
    if (!copy.open())
        return zrFileError(copy);
    QByteArray buffer(static_cast<int>(CopyChunkSize), Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(buffer.data(), CopyChunkSize);
        if (read < 0)
            return zrFileError(source);
        if (read == 0)
            break;
        if (copy.write(buffer.constData(), read) != read)
            return zrFileError(copy);
    }
    // Buffered bytes must reach the file before the rename makes it the destination.
    if (!copy.flush())
        return zrFileError(copy);
    copy.setPermissions(source.permissions());
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return posixError(errno);
    // After the rename the copy is the destination, so it must not be removed when the object is
    // destroyed.
    copy.setAutoRemove(false);
    return ZrError();
}

// Moves a finished download over the destination: by rename where both lie on one file
// system, else by a copy. The moved file is gone afterwards either way.
ZrError moveOver(const QString &from, const QString &to)
{
    ZrError cause;
    // A rename across file systems fails with EXDEV and falls back to a copy; any other rename
    // failure is reported as a POSIX error.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        cause = errno == EXDEV ? copyBesideAndRename(from, to) : posixError(errno);
        // Reached only when the rename failed, since a successful rename has already moved the
        // file.
        QFile::remove(from);
    }
    if (cause.isNull())
        return ZrError();
    // The low-level error is kept as the cause of a file-management error.
    return zrRequestError(ZRFileManagementError, QString("Failed to move file from '%1' to '%2'").arg(from, to),
                          cause);
}

// Writes what the file still buffers; the error when that or an earlier write failed.
ZrError flushed(std::unique_ptr<QFile> &file)
{
    // flush reports a write that failed now or earlier; the device is then closed and freed in
    // every case, so the stream member is null after the call.
    ZrError failure;
    if (file && !file->flush())
        failure = zrRequestError(ZRFileManagementError,
                                 QString("Failed to write file at path '%1'").arg(file->fileName()),
                                 zrFileError(*file));
    file.reset();
    return failure;
}

// Inflates a kept compressed body once, dropping the output, to learn that it is whole, that
// it fits in memory inflated, and that inflating it ends before the deadline.
ZrError checkInflates(const QByteArray &compressed, const QDeadlineTimer &deadline)
{
    // Example: 40000 compressed bytes are fed in slices at 0, 16384 and 32768, the last 7232 bytes
    // long; the loop stops early at the first error or once the stream reports its end.
    ZRDataDecompressor decompressor;
    ZrError failure = decompressor.setupStream();
    qint64 inflated = 0;
    for (qint64 at = 0; failure.isNull() && at < compressed.size() && !decompressor.streamEnded();
         at += CheckSliceSize) {
        // Checked before each slice, so a slow inflate overruns the deadline by at most one slice.
        if (deadline.hasExpired())
            return zrRequestError(ZRRequestTimedOutErrorType, "The request timed out");
        inflated += decompressor
                        .uncompressBytes(compressed.constData() + at,
                                         std::min<qint64>(CheckSliceSize, compressed.size() - at), &failure)
                        .size();
        // Counting stops at the in-memory limit, so a small body that inflates to a huge one is
        // refused without being held.
        if (inflated > ZRDataDecompressor::dataLengthLimit())
            return ZRDataDecompressor::dataTooLargeError();
    }
    // All input used but no stream end means the body was cut short, reported as Z_BUF_ERROR.
    if (failure.isNull() && !decompressor.streamEnded())
        failure = ZRDataDecompressor::inflateErrorWithCode(Z_BUF_ERROR);
    return failure;
}

// A "Content-Length" value: decimal only ("010" is ten bytes, not eight); a list of equal
// values, as repeated fields arrive, is one length. None at all is valid and 0.
quint64 contentLengthValue(const QString &field, bool *valid)
{
    *valid = true;
    // Example: an absent field gives 0 and valid; "42" gives 42; "42, 42" gives 42; "42, 43",
    // "abc", an empty value or one beyond 64 bits is invalid.
    if (field.isNull())
        return 0;
    quint64 length = 0;
    const QVector<QStringRef> values = field.splitRef(',');
    for (int i = 0; i < values.size(); ++i) {
        bool ok = false;
        const quint64 value = values.at(i).trimmed().toULongLong(&ok, 10);
        // Every later value must equal the first.
        if (!ok || (i > 0 && value != length)) {
            *valid = false;
            return 0;
        }
        length = value;
    }
    return length;
}

ZrError bodyTooLargeError()
{
    // Used for plain bodies kept in memory; inflated ones use dataTooLargeError instead.
    return zrRequestError(ZRFileManagementError,
                          QString("The response is larger than %1 bytes, the most that can be kept in memory")
                              .arg(ZRDataDecompressor::dataLengthLimit()));
}

} // namespace

void ZRHTTPRequest::setResponseHeadersFrom(const QSharedPointer<ZrHttpMessage> &header)
{
    QMutexLocker locker(&m_propertyLock);
    // The map is cleared so responseHeaderField and hasResponseHeaders read from the kept message
    // while one is set.
    m_responseHeaders.clear();
    m_responseHeaderSource = header;
}

QString ZRHTTPRequest::responseHeaderField(const QString &name) const
{
    QMutexLocker locker(&m_propertyLock);
    // Repeated fields come back joined into one value by the message.
    return m_responseHeaderSource ? m_responseHeaderSource->joinedHeaderField(name)
                                  : m_responseHeaders.value(name).toString();
}

bool ZRHTTPRequest::hasResponseHeaders() const
{
    QMutexLocker locker(&m_propertyLock);
    return m_responseHeaderSource ? m_responseHeaderSource->hasHeaderFields() : !m_responseHeaders.isEmpty();
}

void ZRHTTPRequest::readResponseHeaders()
{
    // Cleared first, so a challenge from an earlier leg is not carried over when the headers are
    // not yet ready.
    setAuthenticationNeeded(0);
    if (!m_readStream)
        return;
    const QSharedPointer<ZrHttpMessage> header = m_readStream->responseHeader();
    // An unfinished header leaves the headers unset, so hasResponseHeaders stays false and
    // handleBytesAvailable and handleStreamComplete call here again.
    if (!header->isHeaderComplete())
        return;
    // The map is made only when asked for: the network thread reads the few fields it needs.
    setResponseHeadersFrom(header);
    setResponseStatusCode(header->responseStatusCode());
    setResponseStatusMessage(header->responseStatusLine());

    ZRCacheDelegate *cache = downloadCache();
    // A usable cached response replaces this one: its expiry is refreshed and the rest of the
    // header handling, including authentication, cookies and length, is skipped.
    if (cache && cache->canUseCachedDataForRequest(this)) {
        cache->updateExpiryForRequest(this, secondsToCache());
        useDataFromCache();
        return;
    }

    m_responseHeader = header;
    const int status = header->responseStatusCode();
    // 401 asks for the server's credentials, 407 for the proxy's; authenticationNeeded becomes 1
    // or 2, and the matching authentication object, if there is one, reads the challenge from the
    // header.
    if (status == 401 || status == 407) {
        const bool forProxy = status == 407;
        setAuthenticationNeeded(forProxy ? 2 : 1);
        if (const QSharedPointer<ZrHttpAuthentication> &used = forProxy ? m_proxyAuthentication : m_requestAuthentication)
            used->updateFromResponse(*header);
    } else if (!m_requestAuthentication && authenticationScheme() == ZrHttpAuthentication::Basic
               && !username().isEmpty() && !password().isEmpty() && useSessionPersistence() && isOriginalOrigin()) {
        // Credentials sent before any challenge were accepted: later requests may use them too.
        storeAuthenticationCredentialsInSessionStore(
            QVariantMap{{"Credentials", QVariantMap{{ZrHttpAuthentication::UsernameKey, username()},
                                                    {ZrHttpAuthentication::PasswordKey, password()}}},
                        {"URL", url()},
                        {"AuthenticationScheme", ZrHttpAuthentication::Basic}});
    }

    parseStringEncodingFromHeaders();

    bool lengthValid = true;
    const QString lengthField = header->joinedHeaderField(QStringLiteral("Content-Length"));
    const quint64 length = contentLengthValue(lengthField, &lengthValid);
    // Example: "12x" or "10, 11" fails the request before any body is read.
    if (!lengthValid) {
        // curl refuses a length that is no number, but reads one too large for 64 bits to the
        // end of the connection: a body whose end cannot be known is no answer.
        cancelLoad();
        failWithError(zrRequestError(
            ZRConnectionFailureErrorType, "A connection failure occurred",
            ZrError("NSURLErrorDomain", -1017,
                    QString("Invalid Content-Length: %1").arg(lengthField))));
        return;
    }
    const QUrl here = url();
    const QString setCookie = header->joinedHeaderField(QStringLiteral("Set-Cookie"));
    // The cookie list is set even when empty, so responseCookies reflects this answer only.
    const ZRCookieList cookies = setCookie.isNull() ? ZRCookieList() : QNetworkCookie::parseCookies(setCookie.toLatin1());
    setResponseCookies(cookies);
    if (useCookiePersistence() && !cookies.isEmpty()) {
        ZrCookieStorage::setCookiesFromUrl(cookies, here);
        for (const QNetworkCookie &cookie : cookies)
            addSessionCookie(cookie);
    }

    // willRedirect does more than test: for a redirect it changes the method, body and headers and
    // sets needsRedirect, so a redirect's length never enters progress.
    if (!willRedirect()) {
        // Sizes go to the main request when there is one, since it holds the progress totals.
        ZRHTTPRequest *target = mainRequest() ? mainRequest() : this;
        const bool measured = showAccurateProgress() && shouldResetDownloadProgress();
        if (!lengthField.isNull()) {
            if (mainRequest() && allowCompressedResponse() && length == 20 && measured) {
                // A HEAD answered with the size of a compressed empty body tells nothing.
                target->setShowAccurateProgress(false);
                target->incrementDownloadSizeBy(1);
            } else {
                // Example: a resumed download with 4000 bytes on disk and a length of 6000 grows
                // the total by 10000, matching soFar in updateDownloadProgress.
                target->setContentLength(length);
                if (measured)
                    target->incrementDownloadSizeBy(
                        static_cast<qint64>(target->contentLength() + target->partialDownloadSize()));
            }
        } else if (measured) {
            // Without a length the total is unknown, so progress falls back to a single step out
            // of 1.
            target->setShowAccurateProgress(false);
            target->incrementDownloadSizeBy(1);
        }
    }

    if (shouldAttemptPersistentConnection()) {
        const QString connection = header->joinedHeaderField(QStringLiteral("Connection"));
        const auto is = [&connection](const char *value) {
            return connection.compare(QLatin1String(value), Qt::CaseInsensitive) == 0;
        };
        // HTTP/1.1 and later keep the connection unless told "close"; HTTP/1.0 keeps it only with
        // "keep-alive". The whole field is compared, so a list such as "keep-alive, Upgrade"
        // matches neither word.
        if ((header->responseVersion() != QLatin1String("HTTP/1.0") || is("keep-alive")) && !is("close")) {
            const QString keepAlive = header->joinedHeaderField(QStringLiteral("Keep-Alive"));
            if (keepAlive.isNull()) {
                setConnectionCanBeReused(true);
            } else {
                const QRegularExpressionMatch timeout = QRegularExpression("timeout=(\\d+)").match(keepAlive);
                const QRegularExpressionMatch max = QRegularExpression("max=(\\d+)").match(keepAlive);
                // Example: "timeout=5, max=100" allows reuse with a 5 s timeout; "timeout=5,
                // max=3" or "timeout=5" alone does not. A missing timeout reads as 0.
                if (max.hasMatch() && max.captured(1).toInt() > 5) {
                    setConnectionCanBeReused(true);
                    setPersistentConnectionTimeoutSeconds(timeout.captured(1).toInt());
                }
            }
        }
    }
    // Listeners hear of the headers only after cookies, length and connection reuse are settled.
    requestReceivedResponseHeaders(header);
}

bool ZRHTTPRequest::willRedirect()
{
    const QString location = responseHeaderField(QStringLiteral("Location"));
    const int status = responseStatusCode();
    // Only 301, 302, 303 and 307 with a Location are followed, and only when shouldRedirect is
    // set.
    if (!shouldRedirect() || location.isNull()
        || (status != 301 && status != 302 && status != 303 && status != 307))
        return false;
    // Listeners are told before the request is changed for the next leg.
    requestRedirected();

    // 303 always, and 301 or 302 unless RFC 2616 behaviour is asked for, turn the next request
    // into a bodiless GET that keeps only User-Agent and Accept and builds its headers again.
    // Otherwise method, body and headers carry over.
    if (status == 303 || ((status == 301 || status == 302) && !shouldUseRFC2616RedirectBehaviour())) {
        setRequestMethod("GET");
        setPostBody(QByteArray());
        setPostLength(0);
        QVariantMap kept;
        const QVariantMap sent = requestHeaders();
        for (const char *name : {"User-Agent", "Accept"}) {
            if (sent.contains(name))
                kept.insert(name, sent.value(name));
        }
        setRequestHeaders(kept);
        setHaveBuiltRequestHeaders(false);
        m_redirectKeepsHeaders = false;
    } else {
        m_redirectKeepsHeaders = true;
    }
    // A relative Location is resolved against the current URL with dot segments removed: "../b"
    // from the path /a/c gives /b.
    setRedirectURL(url().resolved(QUrl(location)).adjusted(QUrl::NormalizePathSegments));
    setNeedsRedirect(true);
    // Cookies are cleared so those for the new URL are chosen afresh.
    setRequestCookies(ZRCookieList());
    return true;
}

bool ZRHTTPRequest::willAskDelegateToConfirmRedirect()
{
    QMutexLocker locker(&m_cancelledLock);
    const bool delegateAsks = ZrSelector::answers<ZRHTTPRequest *, QUrl>(delegate(), willRedirectSelector());
    const bool queueAsks = ZrSelector::answers<ZRHTTPRequest *, QUrl>(queue(), "requestWillRedirectToURL");
    // false tells the caller to follow the redirect at once, as useDataFromCache does.
    if (!delegateAsks && !queueAsks)
        return false;
    const QUrl newURL = redirectURL();
    // The URL is cleared and handed to the listeners; the redirect then waits for redirectToURL.
    setRedirectURL(QUrl());
    requestWillRedirectToURL(newURL);
    return true;
}

void ZRHTTPRequest::redirectToURL(const QUrl &newURL)
{
    // Runs on the request's thread and is dropped if the request was cancelled or failed while the
    // listener decided.
    performOnRequestThread([this, newURL] {
        QMutexLocker locker(&m_cancelledLock);
        if (isCancelled() || !error().isNull())
            return;
        setRedirectURL(newURL);
        performRedirect();
    });
}

void ZRHTTPRequest::performRedirect()
{
    QMutexLocker locker(&m_cancelledLock);
    const QUrl previous = url();
    setURL(redirectURL());
    // Marking the old leg complete makes handleBytesAvailable ignore anything still arriving on
    // it.
    setComplete(true);
    setNeedsRedirect(false);
    setRedirectCount(redirectCount() + 1);
    if (m_redirectKeepsHeaders) {
        // Kept headers must not carry one origin's credentials and cookies to another.
        QVariantMap headers = requestHeaders();
        // Cookie always goes and applyCookieHeader is then called for the new URL; Authorization
        // goes only when scheme, host or port changes.
        headers.remove("Cookie");
        if (!sameOrigin(previous, url()))
            headers.remove("Authorization");
        setRequestHeaders(headers);
        applyCookieHeader();
    }
    // The count is raised before this test, so five redirects are followed and a sixth fails,
    // after the URL has already been switched.
    if (redirectCount() >= 6) {
        failWithError(zrRequestError(ZRTooMuchRedirectionErrorType,
                                     "The request failed because it redirected too many times"));
        return;
    }
    main();
}

void ZRHTTPRequest::parseStringEncodingFromHeaders()
{
    // The default encoding stays when there is no charset or Qt has no codec for it.
    int encoding = defaultResponseEncoding();
    QString mimeType;
    parseMimeType(&mimeType, &encoding, responseHeaderField(QStringLiteral("Content-Type")));
    setResponseEncoding(encoding);
}

void ZRHTTPRequest::parseMimeType(QString *mimeType, int *stringEncoding, const QString &contentType)
{
    // An empty value leaves both outputs untouched.
    if (contentType.isEmpty())
        return;
    const int semicolon = contentType.indexOf(';');
    // With no parameters, or a value starting with ';', the whole trimmed value is the type.
    if (semicolon <= 0) {
        *mimeType = contentType.trimmed();
        return;
    }
    *mimeType = contentType.left(semicolon).trimmed();
    // Example: 'text/html; charset="utf-8"' gives the type "text/html" and the MIB of Qt's UTF-8
    // codec. The search is case-sensitive, so "Charset=" is not found.
    const int charset = contentType.indexOf("charset=", semicolon);
    if (charset < 0)
        return;
    const QString name = contentType.mid(charset + 8).section(';', 0, 0).trimmed().remove('"');
    if (QTextCodec *codec = QTextCodec::codecForName(name.toLatin1()))
        *stringEncoding = codec->mibEnum();
}

void ZRHTTPRequest::handleBytesAvailable()
{
    // Headers are parsed here first when body bytes are announced before the headers were read.
    if (!hasResponseHeaders())
        readResponseHeaders();
    // A completed leg, such as one just redirected or answered from the cache, takes no more
    // bytes.
    if (complete() || !m_readStream || m_readStream->bytesAvailable() == 0)
        return;

    const quint64 announced = contentLength();
    // Example: a length of 100000 picks 65536; above 262144 picks 262144; unknown or small picks
    // 16384. Throttling and what is available may cut it further: with 50000 available, 50000 is
    // read.
    qint64 size = announced > 262144 ? 262144 : announced > 65536 ? 65536 : 16384;
    size = qMin(throttledReadLength(size), m_readStream->bytesAvailable());
    QByteArray buffer;
    // When the rest of the finished stream fits in this read, it is taken whole.
    if (m_readStream->isComplete() && size == m_readStream->bytesAvailable()) {
        // The rest of a complete answer is taken in the buffer it arrived in.
        buffer = m_readStream->readAll();
    } else {
        // Every other read of the request goes to one buffer, which keeps its memory: a new one each
        // time would be faulted in anew. What is kept past this call shares it, and the next read detaches.
        if (m_readBuffer.size() < size)
            m_readBuffer.resize(static_cast<int>(size));
        const qint64 length = m_readStream->read(m_readBuffer.data(), size);
        // A failed or empty read leaves counts and progress untouched.
        if (length <= 0)
            return;
        m_readBuffer.resize(static_cast<int>(length));
        buffer = m_readBuffer;
    }
    const qint64 read = buffer.size();

    bool dataBlockSet;
    {
        QMutexLocker locker(&m_propertyLock);
        // Read under m_propertyLock, where the block is kept.
        dataBlockSet = static_cast<bool>(m_dataReceivedBlock);
    }
    // Data handed to a block or a delegate is not kept, neither in memory nor on disk.
    const bool passedOn =
        dataBlockSet || ZrSelector::answers<ZRHTTPRequest *, QByteArray>(delegate(), didReceiveDataSelector());
    // Kept in memory only when no listener takes it and no destination file is set.
    const bool kept = !passedOn && downloadDestinationPath().isEmpty();

    QByteArray inflated;
    // Compressed bodies are inflated as they arrive unless inflating is deferred to the end.
    const bool inflating = isResponseCompressed() && !shouldWaitToInflateCompressedResponses();
    if (inflating) {
        if (!dataDecompressor())
            setDataDecompressor(ZRDataDecompressor::decompressor());
        // Kept in memory, the inflated data may fill only what the body held so far leaves of the limit.
        qint64 room = ZRDataDecompressor::dataLengthLimit();
        // Example: with a limit L and 1000 bytes already kept, this inflate may produce at most L
        // minus 1000.
        if (kept) {
            QMutexLocker locker(&m_propertyLock);
            room -= m_rawResponseData.size();
        }
        ZrError inflateError;
        inflated = dataDecompressor()->uncompressBytes(buffer.constData(), buffer.size(), &inflateError, room);
        if (!inflateError.isNull()) {
            cancelLoad();
            failWithError(inflateError);
            return;
        }
    }
    // Counts and bandwidth use the bytes as they came off the wire, compressed or not.
    setTotalBytesRead(totalBytesRead() + static_cast<quint64>(read));
    setLastActivityTime(QDateTime::currentDateTimeUtc());
    incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(read));

    // A redirect's body is dropped when resuming is allowed, so it never reaches the partial file.
    if (needsRedirect() && shouldRedirect() && allowResumeForFileDownloads())
        return;
    // Listeners and memory get inflated bytes when inflating; the download file still gets the raw
    // bytes.
    const QByteArray &received = inflating ? inflated : buffer;
    if (passedOn) {
        passOnReceivedData(received);
        return;
    }
    if (kept) {
        QMutexLocker locker(&m_propertyLock);
        // A body that would pass the limit fails the request instead of growing.
        if (m_rawResponseData.size() + static_cast<qint64>(received.size()) <= ZRDataDecompressor::dataLengthLimit()) {
            m_rawResponseData.append(received);
            return;
        }
        // Released so cancelLoad and failWithError do not run under m_propertyLock.
        locker.unlock();
        cancelLoad();
        failWithError(inflating ? ZRDataDecompressor::dataTooLargeError() : bodyTooLargeError());
        return;
    }
    // The files are opened on the first body bytes; openDownloadFiles has already reported any
    // failure.
    if (!m_fileDownloadOutputStream && !openDownloadFiles())
        return;
    QFile *failed = nullptr;
    // Raw bytes always go to the first file, inflated bytes to the second; a short write to either
    // fails the request.
    if (m_fileDownloadOutputStream->write(buffer) != buffer.size())
        failed = m_fileDownloadOutputStream.get();
    else if (inflating && m_inflatedFileDownloadOutputStream->write(inflated) != inflated.size())
        failed = m_inflatedFileDownloadOutputStream.get();
    if (failed) {
        const ZrError writeError = zrRequestError(
            ZRFileManagementError, QString("Failed to write file at path '%1'").arg(failed->fileName()),
            zrFileError(*failed));
        cancelLoad();
        failWithError(writeError);
    }
}

bool ZRHTTPRequest::openDownloadFiles()
{
    bool append = false;
    // A new temporary path is chosen the first time; resuming needs a path left from an earlier
    // attempt.
    if (temporaryFileDownloadPath().isEmpty()) {
        setTemporaryFileDownloadPath(temporaryFilePath());
    } else if (allowResumeForFileDownloads() && requestHeaders().contains("Range")) {
        // Only an answer for exactly the missing part may follow what is on disk; any other
        // answer is the whole resource, or none of it.
        const qint64 start = contentRangeStart(responseHeaderField(QStringLiteral("Content-Range")));
        // Example: 5000 bytes on disk and "Content-Range: bytes 5000-9999/10000" with 206 appends.
        // A 200, or a range starting elsewhere, rewrites the file: the progress total drops by
        // 5000 and the partial size becomes 0.
        if (responseStatusCode() == 206 && start == static_cast<qint64>(partialDownloadSize())) {
            append = true;
        } else {
            ZRHTTPRequest *target = mainRequest() ? mainRequest() : this;
            target->incrementDownloadSizeBy(-static_cast<qint64>(partialDownloadSize()));
            setPartialDownloadSize(0);
        }
    }
    m_fileDownloadOutputStream.reset(new QFile(temporaryFileDownloadPath()));
    // Truncate empties a file left from an earlier attempt.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    bool opened = m_fileDownloadOutputStream->open(mode);
    // The inflated copy gets its own temporary file, opened in the same mode.
    if (opened && isResponseCompressed() && !shouldWaitToInflateCompressedResponses()) {
        if (temporaryUncompressedDataDownloadPath().isEmpty())
            setTemporaryUncompressedDataDownloadPath(temporaryFilePath());
        m_inflatedFileDownloadOutputStream.reset(new QFile(temporaryUncompressedDataDownloadPath()));
        opened = m_inflatedFileDownloadOutputStream->open(mode);
    }
    if (!opened)
        failWithError(zrRequestError(ZRFileManagementError,
                                     QString("Failed to write file at path '%1'").arg(temporaryFileDownloadPath())));
    return opened;
}

void ZRHTTPRequest::handleStreamComplete()
{
    ZrError bodyError;
    stopStatusTimer();
    setDownloadComplete(true);
    // A body-less answer can finish before its headers were read.
    if (!hasResponseHeaders())
        readResponseHeaders();
    // A leg already completed, by a redirect or a cached response, is not finished twice.
    if (complete())
        return;
    {
        // Under progressLock the sent counts, completion and final progress report change
        // together.
        QMutexLocker locker(&progressLock());
        setLastBytesSent(totalBytesSent());
        if (m_readStream)
            setTotalBytesSent(static_cast<quint64>(m_readStream->bytesWritten()));
        setComplete(true);
        // With no announced length, the bytes read become the length, so the final report is
        // whole.
        if (contentLength() == 0)
            setContentLength(totalBytesRead());
        updateProgressIndicators();
        m_postBodyReadStream.reset();
        // An inflater still open after the last byte means the compressed body was cut short.
        if (dataDecompressor() && !dataDecompressor()->streamEnded())
            bodyError = ZRDataDecompressor::inflateErrorWithCode(Z_BUF_ERROR);
        setDataDecompressor(QSharedPointer<ZRDataDecompressor>());
    }
    // Only the final answer's body counts; a redirect's or a challenge's is dropped anyway.
    const bool finalAnswer = !needsRedirect() && !authenticationNeeded() && !didUseCachedResponse();
    if (!finalAnswer)
        bodyError = ZrError();
    // Inflating runs after the last byte came, within the request's time-out.
    const QDeadlineTimer inflatingDeadline =
        timeOutSeconds() > 0 ? QDeadlineTimer(static_cast<qint64>(timeOutSeconds() * 1000)
                                              - lastActivityTime().msecsTo(QDateTime::currentDateTimeUtc()))
                             : QDeadlineTimer(QDeadlineTimer::Forever);
    // The deadline is what is left of the time-out since the last byte: a 10 s time-out with the
    // last byte 3 s ago leaves 7 s. A deferred compressed body kept in memory is inflated in full
    // here, only to check it.
    if (finalAnswer && bodyError.isNull() && isResponseCompressed() && shouldWaitToInflateCompressedResponses()
        && downloadDestinationPath().isEmpty() && !rawResponseData().isEmpty()) {
        bodyError = checkInflates(rawResponseData(), inflatingDeadline);
        // Only a body too large to inflate is dropped from memory; other errors keep it.
        if (bodyError == ZRDataDecompressor::dataTooLargeError())
            setRawResponseData(QByteArray());
    }
    // A body made by the request is kept while another leg of the exchange still needs it.
    if (didCreateTemporaryPostDataFile() && !authenticationNeeded() && !needsRedirect()) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        setDidCreateTemporaryPostDataFile(false);
    }

    ZrError fileError;
    if (!temporaryFileDownloadPath().isEmpty()) {
        // The stream exists only when body bytes arrived, since files open on the first bytes.
        const bool wroteBody = static_cast<bool>(m_fileDownloadOutputStream);
        fileError = flushed(m_fileDownloadOutputStream);
        const ZrError inflatedError = flushed(m_inflatedFileDownloadOutputStream);
        if (fileError.isNull())
            fileError = inflatedError;
        // A resumed request answered without any body and without 206 has its partial file
        // emptied, so it is not taken as part of this answer.
        if (!wroteBody && allowResumeForFileDownloads() && requestHeaders().contains("Range")
            && responseStatusCode() != 206) {
            // Not the missing part: the partial file is not part of this answer.
            QFile(temporaryFileDownloadPath()).resize(0);
        }
        // On failure the raw file is kept only when resuming is allowed, for a later attempt; the
        // inflated file is always removed.
        if (!fileError.isNull() || !bodyError.isNull()) {
            // A file that did not reach the disk whole never replaces the destination.
            if (!allowResumeForFileDownloads())
                removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        } else if (!(shouldRedirect() && needsRedirect() && allowResumeForFileDownloads())) {
            // Skipped while a resumable download waits on a redirect, so the partial file stays
            // for the next leg.
            const QString destination = downloadDestinationPath();
            // Three cases: a plain body moves the raw file; one inflated as it arrived moves the
            // inflated file and deletes the raw one; a deferred one is inflated into a new file
            // within the deadline and moved, and the raw file is deleted either way.
            if (!isResponseCompressed()) {
                fileError = moveOver(temporaryFileDownloadPath(), destination);
                // The path is cleared because the file now lives at the destination.
                setTemporaryFileDownloadPath(QString());
            } else if (!shouldWaitToInflateCompressedResponses()) {
                fileError = moveOver(temporaryUncompressedDataDownloadPath(), destination);
                setTemporaryUncompressedDataDownloadPath(QString());
                removeTemporaryDownloadFile();
            } else {
                const QString inflatedPath = temporaryFilePath();
                if (ZRDataDecompressor::uncompressDataFromFile(temporaryFileDownloadPath(), inflatedPath,
                                                               &fileError, inflatingDeadline))
                    fileError = moveOver(inflatedPath, destination);
                else
                    QFile::remove(inflatedPath);
                removeTemporaryDownloadFile();
            }
        }
    }
    // A file error is reported in preference to a body error.
    if (fileError.isNull())
        fileError = bodyError;

    ZRCacheDelegate *cache = downloadCache();
    // Every leg not answered from the cache is offered to the cache, redirects and challenges
    // included.
    if (cache && !didUseCachedResponse())
        cache->storeResponseForRequest(this, secondsToCache());

    releaseConnection();
    if (!authenticationNeeded())
        destroyReadStream();

    // Only the final answer ends the request, either with the error kept above or with a finished
    // report.
    if (!needsRedirect() && !authenticationNeeded() && !didUseCachedResponse()) {
        if (!fileError.isNull())
            failWithError(fileError);
        else
            reportFinished();
        markAsFinished();
    }
}

void ZRHTTPRequest::useDataFromCache()
{
    ZRCacheDelegate *cache = downloadCache();
    ZRHTTPRequest *target = mainRequest() ? mainRequest() : this;
    const QUrl here = url();
    const QVariantMap headers = cache ? cache->cachedResponseHeadersForURL(here) : QVariantMap();
    const QString dataPath = cache ? cache->pathToCachedResponseDataForURL(here) : QString();
    // Both a header map and a data path are needed; without them nothing is taken from the cache,
    // and the request is still completed below.
    if (!headers.isEmpty() && !dataPath.isEmpty()) {
        setResponseStatusCode(headers.value(CachedStatusKey).toInt());
        setDidUseCachedResponse(true);
        setResponseHeaders(headers);
        target->setResponseHeaders(headers);
        // A file download is pointed at the cached file rather than copied; an in-memory one gets
        // the cached data as its body.
        if (!target->downloadDestinationPath().isEmpty())
            target->setDownloadDestinationPath(dataPath);
        else
            target->setRawResponseData(cache->cachedResponseDataForURL(here));
        // A missing Content-Length gives 0; bytes read is set to the length so progress shows
        // complete.
        setContentLength(headers.value("Content-Length").toString().toULongLong());
        setTotalBytesRead(contentLength());
        parseStringEncodingFromHeaders();
        setResponseCookies(QNetworkCookie::parseCookies(headers.value("Set-Cookie").toString().toLatin1()));
        // A cached redirect is followed like a live one, and the request is not finished here.
        if (willRedirect()) {
            if (!willAskDelegateToConfirmRedirect())
                performRedirect();
            return;
        }
    }
    target->setComplete(true);
    target->setDownloadComplete(true);
    // The original URL is recorded only when no redirect happened.
    if (redirectCount() == 0)
        setOriginalURL(here);
    updateProgressIndicators();
    target->reportFinished();
    target->markAsFinished();
    // A request with a main request finishes both itself and the main one.
    if (target != this)
        markAsFinished();
}

void ZRHTTPRequest::requestWillRedirectToURL(const QUrl &newURL)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    ZrRunLoop::performOnMainThread([guard, keep, newURL] {
        // Skipped when the request has failed meanwhile or has a main request; the delegate is
        // told first, then the queue.
        if (!guard || !guard->error().isNull() || guard->mainRequest())
            return;
        ZRHTTPRequest *request = guard.data();
        ZrSelector::call(request->delegate(), request->willRedirectSelector(), request, newURL);
        ZrSelector::call(request->queue(), "requestWillRedirectToURL", request, newURL);
    });
}

void ZRHTTPRequest::requestRedirected()
{
    report("requestRedirected", &ZRHTTPRequest::m_requestRedirectedBlock, "", true);
}

QDateTime ZRHTTPRequest::expiryDateForRequest(ZRHTTPRequest *request, double maxAge)
{
    const QVariantMap headers = request->responseHeaders();
    // A non-zero maxAge wins. Otherwise Cache-Control max-age is used, then Expires; with neither
    // the result is an invalid QDateTime. Example: "public, max-age=600" gives now plus 600 s;
    // "max-age=0" falls through to Expires.
    if (maxAge == 0) {
        const QString control = headers.value("Cache-Control").toString().toLower();
        const QRegularExpressionMatch match = QRegularExpression("max-age\\s*=\\s*(\\d+)").match(control);
        if (match.hasMatch())
            maxAge = match.captured(1).toDouble();
        if (maxAge == 0) {
            const QString expires = headers.value("Expires").toString();
            return expires.isEmpty() ? QDateTime() : dateFromRFC1123String(expires);
        }
    }
    return QDateTime::currentDateTimeUtc().addMSecs(static_cast<qint64>(maxAge * 1000));
}

QDateTime ZRHTTPRequest::dateFromRFC1123String(const QString &string)
{
    const QString text = string.trimmed();
    // The format follows the text: "ddd, " when a comma follows a weekday name, ":ss" when two
    // colons show there are seconds.
    QString format = QString("%1dd MMM yyyy HH:mm%2")
                         .arg(text.contains(',') ? "ddd, " : "", text.split(':').size() == 3 ? ":ss" : "");
    // The zone is read by hand: Qt's formats have no RFC 1123 zone name.
    const int zoneAt = text.lastIndexOf(' ');
    // The zone is the last space-separated word and is left out of the text that is parsed.
    QString zone = zoneAt > 0 ? text.mid(zoneAt + 1) : QString();
    QDateTime date = QLocale::c().toDateTime(zoneAt > 0 ? text.left(zoneAt) : text, format);
    if (!date.isValid())
        return QDateTime();
    int offsetSeconds = 0;
    // Only a numeric offset moves the time; a named zone such as "GMT" counts as 0. Example:
    // "+0130" is 5400 s, "-0200" is -7200 s.
    const QRegularExpressionMatch numeric = QRegularExpression("^([+-])(\\d\\d)(\\d\\d)$").match(zone);
    if (numeric.hasMatch())
        offsetSeconds = (numeric.captured(2).toInt() * 3600 + numeric.captured(3).toInt() * 60)
                        * (numeric.captured(1) == "-" ? -1 : 1);
    // The parsed wall time is relabelled as UTC without conversion, then the offset is subtracted:
    // "+0130" moves it back 5400 s.
    date.setTimeSpec(Qt::UTC);
    return date.addSecs(-offsetSeconds);
}
