// Authentication against servers and proxies: session and persistent credential stores,
// challenges answered by the request or by its delegate.
#include "support/zrhttprequest.h"

#include "support/zrcredentialstorage.h"
#include "support/zrhttpauthentication.h"
#include "support/zrhttpmessage.h"
#include "support/zrhttpstream.h"
#include "support/zrrunloop.h"
#include "support/zrselector.h"

#include <QMap>

namespace {

using Auth = ZrHttpAuthentication;

// Process-wide credential lists shared by every request. Each element is an entry map holding
// "Credentials", "Authentication" and "AuthenticationScheme", plus "URL" and optionally
// "AuthenticationRealm" for servers or "Host" and "Port" for proxies, as built in
// applyCredentialsFor. Every read and write of either list happens under lock.
struct SessionCredentials
{
    // Recursive, so a thread already holding the lock can take it again without deadlocking.
    QRecursiveMutex lock;
    QList<QVariantMap> server;
    QList<QVariantMap> proxy;
};

SessionCredentials &sessionStores()
{
    // A function-local static, built once on first use; C++ makes that initialisation thread-safe.
    static SessionCredentials stores;
    return stores;
}

// One request at a time searches for credentials or decides to ask for them; requests
// that meet a space whose delegate is being asked wait for that answer.
struct Prompting
{
    QRecursiveMutex lock;
    // Maps a protection-space string from protectionSpace() to the requests waiting on it. The key
    // being present, even with an empty list, is what marks that some request is already asking
    // its delegate for that space.
    QMap<QString, QList<QWeakPointer<ZrOperation>>> waiting;
};

Prompting &prompting()
{
    static Prompting state;
    return state;
}

int urlPort(const QUrl &url)
{
    return url.port() < 0 ? 0 : url.port();
}

// Builds the map even from empty strings; findCredentials and findProxyCredentials test emptiness
// afterwards.
QVariantMap credentialsFor(const QString &user, const QString &password)
{
    return QVariantMap{{Auth::UsernameKey, user}, {Auth::PasswordKey, password}};
}

// The account domain of NTLM: given, or the part before "\" in "domain\user".
void splitAccountDomain(QVariantMap &credentials, const QString &domain, bool keepDomainWithoutBackslash)
{
    // Traced for servers (keepDomainWithoutBackslash false). With domain "CORP" and user
    // "OTHER\bob", the name splits into two parts, so the account domain becomes "OTHER" and the
    // user "bob". With user "bob", the domain becomes "CORP". A name like "a\b\c" splits into
    // three parts and is never split. For proxies (true), a non-empty domain always wins and the
    // backslash stays in the user name.
    const QString user = credentials.value(Auth::UsernameKey).toString();
    const QStringList parts = user.split('\\');
    if (!domain.isEmpty() && (keepDomainWithoutBackslash || parts.size() != 2)) {
        credentials.insert(Auth::AccountDomainKey, domain);
        return;
    }
    if (parts.size() == 2) {
        credentials.insert(Auth::AccountDomainKey, parts.at(0));
        credentials.insert(Auth::UsernameKey, parts.at(1));
    } else {
        // Reached only when domain is empty, since any non-empty domain with a part count other
        // than two returned above. So the account domain is set to an empty string either way.
        credentials.insert(Auth::AccountDomainKey, keepDomainWithoutBackslash ? domain : QString(""));
    }
}

// The "Authentication" value is the QSharedPointer that applyCredentialsFor stored with
// QVariant::fromValue. A missing key or a different stored type gives a null pointer.
QSharedPointer<Auth> authenticationOf(const QVariantMap &entry)
{
    // Most requests find no stored entry: a missing one costs no lookup and no conversion.
    if (entry.isEmpty())
        return QSharedPointer<Auth>();
    return entry.value(QStringLiteral("Authentication")).value<QSharedPointer<Auth>>();
}

} // namespace

bool ZRHTTPRequest::isOriginalOrigin() const
{
    // The request's own credentials belong to the origin they were given for.
    const QUrl here = url();
    const QUrl first = originalURL().isEmpty() ? here : originalURL();
    return here.scheme().compare(first.scheme(), Qt::CaseInsensitive) == 0
           && here.host().compare(first.host(), Qt::CaseInsensitive) == 0 && here.port() == first.port();
}

// Base64 output is pure ASCII, so Latin-1 decoding is lossless.
QString ZRHTTPRequest::base64forData(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

// Example: "bob" and "pw" become "bob:pw" in UTF-8, giving the header "Basic Ym9iOnB3". The scheme
// is also recorded as Basic so later steps know what was sent.
void ZRHTTPRequest::addBasicAuthenticationHeader(const QString &theUsername, const QString &thePassword)
{
    addRequestHeader("Authorization",
                     "Basic " + base64forData(QString("%1:%2").arg(theUsername, thePassword).toUtf8()));
    setAuthenticationScheme(Auth::Basic);
}

// Presents credentials before any challenge, and only when no Authorization header is set yet. The
// request's own credentials are used only on the original origin with the Basic scheme. Otherwise
// a matching session entry is applied through its stored authentication object, or sent as Basic
// when it has none. Proxy credentials are looked up separately, whichever server branch ran.
void ZRHTTPRequest::applyAuthorizationHeader()
{
    if (!shouldPresentCredentialsBeforeChallenge() || requestHeaders().contains(QStringLiteral("Authorization")))
        return;
    if (isOriginalOrigin() && !username().isEmpty() && !password().isEmpty()
        && authenticationScheme() == Auth::Basic) {
        addBasicAuthenticationHeader(username(), password());
    } else if (useSessionPersistence()) {
        const QVariantMap entry = findSessionAuthenticationCredentials();
        if (!entry.isEmpty()) {
            const QVariantMap credentials = entry.value("Credentials").toMap();
            if (const QSharedPointer<Auth> authentication = authenticationOf(entry)) {
                if (authentication->applyCredentials(*m_request, credentials)) {
                    m_requestAuthentication = authentication;
                    setAuthenticationScheme(entry.value("AuthenticationScheme").toString());
                } else {
                    // An entry whose object cannot apply its credentials is dropped, so later
                    // requests stop picking it.
                    removeAuthenticationCredentialsFromSessionStore(credentials);
                }
            } else {
                addBasicAuthenticationHeader(credentials.value(Auth::UsernameKey).toString(),
                                             credentials.value(Auth::PasswordKey).toString());
            }
        }
    }
    if (useSessionPersistence()) {
        const QVariantMap entry = findSessionProxyAuthenticationCredentials();
        const QSharedPointer<Auth> authentication = authenticationOf(entry);
        if (authentication) {
            const QVariantMap credentials = entry.value("Credentials").toMap();
            if (authentication->applyCredentials(*m_request, credentials))
                m_proxyAuthentication = authentication;
            else
                removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        }
    }
}

// Session stores.

QList<QVariantMap> ZRHTTPRequest::sessionCredentialsStore()
{
    // Returns a copy taken under the lock; later store changes do not show up in it.
    QMutexLocker locker(&sessionStores().lock);
    return sessionStores().server;
}

QList<QVariantMap> ZRHTTPRequest::sessionProxyCredentialsStore()
{
    QMutexLocker locker(&sessionStores().lock);
    return sessionStores().proxy;
}

namespace {

// Entries are keyed by their Credentials map alone. Storing the same user and password again
// replaces the old entry, including its URL or Host. For example, saving the same pair for /a and
// then /b leaves only the /b entry.
void storeEntry(QList<QVariantMap> &store, const QVariantMap &entry)
{
    for (QVariantMap &stored : store) {
        if (stored.value("Credentials") == entry.value("Credentials")) {
            stored = entry;
            return;
        }
    }
    store.append(entry);
}

// Removes only the first entry whose Credentials equal the given map. storeEntry keeps at most one
// entry per map, so one removal is enough.
void removeEntry(QList<QVariantMap> &store, const QVariantMap &credentials)
{
    for (int i = 0; i < store.size(); ++i) {
        if (store.at(i).value("Credentials").toMap() == credentials) {
            store.removeAt(i);
            return;
        }
    }
}

} // namespace

void ZRHTTPRequest::storeAuthenticationCredentialsInSessionStore(const QVariantMap &storedCredentials)
{
    QMutexLocker locker(&sessionStores().lock);
    storeEntry(sessionStores().server, storedCredentials);
}

void ZRHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(const QVariantMap &storedCredentials)
{
    QMutexLocker locker(&sessionStores().lock);
    storeEntry(sessionStores().proxy, storedCredentials);
}

void ZRHTTPRequest::removeAuthenticationCredentialsFromSessionStore(const QVariantMap &credentials)
{
    QMutexLocker locker(&sessionStores().lock);
    removeEntry(sessionStores().server, credentials);
}

void ZRHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(const QVariantMap &credentials)
{
    QMutexLocker locker(&sessionStores().lock);
    removeEntry(sessionStores().proxy, credentials);
}

// Clears both session lists; the persistent keychain is left alone.
void ZRHTTPRequest::clearSessionCredentials()
{
    QMutexLocker locker(&sessionStores().lock);
    sessionStores().server.clear();
    sessionStores().proxy.clear();
}

// Returns the first entry whose Host and Port equal the current proxy. Realm plays no part here.
QVariantMap ZRHTTPRequest::findSessionProxyAuthenticationCredentials()
{
    QMutexLocker locker(&sessionStores().lock);
    for (const QVariantMap &entry : qAsConst(sessionStores().proxy)) {
        if (entry.value("Host").toString() == proxyHost() && entry.value("Port").toInt() == proxyPort())
            return entry;
    }
    return QVariantMap();
}

QVariantMap ZRHTTPRequest::findSessionAuthenticationCredentials()
{
    QMutexLocker locker(&sessionStores().lock);
    const QUrl here = url();
    const QString realm = authenticationRealm();
    const bool ownCredentials = !username().isEmpty() && !password().isEmpty();
    QVariantMap closeMatch;
    for (const QVariantMap &entry : qAsConst(sessionStores().server)) {
        const QUrl stored = entry.value("URL").toUrl();
        const bool exact = stored == here;
        if (!exact) {
            // After a fallback is found, further non-exact entries are skipped while the scan goes
            // on looking for an exact URL.
            if (!closeMatch.isEmpty())
                continue;
            if (stored.host() != here.host() || stored.port() != here.port() || stored.scheme() != here.scheme())
                continue;
        }
        const QString storedRealm = entry.value("AuthenticationRealm").toString();
        if (!storedRealm.isEmpty() && !realm.isEmpty() && storedRealm != realm)
            continue;
        const QVariantMap credentials = entry.value("Credentials").toMap();
        if (ownCredentials && (credentials.value(Auth::UsernameKey).toString() != username()
                               || credentials.value(Auth::PasswordKey).toString() != password()))
            continue;
        if (exact)
            return entry;
        closeMatch = entry;
    }
    return closeMatch;
}

// Persistent store.

bool ZRHTTPRequest::saveCredentials(const QVariantMap &credentials, const QString &host, int port,
                                    const QString &protocol, const QString &realm)
{
    // The final flag is false for server entries and true for proxy entries, keeping the two kinds
    // apart in storage.
    return ZrCredentialStorage::saveCredentials(credentials, host, port, protocol, realm, false);
}

bool ZRHTTPRequest::saveCredentials(const QVariantMap &credentials, const QString &proxyHost, int proxyPort,
                                    const QString &realm)
{
    // Proxy credentials are always saved under protocol "http", whatever the request's scheme.
    return ZrCredentialStorage::saveCredentials(credentials, proxyHost, proxyPort, "http", realm, true);
}

QVariantMap ZRHTTPRequest::savedCredentialsForHost(const QString &host, int port, const QString &protocol,
                                                   const QString &realm)
{
    return ZrCredentialStorage::savedCredentials(host, port, protocol, realm, false);
}

// The protocol argument is ignored and "http" is used, matching the proxy save path so lookups
// find what was saved.
QVariantMap ZRHTTPRequest::savedCredentialsForProxy(const QString &proxyHost, int proxyPort, const QString &,
                                                    const QString &realm)
{
    return ZrCredentialStorage::savedCredentials(proxyHost, proxyPort, "http", realm, true);
}

void ZRHTTPRequest::removeCredentialsForHost(const QString &host, int port, const QString &protocol,
                                             const QString &realm)
{
    ZrCredentialStorage::removeCredentials(host, port, protocol, realm, false);
}

void ZRHTTPRequest::removeCredentialsForProxy(const QString &proxyHost, int proxyPort, const QString &realm)
{
    ZrCredentialStorage::removeCredentials(proxyHost, proxyPort, "http", realm, true);
}

// Keys the entry by host, urlPort (0 for a default port), scheme and current realm.
// findCredentials derives its lookup the same way, so both sides must stay in step.
void ZRHTTPRequest::saveCredentialsToKeychain(const QVariantMap &newCredentials)
{
    const QUrl here = url();
    saveCredentials(newCredentials, here.host(), urlPort(here), here.scheme(), authenticationRealm());
}

void ZRHTTPRequest::saveProxyCredentialsToKeychain(const QVariantMap &newCredentials)
{
    saveCredentials(newCredentials, proxyHost(), proxyPort(), proxyAuthenticationRealm());
}

// Finding and applying credentials.

QVariantMap ZRHTTPRequest::findCredentials()
{
    QString user;
    QString secret;
    // A redirect to another origin gets the stores or the delegate, never the request's own credentials.
    if (isOriginalOrigin()) {
        const QUrl here = url();
        ZRHTTPRequest *main = mainRequest();
        if (!here.userName().isEmpty() && !here.password().isEmpty()) {
            user = here.userName();
            secret = here.password();
        } else if (main && !main->username().isEmpty() && !main->password().isEmpty()) {
            user = main->username();
            secret = main->password();
        } else if (!username().isEmpty() && !password().isEmpty()) {
            user = username();
            secret = password();
        }
    }
    QVariantMap credentials = credentialsFor(user, secret);
    if ((user.isEmpty() || secret.isEmpty()) && useKeychainPersistence()) {
        const QUrl here = url();
        credentials = savedCredentialsForHost(here.host(), urlPort(here), here.scheme(), authenticationRealm());
    }
    if (m_requestAuthentication && m_requestAuthentication->requiresAccountDomain())
        splitAccountDomain(credentials, domain(), false);
    if (credentials.value(Auth::UsernameKey).toString().isEmpty()
        || credentials.value(Auth::PasswordKey).toString().isEmpty())
        return QVariantMap();
    return credentials;
}

// Tries, in order: mainRequest()'s proxy credentials, this request's proxy credentials, then the
// server username and password for an NTLM proxy on the original origin. Unlike findCredentials,
// the keychain is consulted whenever a part is missing, without checking useKeychainPersistence.
QVariantMap ZRHTTPRequest::findProxyCredentials()
{
    QString user;
    QString secret;
    ZRHTTPRequest *main = mainRequest();
    if (main && !main->proxyUsername().isEmpty() && !main->proxyPassword().isEmpty()) {
        user = main->proxyUsername();
        secret = main->proxyPassword();
    } else if (!proxyUsername().isEmpty() && !proxyPassword().isEmpty()) {
        user = proxyUsername();
        secret = proxyPassword();
    } else if (proxyAuthenticationScheme() == Auth::NTLM && isOriginalOrigin()) {
        user = username();
        secret = password();
    }
    QVariantMap credentials = credentialsFor(user, secret);
    // The scheme passed here is ignored by savedCredentialsForProxy.
    if (user.isEmpty() || secret.isEmpty())
        credentials = savedCredentialsForProxy(proxyHost(), proxyPort(), url().scheme(), proxyAuthenticationRealm());
    if (m_proxyAuthentication && m_proxyAuthentication->requiresAccountDomain())
        splitAccountDomain(credentials, proxyDomain(), true);
    if (credentials.value(Auth::UsernameKey).toString().isEmpty()
        || credentials.value(Auth::PasswordKey).toString().isEmpty())
        return QVariantMap();
    return credentials;
}

bool ZRHTTPRequest::applyCredentials(const QVariantMap &newCredentials)
{
    return applyCredentialsFor(false, newCredentials);
}

bool ZRHTTPRequest::applyProxyCredentials(const QVariantMap &newCredentials)
{
    return applyCredentialsFor(true, newCredentials);
}

// The retry count rises before any check, so empty or failed attempts count too.
// attemptToApplyCredentialsAndResume reads that count to limit NTLM retries. On success the
// credentials go to the keychain and session store as configured, and are recorded as request or
// proxy credentials for the next challenge.
bool ZRHTTPRequest::applyCredentialsFor(bool forProxy, const QVariantMap &newCredentials)
{
    if (forProxy)
        setProxyAuthenticationRetryCount(proxyAuthenticationRetryCount() + 1);
    else
        setAuthenticationRetryCount(authenticationRetryCount() + 1);
    const QSharedPointer<Auth> authentication = forProxy ? m_proxyAuthentication : m_requestAuthentication;
    if (newCredentials.isEmpty() || !authentication || !m_request)
        return false;
    // Credentials the object refuses are purged from the session store so they are not offered
    // again.
    if (!authentication->applyCredentials(*m_request, newCredentials)) {
        if (forProxy)
            removeProxyAuthenticationCredentialsFromSessionStore(newCredentials);
        else
            removeAuthenticationCredentialsFromSessionStore(newCredentials);
        return false;
    }
    // Storing the authentication object lets a later request reuse it through authenticationOf
    // without building one from a new challenge.
    QVariantMap entry{{"Authentication", QVariant::fromValue(authentication)},
                      {"Credentials", newCredentials},
                      {"AuthenticationScheme", authentication->method()}};
    if (forProxy) {
        if (useKeychainPersistence())
            saveProxyCredentialsToKeychain(newCredentials);
        if (useSessionPersistence()) {
            entry.insert("Host", proxyHost());
            entry.insert("Port", proxyPort());
            storeProxyAuthenticationCredentialsInSessionStore(entry);
        }
        setProxyCredentials(newCredentials);
    } else {
        if (useKeychainPersistence())
            saveCredentialsToKeychain(newCredentials);
        if (useSessionPersistence()) {
            entry.insert("URL", url());
            // The realm is stored only when known; an entry without one matches any realm in
            // findSessionAuthenticationCredentials.
            if (!authenticationRealm().isEmpty())
                entry.insert("AuthenticationRealm", authenticationRealm());
            storeAuthenticationCredentialsInSessionStore(entry);
        }
        setRequestCredentials(newCredentials);
    }
    return true;
}

// Answering a challenge.

void ZRHTTPRequest::attemptToApplyCredentialsAndResume()
{
    // A value of 2 sends the challenge down the proxy path; every other value takes the server
    // path.
    if (authenticationNeeded() == 2) {
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    attemptToApplyCredentialsAndResume(false);
}

void ZRHTTPRequest::attemptToApplyProxyCredentialsAndResume()
{
    attemptToApplyCredentialsAndResume(true);
}

// Holds a strong self reference and m_cancelledLock for the whole run. First it builds an
// authentication object from the response header when none exists. If the object is valid, it
// reuses earlier credentials, then the session store, then findCredentials, then the delegate. For
// the two invalid codes checked below, it forgets the refused credentials and tries the session
// store, then the delegate. Everything else ends in failure.
void ZRHTTPRequest::attemptToApplyCredentialsAndResume(bool forProxy)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QMutexLocker locker(&m_cancelledLock);
    if (!error().isNull() || isCancelled())
        return;
    QSharedPointer<Auth> &authentication = forProxy ? m_proxyAuthentication : m_requestAuthentication;
    const ZrError authenticationNeededError =
        zrRequestError(ZRAuthenticationErrorType, "Authentication needed");
    if (!authentication) {
        if (m_responseHeader)
            authentication = Auth::create(*m_responseHeader, forProxy);
        if (!authentication) {
            cancelLoad();
            failWithError(zrRequestError(ZRInternalErrorWhileApplyingCredentialsType,
                                         "Failed to get authentication object from response headers"));
            return;
        }
        if (forProxy)
            setProxyAuthenticationScheme(authentication->method());
        else
            setAuthenticationScheme(authentication->method());
    }
    // Schemes that need an account domain are recorded with an empty realm, so their session
    // entries and protection space ignore the realm.
    const QString realm = authentication->requiresAccountDomain() ? QString() : authentication->realm();
    if (forProxy)
        setProxyAuthenticationRealm(realm);
    else
        setAuthenticationRealm(realm);
    const QString applyFailure = forProxy ? "Failed to apply proxy credentials to request"
                                          : "Failed to apply credentials to request";
    const bool ntlm = authentication->method() == Auth::NTLM;
    // Read before restartWith, which bumps the count through applyCredentialsFor.
    const int retries = forProxy ? proxyAuthenticationRetryCount() : authenticationRetryCount();
    // Applies the credentials and restarts the request. On false nothing is restarted and the
    // caller decides how to fail.
    const auto restartWith = [this, forProxy](const QVariantMap &credentials) {
        if (!applyCredentialsFor(forProxy, credentials))
            return false;
        startRequest();
        return true;
    };

    ZrError invalid;
    if (authentication->isValid(&invalid)) {
        cancelLoad();
        const QVariantMap earlier = forProxy ? proxyCredentials() : requestCredentials();
        if (!earlier.isEmpty()) {
            // For NTLM, retry counts 0 and 1 re-apply the earlier credentials. A count of 2 fails
            // with "Authentication needed", and 3 or more fails with the apply-failure error.
            // Other schemes always re-apply the earlier credentials.
            if (!(ntlm && retries > 1)) {
                if (!restartWith(earlier))
                    failWithError(zrRequestError(ZRInternalErrorWhileApplyingCredentialsType, applyFailure));
            } else {
                failWithError(ntlm && retries == 2
                                  ? authenticationNeededError
                                  : zrRequestError(ZRInternalErrorWhileApplyingCredentialsType, applyFailure));
            }
            return;
        }
        // Serialises the search across requests so only one decides to prompt for a space. Error
        // and cancel are checked again because they may have changed while waiting for the lock.
        QMutexLocker prompt(&prompting().lock);
        if (!error().isNull() || isCancelled())
            return;
        if (useSessionPersistence()) {
            const QVariantMap entry = findSessionCredentialsFor(forProxy);
            if (!entry.isEmpty() && restartWith(entry.value("Credentials").toMap()))
                return;
        }
        const QVariantMap found = forProxy ? findProxyCredentials() : findCredentials();
        if (!found.isEmpty()) {
            if (!restartWith(found))
                failWithError(zrRequestError(ZRInternalErrorWhileApplyingCredentialsType, applyFailure));
            return;
        }
        // True means the delegate was asked or this request was queued behind one already asking.
        // The request then stays paused instead of failing.
        if (willAskDelegateFor(forProxy))
            return;
        failWithError(authenticationNeededError);
        return;
    }

    authentication.clear();
    // Other invalid codes skip this block and fail below.
    if (invalid.code() == -1001 || invalid.code() == -1002) {
        QMutexLocker prompt(&prompting().lock);
        // The refused credentials are forgotten before anyone is asked again.
        const QVariantMap refused = forProxy ? proxyCredentials() : requestCredentials();
        if (forProxy) {
            removeProxyAuthenticationCredentialsFromSessionStore(refused);
            setProxyCredentials(QVariantMap());
        } else {
            removeAuthenticationCredentialsFromSessionStore(refused);
            setRequestCredentials(QVariantMap());
        }
        if (!error().isNull() || isCancelled())
            return;
        if (useSessionPersistence()) {
            const QVariantMap entry = findSessionCredentialsFor(forProxy);
            if (!entry.isEmpty()) {
                // The object was cleared above, so it is taken from the entry. If restarting fails
                // it is cleared again, and the next challenge rebuilds one from the response
                // headers.
                authentication = authenticationOf(entry);
                if (authentication && restartWith(entry.value("Credentials").toMap()))
                    return;
                authentication.clear();
            }
        }
        setLastActivityTime(QDateTime());
        if (willAskDelegateFor(forProxy))
            return;
    }
    // Reached when the object is invalid with another code, or when no delegate will be asked.
    cancelLoad();
    failWithError(authenticationNeededError);
    return;
}

QVariantMap ZRHTTPRequest::findSessionCredentialsFor(bool forProxy)
{
    return forProxy ? findSessionProxyAuthenticationCredentials() : findSessionAuthenticationCredentials();
}

// Asking the delegate.

QString ZRHTTPRequest::protectionSpace(bool forProxy) const
{
    if (forProxy)
        return QString("proxy %1:%2 %3").arg(proxyHost()).arg(proxyPort()).arg(proxyAuthenticationRealm());
    const QUrl here = url();
    return QString("%1://%2:%3 %4").arg(here.scheme(), here.host()).arg(urlPort(here)).arg(authenticationRealm());
}

bool ZRHTTPRequest::willAskDelegateForCredentials()
{
    return willAskDelegateFor(false);
}

bool ZRHTTPRequest::willAskDelegateForProxyCredentials()
{
    return willAskDelegateFor(true);
}

// Synchronous requests never ask. Otherwise asking happens only if a block is set or the delegate
// (or queue) answers the selector. Under the prompting lock, a space already in the map adds this
// request as a weak waiter. A new space registers an empty list, is remembered in m_promptSpace,
// and the delegate is asked. Both cases return true.
bool ZRHTTPRequest::willAskDelegateFor(bool forProxy)
{
    if (isSynchronous())
        return false;
    QObject *target = delegate() ? delegate() : queue();
    const QByteArray selector = forProxy ? "proxyAuthenticationNeededForRequest" : "authenticationNeededForRequest";
    bool blockSet;
    {
        QMutexLocker locker(&m_propertyLock);
        // Only whether a block is set matters here; it is read under m_propertyLock, the same lock
        // askDelegateFor uses to fetch it.
        blockSet = forProxy ? static_cast<bool>(m_proxyAuthenticationNeededBlock)
                            : static_cast<bool>(m_authenticationNeededBlock);
    }
    if (!blockSet && !ZrSelector::answers<ZRHTTPRequest *>(target, selector))
        return false;

    QMutexLocker prompt(&prompting().lock);
    const QString space = protectionSpace(forProxy);
    auto waiting = prompting().waiting.find(space);
    if (waiting != prompting().waiting.end()) {
        // Someone is asking for this space already: wait for the answer, then look again.
        waiting->append(sharedFromThis().toWeakRef());
        return true;
    }
    prompting().waiting.insert(space, {});
    m_promptSpace = space;
    askDelegateFor(forProxy);
    return true;
}

void ZRHTTPRequest::askDelegateForCredentials()
{
    askDelegateFor(false);
}

void ZRHTTPRequest::askDelegateForProxyCredentials()
{
    askDelegateFor(true);
}

// Posts the question to the main thread. keep holds a strong reference until the lambda runs, and
// guard returns early if the QObject has been destroyed by then.
void ZRHTTPRequest::askDelegateFor(bool forProxy)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    ZrRunLoop::performOnMainThread([guard, keep, forProxy] {
        if (!guard)
            return;
        ZRHTTPRequest *request = guard.data();
        QObject *target = request->delegate() ? request->delegate() : request->queue();
        const QByteArray selector =
            forProxy ? "proxyAuthenticationNeededForRequest" : "authenticationNeededForRequest";
        // When ZrSelector::call reports true, the stored block is not run.
        if (ZrSelector::call(target, selector, request))
            return;
        Block block;
        {
            QMutexLocker locker(&request->m_propertyLock);
            block = forProxy ? request->m_proxyAuthenticationNeededBlock : request->m_authenticationNeededBlock;
        }
        if (block)
            block();
    });
}

// Only the request that asked, the one with m_promptSpace set, releases waiters. The list is taken
// and m_promptSpace cleared under the lock, so a later challenge for the same space starts a new
// prompt. Waiters rerun their own attempt on their own threads outside the lock, and expired weak
// references are skipped.
void ZRHTTPRequest::releaseCredentialWaiters()
{
    QList<QWeakPointer<ZrOperation>> waiters;
    {
        QMutexLocker prompt(&prompting().lock);
        if (m_promptSpace.isEmpty())
            return;
        waiters = prompting().waiting.take(m_promptSpace);
        m_promptSpace.clear();
    }
    for (const QWeakPointer<ZrOperation> &weak : qAsConst(waiters)) {
        // Waiters are only ever added from ZRHTTPRequest instances in willAskDelegateFor, so the
        // cast matches.
        const QSharedPointer<ZRHTTPRequest> waiter = qSharedPointerCast<ZRHTTPRequest>(weak.toStrongRef());
        if (waiter)
            waiter->performOnRequestThread([waiter] { waiter->attemptToApplyCredentialsAndResume(); });
    }
}

// With an underlying message the challenge is answered again; without one main() starts the
// request. Waiters are then released so they search again, and may find the credentials just
// placed in the session store.
void ZRHTTPRequest::retryUsingSuppliedCredentials()
{
    performOnRequestThread([this] {
        if (m_request)
            attemptToApplyCredentialsAndResume();
        else
            main();
        releaseCredentialWaiters();
    });
}

// Fails this request, then wakes the waiters. Since the space is now free, one of them may ask its
// own delegate again.
void ZRHTTPRequest::cancelAuthentication()
{
    performOnRequestThread([this] {
        failWithError(zrRequestError(ZRAuthenticationErrorType, "Authentication needed"));
        releaseCredentialWaiters();
    });
}
