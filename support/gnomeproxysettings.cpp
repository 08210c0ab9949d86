/*
 * Reads the GNOME system proxy settings through GSettings and keeps a cached copy that is rebuilt
 * only after a change signal. The settings objects are made while a private main context is the
 * thread default, so their change notifications queue on that context and not on any application
 * loop. values() drains that context under the mutex, and the changed callback sets the stale flag
 * that makes values() reread every key. instance() makes one object for the process, or returns
 * null when the schema is not installed.
 */
#include "support/gnomeproxysettings.h"

// glib names struct members "signals", which Qt defines as a macro.
#undef signals
#include <gio/gio.h>

namespace {

QString settingsString(GSettings *settings, const char *key)
{
    // g_settings_get_string returns a newly allocated copy, freed once it has been converted.
    gchar *value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

GnomeProxySettings::Manual manualProxy(GSettings *proxy)
{
    // Host and port of one child schema (http, https or socks).
    return {settingsString(proxy, "host"), g_settings_get_int(proxy, "port")};
}

}

GnomeProxySettings *GnomeProxySettings::instance()
{
    // Made once on the first call; a missing schema source or schema gives null, so
    // g_settings_new, which aborts on an unknown schema, is never reached.
    static GnomeProxySettings *const settings = []() -> GnomeProxySettings * {
        GSettingsSchemaSource *source = g_settings_schema_source_get_default();
        GSettingsSchema *schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
        if (!schema)
            return nullptr;
        // The lookup only tests that the schema exists; its reference is dropped at once.
        g_settings_schema_unref(schema);
        return new GnomeProxySettings;
    }();
    return settings;
}

GnomeProxySettings::Values GnomeProxySettings::values()
{
    QMutexLocker locker(&m_lock);
    // A change notification waits on the context as a ready source: asking the sources, which
    // costs no system call, comes before dispatching, which polls the context's descriptors.
    if (g_main_context_acquire(m_context)) {
        // Acquiring fails when another thread owns the context; the drain is then skipped and the
        // cached values are returned as they are.
        gint priority = 0;
        const bool pending = g_main_context_prepare(m_context, &priority);
        // Released before iterating, which acquires the context itself.
        g_main_context_release(m_context);
        if (pending) {
            // Non-blocking iterations repeat until nothing is dispatched; each dispatched
            // notification runs changed() on this thread with the lock held.
            while (g_main_context_iteration(m_context, FALSE)) {
            }
        }
    }
    if (m_stale) {
        m_stale = false;
        m_values.mode = settingsString(m_root, "mode");
        m_values.autoconfig = settingsString(m_root, "autoconfig-url");
        // Cleared first so the reread list replaces the old one rather than adding to it.
        m_values.ignoredHosts.clear();
        gchar **ignored = g_settings_get_strv(m_root, "ignore-hosts");
        for (gchar **pattern = ignored; pattern && *pattern; ++pattern)
            m_values.ignoredHosts << QString::fromUtf8(*pattern);
        g_strfreev(ignored);
        m_values.http = manualProxy(m_http);
        m_values.https = manualProxy(m_https);
        m_values.socks = manualProxy(m_socks);
    }
    return m_values;
}

GnomeProxySettings::GnomeProxySettings() : m_context(g_main_context_new())
{
    // Pushing the private context binds the new objects' signals to it; it is popped once all four
    // exist.
    g_main_context_push_thread_default(m_context);
    m_root = g_settings_new("org.gnome.system.proxy");
    m_http = g_settings_get_child(m_root, "http");
    m_https = g_settings_get_child(m_root, "https");
    m_socks = g_settings_get_child(m_root, "socks");
    g_main_context_pop_thread_default(m_context);
    // this is the user data passed to changed() for all four objects.
    for (GSettings *settings : {m_root, m_http, m_https, m_socks})
        g_signal_connect(settings, "changed", G_CALLBACK(&GnomeProxySettings::changed), this);
}

void GnomeProxySettings::changed(GSettings *, const char *, void *self)
{
    // Only marks the cache; the reread happens in values().
    static_cast<GnomeProxySettings *>(self)->m_stale = true;
}
