/*
 * Keeps the desktop's screen saver off over the session D-Bus while the object lives: the
 * constructor asks for it and keeps the cookie from the reply, and the destructor gives that
 * cookie back.
 */
#include "platform/qt/frontend.h"

#if QUILFEN_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace qtui {

ScreenSaverInhibitor::ScreenSaverInhibitor(const std::string& reason) {
#if QUILFEN_HAVE_QTDBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", bus);
    if (!saver.isValid()) return;
    QDBusReply<uint> reply =
        saver.call("Inhibit", QStringLiteral("Varnacle Vesk"), QString::fromStdString(reason));
    if (reply.isValid()) cookie_ = reply.value();
#else
    (void)reason;
#endif
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
#if QUILFEN_HAVE_QTDBUS
    // A zero cookie counts as no request to release, so the bus is not contacted at all.
    if (!cookie_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", bus);
    if (saver.isValid()) saver.call("UnInhibit", cookie_);
#endif
}

} // namespace qtui
