/*
 * Answers HTTP or TLS requests on a loopback port from a fixed table of replies, on a thread of
 * its own. start() launches the thread and blocks until run() has reported its port through a
 * promise; the event loop then serves connections until the destructor ends it. The routes and the
 * certificate are set before the thread starts and only read afterwards, so they need no lock. The
 * last request and the counter change while the test may be reading them, and a mutex guards both.
 */
#include "localhttpserver.h"

#include <QTimer>

#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

using namespace Qt::Literals::StringLiterals;

LocalHttpServer::LocalHttpServer(Routes routes, QByteArray certificatePem, QByteArray keyPem)
    : m_routes(std::move(routes)), m_certificate(std::move(certificatePem)), m_key(std::move(keyPem))
{
}

LocalHttpServer::~LocalHttpServer()
{
    // quit() ends the event loop and wait() lets run() return, which destroys the server and its
    // sockets on their own thread before the members they use go away.
    quit();
    wait();
}

bool LocalHttpServer::start()
{
    // A promise hands out its future only once, so start() can be called once per object.
    auto future = m_listening.get_future();
    QThread::start();
    m_port = future.get();
    return m_port != 0;
}

QString LocalHttpServer::url(const QString &path) const
{
    return (m_certificate.isEmpty() ? u"http://127.0.0.1:"_s : u"https://127.0.0.1:"_s)
        + QString::number(m_port) + path;
}

QByteArray LocalHttpServer::lastRequest() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastRequest;
}

int LocalHttpServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void LocalHttpServer::run()
{
    std::unique_ptr<QTcpServer> server;
    if (m_certificate.isEmpty()) {
        server = std::make_unique<QTcpServer>();
    } else {
        auto tls = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(m_certificate, QSsl::Pem));
        // The key is read as an elliptic-curve key, so the PEM data passed in must hold one.
        config.setPrivateKey(QSslKey(m_key, QSsl::Ec, QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(config);
        server = std::move(tls);
    }
    // Port 0 lets the system choose a free port; the number actually chosen is reported further
    // down.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        m_listening.set_value(0);
        return;
    }

    QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [&] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            // One buffer per connection, shared with the lambda, because a request may arrive in
            // several pieces.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                // A request with a body (a POST) is answered once the body is whole, and the body
                // is kept with the head.
                qsizetype bodyLength = 0;
                for (const QByteArray &line : buffer->left(headEnd).split('\n')) {
                    if (line.trimmed().toLower().startsWith("content-length:"))
                        bodyLength = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
                }
                // With the blank line found at 40 and a Content-Length of 5, the request is whole
                // at 40 + 4 + 5 = 49 bytes.
                if (buffer->size() < headEnd + 4 + bodyLength)
                    return;
                const QByteArray head = buffer->left(headEnd + 4 + bodyLength);
                buffer->clear();
                const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
                const QByteArray path = requestLine.value(1);
                {
                    // Recorded before the reply is chosen, so unknown paths and silent routes are
                    // counted too.
                    QMutexLocker lock(&m_mutex);
                    m_lastRequest = head;
                    ++m_requests;
                }
                QByteArray reply = m_routes.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                if (reply.isEmpty())
                    return; // accept and keep silent
                const bool trickleHead = reply.startsWith(TrickleHeadMarker);
                if (trickleHead || reply.startsWith(TrickleMarker)) {
                    // sizeof includes the terminating zero, hence the 1 taken off: "TRICKLE:" has
                    // a sizeof of 9 and 8 characters to remove.
                    reply.remove(0, qsizetype(trickleHead ? sizeof TrickleHeadMarker : sizeof TrickleMarker) - 1);
                    const qsizetype bodyStart = trickleHead ? reply.indexOf("\r\n") + 2 : reply.indexOf("\r\n\r\n") + 4;
                    socket->write(reply.left(bodyStart));
                    auto rest = std::make_shared<QByteArray>(reply.mid(bodyStart));
                    // The socket owns the timer, so a client that disconnects early also ends the
                    // trickle.
                    auto *timer = new QTimer(socket);
                    QObject::connect(timer, &QTimer::timeout, socket, [socket, rest, timer] {
                        if (rest->isEmpty())
                            return timer->stop();
                        socket->write(rest->left(1));
                        rest->remove(0, 1);
                    });
                    timer->start(100);
                    return;
                }
                const bool hold = reply.startsWith(HoldMarker);
                if (hold)
                    reply.remove(0, qsizetype(sizeof HoldMarker) - 1);
                socket->write(reply);
                // Qt sends what is still queued before it closes the connection, so the reply is
                // not cut short.
                if (!hold)
                    socket->disconnectFromHost();
            });
        }
    });
    m_listening.set_value(server->serverPort());
    exec();
}
