#include "articletextextraction.h"

#include "companionslog.h"
#include "core/exchange/documentcommands.h"
#include "core/config/gbk.h"
#include "core/platform/pidfileprocesscontrol.h"

#include <QFile>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

ArticleTextResult failed(const QString &reason)
{
    qCWarning(lcCompanions) << "article text extraction failed:" << reason;
    return {false, {}, reason};
}

// What the delivered extractor's exit codes mean (see its --help); another extractor may use
// other codes, which are then shown as they are.
QString exitCodeMeaning(int code)
{
    switch (code) {
    case 2:
        return u"：读不到 temp/nei.txt"_s;
    case 3:
        return u"：网页无法读取"_s;
    case 4:
        return u"：网页上没有找到正文"_s;
    case 5:
        return u"：无法写出 temp/body.txt"_s;
    default:
        return {};
    }
}

} // namespace

ArticleTextExtraction::ArticleTextExtraction(QString programDir, std::chrono::milliseconds timeout, QString program)
    : m_programDir(std::move(programDir)), m_files(m_programDir), m_timeout(timeout), m_program(std::move(program))
{
}

ArticleTextResult ArticleTextExtraction::run(const QString &address) const
{
    QString error;
    if (!writeCommandFile(m_files.addressFile(), gbk::encode(address), &error))
        return failed(u"无法写入 temp/nei.txt：%1"_s.arg(error));
    // Without this, an extractor that writes nothing would leave the text of the article read
    // before, shown and stored under this address.
    if (QFile::exists(m_files.textFile()) && !QFile::remove(m_files.textFile()))
        return failed(u"无法删除上次的 temp/body.txt"_s);

    const QString path = PidFileProcessControl(m_programDir).findProgram(m_program);
    if (path.isEmpty())
        return failed(u"找不到提取程序 %1"_s.arg(m_program));

    QProcess extractor;
    extractor.setProgram(path);
    extractor.setWorkingDirectory(m_programDir);
    // Nobody reads its output: a full pipe must not stall it.
    extractor.setStandardOutputFile(QProcess::nullDevice());
    extractor.setStandardErrorFile(QProcess::nullDevice());
    extractor.start();
    if (!extractor.waitForStarted())
        return failed(u"提取程序 %1 无法启动：%2"_s.arg(m_program, extractor.errorString()));
    if (!extractor.waitForFinished(int(m_timeout.count()))) {
        extractor.kill();
        extractor.waitForFinished(5000);
        return failed(u"提取程序 %1 在 %2 秒内没有结束"_s.arg(m_program).arg(double(m_timeout.count()) / 1000.0));
    }
    if (extractor.exitStatus() == QProcess::CrashExit)
        return failed(u"提取程序 %1 异常终止"_s.arg(m_program));

    QFile textFile(m_files.textFile());
    if (!textFile.exists())
        return failed(u"提取程序 %1 没有写出 temp/body.txt（退出码 %2%3）"_s.arg(m_program)
                          .arg(extractor.exitCode())
                          .arg(exitCodeMeaning(extractor.exitCode())));
    if (!textFile.open(QIODevice::ReadOnly))
        return failed(u"无法读取 temp/body.txt：%1"_s.arg(textFile.errorString()));
    QByteArray bytes = textFile.read(kMaxTextBytes);
    if (textFile.error() != QFileDevice::NoError)
        return failed(u"无法读取 temp/body.txt：%1"_s.arg(textFile.errorString()));
    // The text ends at a NUL byte, as the companions have always had it.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    const QString text = gbk::decode(bytes);
    if (text.trimmed().isEmpty())
        return failed(u"提取结果为空"_s);
    return {true, text, {}};
}

} // namespace tarvic
