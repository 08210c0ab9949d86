/*
 * Declares ZRHTTPRequest, an operation that carries out one HTTP exchange, and two macros that
 * generate its getter and setter pairs. Its state is split by thread. The ZR_ATOMIC_PROPERTY
 * fields, the callback blocks (copied out through currentBlock) and the response headers built on
 * demand are read and written under m_propertyLock. The ZR_PLAIN_PROPERTY fields have no lock and
 * belong to the thread driving the exchange. Cancellation has its own atomic flag and recursive
 * mutex, and the temporary body pieces have a mutex of their own. Requests are handed out as
 * QSharedPointer by the factories, and reports reach the delegate, the queue, the progress
 * indicators and the blocks through the private report helpers.
 */
#ifndef ZRHTTPREQUEST_H
#define ZRHTTPREQUEST_H

#include "support/zrerror.h"
#include "support/zrhttprequesterror.h"
#include "support/zroperation.h"
#include "support/zrsegmentedbody.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QNetworkCookie>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// Forward declarations keep these headers out of every includer. The types are only named here
// through pointers and smart pointers, so the members that use them must be defined where the full
// types are visible.
class QFile;
class QThread;
class ZrHttpStream;
class ZRCacheDelegate;
class ZRDataDecompressor;
class ZRInputStream;
class ZrHttpAuthentication;
class ZrHttpMessage;
class ZrOperationQueue;
class ZrRunLoop;

// Defined once elsewhere; extern gives one shared instance rather than a copy in each translation
// unit.
extern const char *const ZRHTTPRequestVersion;
extern const unsigned long ZRWWANBandwidthThrottleAmount;

using ZRCookieList = QList<QNetworkCookie>;
using ZRCertificateList = QList<QSslCertificate>;

// A property guarded by the request's property lock.
#define ZR_ATOMIC_PROPERTY(Type, name, setter)                                                                   \
public:                                                                                                          \
    Type name() const                                                                                            \
    {                                                                                                            \
        QMutexLocker locker(&m_propertyLock);                                                                    \
        return m_##name;                                                                                         \
    }                                                                                                            \
    void setter(const Type &value)                                                                               \
    {                                                                                                            \
        QMutexLocker locker(&m_propertyLock);                                                                    \
        m_##name = value;                                                                                        \
    }                                                                                                            \
                                                                                                                 \
private:                                                                                                         \
    Type m_##name = Type();

// A property used by the driving thread only.
#define ZR_PLAIN_PROPERTY(Type, name, setter)                                                                    \
public:                                                                                                          \
    Type name() const { return m_##name; }                                                                       \
    void setter(const Type &value) { m_##name = value; }                                                         \
                                                                                                                 \
private:                                                                                                         \
    Type m_##name = Type();

// One HTTP exchange with its redirects, authentication and retries. Runs synchronously
// on the calling thread, or as an operation on the library's network thread, and reports
// to a delegate, a queue and blocks on the main thread.
class ZRHTTPRequest : public ZrOperation
{
    Q_OBJECT
public slots:
    // The script download's finish and failure, on the driving thread.
    void finishedDownloadingPACFile(ZRHTTPRequest *theRequest);

public:
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const QVariantMap &headers)>;
    using ProgressBlock = std::function<void(qint64 size, quint64 total)>;
    using SizeBlock = std::function<void(qint64 size)>;
    using DataBlock = std::function<void(const QByteArray &data)>;
    // A record of the persistent-connection pool.
    struct ConnectionRecord;

    // Explicit, so a QUrl never turns into a request by implicit conversion.
    explicit ZRHTTPRequest(const QUrl &newURL);
    // Declared here and defined out of line because the unique_ptr members hold QFile and
    // ZRInputStream, which are only forward-declared here, and their deleters need the complete
    // types.
    ~ZRHTTPRequest() override;

    // A factory giving shared ownership, the same handle type that copyWithZone, HEADRequest and
    // the script request use.
    static QSharedPointer<ZRHTTPRequest> requestWithURL(const QUrl &newURL);
    // Like the one-argument factory, but also naming a download cache and a cache policy; the
    // policy defaults to 0.
    static QSharedPointer<ZRHTTPRequest> requestWithURL(const QUrl &newURL, ZRCacheDelegate *cache, int policy = 0);

    // Starting and cancelling.
    void startSynchronous();
    void startAsynchronous();
    void start() override;
    void main() override;
    // Always true, whatever the request's state.
    bool isConcurrent() const override { return true; }
    // Executing is not stored separately: it is the inProgress property, so each query takes
    // m_propertyLock.
    bool isExecuting() const override { return inProgress(); }
    bool isCancelled() const override;
    // Overrides the operation's cancel. The private cancelOnRequestThread and
    // performOnRequestThread exist to move such work onto the request's own thread.
    void cancel() override;
    void clearDelegatesAndCancel();
    // The stored error is a ZR_ATOMIC_PROPERTY, read back through error() under m_propertyLock.
    void failWithError(const ZrError &theError);
    void markAsFinished();

    // Results.
    // The answer's header fields (names canonical, repeated fields joined), made from the received
    // header when first asked for.
    QVariantMap responseHeaders() const;
    // Replaces the map outright. Both the map and the header it would be built from sit under
    // m_propertyLock.
    void setResponseHeaders(const QVariantMap &headers);
    QByteArray responseData() const;
    QString responseString() const;
    // The id of the pooled connection record the request used; 0 before it had one.
    quint64 connectionID() const;
    bool isResponseCompressed() const;

    // Continues a redirect that the delegate was asked to confirm.
    void redirectToURL(const QUrl &newURL);

    // Authentication. Credentials dictionaries use ZrHttpAuthentication's keys.
    void applyAuthorizationHeader();
    void addBasicAuthenticationHeader(const QString &theUsername, const QString &thePassword);
    // Each credential method comes in a request form and a proxy form. The private overloads
    // further down take the same choice as a forProxy flag.
    QVariantMap findCredentials();
    QVariantMap findProxyCredentials();
    // Both return a bool that tells whether the given dictionary was applied.
    bool applyCredentials(const QVariantMap &newCredentials);
    bool applyProxyCredentials(const QVariantMap &newCredentials);
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyProxyCredentialsAndResume();
    bool willAskDelegateForCredentials();
    bool willAskDelegateForProxyCredentials();
    // Sends the delegate (or the queue) its authentication-needed call on the main thread, or
    // runs the matching block.
    void askDelegateForCredentials();
    void askDelegateForProxyCredentials();
    // Always false, as is the proxy form: no dialog is ever shown from here.
    bool showAuthenticationDialog() { return false; }
    bool showProxyAuthenticationDialog() { return false; }
    // Called by the delegate once it has set credentials, or to give up.
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();
    // The static saveCredentials overloads take the host or proxy, port and realm that credentials
    // are filed under.
    void saveCredentialsToKeychain(const QVariantMap &newCredentials);
    void saveProxyCredentialsToKeychain(const QVariantMap &newCredentials);
    QVariantMap findSessionAuthenticationCredentials();
    QVariantMap findSessionProxyAuthenticationCredentials();

    // Proxies.
    bool configureProxies();
    // fetchPACFile, timeOutPACRead and runPACScript, together with the private readPACFile,
    // finishPACRead, closePACFile and cancelPACLoad, handle a proxy auto-config script. The
    // download is another ZRHTTPRequest held in m_PACFileRequest, and its end comes back through
    // the finishedDownloadingPACFile slot.
    void fetchPACFile();
    void timeOutPACRead();
    void runPACScript(const QString &script);

    // Body and headers.
    void addRequestHeader(const QString &header, const QString &value);
    void setupPostBody();
    // When the request's own temporary body is in use, appended bytes and files become segments in
    // m_bodySegments rather than being written at once.
    void appendPostData(const QByteArray &data);
    void appendPostDataFromFile(const QString &file);
    // Virtual, so a subclass can build a different body.
    virtual void buildPostBody();
    void buildRequestHeaders();
    void applyCookieHeader();
    void updatePartialDownloadSize();
    // Returns a new shared request rather than changing this one.
    QSharedPointer<ZRHTTPRequest> HEADRequest();
    // Virtual and paired with newRequestOfSameClass, so a copy made by a subclass keeps the
    // subclass's type.
    virtual QSharedPointer<ZRHTTPRequest> copyWithZone();

    // Properties with behaviour of their own.
    QUrl url() const;
    // url, requestMethod and the four report targets are fields with hand-written accessors, not
    // macro properties.
    void setURL(const QUrl &newURL);
    QString requestMethod() const;
    void setRequestMethod(const QString &newRequestMethod);
    // The report targets are stored as QPointer, so each one reads as null once its object is
    // destroyed.
    QObject *delegate() const;
    void setDelegate(QObject *newDelegate);
    QObject *queue() const;
    void setQueue(QObject *newQueue);
    QObject *uploadProgressDelegate() const;
    void setUploadProgressDelegate(QObject *newDelegate);
    QObject *downloadProgressDelegate() const;
    void setDownloadProgressDelegate(QObject *newDelegate);
    // A non-owning link to another request, which reads as null once that request is gone.
    ZRHTTPRequest *mainRequest() const;
    void setMainRequest(ZRHTTPRequest *request);
    // The cache is also held through QPointer, which requires ZRCacheDelegate to be a QObject.
    ZRCacheDelegate *downloadCache() const;
    void setDownloadCache(ZRCacheDelegate *cache);
    // Returns a pointer to the recursive lock, so outside code can hold it across several calls.
    // Because it is recursive, a thread holding it can take it again inside the request's own
    // methods.
    QRecursiveMutex *cancelledLock() { return &m_cancelledLock; }
    // The status timer's id on the driving thread's loop; 0 while none runs.
    int statusTimer() const { return m_statusTimer; }
    // The client's certificate and key (for example from PKCS#12).
    void setClientCertificateIdentity(const QSslCertificate &certificate, const QSslKey &key);
    // Both are read from the single identity object that setClientCertificateIdentity stores, so a
    // certificate and key set together are kept together.
    QSslCertificate clientCertificate() const;
    QSslKey clientKey() const;

    // Blocks, each copied when set; the last copy is released on the main thread.
    void setStartedBlock(const Block &block);
    void setHeadersReceivedBlock(const HeadersBlock &block);
    void setCompletionBlock(const Block &block);
    void setFailedBlock(const Block &block);
    // Progress blocks get a signed step or size and an unsigned total.
    void setBytesReceivedBlock(const ProgressBlock &block);
    void setBytesSentBlock(const ProgressBlock &block);
    void setDownloadSizeIncrementedBlock(const SizeBlock &block);
    void setUploadSizeIncrementedBlock(const SizeBlock &block);
    void setDataReceivedBlock(const DataBlock &block);
    void setAuthenticationNeededBlock(const Block &block);
    void setProxyAuthenticationNeededBlock(const Block &block);
    void setRequestRedirectedBlock(const Block &block);

    // Throttling and progress.
    void performThrottling();
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    // The increments take signed lengths, matching SizeBlock's qint64.
    void incrementDownloadSizeBy(qint64 length);
    void incrementUploadSizeBy(qint64 length);
    void removeUploadProgressSoFar();

    // Class-wide.
    static ZrOperationQueue *sharedQueue();
    static QThread *threadForRequest(ZRHTTPRequest *request);
    // A process-wide default, in seconds, as a double.
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double newTimeOutSeconds);
    static ZRCacheDelegate *defaultCache();
    static void setDefaultCache(ZRCacheDelegate *cache);
    // Session cookies and the session credential stores are class-wide and shared by every request
    // in the process.
    static ZRCookieList sessionCookies();
    static void setSessionCookies(const ZRCookieList &newSessionCookies);
    static void addSessionCookie(const QNetworkCookie &newCookie);
    static void clearSession();
    static QString defaultUserAgentString();
    static void setDefaultUserAgentString(const QString &agent);
    static QString mimeTypeForFileAtPath(const QString &path);

    // Session and persistent credential stores.
    static QList<QVariantMap> sessionCredentialsStore();
    static QList<QVariantMap> sessionProxyCredentialsStore();
    static void storeAuthenticationCredentialsInSessionStore(const QVariantMap &storedCredentials);
    static void storeProxyAuthenticationCredentialsInSessionStore(const QVariantMap &storedCredentials);
    static void removeAuthenticationCredentialsFromSessionStore(const QVariantMap &credentials);
    static void removeProxyAuthenticationCredentialsFromSessionStore(const QVariantMap &credentials);
    // The two overloads differ only in their arguments: the host form takes a protocol and a
    // realm, the proxy form only a realm.
    static bool saveCredentials(const QVariantMap &credentials, const QString &host, int port, const QString &protocol,
                                const QString &realm);
    static bool saveCredentials(const QVariantMap &credentials, const QString &proxyHost, int proxyPort,
                                const QString &realm);
    static QVariantMap savedCredentialsForHost(const QString &host, int port, const QString &protocol,
                                               const QString &realm);
    // Unlike saving and removing for a proxy, the proxy lookup also takes a protocol.
    static QVariantMap savedCredentialsForProxy(const QString &proxyHost, int proxyPort, const QString &protocol,
                                                const QString &realm);
    static void removeCredentialsForHost(const QString &host, int port, const QString &protocol, const QString &realm);
    static void removeCredentialsForProxy(const QString &proxyHost, int proxyPort, const QString &realm);
    // Encodes raw bytes as base64 text.
    static QString base64forData(const QByteArray &data);

    // Bandwidth limits are class-wide and counted as an unsigned long number of bytes per second,
    // so one limit covers all requests.
    static unsigned long maxBandwidthPerSecond();
    static void setMaxBandwidthPerSecond(unsigned long bytes);
    static bool isBandwidthThrottled();
    static void incrementBandwidthUsedInLastSecond(unsigned long bytes);
    static void measureBandwidthUsage();
    static void recordBandwidthUsage();
    static unsigned long averageBandwidthUsedPerSecond();
    static unsigned long maxUploadReadLength();
    // The end of the current measuring window and the time throttled streams wake up.
    static QDateTime bandwidthMeasurementDate();
    static QDateTime throttleWakeUpTime();
    // Takes unsigned progress and total values; sendMaxValue sits beside it for the full state.
    static void updateProgressIndicator(QObject *indicator, quint64 progress, quint64 total);
    // Calls an indicator's selector with a value on the main thread, if it still answers then.
    static void performSelector(const QByteArray &selector, QObject *target, double value);

    // Connections and responses. The running-request counter also drives the activity
    // indicator's calls, though there is no indicator to show here.
    static bool isNetworkInUse();
    static void setShouldUpdateNetworkActivityIndicator(bool shouldUpdate);
    static void showNetworkActivityIndicator() {}
    static void hideNetworkActivityIndicator() {}
    static void hideNetworkActivityIndicatorAfterDelay();
    static void hideNetworkActivityIndicatorIfNeeeded();
    // Class-wide; the pooled connection records are the ConnectionRecord type that
    // m_connectionInfo points to.
    static void expirePersistentConnections();
    // Reports a failure twice: through the bool result and through the ZrError pointer.
    static bool removeFileAtPath(const QString &path, ZrError *error);
    static QDateTime expiryDateForRequest(ZRHTTPRequest *request, double maxAge);
    // Parses the HTTP date format named by RFC 1123 into a QDateTime.
    static QDateTime dateFromRFC1123String(const QString &string);
    // Fills the MIME type and, when the value names a known charset, the encoding (a MIB number).
    static void parseMimeType(QString *mimeType, int *stringEncoding, const QString &contentType);

protected:
    // A new request of this request's class, for copies.
    virtual QSharedPointer<ZRHTTPRequest> newRequestOfSameClass(const QUrl &newURL) const;
    // The deleter of shared requests: the last reference may go on any thread, the
    // object goes on the main thread, never inside one of its own calls.
    static void deleteOnMainThread(ZRHTTPRequest *request);

private:
    // Names one of the four QPointer report targets; reportTarget maps each value to its field.
    enum class ReportTarget { Delegate, Queue, UploadProgress, DownloadProgress };

    void cancelOnRequestThread();
    // Takes the work as a function, so any call can be sent onto the request's thread.
    void performOnRequestThread(const std::function<void()> &function);
    QString temporaryFilePath() const;
    // The body file's path, without writing a body kept in pieces.
    QString bodyFilePath() const;
    // The write stream is the unique_ptr<QFile> m_postBodyWriteStream, which the request owns;
    // resetting it deletes the QFile, and that closes the file.
    bool openPostBodyWriteStream();
    // The segment helpers work on m_bodySegments, which is guarded by m_bodySegmentsLock and not
    // by the property lock.
    bool appendBodySegment(const ZrSegmentedBody::Segment &segment);
    bool bodySegments(ZrSegmentedBody::Segments *segments) const;
    // Returns a ZrError rather than a bool, so the caller can keep the cause.
    ZrError writeBodySegmentsToFile();
    void dropBodySegments();

    // Connection and stream driving.
    void startRequest();
    void scheduleReadStream();
    void unscheduleReadStream();
    void destroyReadStream();
    void startStatusTimer();
    void stopStatusTimer();
    void updateStatus();
    void checkRequestStatus();
    bool shouldTimeOut() const;
    // Takes the stream event as a plain int.
    void handleNetworkEvent(int event);
    void handleStreamError();
    bool retryUsingNewConnection();
    void removeFromConnectionPool();
    void releaseConnection();
    void cancelLoad();
    bool removeTemporaryFile(const QString &path);
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();

    // Authentication and proxies.
    void attemptToApplyCredentialsAndResume(bool forProxy);
    // Static, because session credentials belong to the class rather than to one request.
    static void clearSessionCredentials();
    bool applyCredentialsFor(bool forProxy, const QVariantMap &newCredentials);
    QVariantMap findSessionCredentialsFor(bool forProxy);
    bool willAskDelegateFor(bool forProxy);
    void askDelegateFor(bool forProxy);
    QString protectionSpace(bool forProxy) const;
    void releaseCredentialWaiters();
    bool isOriginalOrigin() const;
    void readPACFile();
    void finishPACRead(bool atEnd);
    void closePACFile();
    void cancelPACLoad();

    // Response.
    // The response headers are to be made from this header; one field of them, and whether there
    // is any, without making the map.
    void setResponseHeadersFrom(const QSharedPointer<ZrHttpMessage> &header);
    QString responseHeaderField(const QString &name) const;
    bool hasResponseHeaders() const;
    void readResponseHeaders();
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    void performRedirect();
    void parseStringEncodingFromHeaders();
    void handleBytesAvailable();
    void handleStreamComplete();
    bool openDownloadFiles();
    void useDataFromCache();
    void requestWillRedirectToURL(const QUrl &newURL);
    void requestRedirected();
    void releaseBlocksOnMainThread();

    // Main-thread reports.
    void report(const QByteArray &delegateSelector, Block ZRHTTPRequest::*block, const char *queueSelector,
                bool onlyWithoutError);
    void requestStarted();
    // Carries the response header itself, from which the headers map can be made later.
    void requestReceivedResponseHeaders(const QSharedPointer<ZrHttpMessage> &header);
    void reportFinished();
    void reportFailure();
    void passOnReceivedData(const QByteArray &data);
    // Returns the raw pointer from the matching QPointer, which is null once the target has been
    // destroyed.
    QObject *reportTarget(ReportTarget target) const;
    // Progress reports run on the main thread with the live request, each in one call: the
    // selector to the queue and to the indicator, the indicator's value, then the block. Targets
    // and blocks are read only then, so one cleared meanwhile gets nothing.
    void reportProgress(const QByteArray &selector, ReportTarget indicator, ProgressBlock ZRHTTPRequest::*block,
                        qint64 step, quint64 progress, quint64 total);
    // The single-length counterpart of reportProgress, for the SizeBlock kind.
    void reportSizeIncrement(const QByteArray &selector, ReportTarget indicator, SizeBlock ZRHTTPRequest::*block,
                             qint64 length);
    // Sets the indicators named back to nothing done.
    void resetProgressIndicators(bool upload, bool download);
    // A copy of one of the blocks, taken under the lock.
    template <typename BlockType>
    BlockType currentBlock(BlockType ZRHTTPRequest::*block) const
    {
        // m_propertyLock is a non-recursive QMutex, so this must never be called while it is
        // already held, for example from inside a property accessor.
        QMutexLocker locker(&m_propertyLock);
        // Returned by value, so the copy can be invoked after the lock is released. A block that
        // calls back into the request's accessors then does not deadlock.
        return this->*block;
    }
    static void sendMaxValue(QObject *indicator);
    // A class-wide recursive lock, returned by reference.
    static QRecursiveMutex &progressLock();
    static qint64 throttledReadLength(qint64 size);
    QSharedPointer<ZRHTTPRequest> retainSelf();

    // Mutable, so const members can take it; recursive, so one thread can lock it again while it
    // already holds it.
    mutable QRecursiveMutex m_cancelledLock;
    // Every ZR_ATOMIC_PROPERTY accessor and currentBlock take this lock. It is mutable so const
    // getters can lock it. It is not recursive, so none of them may run while it is held.
    mutable QMutex m_propertyLock;

    QUrl m_url;
    // Requests begin as GET.
    QString m_requestMethod = "GET";
    // QPointer makes each report target become null when its QObject is destroyed, instead of
    // dangling.
    QPointer<QObject> m_delegate;
    QPointer<QObject> m_queue;
    QPointer<QObject> m_uploadProgressDelegate;
    QPointer<QObject> m_downloadProgressDelegate;
    QPointer<ZRHTTPRequest> m_mainRequest;
    QPointer<ZRCacheDelegate> m_downloadCache;
    // None until set: a certificate object costs as much to make as a small request.
    struct ClientIdentity;
    // The pointee is const, so a new identity replaces the whole object, and a reader holding the
    // old shared_ptr still sees a matching certificate and key.
    std::shared_ptr<const ClientIdentity> m_clientIdentity;
    // Atomic, so the cancelled state can be read from any thread without a lock.
    std::atomic<bool> m_cancelled{false};

    // Each block is an empty std::function until it is set. Calling an empty one throws
    // std::bad_function_call, so a block must be checked before it is run.
    Block m_startedBlock;
    HeadersBlock m_headersReceivedBlock;
    Block m_completionBlock;
    Block m_failureBlock;
    ProgressBlock m_bytesReceivedBlock;
    ProgressBlock m_bytesSentBlock;
    SizeBlock m_downloadSizeIncrementedBlock;
    SizeBlock m_uploadSizeIncrementedBlock;
    DataBlock m_dataReceivedBlock;
    Block m_authenticationNeededBlock;
    Block m_proxyAuthenticationNeededBlock;
    Block m_requestRedirectedBlock;

    // The outgoing message, held by shared pointer.
    QSharedPointer<ZrHttpMessage> m_request;
    // Owned files: unique_ptr deletes, and so closes, each one when it is reset or when the
    // request is destroyed.
    std::unique_ptr<QFile> m_postBodyWriteStream;
    // The temporary body while it is kept in pieces.
    mutable QMutex m_bodySegmentsLock;
    // True while the body lives in m_bodySegments.
    bool m_bodyInSegments = false;
    ZrSegmentedBody::Segments m_bodySegments;
    std::unique_ptr<ZRInputStream> m_postBodyReadStream;
    // A shared_ptr, so the stream can also be held outside the request while it is in use.
    std::shared_ptr<ZrHttpStream> m_readStream;
    std::unique_ptr<QFile> m_fileDownloadOutputStream;
    std::unique_ptr<QFile> m_inflatedFileDownloadOutputStream;
    QByteArray m_readBuffer;
    // A shared pooled record, so the same record can outlive this request in the pool.
    QSharedPointer<ConnectionRecord> m_connectionInfo;
    bool m_connectionReused = false;
    QSharedPointer<ZrHttpMessage> m_responseHeader;
    // Under the property lock: the response headers, or the header they are still to be made from.
    mutable QVariantMap m_responseHeaders;
    mutable QSharedPointer<ZrHttpMessage> m_responseHeaderSource;
    QSharedPointer<ZrHttpAuthentication> m_requestAuthentication;
    QSharedPointer<ZrHttpAuthentication> m_proxyAuthentication;
    QString m_promptSpace;
    // The script download is itself a request, held by strong reference while it runs.
    QSharedPointer<ZRHTTPRequest> m_PACFileRequest;
    QByteArray m_PACFileData;
    // Starts at -1, the usual value for no open descriptor.
    int m_PACFileDescriptor = -1;
    // 0 while no read timeout is pending, like the status timer.
    int m_PACReadTimer = 0;
    bool m_redirectKeepsHeaders = false;
    // Atomic, so statusTimer() can be read from threads other than the driving one.
    std::atomic<int> m_statusTimer{0};
    // Weak, so the request does not keep the run loop alive; the pointer must be locked and
    // checked before each use.
    std::weak_ptr<ZrRunLoop> m_runLoop;
    // A strong reference to the request itself. While it is set the object cannot be destroyed, so
    // it must be cleared before the last outside reference can free it.
    QSharedPointer<ZRHTTPRequest> m_self;

    // Each macro use expands to a public getter and setter plus a private field initialised to
    // Type(), so bools start false, numbers 0, and strings, lists and maps empty. Because the
    // macro leaves the access level at private, the public accessors that follow have to reopen it
    // with public: explicitly.
    ZR_ATOMIC_PROPERTY(ZRCookieList, responseCookies, setResponseCookies)
    ZR_ATOMIC_PROPERTY(QString, authenticationRealm, setAuthenticationRealm)
    ZR_ATOMIC_PROPERTY(QString, proxyAuthenticationRealm, setProxyAuthenticationRealm)
    ZR_ATOMIC_PROPERTY(QString, responseStatusMessage, setResponseStatusMessage)
    ZR_ATOMIC_PROPERTY(quint64, requestID, setRequestID)
    ZR_ATOMIC_PROPERTY(QString, username, setUsername)
    ZR_ATOMIC_PROPERTY(QString, password, setPassword)
    ZR_ATOMIC_PROPERTY(QString, userAgentString, setUserAgentString)
    ZR_ATOMIC_PROPERTY(QString, domain, setDomain)
    ZR_ATOMIC_PROPERTY(QString, proxyUsername, setProxyUsername)
    ZR_ATOMIC_PROPERTY(QString, proxyPassword, setProxyPassword)
    ZR_ATOMIC_PROPERTY(QString, proxyDomain, setProxyDomain)
    ZR_ATOMIC_PROPERTY(QString, proxyHost, setProxyHost)
    ZR_ATOMIC_PROPERTY(QString, proxyType, setProxyType)
    ZR_ATOMIC_PROPERTY(QUrl, originalURL, setOriginalURL)
    ZR_ATOMIC_PROPERTY(QString, downloadDestinationPath, setDownloadDestinationPath)
    ZR_ATOMIC_PROPERTY(QString, temporaryFileDownloadPath, setTemporaryFileDownloadPath)
    ZR_ATOMIC_PROPERTY(QString, temporaryUncompressedDataDownloadPath, setTemporaryUncompressedDataDownloadPath)
    ZR_ATOMIC_PROPERTY(ZrError, error, setError)
    ZR_ATOMIC_PROPERTY(QVariantMap, requestHeaders, setRequestHeaders)
    ZR_ATOMIC_PROPERTY(ZRCookieList, requestCookies, setRequestCookies)
    ZR_ATOMIC_PROPERTY(QVariantMap, requestCredentials, setRequestCredentials)
    ZR_ATOMIC_PROPERTY(QVariantMap, proxyCredentials, setProxyCredentials)
    ZR_ATOMIC_PROPERTY(QByteArray, rawResponseData, setRawResponseData)
    ZR_ATOMIC_PROPERTY(QByteArray, postBody, setPostBody)
    ZR_ATOMIC_PROPERTY(QVariantMap, userInfo, setUserInfo)
public:
    // The file the body is streamed from. The request's own temporary body is kept in pieces
    // (bytes and the files appended) and written to this file only when the path is asked for.
    QString postBodyFilePath() const;
    // Hand-written rather than a macro property; the path itself is kept in the plain field below.
    void setPostBodyFilePath(const QString &path);

private:
    QString m_postBodyFilePath;

    // The rest of the class is macro properties again. The ZR_PLAIN_PROPERTY ones take no lock and
    // must stay on the driving thread.
    ZR_ATOMIC_PROPERTY(QUrl, PACurl, setPACurl)
    ZR_ATOMIC_PROPERTY(QString, authenticationScheme, setAuthenticationScheme)
    ZR_ATOMIC_PROPERTY(QString, proxyAuthenticationScheme, setProxyAuthenticationScheme)
    ZR_ATOMIC_PROPERTY(ZRCertificateList, clientCertificates, setClientCertificates)
    ZR_ATOMIC_PROPERTY(QSharedPointer<ZRDataDecompressor>, dataDecompressor, setDataDecompressor)

    ZR_PLAIN_PROPERTY(QDateTime, lastActivityTime, setLastActivityTime)
    ZR_PLAIN_PROPERTY(QByteArray, compressedPostBody, setCompressedPostBody)
    ZR_PLAIN_PROPERTY(QString, compressedPostBodyFilePath, setCompressedPostBodyFilePath)
    ZR_PLAIN_PROPERTY(QUrl, redirectURL, setRedirectURL)

    ZR_ATOMIC_PROPERTY(bool, complete, setComplete)
    ZR_ATOMIC_PROPERTY(bool, inProgress, setInProgress)
    ZR_ATOMIC_PROPERTY(bool, willRetryRequest, setWillRetryRequest)
    ZR_ATOMIC_PROPERTY(bool, connectionCanBeReused, setConnectionCanBeReused)
    ZR_ATOMIC_PROPERTY(bool, didUseCachedResponse, setDidUseCachedResponse)
    ZR_ATOMIC_PROPERTY(bool, useKeychainPersistence, setUseKeychainPersistence)
    ZR_ATOMIC_PROPERTY(bool, useSessionPersistence, setUseSessionPersistence)
    ZR_ATOMIC_PROPERTY(bool, useCookiePersistence, setUseCookiePersistence)
    ZR_ATOMIC_PROPERTY(bool, shouldResetDownloadProgress, setShouldResetDownloadProgress)
    ZR_ATOMIC_PROPERTY(bool, shouldResetUploadProgress, setShouldResetUploadProgress)
    ZR_ATOMIC_PROPERTY(bool, showAccurateProgress, setShowAccurateProgress)
    ZR_ATOMIC_PROPERTY(bool, allowCompressedResponse, setAllowCompressedResponse)
    ZR_ATOMIC_PROPERTY(bool, allowResumeForFileDownloads, setAllowResumeForFileDownloads)
    ZR_ATOMIC_PROPERTY(bool, shouldStreamPostDataFromDisk, setShouldStreamPostDataFromDisk)
    ZR_ATOMIC_PROPERTY(bool, didCreateTemporaryPostDataFile, setDidCreateTemporaryPostDataFile)
    ZR_ATOMIC_PROPERTY(bool, useHTTPVersionOne, setUseHTTPVersionOne)
    ZR_ATOMIC_PROPERTY(bool, shouldRedirect, setShouldRedirect)
    ZR_ATOMIC_PROPERTY(bool, validatesSecureCertificate, setValidatesSecureCertificate)
    ZR_ATOMIC_PROPERTY(bool, shouldCompressRequestBody, setShouldCompressRequestBody)
    ZR_ATOMIC_PROPERTY(bool, shouldPresentAuthenticationDialog, setShouldPresentAuthenticationDialog)
    ZR_ATOMIC_PROPERTY(bool, shouldPresentProxyAuthenticationDialog, setShouldPresentProxyAuthenticationDialog)
    ZR_ATOMIC_PROPERTY(bool, shouldPresentCredentialsBeforeChallenge, setShouldPresentCredentialsBeforeChallenge)
    ZR_ATOMIC_PROPERTY(bool, haveBuiltRequestHeaders, setHaveBuiltRequestHeaders)
    ZR_ATOMIC_PROPERTY(bool, shouldAttemptPersistentConnection, setShouldAttemptPersistentConnection)
    ZR_ATOMIC_PROPERTY(bool, shouldUseRFC2616RedirectBehaviour, setShouldUseRFC2616RedirectBehaviour)
    ZR_ATOMIC_PROPERTY(bool, shouldWaitToInflateCompressedResponses, setShouldWaitToInflateCompressedResponses)
    ZR_ATOMIC_PROPERTY(int, responseStatusCode, setResponseStatusCode)
    ZR_ATOMIC_PROPERTY(int, authenticationRetryCount, setAuthenticationRetryCount)
    ZR_ATOMIC_PROPERTY(int, proxyAuthenticationRetryCount, setProxyAuthenticationRetryCount)
    ZR_ATOMIC_PROPERTY(int, retryCount, setRetryCount)
    ZR_ATOMIC_PROPERTY(int, authenticationNeeded, setAuthenticationNeeded)
    ZR_ATOMIC_PROPERTY(int, proxyPort, setProxyPort)
    ZR_ATOMIC_PROPERTY(int, numberOfTimesToRetryOnTimeout, setNumberOfTimesToRetryOnTimeout)
    ZR_ATOMIC_PROPERTY(int, cachePolicy, setCachePolicy)
    ZR_ATOMIC_PROPERTY(int, cacheStoragePolicy, setCacheStoragePolicy)
    ZR_ATOMIC_PROPERTY(quint64, partialDownloadSize, setPartialDownloadSize)
    ZR_ATOMIC_PROPERTY(quint64, contentLength, setContentLength)
    ZR_ATOMIC_PROPERTY(quint64, postLength, setPostLength)
    ZR_ATOMIC_PROPERTY(quint64, totalBytesRead, setTotalBytesRead)
    ZR_ATOMIC_PROPERTY(quint64, totalBytesSent, setTotalBytesSent)
    ZR_ATOMIC_PROPERTY(int, defaultResponseEncoding, setDefaultResponseEncoding)
    ZR_ATOMIC_PROPERTY(int, responseEncoding, setResponseEncoding)
    ZR_ATOMIC_PROPERTY(qint64, tag, setTag)
    ZR_ATOMIC_PROPERTY(double, timeOutSeconds, setTimeOutSeconds)
    ZR_ATOMIC_PROPERTY(double, persistentConnectionTimeoutSeconds, setPersistentConnectionTimeoutSeconds)
    ZR_ATOMIC_PROPERTY(double, secondsToCache, setSecondsToCache)
    ZR_ATOMIC_PROPERTY(QByteArray, didStartSelector, setDidStartSelector)
    ZR_ATOMIC_PROPERTY(QByteArray, didReceiveResponseHeadersSelector, setDidReceiveResponseHeadersSelector)
    ZR_ATOMIC_PROPERTY(QByteArray, willRedirectSelector, setWillRedirectSelector)
    ZR_ATOMIC_PROPERTY(QByteArray, didFinishSelector, setDidFinishSelector)
    ZR_ATOMIC_PROPERTY(QByteArray, didFailSelector, setDidFailSelector)
    ZR_ATOMIC_PROPERTY(QByteArray, didReceiveDataSelector, setDidReceiveDataSelector)

    ZR_PLAIN_PROPERTY(quint64, uploadBufferSize, setUploadBufferSize)
    ZR_PLAIN_PROPERTY(quint64, lastBytesRead, setLastBytesRead)
    ZR_PLAIN_PROPERTY(quint64, lastBytesSent, setLastBytesSent)
    ZR_PLAIN_PROPERTY(bool, updatedProgress, setUpdatedProgress)
    ZR_PLAIN_PROPERTY(bool, needsRedirect, setNeedsRedirect)
    ZR_PLAIN_PROPERTY(bool, readStreamIsScheduled, setReadStreamIsScheduled)
    ZR_PLAIN_PROPERTY(bool, downloadComplete, setDownloadComplete)
    ZR_PLAIN_PROPERTY(bool, isPACFileRequest, setIsPACFileRequest)
    ZR_PLAIN_PROPERTY(bool, haveBuiltPostBody, setHaveBuiltPostBody)
    ZR_PLAIN_PROPERTY(bool, isSynchronous, setSynchronous)
    ZR_PLAIN_PROPERTY(int, redirectCount, setRedirectCount)
    ZR_PLAIN_PROPERTY(QString, runLoopMode, setRunLoopMode)
};

#endif
