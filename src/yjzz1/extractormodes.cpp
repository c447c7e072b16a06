/*
 * Turns article pages into plain text in three ways, which differ in where the page comes from and
 * where the text goes: an address handed over in a file, one saved page, or a folder of saved
 * pages. The two modes for saved pages share one path, from bytes through decodePageText and
 * extractArticle to paragraphs, while the exchange leaves the fetching to fetchArticlePages.
 * Failures put a line on the error stream and come back as an exit code. Nothing is kept between
 * calls.
 */
#include "extractormodes.h"

#include "core/article/articleextraction.h"
#include "core/article/articlelog.h"
#include "core/config/atomicfile.h"
#include "core/config/gbk.h"
#include "core/crawl/pagecharset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::extractor {
namespace {

// The text goes through "%s", so a percent sign in a path or paragraph is printed as it is.
void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
}

// False means the file could not be opened, and *bytes is then untouched. An empty file succeeds
// with no bytes.
bool readFile(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // Whoever waits for the file sees it whole or not at all, a full disk included.
    return writeFileAtomically(path, bytes, error);
}

} // namespace

// The old body.txt goes before nei.txt is even read, so each failure after that point leaves the
// folder without one. Whoever started the program can then take an existing body.txt as this run's
// result.
int runExchange(const QString &programDir, FILE *errors)
{
    const QDir temp(QDir(programDir).filePath(u"temp"_s));
    const QString commandPath = temp.filePath(u"nei.txt"_s);
    const QString bodyPath = temp.filePath(u"body.txt"_s);
    // Text left from the article read before must never pass for this one's.
    if (QFileInfo::exists(bodyPath) && !QFile::remove(bodyPath)) {
        printLine(errors, u"cannot remove the old "_s + bodyPath);
        return OutputUnwritable;
    }

    QByteArray command;
    if (!readFile(commandPath, &command)) {
        printLine(errors, u"cannot read "_s + commandPath);
        return InputUnreadable;
    }
    const QString url = gbk::decode(command).trimmed();
    if (url.isEmpty()) {
        printLine(errors, commandPath + u" holds no address"_s);
        return InputUnreadable;
    }

    ExtractedArticle article;
    QString error;
    if (!fetchArticlePages(url, &article, &error)) {
        printLine(errors, error);
        // NoText takes both signs together: no paragraphs, and exactly this message from
        // fetchArticlePages. Any other wording there turns the exit code into FetchFailed, so the
        // two texts must change together.
        return article.paragraphs.isEmpty() && error == u"页面中没有找到正文"_s ? NoText : FetchFailed;
    }
    if (!writeFile(bodyPath, gbk::encode(article.paragraphs.join(u"\r\n"_s)), &error)) {
        printLine(errors, error);
        return OutputUnwritable;
    }
    return Done;
}

int runFile(const QString &path, const QUrl &pageUrl, FILE *out, FILE *errors)
{
    QByteArray bytes;
    if (!readFile(path, &bytes)) {
        printLine(errors, u"cannot read "_s + path);
        return InputUnreadable;
    }
    // Without a page address the file's own absolute path becomes the base for relative addresses.
    const QUrl url = pageUrl.isEmpty() ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()) : pageUrl;
    const ExtractedArticle article = extractArticle(decodePageText(bytes, {}), url);
    if (article.paragraphs.isEmpty()) {
        printLine(errors, u"no article text in "_s + path);
        return NoText;
    }
    for (const QString &paragraph : article.paragraphs)
        printLine(out, paragraph);
    return Done;
}

int runBatch(const QString &dirPath, FILE *out, FILE *errors)
{
    const QDir dir(dirPath);
    if (!dir.exists()) {
        printLine(errors, u"no folder "_s + dirPath);
        return InputUnreadable;
    }
    const QStringList names = dir.entryList({u"*.html"_s}, QDir::Files, QDir::Name);
    qint64 bytesTotal = 0;
    qint64 nanos = 0;
    int empty = 0;
    int unwritable = 0;
    int unreadable = 0;
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        QByteArray bytes;
        if (!readFile(path, &bytes)) {
            printLine(errors, u"cannot read "_s + path);
            ++unreadable;
            continue;
        }
        // Only decoding and extraction are timed; reading the page before and writing the text
        // after stay out of the figure.
        QElapsedTimer timer;
        timer.start();
        const ExtractedArticle article = extractArticle(
            decodePageText(bytes, {}), QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        nanos += timer.nsecsElapsed();
        bytesTotal += bytes.size();
        if (article.paragraphs.isEmpty())
            ++empty;
        // A page without text still gets its .txt, an empty one, which replaces what an earlier
        // run left there.
        QString text = article.paragraphs.join(u'\n');
        if (!text.isEmpty())
            text += u'\n';
        // The 5 is the length of ".html": "news.html" becomes "news" and then "news.txt".
        const QString target = dir.filePath(name.left(name.size() - 5) + u".txt"_s);
        QString error;
        if (!writeFile(target, text.toUtf8(), &error)) {
            printLine(errors, error);
            ++unwritable;
        }
    }
    std::fprintf(out, "pages: %lld, bytes: %lld, seconds: %.3f, without text: %d\n",
                 qlonglong(names.size() - unreadable), qlonglong(bytesTotal), double(nanos) / 1e9,
                 empty);
    // An unwritable text outranks an unreadable page when both happened. Pages without text are
    // counted above but do not change the exit code.
    if (unwritable)
        return OutputUnwritable;
    return unreadable ? InputUnreadable : Done;
}

} // namespace tarvic::extractor
