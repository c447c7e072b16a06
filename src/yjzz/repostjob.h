#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tarvic {
struct ExtractedArticle;
}

// The one-key repost: the article named by temp/one.dat becomes a clean HTML copy under
// documents/repost/, and is posted to the endpoint of config/repost.xml when one is configured.
namespace tarvic::repost {

enum ExitCode {
    Done = 0,
    BadCommandLine = 1,
    BadCommandFile = 2, // temp/one.dat missing, unreadable or not "{url}ADDRESS{pic}..."
    FetchFailed = 3,
    NoText = 4,
    NotReposted = 5,    // the copy cannot be written, or the endpoint refused or could not be reached
};

inline constexpr int kMaxPictures = 20;
inline constexpr qint64 kMaxPictureBytes = qint64(10) * 1024 * 1024;

// The address of a repost command ("{url}", the address, "{pic}" and whatever follows, GBK). False
// with the reason when the bytes are no such command or the address is not http(s).
bool parseCommand(const QByteArray &bytes, QString *url, QString *error);

struct Endpoint {
    QString url;   // empty: no endpoint configured, only the copy is written
    QString token; // opened; empty when the file names none
};

// config/repost.xml: <config><endpoint url="" token=""/></config>, the token sealed like the
// database password (a plain value is taken as it is). A missing file names no endpoint. False
// with the reason when the file cannot be read, the token cannot be opened or the address is
// neither https nor plain http to this machine (the token would cross the network in clear).
bool readEndpoint(const QString &path, Endpoint *endpoint, QString *error);

// The copy's HTML: headline, source site, original address, publication time, the text, then the
// pictures with the given addresses.
QString renderCopy(const ExtractedArticle &article, const QString &url, const QStringList &pictures);

// The JSON the endpoint receives: {title, source, url, time, text, html}.
QByteArray endpointJson(const ExtractedArticle &article, const QString &url, const QString &html);

struct Outcome {
    int exitCode = Done;
    QString message;  // "转载成功：…" or the reason, as the window shows it
    QString copyPath; // the HTML copy, relative to the program directory; empty when none was written
};

// progress: what is being done and how far (0 to 100). Runs on any thread; the network library's
// global set-up must have been done.
using Progress = std::function<void(const QString &step, int percent)>;
Outcome run(const QString &programDir, const Progress &progress);

} // namespace tarvic::repost
