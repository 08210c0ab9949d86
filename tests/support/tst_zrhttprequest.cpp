/*
 * Unit tests for the HTTP request class, its response-header parser, the class-wide bandwidth
 * throttling counters and the date helpers. Most tests build a request against one fixed local
 * URL, set fields, then call the body or header builders directly, or start the request and watch
 * what a RequestRecorder logs as "name:event" entries. Reports raised on other threads reach the
 * main thread through its event loop, so the tests poll with QTRY macros and then call
 * waitForNetworkThread before checking that no extra report came. The default timeout and the
 * bandwidth limit are class-wide, so each test that changes them sets them back before it returns.
 */
#include "requestrecorder.h"
#include "testfiles.h"

#include "support/zrdatadecompressor.h"
#include "support/zrhttpmessage.h"
#include "support/zrhttprequest.h"
#include "support/zroperationqueue.h"
#include "services/zrcommoninterface.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <stdexcept>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

// Inflates through an external gzip process reading standard input. On a timeout or a nonzero exit
// it returns an empty array, which then compares unequal to any non-empty original.
QByteArray gunzip(const QByteArray &compressed)
{
    QProcess process;
    process.start("gzip", {"-dc"});
    process.write(compressed);
    // Closing standard input gives gzip its end of input; without it gzip keeps waiting and the
    // 60-second wait runs out.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// A request whose body cannot be built.
class ThrowingRequest : public ZRHTTPRequest
{
    Q_OBJECT
public:
    using ZRHTTPRequest::ZRHTTPRequest;
    // exceptionBecomesCodeTen shows what becomes of this: startSynchronous turns the throw into
    // error code 10, with the exception type as the description and this message as the failure
    // reason.
    void buildPostBody() override { throw std::runtime_error("the body is out of reach"); }
};

// Shared target for requests that are built but never expected to succeed; where a test starts
// one, it expects an error or a cancellation.
const QUrl Somewhere("http://127.0.0.1:9/path");

} // namespace

// Registers the callable type so QTest can store it in a data column; headers_data relies on it.
Q_DECLARE_METATYPE(std::function<void(ZRHTTPRequest *)>)

class TestZRHTTPRequest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs initTestCase once before everything else. Each slot ending in _data fills a
    // table, and the slot of the same name without the suffix runs once per row of that table.
    void initTestCase();
    void defaults();
    void setURLKeepsOrDropsTheRedirect();
    void bodyDecidesMethodAndLength_data();
    void bodyDecidesMethodAndLength();
    void bodyStreamedFromDiskKeepsEveryByte_data();
    void bodyStreamedFromDiskKeepsEveryByte();
    void compressedBodyInflatesToTheOriginal_data();
    void compressedBodyInflatesToTheOriginal();
    void unreadableBodyFileFails();
    void responseHeaderLines_data();
    void responseHeaderLines();
    void headers_data();
    void headers();
    void defaultUserAgentNamesProductAndSystem();
    void derivedRequestsCopyTheirFields();
    void nilURLFailsOnceOnTheMainThread();
    void cancelReportsOnce();
    void clearDelegatesAndCancelReportsNothing();
    void exceptionBecomesCodeTen();
    void synchronousOnAWorkerReturnsWhenComplete();
    void throttlingWakesAfterOveruse();
    void uploadReadLengthFollowsTheAllowance();
    void averageDropsAfterAnIdleWindow();
    void progressDelegateGetsMaxValue();
    void clearedDelegateGetsNothing();
    void reportsArriveInOrder();
    void emptyTotalIsNoProgress();
    void rfc1123Dates_data();
    void rfc1123Dates();
    void expiryDates();

private:
    // Waits until every report the network thread made so far has reached the main thread.
    void waitForNetworkThread();

    // Holds the body source files for the whole case and is the parent of the per-row folders. It
    // is removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestZRHTTPRequest::initTestCase()
{
    // Later tests write into this directory, so the case stops here if it could not be created.
    QVERIFY(m_dir.isValid());
}

void TestZRHTTPRequest::waitForNetworkThread()
{
    // A cancelled request reports from the network thread after everything queued before it.
    QStringList log;
    RequestRecorder marker("marker", &log);
    QSharedPointer<ZRHTTPRequest> request = ZRHTTPRequest::requestWithURL(Somewhere);
    request->setDelegate(&marker);
    request->cancel();
    // QTRY keeps processing events while it polls, and that is how the queued report gets
    // delivered. The wait gives up after 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 1, 30000);
}

void TestZRHTTPRequest::defaults()
{
    ZRHTTPRequest request(Somewhere);
    QCOMPARE(request.requestMethod(), QString("GET"));
    QVERIFY(request.shouldAttemptPersistentConnection());
    QCOMPARE(request.persistentConnectionTimeoutSeconds(), 60.0);
    QVERIFY(request.shouldPresentCredentialsBeforeChallenge());
    QVERIFY(request.shouldRedirect());
    QVERIFY(request.showAccurateProgress());
    QVERIFY(request.shouldResetDownloadProgress());
    QVERIFY(request.shouldResetUploadProgress());
    QVERIFY(request.allowCompressedResponse());
    QVERIFY(request.shouldWaitToInflateCompressedResponses());
    // The built-in encoding number is pinned as it is; derivedRequestsCopyTheirFields checks that
    // a copy keeps a changed value.
    QCOMPARE(request.defaultResponseEncoding(), 4);
    QVERIFY(request.shouldPresentProxyAuthenticationDialog());
    QCOMPARE(request.timeOutSeconds(), 10.0);
    QVERIFY(request.useSessionPersistence());
    QVERIFY(request.useCookiePersistence());
    QVERIFY(request.validatesSecureCertificate());
    QVERIFY(request.requestCookies().isEmpty());
    // The callback names are compared as byte arrays, exactly as the request stores them.
    QCOMPARE(request.didStartSelector(), QByteArray("requestStarted"));
    QCOMPARE(request.didReceiveResponseHeadersSelector(), QByteArray("requestDidReceiveResponseHeaders"));
    QCOMPARE(request.willRedirectSelector(), QByteArray("requestWillRedirectToURL"));
    QCOMPARE(request.didFinishSelector(), QByteArray("requestFinished"));
    QCOMPARE(request.didFailSelector(), QByteArray("requestFailed"));
    QCOMPARE(request.didReceiveDataSelector(), QByteArray("requestDidReceiveData"));
    QVERIFY(!request.useKeychainPersistence());
    QVERIFY(!request.shouldStreamPostDataFromDisk());
    QVERIFY(!request.allowResumeForFileDownloads());
    QVERIFY(!request.shouldCompressRequestBody());
    QVERIFY(!request.useHTTPVersionOne());
    QVERIFY(!request.shouldUseRFC2616RedirectBehaviour());
    QVERIFY(!request.shouldPresentAuthenticationDialog());
    QCOMPARE(request.numberOfTimesToRetryOnTimeout(), 0);
    QCOMPARE(request.cachePolicy(), 0);
    QCOMPARE(request.secondsToCache(), 0.0);
    // A fresh request has not been queued or started, so none of the three state flags is set.
    QVERIFY(!request.isFinished() && !request.isExecuting() && !request.isCancelled());
    QVERIFY(request.isConcurrent());
    QCOMPARE(QString(ZRHTTPRequestVersion), QString("v1.0 2026-12-10"));

    // The class default applies to requests made after it changes.
    ZRHTTPRequest::setDefaultTimeOutSeconds(25);
    QCOMPARE(ZRHTTPRequest(Somewhere).timeOutSeconds(), 25.0);
    // An existing request keeps the timeout it took from the class default when it was built.
    QCOMPARE(request.timeOutSeconds(), 10.0);
    // Puts the class-wide default back to its initial 10 so that requests built in later slots are
    // not affected.
    ZRHTTPRequest::setDefaultTimeOutSeconds(10);
}

void TestZRHTTPRequest::setURLKeepsOrDropsTheRedirect()
{
    ZRHTTPRequest request(Somewhere);
    // The URL must be set again after the redirect is recorded, because setting the URL is what
    // may clear the redirect.
    request.setRedirectURL(QUrl("http://127.0.0.1:9/elsewhere"));
    // Setting the same URL again counts as no change, so the redirect survives.
    request.setURL(Somewhere);
    QCOMPARE(request.redirectURL(), QUrl("http://127.0.0.1:9/elsewhere"));
    request.setURL(QUrl("http://127.0.0.1:9/other"));
    // A different URL drops the redirect, because it belonged to the old target.
    QVERIFY(request.redirectURL().isEmpty());
    QCOMPARE(request.url(), QUrl("http://127.0.0.1:9/other"));
}

void TestZRHTTPRequest::bodyDecidesMethodAndLength_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("sentMethod");
    QTest::addColumn<QString>("contentLength");

    // A body forces a GET or DELETE to be sent as POST, while PUT is kept. Content-Length is the
    // byte count in decimal, so "name=value" gives "10".
    QTest::newRow("GET with a body") << "GET" << QByteArray("name=value") << "POST" << "10";
    QTest::newRow("DELETE with a body") << "DELETE" << QByteArray("x") << "POST" << "1";
    QTest::newRow("PUT with a body") << "PUT" << QByteArray("payload") << "PUT" << "7";
    // A null body skips appendPostData entirely. The next row appends an empty array instead, and
    // both must leave the method as GET with no Content-Length.
    QTest::newRow("GET without a body") << "GET" << QByteArray() << "GET" << QString();
    QTest::newRow("appending nothing") << "GET" << QByteArray("") << "GET" << QString();
}

void TestZRHTTPRequest::bodyDecidesMethodAndLength()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(QString, sentMethod);
    QFETCH(QString, contentLength);

    ZRHTTPRequest request(Somewhere);
    request.setRequestMethod(method);
    // Null and empty differ here: QByteArray("") is not null, so that row does call
    // appendPostData, only with zero bytes.
    if (!body.isNull())
        request.appendPostData(body);
    request.buildPostBody();
    QCOMPARE(request.requestMethod(), sentMethod);
    QCOMPARE(request.requestHeaders().value("Content-Length").toString(), contentLength);
    // postLength is the raw body size, so both empty rows expect 0.
    QCOMPARE(request.postLength(), quint64(body.size()));
    QVERIFY(request.error().isNull());
}

void TestZRHTTPRequest::bodyStreamedFromDiskKeepsEveryByte_data()
{
    // The body file is filled by the kernel from a regular file on the same file system or
    // another one, and by reads from anything else.
    QTest::addColumn<QString>("temporaryFolder");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("size");
    // 300 KiB is large enough that the copy has to be done in more than a single small read.
    QTest::newRow("same file system") << "" << "file" << 300 * 1024;
    // /dev/shm is used as a second file system. The row is skipped where it is not writable.
    QTest::newRow("other file system") << "/dev/shm" << "file" << 300 * 1024;
    QTest::newRow("empty file") << "" << "file" << 0;
    // A FIFO is a source that can only be read once, as a stream, with no size known in advance.
    QTest::newRow("pipe") << "" << "pipe" << 300 * 1024;
}

void TestZRHTTPRequest::bodyStreamedFromDiskKeepsEveryByte()
{
    QFETCH(QString, temporaryFolder);
    QFETCH(QString, source);
    QFETCH(int, size);
    if (!temporaryFolder.isEmpty() && !QFileInfo(temporaryFolder).isWritable())
        QSKIP("no second file system to write to");
    // QTemporaryDir replaces the XXXXXX with random characters, so each row gets its own folder.
    QTemporaryDir folder(temporaryFolder.isEmpty() ? m_dir.filePath("tmp-XXXXXX") : temporaryFolder + "/tmp-XXXXXX");
    QVERIFY(folder.isValid());
    const TemporaryFolder temporary(folder.path());
    const QByteArray bytes = patternBytes(size);
    QString sourcePath = m_dir.filePath("body-source");
    QVERIFY(writeFile(sourcePath, bytes));
    QProcess writer;
    if (source == "pipe") {
        const QString pipe = folder.filePath("body-pipe");
        // Creating the FIFO must succeed before cp is started against it.
        QVERIFY(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        // cp blocks until the request opens the FIFO for reading, so it has to run in a separate
        // process that is started before the body is built.
        writer.start("cp", {sourcePath, pipe});
        QVERIFY(writer.waitForStarted());
        sourcePath = pipe;
    }

    ZRHTTPRequest request(Somewhere);
    request.setShouldStreamPostDataFromDisk(true);
    request.appendPostData("head:");
    request.appendPostDataFromFile(sourcePath);
    request.appendPostData(":tail");
    // Streaming from disk joins the memory pieces and the file into one temporary body file, in
    // the order they were appended.
    request.buildPostBody();
    QVERIFY(request.error().isNull());
    QVERIFY(request.didCreateTemporaryPostDataFile());
    const QString bodyPath = request.postBodyFilePath();
    QVERIFY(bodyPath.startsWith(folder.path()));
    QCOMPARE(readFile(bodyPath), "head:" + bytes + ":tail");
    // "head:" and ":tail" add 5 bytes each. For example 300 * 1024 + 10 = 307210 bytes.
    QCOMPARE(request.postLength(), quint64(bytes.size() + 10));
    // The default GET becomes POST because there is now a body.
    QCOMPARE(request.requestMethod(), QString("POST"));
    if (source == "pipe") {
        // The pipe has been used up and cannot be read again for the in-memory check, so the row
        // only waits for cp to exit.
        QVERIFY(writer.waitForFinished(60000));
        return;
    }

    // In memory the same appends give the same body.
    ZRHTTPRequest memory(Somewhere);
    // Without streaming, the same file is read into the in-memory body instead.
    memory.appendPostDataFromFile(sourcePath);
    QCOMPARE(memory.postBody(), bytes);
}

void TestZRHTTPRequest::compressedBodyInflatesToTheOriginal_data()
{
    QTest::addColumn<bool>("fromDisk");
    QTest::newRow("memory") << false;
    QTest::newRow("disk") << true;
}

void TestZRHTTPRequest::compressedBodyInflatesToTheOriginal()
{
    QFETCH(bool, fromDisk);
    // 100000 patterned bytes is large enough to make sure the whole body was compressed and not
    // only its first buffer.
    const QByteArray original = patternBytes(100000);
    ZRHTTPRequest request(Somewhere);
    request.setShouldCompressRequestBody(true);
    request.setShouldStreamPostDataFromDisk(fromDisk);
    request.appendPostData(original);
    request.buildPostBody();
    // Headers are built after the body, so they can describe the compressed form rather than the
    // original.
    request.buildRequestHeaders();
    QVERIFY(request.error().isNull());

    // Streaming writes the compressed body to its own file; otherwise it is held in memory.
    const QByteArray sent = fromDisk ? readFile(request.compressedPostBodyFilePath()) : request.compressedPostBody();
    QVERIFY(sent.startsWith("\x1f\x8b"));
    QCOMPARE(gunzip(sent), original);
    // postLength now counts the compressed bytes, not the original 100000.
    QCOMPARE(request.postLength(), quint64(sent.size()));
    QCOMPARE(request.requestHeaders().value("Content-Encoding").toString(), QString("gzip"));
    QCOMPARE(request.requestHeaders().value("Content-Length").toString(), QString::number(sent.size()));
}

void TestZRHTTPRequest::unreadableBodyFileFails()
{
    const QString missing = m_dir.filePath("no-body-here");
    ZRHTTPRequest request(Somewhere);
    request.appendPostData("start");
    // The missing file fails the request right away, during the append, without any start call.
    request.appendPostDataFromFile(missing);
    QCOMPARE(request.error().code(), 8);
    QCOMPARE(request.error().localizedDescription(), QString("Failed to read file at path '%1'").arg(missing));
    // The failure alone is enough to mark the request complete.
    QVERIFY(request.complete());
}

void TestZRHTTPRequest::responseHeaderLines_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("statusLine");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<bool>("complete");
    // Header names are stored in a canonical capitalisation, so "content-TYPE" becomes
    // "Content-Type", and values are trimmed of surrounding spaces.
    QTest::newRow("plain") << QList<QByteArray>{"HTTP/1.1 200 OK\r\n", "content-TYPE:  text/plain \r\n", "\r\n"} << 200
                           << "HTTP/1.1" << "HTTP/1.1 200 OK" << QVariantMap{{"Content-Type", "text/plain"}} << true;
    // Repeated names are matched without regard to case and joined with ", ". The header counts as
    // incomplete because no blank line follows.
    QTest::newRow("reason of several words")
        << QList<QByteArray>{"HTTP/1.0 404 Not Found\r\n", "X-A: 1\r\n", "x-a: 2\r\n"} << 404 << "HTTP/1.0"
        << "HTTP/1.0 404 Not Found" << QVariantMap{{"X-A", "1, 2"}} << false;
    QTest::newRow("no reason") << QList<QByteArray>{"HTTP/2 204\r\n", "\r\n"} << 204 << "HTTP/2" << "HTTP/2 204"
                               << QVariantMap() << true;
    QTest::newRow("no code") << QList<QByteArray>{"HTTP/1.1\r\n", "Server: x\r\n", "\r\n"} << 0 << "HTTP/1.1"
                             << "HTTP/1.1" << QVariantMap{{"Server", "x"}} << false;
    // A final status line replaces an interim 100 answer together with its fields, so only the 201
    // fields remain.
    QTest::newRow("interim answer first")
        << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n", "X-Interim: yes\r\n", "\r\n", "HTTP/1.1 201 Created\r\n",
                             "Location: /new\r\n", "\r\n"}
        << 201 << "HTTP/1.1" << "HTTP/1.1 201 Created" << QVariantMap{{"Location", "/new"}} << true;
    // Lines before the status line, lines with no colon and lines with an empty name are all
    // dropped. A value is split at the first colon only, so "a:b" survives whole.
    QTest::newRow("lines without a name or before the status")
        << QList<QByteArray>{"Early: no\r\n", "HTTP/1.1 200 OK\r\n", "no colon here\r\n", ": empty name\r\n",
                             "Value-With: a:b \r\n"}
        << 200 << "HTTP/1.1" << "HTTP/1.1 200 OK" << QVariantMap{{"Value-With", "a:b"}} << false;
    // The status line and names are trimmed of spaces and tabs. Set-Cookie values are joined with
    // a newline instead of ", ", and an empty value is kept.
    QTest::newRow("cookies, spaced names, empty values")
        << QList<QByteArray>{"  HTTP/1.1 200 OK  \r\n", "set-cookie: a=1\r\n", "WWW-authenticate\t :\tBasic\r\n",
                             "Set-Cookie: b=2\r\n", "X-Empty:\r\n", "ETAG: \"x\"\r\n", "\r\n"}
        << 200 << "HTTP/1.1" << "HTTP/1.1 200 OK"
        << QVariantMap{{"Set-Cookie", "a=1\nb=2"}, {"Www-Authenticate", "Basic"}, {"X-Empty", ""}, {"Etag", "\"x\""}}
        << true;
    // QVariantMap sorts its keys, so here order only matters inside the joined value, which keeps
    // the order the lines arrived in.
    QTest::newRow("repeated names joined in the order they came")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\n", "Vary: b\r\n", "Accept-Ranges: bytes\r\n", "vary: a\r\n",
                             "Date: x\r\n", "VARY: c\r\n", "\r\n"}
        << 200 << "HTTP/1.1" << "HTTP/1.1 200 OK"
        << QVariantMap{{"Vary", "b, a, c"}, {"Accept-Ranges", "bytes"}, {"Date", "x"}} << true;
    QTest::newRow("code that is no number")
        << QList<QByteArray>{"HTTP/1.1 20x Odd\r\n", "\r\n"} << 0 << "HTTP/1.1" << "HTTP/1.1 20x Odd" << QVariantMap()
        << false;
}

void TestZRHTTPRequest::responseHeaderLines()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, code);
    QFETCH(QString, version);
    QFETCH(QString, statusLine);
    QFETCH(QVariantMap, fields);
    QFETCH(bool, complete);
    const QSharedPointer<ZrHttpMessage> response = ZrHttpMessage::createEmptyResponse();
    for (const QByteArray &line : lines)
        response->appendHeaderLine(line.constData(), line.size());
    QCOMPARE(response->responseStatusCode(), code);
    QCOMPARE(response->responseVersion(), version);
    QCOMPARE(response->responseStatusLine(), statusLine);
    QCOMPARE(response->allHeaderFields(), fields);
    QCOMPARE(response->isHeaderComplete(), complete);
    // One field at a time gives what the map has; a missing one is null, an empty one is not.
    QCOMPARE(response->hasHeaderFields(), !fields.isEmpty());
    for (auto field = fields.constBegin(); field != fields.constEnd(); ++field) {
        const QString joined = response->joinedHeaderField(field.key());
        QCOMPARE(joined, field.value().toString());
        // The X-Empty row is the one that proves this: its value is "" but must still not be null.
        QVERIFY(!joined.isNull());
    }
    QVERIFY(response->joinedHeaderField(QStringLiteral("Not-Sent")).isNull());
}

void TestZRHTTPRequest::headers_data()
{
    QTest::addColumn<std::function<void(ZRHTTPRequest *)>>("prepare");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("value");

    // Cookies go into one header joined with "; ", in the order they are in the list.
    QTest::newRow("cookies in order") << std::function<void(ZRHTTPRequest *)>([](ZRHTTPRequest *request) {
        ZRCookieList cookies;
        cookies << QNetworkCookie("a", "1") << QNetworkCookie("b", "2") << QNetworkCookie("c", "3");
        request->setRequestCookies(cookies);
    }) << "Cookie" << "a=1; b=2; c=3";
    // Reading a header that was never built yields an empty QString, so the expected value here
    // means no Cookie header at all.
    QTest::newRow("no cookies") << std::function<void(ZRHTTPRequest *)>([](ZRHTTPRequest *) {}) << "Cookie"
                                << QString();
    // A User-Agent that the caller added explicitly is left alone.
    QTest::newRow("user's agent stays") << std::function<void(ZRHTTPRequest *)>([](ZRHTTPRequest *request) {
        request->addRequestHeader("User-Agent", "Tester/1.0");
    }) << "User-Agent" << "Tester/1.0";
    QTest::newRow("request's agent") << std::function<void(ZRHTTPRequest *)>([](ZRHTTPRequest *request) {
        request->setUserAgentString("Mozilla/5.0");
    }) << "User-Agent" << "Mozilla/5.0";
    // Compressed answers are allowed by default, which makes the request advertise gzip.
    QTest::newRow("compressed answers") << std::function<void(ZRHTTPRequest *)>([](ZRHTTPRequest *) {})
                                        << "Accept-Encoding" << "gzip";
    QTest::newRow("no compressed answers") << std::function<void(ZRHTTPRequest *)>([](ZRHTTPRequest *request) {
        request->setAllowCompressedResponse(false);
    }) << "Accept-Encoding" << QString();
    // A 1000-byte partial file makes the request ask for the rest, starting at the first byte that
    // is missing, so "bytes=1000-". Both rows write to the same path in the system temp folder.
    QTest::newRow("resume from a partial file")
        << std::function<void(ZRHTTPRequest *)>([](ZRHTTPRequest *request) {
               const QString partial = QDir::temp().filePath("zr-partial-download");
               writeFile(partial, QByteArray(1000, 'p'));
               request->setAllowResumeForFileDownloads(true);
               request->setDownloadDestinationPath(QDir::temp().filePath("zr-download"));
               request->setTemporaryFileDownloadPath(partial);
           })
        << "Range" << "bytes=1000-";
    // The same partial file gives no Range header unless resume has been allowed.
    QTest::newRow("no resume without permission")
        << std::function<void(ZRHTTPRequest *)>([](ZRHTTPRequest *request) {
               const QString partial = QDir::temp().filePath("zr-partial-download");
               writeFile(partial, QByteArray(1000, 'p'));
               request->setDownloadDestinationPath(QDir::temp().filePath("zr-download"));
               request->setTemporaryFileDownloadPath(partial);
           })
        << "Range" << QString();
}

void TestZRHTTPRequest::headers()
{
    QFETCH(std::function<void(ZRHTTPRequest *)>, prepare);
    QFETCH(QString, header);
    QFETCH(QString, value);

    ZRHTTPRequest request(QUrl("http://127.0.0.1:9/headers"));
    // The row's setup must run before the headers are built, because building them reads the
    // fields that the setup changed.
    prepare(&request);
    request.buildRequestHeaders();
    QCOMPARE(request.requestHeaders().value(header).toString(), value);
    QVERIFY(request.error().isNull());
}

void TestZRHTTPRequest::defaultUserAgentNamesProductAndSystem()
{
    const QString agent = ZRHTTPRequest::defaultUserAgentString();
    ZRHTTPRequest request(Somewhere);
    request.buildRequestHeaders();
    // A tree without the bundle's property list has no product name, so no user agent.
    if (!QFile::exists(ZrCommonInterface::getAppInfoFile())) {
        QVERIFY(agent.isNull());
        QVERIFY(!request.requestHeaders().contains("User-Agent"));
        return;
    }
    struct utsname names;
    QCOMPARE(::uname(&names), 0);
    // Runs of non-digits split the kernel release, so "6.5.0-21-generic" gives 6, 5, 0. A release
    // with only two numbers gets "0" as its third.
    const QStringList release = QString::fromLatin1(names.release).split(QRegularExpression("[^0-9]+"));
    const QString system =
        QString("Linux %1.%2.%3").arg(release.value(0), release.value(1), release.value(2, "0"));
    QVERIFY2(agent.startsWith("ZRPlayer"), qPrintable(agent));
    // The tail holds the system name and the system locale name, both computed here the same way
    // the user agent is expected to compute them.
    QVERIFY2(agent.endsWith(QString(" (X11; %1; %2)").arg(system, QLocale::system().name())), qPrintable(agent));
    // The product name may be followed by one version token, which may itself be followed by an "
    // rv:" token, and then by the system part in parentheses.
    QVERIFY2(QRegularExpression("^ZRPlayer( [^ ]+( rv:[^ ]+)?)? \\(").match(agent).hasMatch(), qPrintable(agent));
    QCOMPARE(request.requestHeaders().value("User-Agent").toString(), agent);
}

void TestZRHTTPRequest::derivedRequestsCopyTheirFields()
{
    RequestRecorder delegate;
    ZRHTTPRequest source(Somewhere);
    source.setDelegate(&delegate);
    source.setRequestMethod("PUT");
    source.appendPostData("body");
    source.addRequestHeader("X-Test", "1");
    source.setRequestCookies({QNetworkCookie("k", "v")});
    source.setUseKeychainPersistence(true);
    source.setUseSessionPersistence(false);
    source.setUseCookiePersistence(false);
    source.setAllowCompressedResponse(false);
    source.setUsername("joe");
    source.setPassword("secret");
    source.setDomain("DOM");
    source.setProxyHost("proxy.example");
    source.setProxyPort(3128);
    source.setProxyUsername("pu");
    source.setTimeOutSeconds(3);
    source.setUseHTTPVersionOne(true);
    source.setValidatesSecureCertificate(false);
    source.setNumberOfTimesToRetryOnTimeout(2);
    source.setShouldUseRFC2616RedirectBehaviour(true);
    source.setPersistentConnectionTimeoutSeconds(15);
    source.setUserInfo({{"reqid", "r1"}});
    source.setTag(42);
    source.setDownloadDestinationPath("/tmp/destination");
    source.setDefaultResponseEncoding(106);
    source.setAuthenticationScheme("Basic");

    // A HEAD request keeps the connection, authentication, proxy and timeout settings and points
    // back at its source through mainRequest.
    const QSharedPointer<ZRHTTPRequest> head = source.HEADRequest();
    QCOMPARE(head->mainRequest(), &source);
    QCOMPARE(head->requestMethod(), QString("HEAD"));
    QCOMPARE(head->url(), Somewhere);
    QCOMPARE(head->requestHeaders().value("X-Test").toString(), QString("1"));
    QCOMPARE(head->requestCookies().size(), 1);
    QVERIFY(head->useKeychainPersistence() && !head->useSessionPersistence() && !head->useCookiePersistence());
    QVERIFY(!head->allowCompressedResponse());
    QCOMPARE(head->username() + head->password() + head->domain(), QString("joesecretDOM"));
    QCOMPARE(head->proxyHost(), QString("proxy.example"));
    QCOMPARE(head->proxyPort(), 3128);
    QCOMPARE(head->proxyUsername(), QString("pu"));
    QCOMPARE(head->timeOutSeconds(), 3.0);
    QVERIFY(head->useHTTPVersionOne() && !head->validatesSecureCertificate());
    QCOMPARE(head->numberOfTimesToRetryOnTimeout(), 2);
    QVERIFY(head->shouldUseRFC2616RedirectBehaviour());
    QCOMPARE(head->persistentConnectionTimeoutSeconds(), 15.0);
    // Not among a HEAD request's fields.
    QVERIFY(head->postBody().isEmpty());
    QCOMPARE(head->delegate(), nullptr);
    QVERIFY(head->userInfo().isEmpty());

    // A full copy carries everything, including the delegate, body, userInfo and tag, but it is
    // not linked to the source.
    const QSharedPointer<ZRHTTPRequest> copy = source.copyWithZone();
    QCOMPARE(copy->mainRequest(), nullptr);
    QCOMPARE(copy->delegate(), &delegate);
    QCOMPARE(copy->requestMethod(), QString("PUT"));
    QCOMPARE(copy->postBody(), QByteArray("body"));
    QCOMPARE(copy->requestHeaders().value("X-Test").toString(), QString("1"));
    QCOMPARE(copy->username() + copy->password() + copy->domain(), QString("joesecretDOM"));
    QCOMPARE(copy->proxyHost(), QString("proxy.example"));
    QCOMPARE(copy->userInfo().value("reqid").toString(), QString("r1"));
    QCOMPARE(copy->tag(), qint64(42));
    QCOMPARE(copy->downloadDestinationPath(), QString("/tmp/destination"));
    QCOMPARE(copy->defaultResponseEncoding(), 106);
    QCOMPARE(copy->authenticationScheme(), QString("Basic"));
    QCOMPARE(copy->timeOutSeconds(), 3.0);
    QVERIFY(copy->useHTTPVersionOne() && !copy->validatesSecureCertificate());
}

void TestZRHTTPRequest::nilURLFailsOnceOnTheMainThread()
{
    QStringList log;
    RequestRecorder delegate("delegate", &log);
    RequestRecorder queue("queue", &log);
    QSharedPointer<ZRHTTPRequest> request = ZRHTTPRequest::requestWithURL(QUrl());
    request->setDelegate(&delegate);
    request->setQueue(&queue);
    bool blockOffMain = false;
    // The block records which thread it ran on, so the test can check afterwards that it ran on
    // the main thread.
    request->setFailedBlock([&log, &blockOffMain] {
        blockOffMain = QThread::currentThread() != QCoreApplication::instance()->thread();
        log << "block:failed";
    });
    request->startAsynchronous();

    // The three reports arrive asynchronously. Waiting until there are three fixes the order
    // checked next: delegate, then block, then queue.
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 3, 30000);
    QCOMPARE(log, (QStringList{"delegate:failed", "block:failed", "queue:failed"}));
    QVERIFY(!delegate.offMainThread && !queue.offMainThread && !blockOffMain);
    QCOMPARE(delegate.errors.value(0).code(), 5);
    QCOMPARE(delegate.errors.value(0).localizedDescription(), QString("Unable to create request (bad url?)"));
    // Being finished may trail the reports, so it is polled separately.
    QTRY_VERIFY_WITH_TIMEOUT(request->isFinished(), 30000);
    waitForNetworkThread();
    // After waitForNetworkThread has drained the network thread, the count must still be three,
    // which means the failure was not reported twice.
    QCOMPARE(log.size(), 3);

    // Synchronously the same failure comes on the calling (main) thread before the call returns.
    QStringList syncLog;
    RequestRecorder syncDelegate("sync", &syncLog);
    ZRHTTPRequest synchronous{QUrl()};
    synchronous.setDelegate(&syncDelegate);
    // When started synchronously, the same bad-URL failure is delivered before the call returns,
    // and it is delivered once.
    synchronous.startSynchronous();
    QCOMPARE(syncLog, QStringList{"sync:failed"});
    QCOMPARE(synchronous.error().code(), 5);
    QVERIFY(synchronous.isFinished());
}

void TestZRHTTPRequest::cancelReportsOnce()
{
    RequestRecorder delegate("delegate");
    QSharedPointer<ZRHTTPRequest> request = ZRHTTPRequest::requestWithURL(Somewhere);
    request->setDelegate(&delegate);
    request->cancel();
    // Cancelling reports a failure with code 4 even though the request was never started.
    QTRY_COMPARE_WITH_TIMEOUT(delegate.count("failed"), 1, 30000);
    QCOMPARE(delegate.errors.value(0).code(), 4);
    QCOMPARE(delegate.errors.value(0).localizedDescription(), QString("The request was cancelled"));
    QTRY_VERIFY_WITH_TIMEOUT(request->isCancelled(), 30000);

    request->cancel();
    // Once the request is cancelled, a second cancel or an explicit failure neither adds a report
    // nor replaces the error, which stays at code 4.
    request->failWithError(ZrError("ZRHTTPRequestErrorDomain", 1, "A connection failure occurred"));
    waitForNetworkThread();
    QCOMPARE(delegate.count("failed"), 1);
    QCOMPARE(request->error().code(), 4);

    // A cancelled request that is started afterwards only finishes.
    request->startAsynchronous();
    QTRY_VERIFY_WITH_TIMEOUT(request->isFinished(), 30000);
    waitForNetworkThread();
    QCOMPARE(delegate.count("failed"), 1);
}

void TestZRHTTPRequest::clearDelegatesAndCancelReportsNothing()
{
    RequestRecorder delegate("delegate");
    RequestRecorder queue("queue");
    bool blockCalled = false;
    QSharedPointer<ZRHTTPRequest> request = ZRHTTPRequest::requestWithURL(Somewhere);
    request->setDelegate(&delegate);
    request->setQueue(&queue);
    request->setFailedBlock([&blockCalled] { blockCalled = true; });
    // This clears the delegate, queue and block before cancelling, so the cancellation sets the
    // error but has nobody to report to.
    request->clearDelegatesAndCancel();
    QTRY_VERIFY_WITH_TIMEOUT(request->isCancelled(), 30000);
    waitForNetworkThread();
    QVERIFY(delegate.ownLog.isEmpty() && queue.ownLog.isEmpty());
    QVERIFY(!blockCalled);
    QCOMPARE(request->delegate(), nullptr);
    QCOMPARE(request->error().code(), 4);
}

void TestZRHTTPRequest::exceptionBecomesCodeTen()
{
    RequestRecorder delegate("delegate");
    ThrowingRequest request(Somewhere);
    request.setDelegate(&delegate);
    request.startSynchronous();
    const ZrError error = request.error();
    QCOMPARE(error.code(), 10);
    QCOMPARE(error.localizedDescription(), QString("std::runtime_error"));
    QCOMPARE(error.localizedFailureReason(), QString("the body is out of reach"));
    QCOMPARE(error.underlyingError().code(), 10);
    QCOMPARE(delegate.count("failed"), 1);
    // The request counts as complete and finished after the exception, the same as after any other
    // failure.
    QVERIFY(request.complete() && request.isFinished());
}

void TestZRHTTPRequest::synchronousOnAWorkerReturnsWhenComplete()
{
    RequestRecorder delegate("delegate");
    QSharedPointer<ZRHTTPRequest> request = ZRHTTPRequest::requestWithURL(Somewhere);
    request->setDelegate(&delegate);
    bool completeOnReturn = false;
    // The lambda captures the shared pointer by value, which keeps the request alive for as long
    // as the worker thread uses it.
    QScopedPointer<QThread> worker(QThread::create([request, &completeOnReturn] {
        request->startSynchronous();
        // Records whether the request was complete at the moment startSynchronous returned on the
        // worker.
        completeOnReturn = request->complete();
    }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QVERIFY(completeOnReturn);
    QVERIFY(!request->isExecuting());
    QVERIFY(!request->error().isNull());
    // The report was queued to the main thread, which runs it now.
    QTRY_COMPARE_WITH_TIMEOUT(delegate.count("failed"), 1, 30000);
    QVERIFY(!delegate.offMainThread);
}

void TestZRHTTPRequest::throttlingWakesAfterOveruse()
{
    // These counters are class-wide. The test opens a window, counts 3000 bytes against a limit of
    // 1000 per second, and takes a measurement.
    ZRHTTPRequest::setMaxBandwidthPerSecond(1000);
    ZRHTTPRequest::recordBandwidthUsage();
    ZRHTTPRequest::incrementBandwidthUsedInLastSecond(3000);
    ZRHTTPRequest::measureBandwidthUsage();
    // With 3000 bytes counted against 1000 per second, wake-up is set 2 seconds after the
    // measurement date.
    QCOMPARE(ZRHTTPRequest::throttleWakeUpTime(), ZRHTTPRequest::bandwidthMeasurementDate().addSecs(2));
    QVERIFY(ZRHTTPRequest::isBandwidthThrottled());
    // A limit of 0 turns throttling off. Setting it also puts the shared state back for later
    // tests.
    ZRHTTPRequest::setMaxBandwidthPerSecond(0);
    QVERIFY(!ZRHTTPRequest::isBandwidthThrottled());
}

void TestZRHTTPRequest::uploadReadLengthFollowsTheAllowance()
{
    ZRHTTPRequest::setMaxBandwidthPerSecond(40);
    ZRHTTPRequest::recordBandwidthUsage();
    ZRHTTPRequest::incrementBandwidthUsedInLastSecond(35);
    // A limit of 40 with 35 already used leaves 5 bytes that may still be read in this window.
    QCOMPARE(ZRHTTPRequest::maxUploadReadLength(), 5ul);
    ZRHTTPRequest::incrementBandwidthUsedInLastSecond(5);
    // Once all 40 are used the allowance is 0, and wake-up is set to the measurement date itself.
    QCOMPARE(ZRHTTPRequest::maxUploadReadLength(), 0ul);
    QCOMPARE(ZRHTTPRequest::throttleWakeUpTime(), ZRHTTPRequest::bandwidthMeasurementDate());

    // A fresh window allows a quarter of the maximum.
    ZRHTTPRequest::recordBandwidthUsage();
    // Reopening the window allows 40 / 4 = 10 bytes.
    QCOMPARE(ZRHTTPRequest::maxUploadReadLength(), 10ul);
    ZRHTTPRequest::setMaxBandwidthPerSecond(0);
}

void TestZRHTTPRequest::averageDropsAfterAnIdleWindow()
{
    ZRHTTPRequest::recordBandwidthUsage();
    ZRHTTPRequest::recordBandwidthUsage();
    ZRHTTPRequest::incrementBandwidthUsedInLastSecond(1000);
    // This closes a window that holds 1000 bytes, which gives a positive average.
    ZRHTTPRequest::recordBandwidthUsage();
    QVERIFY(ZRHTTPRequest::averageBandwidthUsedPerSecond() > 0);
    // The next window closes with no bytes used, and the average falls to 0.
    ZRHTTPRequest::recordBandwidthUsage();
    QCOMPARE(ZRHTTPRequest::averageBandwidthUsedPerSecond(), 0ul);
}

void TestZRHTTPRequest::progressDelegateGetsMaxValue()
{
    RequestRecorder upload("upload");
    RequestRecorder download("download");
    ZRHTTPRequest request(Somewhere);
    request.setUploadProgressDelegate(&upload);
    request.setDownloadProgressDelegate(&download);
    // Setting a progress delegate immediately sends it a maximum of 1.0, on the calling thread.
    QCOMPARE(upload.ownLog, QStringList{"upload:maxValue"});
    QCOMPARE(download.ownLog, QStringList{"download:maxValue"});
    QCOMPARE(upload.values, QList<double>{1.0});
    QCOMPARE(request.uploadProgressDelegate(), &upload);
}

void TestZRHTTPRequest::clearedDelegateGetsNothing()
{
    RequestRecorder download("download");
    QSharedPointer<ZRHTTPRequest> request = ZRHTTPRequest::requestWithURL(Somewhere);
    request->setDownloadProgressDelegate(&download);
    // Drops the maxValue entry that setting the delegate produced, so the check below only sees
    // reports about the size.
    download.ownLog.clear();
    qint64 blockAmount = 0;
    request->setDownloadSizeIncrementedBlock([&blockAmount](qint64 size) { blockAmount = size; });

    QScopedPointer<QThread> worker(QThread::create([request] {
        // The increment of 5 is made while the delegate and block are still set. Its report is
        // posted to the main thread, not delivered here.
        request->incrementDownloadSizeBy(5);
        request->setDownloadProgressDelegate(nullptr);
        request->setDownloadSizeIncrementedBlock(nullptr);
        request->incrementDownloadSizeBy(6);
    }));
    worker->start();
    QVERIFY(worker->wait(60000));
    // Delivers the posted reports. Nothing arrives even for the 5, so delivery goes by the
    // delegate and block that are set when the main thread handles the report.
    QCoreApplication::processEvents();
    waitForNetworkThread();
    QVERIFY(download.ownLog.isEmpty());
    QCOMPARE(blockAmount, qint64(0));
}

void TestZRHTTPRequest::reportsArriveInOrder()
{
    QStringList log;
    RequestRecorder queue("queue", &log);
    RequestRecorder upload("upload", &log);
    QSharedPointer<ZRHTTPRequest> request = ZRHTTPRequest::requestWithURL(Somewhere);
    request->setQueue(&queue);
    request->setUploadProgressDelegate(&upload);
    // Clears the upload:maxValue entry that setting the upload delegate produced.
    log.clear();
    QList<qint64> blockSizes;
    request->setUploadSizeIncrementedBlock([&blockSizes](qint64 size) { blockSizes << size; });

    QScopedPointer<QThread> worker(QThread::create([request] {
        for (int i = 1; i <= 20; ++i) {
            request->incrementUploadSizeBy(i);
            // Negative download increments still report to the queue. No download delegate is set,
            // so only the queue logs them.
            request->incrementDownloadSizeBy(-i);
        }
    }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(blockSizes.size(), 20, 30000);
    QStringList expected;
    for (int i = 1; i <= 20; ++i)
        expected << "queue:uploadSize" << "upload:uploadSize" << "queue:downloadSize";
    QCOMPARE(log, expected);
    QCOMPARE(blockSizes.last(), qint64(20));
    QCOMPARE(upload.amounts.size(), 20);
    QVERIFY(!queue.offMainThread && !upload.offMainThread);
}

void TestZRHTTPRequest::emptyTotalIsNoProgress()
{
    RequestRecorder indicator("indicator");
    // A total of 0 is reported as 0 instead of dividing by zero. A total of 4 with 1 done gives
    // 0.25.
    ZRHTTPRequest::updateProgressIndicator(&indicator, 0, 0);
    ZRHTTPRequest::updateProgressIndicator(&indicator, 1, 4);
    QCOMPARE(indicator.values, (QList<double>{0.0, 0.25}));
}

void TestZRHTTPRequest::rfc1123Dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("date");
    QTest::newRow("full") << "Sun, 06 Nov 1994 08:49:37 GMT" << QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // The weekday is optional.
    QTest::newRow("no weekday") << "06 Nov 1994 08:49:37 GMT" << QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // Seconds are optional, and 0 is taken when they are left out.
    QTest::newRow("no seconds") << "Sun, 06 Nov 1994 08:49 GMT" << QDateTime(QDate(1994, 11, 6), QTime(8, 49), Qt::UTC);
    // A numeric offset is converted to UTC, so 10:49:37 at +0200 becomes 08:49:37 UTC.
    QTest::newRow("offset") << "Sun, 06 Nov 1994 10:49:37 +0200" << QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // Text that cannot be parsed gives an invalid, default-built QDateTime.
    QTest::newRow("nonsense") << "yesterday" << QDateTime();
}

void TestZRHTTPRequest::rfc1123Dates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, date);
    QCOMPARE(ZRHTTPRequest::dateFromRFC1123String(text), date);
}

void TestZRHTTPRequest::expiryDates()
{
    ZRHTTPRequest request(Somewhere);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The max-age directive is found without regard to case among other directives, and 60 means
    // 60 seconds from now.
    request.setResponseHeaders({{"Cache-Control", "public, Max-Age=60"}});
    const QDateTime fromAge = ZRHTTPRequest::expiryDateForRequest(&request, 0);
    // The result is bounded by the current time read before the call and after it, each plus 60
    // seconds.
    QVERIFY(fromAge >= before.addSecs(60) && fromAge <= QDateTime::currentDateTimeUtc().addSecs(60));
    request.setResponseHeaders({{"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"}});
    // An Expires header is returned as it is, even though the date is in the past.
    QCOMPARE(ZRHTTPRequest::expiryDateForRequest(&request, 0),
             QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    // An explicit 30-second argument takes precedence over that past Expires date.
    QVERIFY(ZRHTTPRequest::expiryDateForRequest(&request, 30) >= before.addSecs(30));
    request.setResponseHeaders(QVariantMap());
    // With no headers and no argument there is no expiry, so the date is invalid.
    QVERIFY(!ZRHTTPRequest::expiryDateForRequest(&request, 0).isValid());
}

// Creates a QCoreApplication without a GUI. The main thread's event loop is what the cross-thread
// reports depend on.
QTEST_GUILESS_MAIN(TestZRHTTPRequest)
#include "tst_zrhttprequest.moc"
