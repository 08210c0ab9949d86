#include "shell/qgldriverwarmup.h"

#include <QGuiApplication>

#include <GL/glx.h>
#include <X11/Xlib.h>

QGlDriverWarmup::QGlDriverWarmup()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_thread = std::thread([this] { load(); });
}

QGlDriverWarmup::~QGlDriverWarmup()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
}

// Asking for the extensions of a screen makes the GLX library pick the vendor and load its driver.
void QGlDriverWarmup::load()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    glXQueryExtensionsString(display, DefaultScreen(display));
    m_display = display;
}
