#include "services/zrlogging.h"
#include "shell/newmainwindow.h"
#include "shell/qgldriverwarmup.h"
#include "shell/qsessionbuswarmup.h"
#include "shell/quitsignalnotifier.h"
#include "shell/qzrapplicationlister.h"
#include "toolkit/zrapplicationlook.h"

#include <QFileInfo>

int main(int argc, char *argv[])
{
    // Window pictures go to the X server over the connection, not through shared memory: with shared memory
    // each paint of a region sent before waits for a round trip to the server, which the level bars pay 20
    // times a second. Our paints are small; the video is drawn with OpenGL.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // Widget windows are raster only; the video is drawn by an OpenGL window of its own. Otherwise every widget
    // window picks an OpenGL visual as it is made, and so waits for the OpenGL driver to be loaded.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QZrApplicationLister app(argc, argv);
    QuitSignalNotifier quitNotifier;
    // A start that hands over builds no main window: its playlist and settings would be written
    // beside the running instance's.
    if (app.isRunning())
        return app.sendMessage(QString(), 5000) ? 0 : 1;
    // No instance to close: nothing to show either.
    if (app.isCloseRequest())
        return 0;

    QSessionBusWarmup sessionBus;
    QGlDriverWarmup glDriver;
    ZrApplicationLook::install();
    NewMainWindow window;
    if (app.isStartRunning()) {
        qCDebug(lcZRPlayer) << "------isRunning--------";
    } else {
        QObject::connect(&app, &QZrApplicationLister::emitAddPath, &window, &NewMainWindow::fileOpen);
        QObject::connect(&app, &QZrApplicationLister::emitFileOpen, &window, &NewMainWindow::fileOpen);
    }
    app.setActivationWindow(&window, true);
    window.show();
    // The files of a first start come all at once, as a drop: each reaches the playlist and the
    // first playable one plays. A copy that handed them to another instance keeps none.
    if (!app.isStartRunning()) {
        QStringList paths;
        for (const QString &argument : app.arguments().mid(1))
            if (!argument.isEmpty())
                paths << QFileInfo(argument).absoluteFilePath();
        window.openPaths(paths);
    }
    return app.exec();
}
