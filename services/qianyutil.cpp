/*
 * Works out the folders the player uses and offers a byte-count formatter and a stored restore
 * password. The folders are the executable-based folder and its Resources folder, the per-user
 * data and documents folders, and a temporary folder private to the current user. The two
 * executable-based paths are computed once under a shared mutex and reused. The data, documents
 * and temporary folders are worked out again on each call, and their ZRPlayer subfolder is created
 * when missing.
 */
#include "qianyutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const ProductFolder = "ZRPlayer";

// Loading threads may ask for the cached folders too.
QMutex &cacheLock()
{
    static QMutex lock;
    return lock;
}

// The executable's folder, up to and including its last "/".
QString executableParentWithSlash()
{
    QString path = QCoreApplication::applicationDirPath();
    path.replace("\\", "/");
    // This drops the last path segment: "/opt/app/bin" becomes "/opt/app/".
    const int slash = path.lastIndexOf('/');
    if (slash >= 0)
        path.truncate(slash + 1);
    return path;
}

// base/ZRPlayer when it exists or can be made, otherwise base itself.
QString productFolderIn(const QString &base)
{
    const QString path = QString("%1/%2").arg(base, ProductFolder);
    // mkpath also creates missing parents; if both checks fail the bare base is returned, so
    // callers may get a folder without the product name.
    if (QDir(path).exists() || QDir().mkpath(path))
        return path;
    return base;
}

// A folder only this user can use, so temporary files never meet another user's.
QString privateTempBase()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    // The runtime folder is used only if it exists and belongs to this user.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).ownerId() == ::getuid())
        return runtime;

    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString mine = QString("%1/zrplayer-%2").arg(temp).arg(::getuid());
    const QByteArray native = QFile::encodeName(mine);
    ::mkdir(native.constData(), 0700);
    struct stat info;
    if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0)
        return mine;
    // Empty means no private folder was found, and getTempSavePath passes that on.
    return QString();
}

}

QString QIAnyUtil::s_appPath;
QString QIAnyUtil::s_resourcePath;
QString QIAnyUtil::s_restorPassword;
bool QIAnyUtil::s_appPathDone = false;
bool QIAnyUtil::s_resourcePathDone = false;

QString QIAnyUtil::getApplicationDirPath()
{
    QMutexLocker locker(&cacheLock());
    if (!s_appPathDone) {
        s_appPath = executableParentWithSlash() + "/";
        s_appPathDone = true;
    }
    return s_appPath;
}

QString QIAnyUtil::getResourcePath()
{
    QMutexLocker locker(&cacheLock());
    if (!s_resourcePathDone) {
        s_resourcePath = executableParentWithSlash() + "/Resources";
        s_resourcePathDone = true;
    }
    return s_resourcePath;
}

QString QIAnyUtil::getResourcePath(const char *relative)
{
    return getResourcePath() + QLatin1String(relative);
}

QString QIAnyUtil::getAppDataPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    // This drops the last segment of the data location, so the ZRPlayer folder goes beside that
    // segment rather than inside it.
    const int slash = base.lastIndexOf('/');
    if (slash >= 0)
        base.truncate(slash);
    return productFolderIn(base);
}

QString QIAnyUtil::getDocumentPath()
{
    return productFolderIn(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString QIAnyUtil::getTempSavePath()
{
    const QString base = privateTempBase();
    if (base.isEmpty())
        return QString();
    return productFolderIn(base);
}

QString QIAnyUtil::getLogFilePath(QString, QString)
{
    return getAppDataPath();
}

QString QIAnyUtil::dndTmpPath()
{
    return QString("");
}

QString QIAnyUtil::size2String(unsigned long long bytes)
{
    // The comparisons are strict: exactly 1024 bytes prints as "1024 B", and 1536 prints as "1.50
    // KB".
    if (bytes > 1073741824ULL)
        return QString::asprintf("%.2f GB", bytes / 1073741824.0);
    if (bytes > 1048576ULL)
        return QString::asprintf("%.2f MB", bytes / 1048576.0);
    if (bytes > 1024ULL)
        return QString::asprintf("%.2f KB", bytes / 1024.0);
    return QString::asprintf("%d B", int(bytes));
}

QString QIAnyUtil::getRestorePassWord()
{
    return s_restorPassword;
}

void QIAnyUtil::setRestorePassWord(QString password)
{
    s_restorPassword = password;
}
