#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QThread>

#include <future>

// A small HTTP server on 127.0.0.1 for the fetcher's tests. It runs on a thread of its own,
// because the fetcher blocks the test's thread while it talks to it. Each route answers a request
// for its path with bytes written as they are (status line, headers and body); a route with
// no bytes accepts the request and never answers (see also HoldMarker). With a certificate and key (PEM) it speaks TLS.
class LocalHttpServer : public QThread {
public:
    // A reply that starts with this is written without it and the connection then stays open
    // and silent (a transfer that stalls).
    static constexpr char HoldMarker[] = "HOLD:";
    // A reply that starts with this has its head written at once and its body one byte every
    // 100 ms (a transfer that always makes a little progress); the connection then stays open.
    static constexpr char TrickleMarker[] = "TRICKLE:";
    // The same from the end of the status line on: the rest of the head arrives one byte every
    // 100 ms too.
    static constexpr char TrickleHeadMarker[] = "TRICKLEHEAD:";

    using Routes = QHash<QByteArray, QByteArray>;

    explicit LocalHttpServer(Routes routes, QByteArray certificatePem = {}, QByteArray keyPem = {});
    ~LocalHttpServer() override;

    // False when the server could not listen (or TLS is not available).
    bool start();
    QString url(const QString &path) const;
    // The request head of the last request received, as the client sent it, with its body when
    // it had one.
    QByteArray lastRequest() const;
    int requestCount() const;

protected:
    void run() override;

private:
    Routes m_routes;
    QByteArray m_certificate;
    QByteArray m_key;
    quint16 m_port = 0;
    std::promise<quint16> m_listening;
    mutable QMutex m_mutex;
    QByteArray m_lastRequest;
    int m_requests = 0;
};
