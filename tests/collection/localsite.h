/*
 * Runs a small HTTP server whose answers a test sets by path with set() and whose traffic it
 * checks with requests(). The constructor starts the thread, and run() opens the listener there,
 * publishes its port and enters the event loop. serve() then collects each request, counts it and
 * looks up the answer. The answer and count tables are shared between the test's thread and the
 * server thread, so both sides take the mutex.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <memory>

// A tiny web site on 127.0.0.1 for the crawl tests. It answers on a thread of its own, so a test
// may run a crawl job on its own thread and block while the site answers. Every answer closes
// its connection.
namespace tarvic::testing {

struct SiteAnswer {
    int status = 200;
    QByteArray contentType = "text/html";
    QByteArray body;
    QByteArray location; // for redirects
    int missingBytes = 0; // announced by Content-Length but never sent: the transfer breaks
    bool hold = false; // the request is taken and never answered
};

class LocalSite : public QThread {
public:
    // Blocks until run() has stored a port, so port(), host() and url() are valid as soon as the
    // object exists.
    LocalSite()
    {
        start();
        while (m_port.load() == 0)
            QThread::msleep(1);
    }
    // Waits for the thread to end before the members it uses are destroyed.
    ~LocalSite() override
    {
        quit();
        wait();
    }

    quint16 port() const { return quint16(m_port.load()); }
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }
    QString url(const QString &path) const { return QStringLiteral("http://") + host() + path; }

    void set(const QString &path, SiteAnswer answer)
    {
        QMutexLocker lock(&m_mutex);
        m_answers.insert(path, std::move(answer));
    }
    int requests(const QString &path) const
    {
        QMutexLocker lock(&m_mutex);
        return m_counts.value(path);
    }

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            qFatal("the test site cannot listen");
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        m_port.store(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket *socket)
    {
        // The headers may arrive in several pieces, so the buffer is shared with the lambda and
        // lasts across readyRead calls.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            // "GET /a?p=2 HTTP/1.1" gives the path "/a?p=2": the query is part of the key in both
            // tables.
            const QList<QByteArray> words = request->left(request->indexOf("\r\n")).split(' ');
            const QString path = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
            SiteAnswer answer;
            {
                QMutexLocker lock(&m_mutex);
                ++m_counts[path];
                // A path that was never set gets a 404, but its request is still counted.
                answer = m_answers.value(path, SiteAnswer{404, "text/html", "<html>not here</html>", {}});
            }
            if (answer.hold)
                return;
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
            reply += "Content-Type: " + answer.contentType + "\r\n";
            if (!answer.location.isEmpty())
                reply += "Location: " + answer.location + "\r\n";
            // A 10-byte body with missingBytes 5 announces 15, so the client sees the connection
            // close 5 bytes early.
            reply += "Content-Length: " + QByteArray::number(answer.body.size() + answer.missingBytes)
                + "\r\nConnection: close\r\n\r\n";
            reply += answer.body;
            socket->write(reply);
            // Closes only after the pending reply bytes are written.
            socket->disconnectFromHost();
        });
    }

    std::atomic<int> m_port{0};
    mutable QMutex m_mutex;
    QHash<QString, SiteAnswer> m_answers;
    QHash<QString, int> m_counts;
};

} // namespace tarvic::testing
