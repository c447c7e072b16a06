/*
 * Carries out one document job, from the command file to the saved .docx. runDocumentJob() parses
 * the command of the append or the export program and prepares one WordPackage; gather() then
 * fetches the articles on pool threads, and write() adds them one by one on the calling thread.
 * The document is saved once, after the last article. A bad command, source or folder ends the job
 * early through failed(), while an article or picture that cannot be fetched does not stop it.
 */
#include "documentjob.h"

#include "core/article/articleextraction.h"
#include "articlesummary.h"
#include "docmakerlog.h"
#include "picturedownload.h"
#include "pictureinfo.h"
#include "core/exchange/templatecatalogue.h"
#include "wordpackage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::docmaker {

namespace {

// gather() keeps a picture only when its info is valid, so write() adds it without another check.
struct Picture {
    QByteArray bytes;
    PictureInfo info;
};

// What one article brings into the document, gathered beside the others.
struct ArticleMaterial {
    QString url;
    bool fetched = false;
    // Why the fetch failed; write() puts it in the document in place of the article.
    QString error;
    ExtractedArticle article;
    QList<Picture> pictures;
    QDateTime fetchedAt;
};

// Runs on a pool thread, several at once. It works on its own material and only reads its
// arguments, so the tasks need no lock between them.
ArticleMaterial gather(const QString &url, bool withPictures, const JobLimits &limits)
{
    ArticleMaterial material;
    material.url = url;
    material.fetched = fetchArticlePages(url, &material.article, &material.error);
    material.fetchedAt = QDateTime::currentDateTime();
    if (!material.fetched || !withPictures)
        return material;
    for (const QUrl &image : std::as_const(material.article.images)) {
        // The limit counts pictures kept, not tried: with a limit of 3 and one unreadable picture,
        // a fourth is still tried.
        if (material.pictures.size() >= limits.picturesPerArticle)
            break;
        Picture picture;
        QString error;
        if (!downloadPicture(image.toString(), limits.pictureBytes, &picture.bytes, &error)) {
            qCInfo(lcDocmaker) << "picture left out:" << image.toString() << error;
            continue;
        }
        picture.info = readPictureInfo(picture.bytes);
        if (!picture.info.isValid()) {
            qCInfo(lcDocmaker) << "picture left out, not PNG, JPEG, GIF or BMP:" << image.toString();
            continue;
        }
        material.pictures.append(picture);
    }
    return material;
}

// An article that was not fetched still gets a heading with its address and a note with the
// reason, so the reader sees the gap. Pictures come after the last paragraph, not where they stood
// in the article.
void write(WordPackage &document, const ArticleMaterial &material, bool withSummary, JobResult &result)
{
    if (!material.fetched) {
        document.addHeading(material.url);
        document.addNote(u"无法获取文章："_s + material.error);
        ++result.failedArticles;
        return;
    }
    const ExtractedArticle &article = material.article;
    document.addHeading(article.title.isEmpty() ? material.url : article.title);
    QString note = u"来源："_s + QUrl(material.url).host();
    if (!article.publishedAt.isEmpty())
        note += u"　发布时间："_s + article.publishedAt;
    note += u"　采集时间："_s + material.fetchedAt.toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"　原文："_s + material.url;
    document.addNote(note);
    if (withSummary) {
        // Can be empty although there are paragraphs: summariseArticle() passes over very short
        // sentences once there are more of them than it may choose.
        const QString summary = summariseArticle(article.paragraphs);
        if (!summary.isEmpty())
            document.addSummary(summary);
    }
    for (const QString &paragraph : article.paragraphs)
        document.addParagraph(paragraph);
    for (const Picture &picture : material.pictures) {
        document.addPicture(picture.bytes, picture.info);
        ++result.pictures;
    }
    ++result.articles;
}

JobResult failed(JobStatus status, const QString &message)
{
    JobResult result;
    result.status = status;
    result.message = message;
    return result;
}

} // namespace

JobResult runDocumentJob(DocumentProgram program, const QString &programDir, const JobLimits &limits)
{
    const QString commandPath = documentCommandFilePath(programDir, program);
    QFile commandFile(commandPath);
    if (!commandFile.open(QIODevice::ReadOnly))
        return failed(JobStatus::BadCommandFile, u"无法读取命令文件 "_s + commandPath + u"：" + commandFile.errorString());
    const QByteArray commandBytes = commandFile.readAll();

    QString urls;
    bool pictures = false;
    bool summary = false;
    WordPackage document;
    QString target;
    QStringList notes;
    if (program == DocumentProgram::Append) {
        const auto command = parseAppendCommand(commandBytes);
        if (!command)
            return failed(JobStatus::BadCommandFile, u"命令文件格式不对："_s + commandPath);
        urls = command->urls;
        pictures = command->pictures;
        summary = command->summary;
        target = command->sourceDocument;
        if (!target.isEmpty())
            removeLeftoverParts(target);
        QString error;
        // The empty path is tested first, so load() is not called without a file to read.
        if (target.isEmpty() || !document.load(target, &error))
            return failed(JobStatus::SourceRefused,
                          u"源文档不是可追加的 Office Open XML 文档（.docx），未作改动："_s + target + u"（" + error + u"）");
    } else {
        const auto command = parseExportCommand(commandBytes);
        if (!command)
            return failed(JobStatus::BadCommandFile, u"命令文件格式不对："_s + commandPath);
        // The file number becomes a file name: it must not lead elsewhere.
        if (!TemplateCatalogue::isSafeName(command->fileNumber) || command->savePath.isEmpty())
            return failed(JobStatus::BadCommandFile, u"文件编号或保存位置不可用："_s + command->fileNumber);
        urls = command->urls;
        pictures = command->pictures;
        summary = command->summary;
        // Creates missing parent folders as well and succeeds when the folder is already there.
        if (!QDir().mkpath(command->savePath))
            return failed(JobStatus::NotWritten, u"无法创建保存位置："_s + command->savePath);
        target = QDir(command->savePath).filePath(command->fileNumber + u".docx");
        removeLeftoverParts(target);
        // The blank document stands unless the template loads. The template is read into a package
        // of its own, so a failed load leaves the blank one untouched and costs only a note in the
        // final message.
        document = WordPackage::blank();
        if (!command->templatePath.isEmpty()) {
            WordPackage fromTemplate;
            QString error;
            if (fromTemplate.load(command->templatePath, &error))
                document = std::move(fromTemplate);
            else
                notes.append(u"模板无法读取，文档未使用模板（"_s + command->templatePath + u"：" + error + u"）");
        }
    }

    // The separator is the literal text "[.]", not a pattern: "a[.] b[.]" gives "a" and " b". An
    // address named twice is kept and written twice.
    QStringList addresses = urls.split(u"[.]"_s, Qt::SkipEmptyParts);
    for (QString &address : addresses)
        address = address.trimmed();
    // Pieces of spaces alone become empty only after trimming, too late for SkipEmptyParts.
    addresses.removeAll(QString());
    if (addresses.isEmpty())
        return failed(JobStatus::BadCommandFile, u"命令文件中没有文章地址："_s + commandPath);

    // Each article is one task; the list keeps the order of the command file whichever ends first.
    QList<ArticleMaterial> materials(addresses.size());
    {
        QThreadPool pool;
        // At least one thread, since a limit of zero or less would leave none to run the tasks.
        pool.setMaxThreadCount(std::max(1, limits.parallelFetches));
        // The list already has its full size and each task assigns its own element. The index is
        // captured by value because the loop goes on changing it; everything else is captured by
        // reference and outlives the tasks through the wait below.
        for (qsizetype i = 0; i < addresses.size(); ++i)
            pool.start([&, i] { materials[i] = gather(addresses.at(i), pictures, limits); });
        // No material may be read before this returns, as tasks may still be filling the list.
        pool.waitForDone();
    }

    JobResult result;
    for (const ArticleMaterial &material : materials)
        write(document, material, summary, result);

    QString error;
    // Reached even when some or all articles failed; the document then holds their addresses and
    // reasons.
    if (!document.save(target, &error))
        return failed(JobStatus::NotWritten, u"文档无法写入："_s + target + u"（" + error + u"）");

    result.documentPath = target;
    result.message = (program == DocumentProgram::Append ? u"已追加到文档："_s : u"文档已生成："_s) + target
        + u"（文章 " + QString::number(result.articles) + u" 篇，图片 " + QString::number(result.pictures) + u" 张";
    // The bracket opened above is still open here, so that the failures stand inside it: two
    // articles written, three pictures and one failure end in "（文章 2 篇，图片 3 张，1 篇无法获取）". Notes
    // follow after it.
    if (result.failedArticles > 0)
        result.message += u"，" + QString::number(result.failedArticles) + u" 篇无法获取";
    result.message += u"）";
    for (const QString &note : std::as_const(notes))
        result.message += u"；" + note;
    return result;
}

} // namespace tarvic::docmaker
