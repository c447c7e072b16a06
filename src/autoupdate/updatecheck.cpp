/*
 * Finds out whether a newer package of the program can be installed. check() first tells a
 * development build from the packaged program by its path, then has the PackageManager run
 * apt-cache, takes the installed and candidate versions out of the text with parsePolicy() and
 * orders them with compareVersions(). The outcome is a Decision holding both the state and the
 * sentence shown to the operator. The comparison works on views into the caller's strings and
 * keeps no state.
 */
#include "updatecheck.h"

#include <QProcess>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::update {
namespace {

// The weight of a character in the non-digit parts: "~" first, then the end, letters, the rest.
int order(QChar c)
{
    // Below the 0 of a string's end, so "1.0~rc1" is older than "1.0".
    if (c == u'~')
        return -1;
    // A digit weighs the same as the end, because a run of non-digits stops at either.
    if (c.isDigit())
        return 0;
    if (c.isLetter())
        return c.unicode();
    // The offset puts signs after the ASCII letters: "+" is 43 and weighs 299, while "z" weighs
    // 122.
    return c.unicode() + 256;
}

// Compares by turns a run of non-digits, by weight, and a run of digits, by numeric value, until
// one differs or both strings end. For "1.10" and "1.9" the parts "1" and "." are equal; then "10"
// has a digit left when "9" is used up, so the first is newer although "1" sorts before "9".
int comparePart(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() || j < b.size()) {
        int firstDifference = 0;
        // No non-digit weighs 0, so equal weights mean that both sides hold a character; a side at
        // its end or at a digit always differs here, and neither index runs ahead.
        while ((i < a.size() && !a[i].isDigit()) || (j < b.size() && !b[j].isDigit())) {
            const int ac = i < a.size() ? order(a[i]) : 0;
            const int bc = j < b.size() ? order(b[j]) : 0;
            if (ac != bc)
                return ac - bc;
            ++i;
            ++j;
        }
        // Leading zeros carry no value: "1.05" equals "1.5".
        while (i < a.size() && a[i] == u'0')
            ++i;
        while (j < b.size() && b[j] == u'0')
            ++j;
        // The digits are never turned into a number, so a run of any length, such as a long time
        // stamp, cannot overflow. The first difference counts only if both runs turn out equally
        // long.
        while (i < a.size() && a[i].isDigit() && j < b.size() && b[j].isDigit()) {
            if (!firstDifference)
                firstDifference = a[i].unicode() - b[j].unicode();
            ++i;
            ++j;
        }
        if (i < a.size() && a[i].isDigit())
            return 1;
        if (j < b.size() && b[j].isDigit())
            return -1;
        if (firstDifference)
            return firstDifference;
    }
    return 0;
}

struct Parts {
    long long epoch = 0;
    QStringView upstream;
    QStringView revision;
};

// "1:2.0-rc-3" gives epoch 1, upstream "2.0-rc" and revision "3": the first colon and the last
// hyphen divide. The parts are views, so the string passed in must outlive them.
Parts split(QStringView version)
{
    Parts parts;
    const qsizetype colon = version.indexOf(u':');
    if (colon > 0) {
        parts.epoch = version.left(colon).toLongLong();
        version = version.mid(colon + 1);
    }
    const qsizetype hyphen = version.lastIndexOf(u'-');
    parts.upstream = hyphen >= 0 ? version.left(hyphen) : version;
    // A missing revision compares equal to "0", since comparePart() skips the zero and then finds
    // both ends: "1.0" equals "1.0-0".
    parts.revision = hyphen >= 0 ? version.mid(hyphen + 1) : QStringView();
    return parts;
}

// The multiline option lets ^ and $ match at each line of the output. Without a matching line the
// capture is empty, the same result as for "(none)".
QString policyValue(const QString &output, QStringView label)
{
    const QRegularExpression line(u"^\\s*"_s + label + u":\\s*(\\S+)\\s*$"_s,
                                  QRegularExpression::MultilineOption);
    const QString value = line.match(output).captured(1);
    return value == u"(none)" ? QString() : value;
}

} // namespace

int compareVersions(QStringView a, QStringView b)
{
    const Parts x = split(a.trimmed());
    const Parts y = split(b.trimmed());
    if (x.epoch != y.epoch)
        return x.epoch < y.epoch ? -1 : 1;
    if (const int upstream = comparePart(x.upstream, y.upstream))
        return upstream;
    return comparePart(x.revision, y.revision);
}

Policy parsePolicy(const QString &output)
{
    return {policyValue(output, u"Installed"), policyValue(output, u"Candidate")};
}

// Blocks the calling thread, for up to 10 seconds until the program starts and then 60 until it
// ends. Only output is set on success and only error on failure.
bool SystemPackageManager::query(const QString &program, const QStringList &args, QString *output,
                                 QString *error)
{
    QProcess process;
    // The answer is read by its English labels.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"C"_s);
    process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        *error = u"无法运行 %1（%2）"_s.arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // Matters for a timeout, when the program is still running.
        process.kill();
        *error = u"%1 失败：%2"_s.arg(program, QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}

QString manualUpgradeCommand()
{
    return u"sudo apt-get update && sudo apt-get install --only-upgrade %1"_s.arg(kPackageName);
}

// The program comes first, its arguments after it; no shell reads them. -y answers the question of
// apt-get, which has no terminal here.
QStringList authorisedUpgradeCommand()
{
    return {u"pkexec"_s, u"apt-get"_s, u"install"_s, u"--only-upgrade"_s, u"-y"_s, kPackageName.toString()};
}

Decision check(const QString &programVersion, const QString &programPath, const QString &sourceDir,
               PackageManager &packages)
{
    Decision decision;
    decision.programVersion = programVersion;
    // The folder ends in a slash, so a neighbour such as /usr/lib/tarvic-station-old/ does not
    // match. An empty path counts as a development build too.
    if (!programPath.startsWith(kPackagedProgramDir)) {
        decision.state = State::DevelopmentBuild;
        decision.message = u"这是开发版本（%1），不经软件包管理器升级。升级方法：在源代码目录 %2 执行 "_s
                           u"git pull，再执行 bash scripts/station.sh run 重新构建并启动。"_s
                               .arg(programPath, sourceDir);
        return decision;
    }
    QString output;
    QString error;
    if (!packages.query(u"apt-cache"_s, {u"policy"_s, kPackageName.toString()}, &output, &error)) {
        decision.state = State::Unknown;
        decision.message = u"无法询问软件包管理器：%1"_s.arg(error);
        return decision;
    }
    const Policy policy = parsePolicy(output);
    decision.installed = policy.installed;
    decision.candidate = policy.candidate;
    if (policy.installed.isEmpty()) {
        decision.state = State::NotInstalled;
        decision.message = u"软件包 %1 没有安装，无法通过软件包管理器升级。"_s.arg(kPackageName);
    } else if (!policy.candidate.isEmpty() && compareVersions(policy.candidate, policy.installed) > 0) {
        decision.state = State::UpdateAvailable;
        decision.message = u"有新版本 %1 可以安装（已安装 %2）。"_s.arg(policy.candidate, policy.installed);
    } else {
        // Also the answer when no candidate is offered or when the candidate is older than the
        // installed version.
        decision.state = State::UpToDate;
        decision.message = u"已是软件源中的最新版本 %1（软件源的信息来自最近一次 apt-get update）。"_s
                               .arg(policy.installed);
    }
    return decision;
}

} // namespace tarvic::update
