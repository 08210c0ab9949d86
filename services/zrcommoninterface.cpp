/*
 * Gives the player desktop services through D-Bus, QtXml, POSIX calls and Qt's cursor and window
 * API. callOn makes blocking session or system bus calls that count as failed unless a
 * ReplyMessage comes back, while askLogin sends to logind without waiting for any answer. Plist
 * loads a property list into a QDomDocument and finds, replaces or appends values by key;
 * bundleString, isNeedInitInfoFile and InitInfoToFile build on it and read the file again on every
 * call. displaySleepAssertionID is the one piece of shared state, set by neverSleepComputerMac and
 * cleared by sleepComputerMac.
 */
#include "services/zrcommoninterface.h"

#include "services/qianyutil.h"
#include "services/qsettingxml.h"
#include "services/qzrcommonplatfromapi.h"
#include "services/zrlogging.h"
#include "services/zrpropertylist.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <sys/time.h>
#include <sys/utsname.h>
#include <time.h>

namespace {

const char *const DefaultAppVersion = "2.2.0";
const char *const BuildVersion = "2.2.0.6";
const char *const ShortVersionKey = "CFBundleShortVersionString";
const int BusTimeoutMs = 5000;

// Returns a default QDBusMessage, whose type is not ReplyMessage, when the bus is down, so callers
// treat that like an error or a timeout; otherwise the call blocks for up to BusTimeoutMs, 5 s.
QDBusMessage callOn(QDBusConnection bus, const QString &service, const QString &path,
                    const QString &interface, const QString &method, const QList<QVariant> &arguments)
{
    if (!bus.isConnected())
        return QDBusMessage();
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, BusTimeoutMs);
}

// Asks logind without waiting: an interactive request may wait on the user.
void askLogin(const QString &method)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                          "org.freedesktop.login1.Manager", method);
    // logind's PowerOff and Suspend take one boolean that allows an interactive authorisation
    // prompt; the reply is never read, so neither success nor refusal is reported back.
    message << true;
    bus.asyncCall(message);
}

// An XML property list: the document and its top-level <dict>.
struct Plist
{
    QDomDocument document;
    QDomElement dict;

    // The text must pass ZrPropertyList::xmlWithinDepth before QDomDocument parses it. The result
    // is true just when the root is <plist> and its first child element is <dict>; dict may
    // already be set when false comes back, so callers stop on false.
    bool load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = file.readAll();
        if (!ZrPropertyList::xmlWithinDepth(text.constData(), size_t(text.size())) || !document.setContent(text))
            return false;
        const QDomElement root = document.documentElement();
        dict = root.firstChildElement();
        return root.tagName() == "plist" && dict.tagName() == "dict";
    }

    // The value element of key, or a null element.
    QDomElement value(const QString &key) const
    {
        // Scans the dict's children in order and returns the element right after the first <key>
        // whose text matches, whatever that element's tag is; a key that is the last child yields
        // a null element.
        for (QDomElement e = dict.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName() == "key" && e.text() == key)
                return e.nextSiblingElement();
        }
        return QDomElement();
    }

    // A null text gives an empty element such as <true/>; an empty but non-null string still gets
    // a text node.
    QDomElement element(const QString &tag, const QString &text = QString())
    {
        QDomElement e = document.createElement(tag);
        if (!text.isNull())
            e.appendChild(document.createTextNode(text));
        return e;
    }

    // Replaces the value of key, or adds key and value at the end.
    void set(const QString &key, const QDomElement &newValue)
    {
        // replaceChild puts the new value where the old one stood, so the key order of the file is
        // kept; a new key and its value go after every existing pair.
        const QDomElement old = value(key);
        if (!old.isNull()) {
            dict.replaceChild(newValue, old);
            return;
        }
        dict.appendChild(element("key", key));
        dict.appendChild(newValue);
    }

    void setString(const QString &key, const QString &text)
    {
        set(key, element("string", text));
    }
};

// The string value of key in the bundle's Info.plist, or the fallback.
QString bundleString(const QString &key, const QString &fallback)
{
    // Falls back when the file cannot be loaded, the key is missing, or its value is not a
    // <string>; a null element's tag name is empty, so a missing key fails the same test.
    Plist plist;
    if (plist.load(ZrCommonInterface::getAppInfoFile())) {
        const QDomElement value = plist.value(key);
        if (value.tagName() == "string")
            return value.text();
    }
    return fallback;
}

QString defaultFeedUrl()
{
    // The version in the query is BuildVersion, so the default feed address changes along with it.
    return QString("https://update.quorvane.com/api/product/version?pid=%1&ver=%2").arg("700", BuildVersion);
}

// The system name and the release's leading numbers ("6.1.0-18-amd64" gives 6, 1, 0).
bool kernelVersion(QString &system, uint32_t &major, uint32_t &minor, uint32_t &patch)
{
    struct utsname names;
    if (::uname(&names) != 0)
        return false;
    // Compiled once. The third number is optional: a release "5.10-foo" gives 5, 10 and 0.
    static const QRegularExpression pattern("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?");
    const QRegularExpressionMatch match = pattern.match(QString::fromLocal8Bit(names.release));
    if (!match.hasMatch())
        return false;
    bool ok[3] = {true, true, true};
    const uint32_t numbers[3] = {match.captured(1).toUInt(&ok[0]), match.captured(2).toUInt(&ok[1]),
                                 match.capturedLength(3) ? match.captured(3).toUInt(&ok[2]) : 0};
    // toUInt fails on a number too large for 32 bits, and then nothing is written.
    if (!ok[0] || !ok[1] || !ok[2])
        return false;
    // The outputs are assigned only after all three numbers parsed, so any failure leaves the
    // caller's values as they were.
    system = QString::fromLocal8Bit(names.sysname);
    major = numbers[0];
    minor = numbers[1];
    patch = numbers[2];
    return true;
}

}

uint32_t ZrCommonInterface::displaySleepAssertionID = 0;

void ZrCommonInterface::neverSleepComputerMac()
{
    // A held cookie makes a second call do nothing, so one sleepComputerMac undoes any number of
    // calls. A failed call or a reply without arguments leaves the cookie at 0, and the next call
    // tries again.
    if (displaySleepAssertionID != 0)
        return;
    const QDBusMessage reply = callOn(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver",
                                      "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Inhibit",
                                      {QString("ZRPlayer"), QString("NoDisplaySleepAssertion")});
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        displaySleepAssertionID = reply.arguments().first().toUInt();
}

void ZrCommonInterface::sleepComputerMac()
{
    if (displaySleepAssertionID == 0)
        return;
    callOn(QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
           "org.freedesktop.ScreenSaver", "UnInhibit", {displaySleepAssertionID});
    // The reply is not checked, so the cookie is dropped even when UnInhibit failed.
    displaySleepAssertionID = 0;
}

QString ZrCommonInterface::SystemVersionInfo()
{
    QString system;
    uint32_t major = 0, minor = 0, patch = 0;
    if (!kernelVersion(system, major, minor, patch))
        return "Unkown";
    return QString("%1 %2.%3.%4").arg(system).arg(major).arg(minor).arg(patch);
}

void ZrCommonInterface::SystemVersionInfoValue(uint32_t &major, uint32_t &minor, uint32_t &patch)
{
    QString system;
    // The result of kernelVersion is dropped: on failure major, minor and patch keep whatever the
    // caller put in them, so they should be initialised.
    kernelVersion(system, major, minor, patch);
}

bool ZrCommonInterface::isNeedInitInfoFile()
{
    Plist plist;
    // A file that cannot be loaded needs initialising without any look for the key.
    return !plist.load(getAppInfoFile()) || plist.value(ShortVersionKey).isNull();
}

void ZrCommonInterface::InitInfoToFile(std::string infoPath)
{
    // The check reads the bundle's own Info.plist while the writes go to infoPath; nothing is
    // written when infoPath cannot be loaded as a plist.
    if (!isNeedInitInfoFile())
        return;
    const QString path = QString::fromStdString(infoPath);
    Plist plist;
    if (!plist.load(path))
        return;

    // Each setString replaces an existing value in place, or appends the key and its value at the
    // end of the dict.
    plist.setString("CFBundleVersion", BuildVersion);
    plist.setString(ShortVersionKey, DefaultAppVersion);
    plist.setString("SUFeedURL", defaultFeedUrl());
    plist.setString("CFBundleDisplayName", "ZRPlayer");
    // The three arguments fill %1 to %3; the empty third one leaves a trailing space that remove('
    // ') drops along with any other space, and toLower lower-cases the whole identifier.
    plist.setString("CFBundleIdentifier",
                    QString("com.%1.%2 %3").arg("Quorvane", "Player", "").remove(' ').toLower());
    plist.setString("SUPublicDSAKeyFile", "DSAKeyFile.pem");
    // The value of NSAppTransportSecurity is a nested dict holding one key whose value is an empty
    // <true/> element.
    QDomElement security = plist.element("dict");
    security.appendChild(plist.element("key", "NSAllowsArbitraryLoads"));
    security.appendChild(plist.element("true"));
    plist.set("NSAppTransportSecurity", security);
    // Replaced atomically; the document keeps the DOCTYPE it was read with.
    QSettingXml::SaveXml(path, plist.document);
}

QString ZrCommonInterface::getAppInfoFile()
{
    return QIAnyUtil::getApplicationDirPath() + "Info.plist";
}

QString ZrCommonInterface::getAppVersion()
{
    return bundleString(ShortVersionKey, DefaultAppVersion);
}

QString ZrCommonInterface::getAppBuildVersion()
{
    return bundleString("CFBundleVersion", BuildVersion);
}

QString ZrCommonInterface::getUpdateFeedURL()
{
    return bundleString("SUFeedURL", defaultFeedUrl());
}

void ZrCommonInterface::showFileInFolder(std::string path)
{
    QString text = charToQString(path);
    if (text.isEmpty())
        return;
    // Backslashes become slashes before cleanPath, so a path written with either separator reaches
    // the same file.
    text.replace("\\", "/");
    const QFileInfo file(QDir::cleanPath(text));
    const QString uri = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    // ShowItems gets the file's URI and an empty startup id. Any outcome other than a reply (no
    // bus, no file manager service, an error, the 5 s timeout) opens the containing folder with
    // the desktop's default handler instead, without a selection.
    const QDBusMessage reply = callOn(QDBusConnection::sessionBus(), "org.freedesktop.FileManager1",
                                      "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                      "ShowItems", {QStringList{uri}, QString()});
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

QString ZrCommonInterface::charToQString(const std::string &text)
{
    // c_str() ends the text at the first NUL, so bytes after an embedded NUL are lost.
    return QString::fromUtf8(text.c_str());
}

std::u32string ZrCommonInterface::ConvertCharToUtft32(const char *text)
{
    if (!text)
        return std::u32string();
    // Each code point becomes one char32_t; a null pointer gives an empty string.
    const QVector<uint> units = QString::fromUtf8(text).toUcs4();
    return std::u32string(units.begin(), units.end());
}

void ZrCommonInterface::Sleep(int64_t microseconds)
{
    if (microseconds <= 0)
        return;
    struct timespec left;
    // 1500000 microseconds split into 1 s and 500000000 ns.
    left.tv_sec = time_t(microseconds / 1000000);
    left.tv_nsec = long(microseconds % 1000000) * 1000;
    // nanosleep writes the time still left back into left, so after a signal the loop sleeps only
    // the remainder; any other error ends the sleep early.
    while (::nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

uint64_t ZrCommonInterface::getSystemTime()
{
    struct timespec now;
    // Clock changes do not move the monotonic clock, so its values make sense only as differences;
    // if it cannot be read, wall-clock microseconds from getDateTime are returned instead.
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return getDateTime();
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

uint64_t ZrCommonInterface::getDateTime()
{
    struct timeval now;
    if (::gettimeofday(&now, nullptr) != 0)
        return 0;
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_usec);
}

bool ZrCommonInterface::isWritableDir(QString folder)
{
    qCDebug(lcZRPlayer) << folder;
    // Tries up to 100 names: the folder, a fixed base name, the counter from the second try on,
    // then ".txt". The folder is joined without a separator, so it must end in one.
    for (int counter = 0; counter < 100; ++counter) {
        const QString candidate = counter == 0 ? QString("%1%2.txt").arg(folder, "ZRPlayer")
                                               : QString("%1%2%3.txt").arg(folder, "ZRPlayer").arg(counter);
        const QFileInfo info(candidate);
        // isSymLink also catches a dangling link, for which exists() is false.
        if (info.exists() || info.isSymLink())
            continue;
        // NewOnly: an entry that appeared meanwhile is never opened.
        QFile file(candidate);
        // The first name with no entry decides: a failed open returns false without trying further
        // names, and 100 taken names also give false.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        file.close();
        file.remove();
        return true;
    }
    return false;
}

QImage ZrCommonInterface::getMacCursor(QPoint &hotSpot)
{
    QCursor cursor;
    // The application's override cursor wins over the cursor of the widget under the pointer; away
    // from this application's widgets the default QCursor stays, which is no bitmap cursor and
    // gives a null image.
    if (const QCursor *override = QGuiApplication::overrideCursor())
        cursor = *override;
    else if (const QWidget *widget = QApplication::widgetAt(QCursor::pos()))
        cursor = widget->cursor();
    if (cursor.shape() != Qt::BitmapCursor || cursor.pixmap().isNull())
        return QImage();
    // hotSpot is written only when an image is returned.
    hotSpot = cursor.hotSpot();
    return cursor.pixmap().toImage();
}

bool ZrCommonInterface::mouseIsPressed()
{
    // Only the left button counts; other buttons held alone give false.
    return QGuiApplication::mouseButtons() & Qt::LeftButton;
}

QPoint ZrCommonInterface::getMousePoint()
{
    return QCursor::pos();
}

void ZrCommonInterface::setWindowsIgnoresMouse(void *widget)
{
    // widget must point to a QWidget: it is cast without any check.
    if (!widget)
        return;
    QZRCommonPlatfromApi::setWindowsIgnoresMouse(widget);
    // The opacity goes to the top-level window holding the widget, not to the widget itself.
    static_cast<QWidget *>(widget)->window()->setWindowOpacity(0.5);
}

void ZrCommonInterface::setWindowTopHint(QWidget &widget, bool top)
{
    QWidget *window = widget.window();
    // The flags of the widget's top-level window change, not the widget's own; every other flag
    // keeps its state.
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, top);
    setWindowFlagsInPlace(*window, flags);
}

// QWidget::setWindowFlags gives a created window a new native window. The X server destroys the native
// children with the old one while Qt goes on drawing to them, the video view's GL surface among them:
// every paint fails with an X error and the GL driver draws into a window that is gone. The window
// system changes the flags of the window as it stands instead: a shown window stays shown, and on X11
// the window manager moves it into or out of the layer above (_NET_WM_STATE_ABOVE).
void ZrCommonInterface::setWindowFlagsInPlace(QWidget &window, Qt::WindowFlags flags)
{
    QWindow *native = window.windowHandle();
    // With no native window yet there is nothing to recreate, so plain setWindowFlags is enough.
    if (!native) {
        window.setWindowFlags(flags);
        return;
    }
    // What setWindowFlags makes of a parentless widget's flags.
    flags |= Qt::Window;
    // overrideWindowFlags changes the flags QWidget records without recreating anything, and
    // QWindow::setFlags hands the same flags to the window system, so both sides agree.
    window.overrideWindowFlags(flags);
    native->setFlags(flags);
}

void ZrCommonInterface::shutdownComputer()
{
    askLogin("PowerOff");
}

void ZrCommonInterface::sleepComputer()
{
    askLogin("Suspend");
}
