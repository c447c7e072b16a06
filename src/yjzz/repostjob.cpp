/*
 * Carries a repost from command file to finished copy, and on to the endpoint if one is set. run
 * drives the rest in order: parseCommand yields the address, fetchArticle the article, getBytes
 * the pictures, renderCopy the HTML, then readEndpoint and postJson deliver it. The local copy is
 * written before the endpoint's settings are even read, so a failure there still leaves the copy
 * on disk. Helpers report failure by returning false with a reason, which run turns into an exit
 * code and message.
 */
#include "repostjob.h"

#include "core/article/articleextraction.h"
#include "core/config/atomicfile.h"
#include "core/config/gbk.h"
#include "httptransfer.h"
#include "core/config/passwordprotector.h"
#include "core/config/xmldocument.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::repost {
namespace {

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == u"http" || url.scheme() == u"https");
}

bool isLoopback(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || host == u"::1")
        return true;
    // 127.0.0.0/8, written as four decimal numbers.
    const QStringList parts = host.split(u'.');
    // Four parts alone prove nothing, as a host name can have them too; the loop checks that they
    // are numbers.
    if (parts.size() != 4 || parts.first() != u"127")
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        // toInt gives 0 for text that is no number, so the range test alone would let 127.0.0.x
        // through.
        if (part.toInt(&ok) > 255 || !ok)
            return false;
    }
    return true;
}

// The extension a picture is saved with: by its declared type, else by its address; empty when it
// is no picture.
QString pictureSuffix(const QByteArray &contentType, const QUrl &url)
{
    static const QList<std::pair<QByteArray, QString>> types = {
        {"image/jpeg", u"jpg"_s}, {"image/png", u"png"_s}, {"image/gif", u"gif"_s},
        {"image/webp", u"webp"_s}, {"image/bmp", u"bmp"_s}, {"image/svg+xml", u"svg"_s},
        {"image/avif", u"avif"_s},
    };
    // Parameters are cut off before comparing: "image/jpeg; q=1" becomes "image/jpeg" and gives
    // jpg.
    const qsizetype parameters = contentType.indexOf(';');
    const QByteArray type = (parameters < 0 ? contentType : contentType.left(parameters)).trimmed();
    for (const auto &[name, suffix] : types) {
        if (type == name)
            return suffix;
    }
    // A type that names something else overrules the address, so an HTML error page served under a
    // .jpg address is not saved as a picture. A missing type or application/octet-stream tells
    // nothing and leaves the choice to the address.
    if (!type.isEmpty() && !type.startsWith("image/") && type != "application/octet-stream")
        return {};
    const QString fromAddress = QFileInfo(url.path()).suffix().toLower();
    for (const auto &entry : types) {
        if (entry.second == fromAddress)
            return fromAddress;
    }
    // The table holds jpg only, so the longer spelling is mapped onto it.
    if (fromAddress == u"jpeg")
        return u"jpg"_s;
    // A picture type outside the table, such as image/tiff at an address ending in .tif, is still
    // kept, under the neutral suffix img.
    return type.startsWith("image/") ? u"img"_s : QString();
}

// The next free number of the day's folder.
int nextCopyNumber(const QDir &day)
{
    // Compares numbers, not names, so 10 ranks above 9. With 1.html, 7.html and notes.html the
    // result is 8: gaps are not refilled and other names are ignored. An empty folder gives 1.
    int highest = 0;
    for (const QString &name : day.entryList({u"*.html"_s}, QDir::Files)) {
        bool ok = false;
        const int number = QFileInfo(name).completeBaseName().toInt(&ok);
        if (ok && number > highest)
            highest = number;
    }
    return highest + 1;
}

QString plainText(const ExtractedArticle &article)
{
    return article.paragraphs.join(u'\n');
}

} // namespace

bool parseCommand(const QByteArray &bytes, QString *url, QString *error)
{
    const QString command = gbk::decode(bytes).trimmed();
    const qsizetype pic = command.indexOf(u"{pic}"_s);
    if (!command.startsWith(u"{url}"_s) || pic < 0) {
        *error = u"命令文件不是 {url}地址{pic}… 的格式"_s;
        return false;
    }
    // "{url}" takes five characters, so the address runs from index 5 up to "{pic}". For
    // "{url}ABC{pic}" pic is 8 and three characters are taken. As the prefix is already checked,
    // pic is at least 5 and the length cannot be negative.
    const QString address = command.mid(5, pic - 5).trimmed();
    if (address.isEmpty()) {
        *error = u"命令文件中没有文章地址"_s;
        return false;
    }
    if (!isWebAddress(QUrl(address))) {
        *error = u"文章地址不是 http 或 https 地址：%1"_s.arg(address);
        return false;
    }
    *url = address;
    return true;
}

// The endpoint is emptied first and filled only after the last check, so a false return never
// leaves half a configuration behind.
bool readEndpoint(const QString &path, Endpoint *endpoint, QString *error)
{
    *endpoint = Endpoint();
    if (!QFileInfo::exists(path))
        return true;
    XmlReadError readError;
    const XmlDocument document = XmlDocument::load(path, &readError);
    if (document.isNull()) {
        *error = u"无法读取 %1：%2"_s.arg(path, readError.isError() ? readError.describe() : u"文件无法打开"_s);
        return false;
    }
    const XmlNode element = document.documentElement().firstChildElement(u"endpoint"_s);
    const QString url = element.isNull() ? QString() : element.attribute(u"url"_s).trimmed();
    // An element without an address counts as not configured, the same as a missing file, and is
    // no error.
    if (url.isEmpty())
        return true;
    const QUrl address(url);
    if (!isWebAddress(address)) {
        *error = u"转载接口地址无效：%1"_s.arg(url);
        return false;
    }
    if (address.scheme() == u"http" && !isLoopback(address.host())) {
        *error = u"转载接口必须使用 https（令牌不能明文经过网络）：%1"_s.arg(url);
        return false;
    }
    const QString stored = element.attribute(u"token"_s);
    QString reason;
    const QString token = PasswordProtector::forCurrentUser().unprotect(stored, &reason);
    // An empty result is a failure only if something was stored; an endpoint without a token is
    // allowed.
    if (!stored.isEmpty() && token.isEmpty()) {
        *error = u"无法解开转载接口的令牌：%1"_s.arg(reason);
        return false;
    }
    endpoint->url = url;
    endpoint->token = token;
    return true;
}

QString renderCopy(const ExtractedArticle &article, const QString &url, const QStringList &pictures)
{
    // Everything taken from the article is escaped before it enters the HTML. toHtmlEscaped
    // converts double quotes too, which the href and src attributes depend on.
    const QString title = article.title.isEmpty() ? url : article.title;
    QString html = u"<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"_s
        u"<title>"_s + title.toHtmlEscaped() + u"</title>\n"_s
        u"<style>body{max-width:46em;margin:2em auto;padding:0 1em;font:17px/1.8 sans-serif;color:#222}"_s
        u".meta{color:#666;font-size:14px;border-bottom:1px solid #ddd;padding-bottom:.5em}"_s
        u"figure{margin:1em 0;text-align:center}img{max-width:100%}</style>\n</head>\n<body>\n<article>\n"_s;
    html += u"<h1>"_s + title.toHtmlEscaped() + u"</h1>\n<p class=\"meta\">来源："_s
        + QUrl(url).host().toHtmlEscaped();
    if (!article.publishedAt.isEmpty())
        html += u"　发布时间："_s + article.publishedAt.toHtmlEscaped();
    html += u"<br>原文地址：<a href=\""_s + url.toHtmlEscaped() + u"\">"_s + url.toHtmlEscaped()
        + u"</a></p>\n"_s;
    for (const QString &paragraph : article.paragraphs)
        html += u"<p>"_s + paragraph.toHtmlEscaped() + u"</p>\n"_s;
    for (const QString &picture : pictures)
        html += u"<figure><img src=\""_s + picture.toHtmlEscaped() + u"\" alt=\"\"></figure>\n"_s;
    html += u"</article>\n</body>\n</html>\n"_s;
    return html;
}

// The title is sent as found, even when empty, whereas the HTML then shows the address as its
// headline.
QByteArray endpointJson(const ExtractedArticle &article, const QString &url, const QString &html)
{
    const QJsonObject object{
        {u"title"_s, article.title},
        {u"source"_s, QUrl(url).host()},
        {u"url"_s, url},
        {u"time"_s, article.publishedAt},
        {u"text"_s, plainText(article)},
        {u"html"_s, html},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Outcome run(const QString &programDir, const Progress &progress)
{
    const QDir root(programDir);
    Outcome outcome;
    // Returns a copy of outcome as it stands, so a copyPath already set goes out with the failure.
    const auto fail = [&outcome](int code, const QString &reason) {
        outcome.exitCode = code;
        outcome.message = u"转载失败："_s + reason;
        return outcome;
    };

    progress(u"读取命令文件 temp/one.dat"_s, 5);
    QFile commandFile(root.filePath(u"temp/one.dat"_s));
    if (!commandFile.open(QIODevice::ReadOnly))
        return fail(BadCommandFile, u"无法读取命令文件 temp/one.dat（%1）"_s.arg(commandFile.errorString()));
    QString url;
    QString error;
    if (!parseCommand(commandFile.readAll(), &url, &error))
        return fail(BadCommandFile, error);

    progress(u"读取文章 "_s + url, 15);
    ExtractedArticle article;
    if (!fetchArticle(url, &article, &error)) {
        // The exit code hangs on this exact wording: if fetchArticle's text changes, NoText turns
        // into FetchFailed.
        const bool noText = article.paragraphs.isEmpty() && error == u"页面中没有找到正文"_s;
        return fail(noText ? NoText : FetchFailed, error + u"（"_s + url + u"）"_s);
    }

    const QString dayFolder = u"documents/repost/"_s + QDate::currentDate().toString(u"yyyyMMdd"_s);
    if (!root.mkpath(dayFolder))
        return fail(NotReposted, u"无法创建文件夹 "_s + dayFolder);
    const QDir day(root.filePath(dayFolder));
    // Fixed once for the whole run, so the page and its picture folder match: 3.html and 3_files.
    const QString number = QString::number(nextCopyNumber(day));
    const QString pictureFolder = number + u"_files"_s;

    QStringList localPictures;
    QStringList originalPictures;
    QStringList skipped;
    const qsizetype pictureCount = std::min<qsizetype>(article.images.size(), kMaxPictures);
    for (qsizetype i = 0; i < pictureCount; ++i) {
        const QUrl &address = article.images.at(i);
        // Pictures share the range from 30 to below 70: the fourth of eight has i = 3 and reports
        // 30 + 120 / 8 = 45.
        progress(u"下载图片 %1/%2"_s.arg(i + 1).arg(pictureCount), 30 + int(40 * i / pictureCount));
        const HttpAnswer answer = getBytes(address.toString(QUrl::FullyEncoded), kMaxPictureBytes);
        const QString suffix = answer.transferred ? pictureSuffix(answer.contentType, address) : QString();
        if (!answer.transferred || answer.status < 200 || answer.status > 299 || suffix.isEmpty()
            || answer.body.isEmpty()) {
            // A picture that cannot be had is only counted for the message, while one that cannot
            // be written to disk ends the run.
            skipped.append(address.toString());
            continue;
        }
        // Numbered by pictures saved, not by i, so a skipped one leaves no gap. The name is
        // relative to the day's folder, where the HTML lies, and serves as its src unchanged.
        const QString name = pictureFolder + u'/' + QString::number(localPictures.size() + 1) + u'.' + suffix;
        if (!day.mkpath(pictureFolder) || !writeFileAtomically(day.filePath(name), answer.body, &error))
            return fail(NotReposted, u"无法保存图片 %1（%2）"_s.arg(name, error));
        localPictures.append(name);
        originalPictures.append(address.toString(QUrl::FullyEncoded));
    }

    progress(u"写入副本"_s, 75);
    outcome.copyPath = dayFolder + u'/' + number + u".html"_s;
    if (!writeFileAtomically(root.filePath(outcome.copyPath),
                             renderCopy(article, url, localPictures).toUtf8(), &error)) {
        // The path was set before writing; it is cleared here because fail would pass on a copy
        // that does not exist.
        outcome.copyPath.clear();
        return fail(NotReposted, u"无法写入 %1/%2.html（%3）"_s.arg(dayFolder, number, error));
    }
    QString message = u"转载成功："_s + article.title + u"，副本 "_s + outcome.copyPath;
    if (!skipped.isEmpty())
        message += u"（%1 张图片未能下载）"_s.arg(skipped.size());
    if (article.images.size() > kMaxPictures)
        message += u"（只保存了前 %1 张图片）"_s.arg(kMaxPictures);

    Endpoint endpoint;
    if (!readEndpoint(root.filePath(u"config/repost.xml"_s), &endpoint, &error))
        return fail(NotReposted, error + u"；副本已写入 "_s + outcome.copyPath);
    if (endpoint.url.isEmpty()) {
        outcome.message = message;
        return outcome;
    }

    progress(u"发送到转载接口 "_s + endpoint.url, 85);
    // The endpoint cannot reach the copy's pictures: its HTML names them by their own addresses.
    const QByteArray json = endpointJson(article, url, renderCopy(article, url, originalPictures));
    const HttpAnswer answer = postJson(endpoint.url, json, endpoint.token);
    // The server's text ends up in the message shown to the user, hence the limit of 2000
    // characters.
    const QString body = QString::fromUtf8(answer.body).trimmed().left(2000);
    if (!answer.transferred)
        return fail(NotReposted, u"无法连接转载接口 %1（%2）；副本已写入 %3"_s.arg(endpoint.url, answer.error, outcome.copyPath));
    // Body and path go into one arg call, so a "%3" in the server's text is not taken for a
    // placeholder.
    if (answer.status < 200 || answer.status > 299)
        return fail(NotReposted, u"转载接口拒绝（HTTP %1）：%2；副本已写入 %3"_s.arg(answer.status).arg(body, outcome.copyPath));
    progress(u"完成"_s, 100);
    outcome.message = message + u"；转载接口应答 HTTP %1：%2"_s.arg(answer.status).arg(body);
    return outcome;
}

} // namespace tarvic::repost
