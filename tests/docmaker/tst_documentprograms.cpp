/*
 * Runs the programs out, jiagong and zhuijia as child processes and checks their exit codes,
 * messages, logs and documents. init gives every test function a fresh station folder and a local
 * web server; a test then writes a command file into the station, starts the program on that
 * folder and reads the result back with readDocument. The command file has to be in place before
 * the program starts, and the server has to run for as long as the program fetches. The picture
 * download test differs: it calls downloadPicture directly in this process.
 */
#include "docxfixture.h"
#include "core/exchange/documentcommands.h"
#include "tests/crawl/localhttpserver.h"
#include "docmaker/picturedownload.h"
#include "docmaker/wordpackage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <libxml/parser.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::docmaker;
using namespace tarvic::testing;

namespace {

// A file that is missing or cannot be opened reads as empty, so a check for text in a log fails
// instead of stopping the run.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed or short write ends the whole test run through qFatal, since the checks that follow
// would be judging the wrong input. Existing content is replaced, and folders are not created.
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Content-Length is the byte count, so the body must already be encoded. Some pictures below are
// served with the default text/html type, and the append test still expects them in the document.
QByteArray page(const QByteArray &body, const QByteArray &type = "text/html")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray sourcePage(const QString &name)
{
    return fileBytes(QStringLiteral(TARVIC_SOURCE_DIR) + u"/tests/article/pages/"_s + name);
}

// An article of a government site as the extractor meets them, in UTF-8.
QByteArray articlePage(const QString &title, const QStringList &paragraphs, const QStringList &pictures)
{
    QString html = u"<html><head><meta charset=\"utf-8\"><title>"_s + title + u"</title></head><body>"
                   u"<div class=\"nav\"><a href=\"/\">首页</a> | <a href=\"/a/\">要闻</a></div>"
                   u"<div class=\"article\"><h1>"_s + title + u"</h1><div class=\"content\">";
    // Picture i follows paragraph i, and pictures beyond the last paragraph come at the end. Four
    // paragraphs with one picture put it after the first; twelve of each alternate and leave the
    // second loop nothing to do.
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        html += u"<p>" + paragraphs[i] + u"</p>";
        if (i < pictures.size())
            html += u"<p><img src=\"" + pictures[i] + u"\"></p>";
    }
    for (qsizetype i = paragraphs.size(); i < pictures.size(); ++i)
        html += u"<p><img src=\"" + pictures[i] + u"\"></p>";
    html += u"</div></div><div class=\"footer\">版权所有 © 某某网</div></body></html>"_s;
    return html.toUtf8();
}

// Tests pick single entries by index, such as 2 and 3, to see that the later part of the article
// arrived, so the order and number of entries matter.
const QStringList kWaterParagraphs{
    u"5月13日下午，我市召开城乡供水一体化工作推进会，总结前一阶段工作，部署下一步任务。副市长张某某出席会议并讲话。"_s,
    u"会议指出，城乡供水一体化是重要的民生工程，今年以来，各县区加快水厂和管网建设，新建改造供水管网三百二十公里，新增受益人口十二万人，农村自来水普及率达到百分之九十八。"_s,
    u"会议要求，各地要倒排工期、挂图作战，确保六月底前完成年度建设任务；要强化水质监测，让群众喝上放心水；要完善运行管护机制，做到建得成、管得好、用得久。"_s,
    u"市水利局、市财政局及各县区政府负责同志参加会议。"_s,
};

} // namespace

// Qt Test calls init and cleanup around every test function, and around every row of a data-driven
// one, so no test sees files left by another.
class TestDocumentPrograms : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_station;
    // Null between tests, because cleanup drops it. The station folder instead lasts until the
    // next init replaces it, which deletes the old one from disk.
    std::unique_ptr<LocalHttpServer> m_server;

    // Without an argument the result is the station folder with a trailing slash, the form handed
    // to the programs as --dir.
    QString station(const QString &path = {}) const { return m_station->path() + u'/' + path; }

    // exitCode stays -1 for a program that crashed, a value none of the tests expects.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // The two prepends run in reverse, so "--no-open" becomes "--dir", the station, "--no-open". A
    // program that cannot be started ends the test run just like one still running after two
    // minutes.
    Run runProgram(const QString &name, QStringList arguments = {})
    {
        QProcess process;
        arguments.prepend(station());
        arguments.prepend(u"--dir"_s);
        process.start(QStringLiteral(DOCMAKER_BIN_DIR) + u'/' + name, arguments);
        if (!process.waitForFinished(120000))
            qFatal("%s did not end", qPrintable(name));
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to
        // -1 and cannot pass for 0.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    void writeExport(DocumentProgram program, const ExportCommand &command)
    {
        putFile(documentCommandFilePath(station(), program), exportCommandBytes(command));
    }

    // Several addresses travel as one string with "[.]" between them: a and b become a[.]b. The
    // number 240513103000 turns into the file name documents/240513103000.docx, so a second export
    // in the same station writes to the same path.
    ExportCommand exportOf(const QStringList &urls, const QString &templatePath = {})
    {
        return {urls.join(u"[.]"_s), templatePath, true, false, u"240513103000"_s, station(u"documents"_s)};
    }

    QString url(const char *path) const { return m_server->url(QString::fromLatin1(path)); }

private slots:
    void initTestCase()
    {
        // libxml2 wants its global set-up done in the main thread before other threads parse. The
        // child processes share none of this; it serves the code linked into the test itself.
        xmlInitParser();
        initialiseNetworkLibrary();
    }

    void init()
    {
        m_station = std::make_unique<QTemporaryDir>();
        // putFile creates no folders, so these must exist before a test writes its command,
        // template or source document.
        for (const char *folder : {"temp", "documents", "template"})
            QDir(m_station->path()).mkpath(QString::fromLatin1(folder));
        // /missing.htm has no route, and the export test requests it to get an article that cannot
        // be fetched.
        LocalHttpServer::Routes routes{
            {"/zwdt/ywdt/a.htm", page(sourcePage(u"news-zh.html"_s))},
            // A picture whose address says JPEG while its bytes are PNG: the bytes decide.
            {"/images/2024/0513/water.jpg", page(makePng(1200, 800), "image/jpeg")},
            {"/en/story.htm", page(sourcePage(u"news-en.html"_s))},
            {"/water.htm", page(articlePage(u"城乡供水一体化工作推进会召开"_s, kWaterParagraphs, {u"/p/1.png"_s}))},
            {"/p/1.png", page(makePng(300, 200))},
        };
        m_server = std::make_unique<LocalHttpServer>(routes);
        QVERIFY(m_server->start());
    }

    void cleanup() { m_server.reset(); }

    void exportWritesEveryArticleInOrder()
    {
        // The address that fails stands between two good ones, so the test shows that the article
        // after it is still written and that the exit code remains 0.
        ExportCommand command = exportOf({url("/zwdt/ywdt/a.htm"), url("/missing.htm"), url("/en/story.htm")});
        command.summary = true;
        writeExport(DocumentProgram::Export, command);
        const Run run = runProgram(u"out"_s);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString made = station(u"documents/240513103000.docx"_s);
        QVERIFY2(run.out.contains(made), qPrintable(run.out));

        const ReadDocument doc = readDocument(made);
        QVERIFY(doc.ok);
        const QStringList &p = doc.paragraphs;
        const qsizetype title = p.indexOf(u"我市召开城乡供水一体化工作推进会"_s);
        QVERIFY2(title == 0, qPrintable(p.join(u'\n')));
        QVERIFY(!doc.paragraphStyles[title].isEmpty());
        // The positions count from the title: source and date at 1, the summary at 2 because it
        // was switched on above, and the body from 3.
        QVERIFY2(p[title + 1].contains(u"来源：127.0.0.1"_s) && p[title + 1].contains(u"2024-05-13 16:20:05"_s),
                 qPrintable(p[title + 1]));
        QVERIFY2(p[title + 2].startsWith(u"摘要："_s), qPrintable(p[title + 2]));
        QCOMPARE(p.mid(title + 3, 2), QStringList(
            {u"5月13日下午，我市召开城乡供水一体化工作推进会，总结前一阶段工作，部署下一步任务。副市长张某某出席会议并讲话。"_s,
             u"会议指出，城乡供水一体化是重要的民生工程，今年以来，各县区加快水厂和管网建设，新建改造供水管网三百二十公里，新增受益人口十二万人，农村自来水普及率达到百分之九十八。"_s}));
        const qsizetype failed = p.indexOf(url("/missing.htm"));
        // indexOf gives -1 for text that is absent and title is 0, so these comparisons check
        // presence as well as order.
        QVERIFY(failed > title);
        QVERIFY(p[failed + 1].startsWith(u"无法获取文章"_s));
        const qsizetype english = p.indexOf(u"City council approves new river park plan"_s);
        QVERIFY2(english > failed, qPrintable(p.join(u'\n')));
        QVERIFY(p.indexOf(u"Residents can send comments to the parks department until the end of the month."_s) > english);

        // The picture is embedded by its bytes and scaled to the width between the margins.
        QCOMPARE(doc.parts.value(u"word/media/tarvic1.png"_s), makePng(1200, 800));
        // 635 is the number of EMU in a twentieth of a point (914400 / 1440), so a text width of
        // 8306 is 5274310 EMU.
        QCOMPARE(doc.pictureWidths.value(0), qint64(8306) * 635);

        const QString log = QString::fromUtf8(fileBytes(station(u"temp/out.log"_s)));
        QVERIFY2(log.contains(u"文档已生成："_s + made) && log.contains(u"1 篇无法获取"_s), qPrintable(log));
    }

    void aSecondReaderOpensTheDocument()
    {
        // Debian's python3, where python3-docx is installed, before any other on the path.
        const QString python = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
        // execute returns a negative value when python cannot be started and a non-zero one when
        // the import fails, so either case skips the test.
        if (QProcess::execute(python, {u"-c"_s, u"import docx"_s}) != 0)
            QSKIP("python3-docx is not installed");
        writeExport(DocumentProgram::Export, exportOf({url("/water.htm")}));
        QCOMPARE(runProgram(u"out"_s).exitCode, 0);
        QProcess reader;
        // The script writes encoded bytes to the raw output stream, so the console's code page
        // cannot alter the Chinese text.
        reader.start(python, {u"-c"_s, u"import docx, sys\n"
                                             u"d = docx.Document(sys.argv[1])\n"
                                             u"sys.stdout.buffer.write('\\n'.join(p.text for p in d.paragraphs).encode())\n"
                                             u"sys.stdout.buffer.write(('\\npictures %d' % len(d.inline_shapes)).encode())"_s,
                                    station(u"documents/240513103000.docx"_s)});
        QVERIFY(reader.waitForFinished(60000));
        const QString text = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        QVERIFY2(text.contains(u"城乡供水一体化工作推进会召开"_s) && text.contains(kWaterParagraphs[2])
                     && text.contains(u"pictures 1"_s),
                 qPrintable(text));
    }

    void processUsesTheTemplateByItsContent()
    {
        // The .dot extension is that of the old binary format while the content is a zip package,
        // so the program has to look at the bytes to accept it.
        const QString templatePath = station(u"template/简报.dot"_s);
        QVERIFY(writeZipParts(templatePath, letterTemplate(), nullptr));
        writeExport(DocumentProgram::Process, exportOf({url("/water.htm")}, templatePath));
        const Run run = runProgram(u"jiagong"_s, {u"--no-open"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const ReadDocument doc = readDocument(station(u"documents/240513103000.docx"_s));
        // The template's own text stays first and the article follows it. The title takes the
        // style id "1", which this template gives to "heading 1".
        QCOMPARE(doc.paragraphs.mid(0, 2), (QStringList{u"模板文字"_s, u"城乡供水一体化工作推进会召开"_s}));
        QCOMPARE(doc.paragraphStyles.value(1), u"1"_s);
        QVERIFY(doc.parts.value(u"word/styles.xml"_s).contains("TplStyle"));
        QVERIFY(doc.parts.contains(u"word/header1.xml"_s));
        QVERIFY(doc.paragraphs.contains(kWaterParagraphs[3]));
        QVERIFY(QFile::exists(station(u"temp/jiagong.log"_s)));

        // A binary Word template cannot be read: the document is made without it, and said so.
        putFile(templatePath, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(512, '\0'));
        // No new command is written, so this run relies on the command file outliving the first
        // one. The document is replaced at the same path, and the title moves from index 1 to 0
        // because the template's text is gone.
        const Run binary = runProgram(u"jiagong"_s, {u"--no-open"_s});
        QCOMPARE(binary.exitCode, 0);
        QVERIFY2(binary.out.contains(u"模板无法读取"_s) && binary.out.contains(u"二进制"_s), qPrintable(binary.out));
        const ReadDocument plain = readDocument(station(u"documents/240513103000.docx"_s));
        QCOMPARE(plain.paragraphs.value(0), u"城乡供水一体化工作推进会召开"_s);
    }

    void appendKeepsTheOriginalAndRefusesABinaryDocument()
    {
        const QString source = station(u"documents/源文档.docx"_s);
        WordPackage original = WordPackage::blank();
        original.addParagraph(u"原有内容"_s);
        QString error;
        QVERIFY(original.save(source, &error));
        putFile(documentCommandFilePath(station(), DocumentProgram::Append),
                appendCommandBytes({url("/water.htm"), source, true, false}));
        const Run run = runProgram(u"zhuijia"_s);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const ReadDocument doc = readDocument(source);
        QCOMPARE(doc.paragraphs.mid(0, 2), (QStringList{u"原有内容"_s, u"城乡供水一体化工作推进会召开"_s}));
        QVERIFY(!doc.paragraphs.join(u'\n').contains(u"摘要："_s));
        // The original had no pictures, so the appended one is number 1. Its bytes must arrive
        // unchanged.
        QCOMPARE(doc.parts.value(u"word/media/tarvic1.png"_s), makePng(300, 200));
        QVERIFY(QString::fromUtf8(fileBytes(station(u"temp/zhuijia.log"_s))).contains(u"已追加到文档"_s));

        const QString binary = station(u"documents/old.doc"_s);
        const QByteArray binaryBytes = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(1024, 'x');
        putFile(binary, binaryBytes);
        putFile(documentCommandFilePath(station(), DocumentProgram::Append),
                appendCommandBytes({url("/water.htm"), binary, false, false}));
        const Run refused = runProgram(u"zhuijia"_s);
        // Exit code 3 means the source document was refused. The file is then compared byte for
        // byte, since a refusal must not rewrite it.
        QCOMPARE(refused.exitCode, 3);
        QVERIFY2(refused.err.contains(u"未作改动"_s), qPrintable(refused.err));
        QCOMPARE(fileBytes(binary), binaryBytes);
    }

    // The operator's document stays as shared as it was, what killed runs left beside it goes,
    // and a disk that fills up leaves it whole.
    void appendKeepsTheModeClearsLeftoversAndSurvivesAFullDisk()
    {
        const QString source = station(u"documents/共享文档.docx"_s);
        WordPackage original = WordPackage::blank();
        original.addParagraph(u"原有内容"_s);
        QString error;
        QVERIFY(original.save(source, &error));
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QByteArray originalBytes = fileBytes(source);
        // Both name shapes have to be cleared: the document's name with a random part and .part,
        // and the same with one more random suffix. The .notes file shares the prefix too, but
        // must stay.
        const QStringList leftovers{source + u".Ab12Cd.part"_s, source + u".Ab12Cd.part.Xy98Zq"_s};
        for (const QString &leftover : leftovers)
            putFile(leftover, QByteArray(4096, 'z'));
        const QString unrelated = source + u".notes"_s;
        putFile(unrelated, "mine");
        putFile(documentCommandFilePath(station(), DocumentProgram::Append),
                appendCommandBytes({url("/water.htm"), source, false, false}));

        QProcess full;
        // Runs in the child between fork and exec, so it may use only simple system calls.
        // Exceeding a file size limit normally kills the process with SIGXFSZ; with the signal
        // ignored, which exec preserves, the write fails with EFBIG as an ordinary error.
        full.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit drops, to 64 bytes, and getrlimit supplied the hard one. The
            // limit covers files but not pipes, so the error message still reaches the test.
            limit.rlim_cur = 64;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        full.start(QStringLiteral(DOCMAKER_BIN_DIR) + u"/zhuijia"_s, {u"--dir"_s, station()});
        QVERIFY(full.waitForFinished(120000));
        QCOMPARE(full.exitCode(), 4);
        QVERIFY2(QString::fromLocal8Bit(full.readAllStandardError()).contains(qt_error_string(EFBIG)),
                 "the reason is the system's");
        QCOMPARE(fileBytes(source), originalBytes);
        // The source and the .notes file remain: even the failed run removed the old leftovers and
        // its own partial file.
        QCOMPARE(QDir(station(u"documents"_s)).entryList(QDir::Files).size(), 2);

        const Run run = runProgram(u"zhuijia"_s);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(readDocument(source).paragraphs.value(1), u"城乡供水一体化工作推进会召开"_s);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(source).constData(), &info), 0);
        // The mask drops the file type bits. 0640 is owner read and write plus group read, as set
        // above, and must survive the replacement of the file.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(QDir(station(u"documents"_s)).entryList(QDir::Files),
                 (QStringList{QFileInfo(source).fileName(), QFileInfo(unrelated).fileName()}));
    }

    void anAppendKilledMidWayLeavesTheOriginalWhole()
    {
        // Enough picture bytes that writing the document takes a while.
        QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
        // The fixed seed makes the same bytes on every run. Random data hardly compresses, so
        // twelve pictures bring about 36 MiB into the document.
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QStringList pictures;
        LocalHttpServer::Routes routes;
        for (int i = 0; i < 12; ++i) {
            const QString path = u"/big/"_s + QString::number(i) + u".png";
            pictures.append(path);
            // The noise follows a complete small PNG, so the header still gives a valid size, 40
            // by 30, and the grey value makes each picture different.
            routes.insert(path.toLatin1(), page(makePng(40, 30, quint8(i)) + noise));
        }
        routes.insert("/big.htm", page(articlePage(u"城乡供水一体化工作推进会召开"_s,
                                                   kWaterParagraphs + kWaterParagraphs + kWaterParagraphs, pictures)));
        LocalHttpServer server(routes);
        QVERIFY(server.start());

        const QString source = station(u"documents/kept.docx"_s);
        WordPackage original = WordPackage::blank();
        original.addParagraph(u"原有内容"_s);
        QString error;
        QVERIFY(original.save(source, &error));
        const QByteArray originalBytes = fileBytes(source);
        putFile(documentCommandFilePath(station(), DocumentProgram::Append),
                appendCommandBytes({server.url(u"/big.htm"_s), source, true, false}));

        bool finished = false;
        // Each round lets the program run 40 ms longer before killing it, from 0 up to 3000 ms, so
        // the kills fall at many stages of the work. The loop ends with the first run that
        // finishes in time.
        for (int delayMs = 0; delayMs <= 3000 && !finished; delayMs += 40) {
            // A killed run may already have replaced the document, so every round starts again
            // from the original bytes.
            putFile(source, originalBytes);
            QProcess process;
            process.start(QStringLiteral(DOCMAKER_BIN_DIR) + u"/zhuijia"_s, {u"--dir"_s, station()});
            QVERIFY(process.waitForStarted());
            finished = process.waitForFinished(delayMs);
            if (!finished) {
                process.kill();
                // Waits until the killed process is really gone, so that nothing can still change
                // the file while it is read.
                process.waitForFinished();
            }
            // Either the original alone or the whole extended document, never anything between.
            // (A picture or two may be missing after a kill: the test server can stumble over the
            // connection the killed run left.)
            const ReadDocument doc = readDocument(source);
            const bool untouched = doc.ok && doc.paragraphs == QStringList{u"原有内容"_s} && doc.pictureWidths.isEmpty();
            const bool complete = doc.ok && doc.paragraphs.value(0) == u"原有内容"_s
                && doc.paragraphs.contains(u"城乡供水一体化工作推进会召开"_s) && !doc.pictureWidths.isEmpty();
            QVERIFY2(untouched || complete, qPrintable(u"after "_s + QString::number(delayMs) + u" ms: readable "_s + QString::number(doc.ok) + u", paragraphs "_s + QString::number(doc.paragraphs.size()) + u", pictures "_s + QString::number(doc.pictureWidths.size())));
            if (finished) {
                QCOMPARE(process.exitCode(), 0);
                QVERIFY(complete);
            }
        }
        // Fails if even the longest delay was too short, because then no complete run was ever
        // seen.
        QVERIFY(finished);
    }

    // Pictures come through the station's transport: its reasons, and its deadline for a server
    // that trickles a byte now and then (which no stall rule ever ends).
    void pictureDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error"); // empty: the picture arrives
        QTest::newRow("picture") << u"/p/1.png"_s << QString();
        QTest::newRow("address beyond ASCII") << u"/图片/1.png"_s << QString();
        QTest::newRow("missing") << u"/p/none.png"_s << u"没有找到网页 [Not Found]"_s;
        QTest::newRow("trickling") << u"/p/trickle.png"_s << u"接收数据超时 [Transfer Too Slow]"_s;
    }
    void pictureDownload()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        const QByteArray png = makePng(30, 20);
        LocalHttpServer pictures({
            {"/p/1.png", page(png)},
            // Browsers send such an address in UTF-8, whatever the page's code page.
            {"/%E5%9B%BE%E7%89%87/1.png", page(png)},
            {"/p/trickle.png", LocalHttpServer::TrickleMarker + page(png + QByteArray(1000, 'x'))},
        });
        QVERIFY(pictures.start());
        QByteArray bytes;
        QString reason;
        QElapsedTimer clock;
        clock.start();
        // The call gets a limit of 10 MiB and a deadline of 1500 ms. The trickling row must end
        // through that deadline, and the 5000 ms bound below leaves room for a slow machine.
        const bool downloaded = downloadPicture(pictures.url(path), 10 * 1024 * 1024, &bytes, &reason,
                                                std::chrono::milliseconds(1500));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(reason, error);
        QCOMPARE(downloaded, error.isEmpty());
        // A failed download must hand back no bytes, even when part of the picture had already
        // arrived.
        QCOMPARE(bytes, error.isEmpty() ? png : QByteArray());
    }

    void badCommandsAndArguments_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // An empty command means that no command file is written at all. In these rows code 1
        // stands for bad arguments, 2 for a missing or unusable command and 3 for a command
        // without an address.
        QTest::newRow("no command file") << u"out"_s << QByteArray() << QStringList() << 2;
        QTest::newRow("malformed") << u"jiagong"_s << QByteArray("{url}a{template}") << QStringList() << 2;
        QTest::newRow("file number leaves the folder")
            << u"out"_s << QByteArray("{url}http://x/{template}{pic}false{summary}false{fileno}../up{filepath}/tmp{end}")
            << QStringList() << 2;
        QTest::newRow("no address") << u"zhuijia"_s << QByteArray("{url}{template}/x.docx{pic}false{summary}false{end}")
                                    << QStringList() << 3;
        // There is no command file here either, which alone would give 2; the expected 1 shows
        // that arguments are checked first.
        QTest::newRow("unknown argument") << u"out"_s << QByteArray() << QStringList{u"--fast"_s} << 1;
        QTest::newRow("no-open is processing's") << u"out"_s << QByteArray() << QStringList{u"--no-open"_s} << 1;
    }

    void badCommandsAndArguments()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, command);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        // The kind must match the program, because each one has its own command file path. Any
        // name other than out and jiagong counts as Append.
        const DocumentProgram kind = program == u"out" ? DocumentProgram::Export
            : program == u"jiagong"                     ? DocumentProgram::Process
                                                        : DocumentProgram::Append;
        if (!command.isEmpty())
            putFile(documentCommandFilePath(station(), kind), command);
        const Run run = runProgram(program, arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(!run.err.isEmpty());
        // Whatever the reason for stopping, no document and no partial file may be left in the
        // folder.
        QCOMPARE(QDir(station(u"documents"_s)).entryList(QDir::Files), QStringList());
    }

    void helpNamesTheExitCodes()
    {
        QProcess process;
        // No --dir is passed, so help has to work without a station.
        process.start(QStringLiteral(DOCMAKER_BIN_DIR) + u"/zhuijia"_s, {u"--help"_s});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(process.readAllStandardOutput());
        QVERIFY2(text.contains(u"usage: zhuijia"_s) && text.contains(u"3 source document refused"_s), qPrintable(text));
    }
};

// Starts a QCoreApplication without a GUI, so the tests need no display. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDocumentPrograms)
#include "tst_documentprograms.moc"
