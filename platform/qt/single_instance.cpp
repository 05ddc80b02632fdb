#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "platform/qt/frontend.h"

namespace qtui {

namespace {
// One name per user: the server socket is made accessible to its owner only.
QString InstanceName(const std::string& scope) {
    QByteArray user = qgetenv("USER");
    if (user.isEmpty()) user = qgetenv("USERNAME");
    const QByteArray home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(user + '\0' + home + '\0' + QByteArray::fromStdString(scope),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStringLiteral("quilfen-vesk-") + QString::fromLatin1(hash);
}
} // namespace

bool AcquireSingleInstance(std::function<void()> onAsked, const std::string& scope) {
    const QString name = InstanceName(scope);
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            // The first instance comes forward on any connection; nothing it reads is trusted.
            probe.write("raise\n");
            probe.waitForBytesWritten(500);
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(name); // a socket left by a run that crashed
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        delete server;
        return true; // no way to tell; run rather than refuse
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onAsked] {
        while (QLocalSocket* s = server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            s->disconnectFromServer();
            if (onAsked) onAsked();
        }
    });
    return true;
}

} // namespace qtui
