#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// What the update program knows and decides. It asks the package manager only; it never
// downloads or runs anything by itself.
namespace tarvic::update {

inline constexpr QStringView kPackageName = u"tarvic-station";

// Debian's ordering of version strings (epoch, upstream version, revision; "~" sorts before
// everything, even the end): negative, zero or positive as a is older, equal or newer than b.
int compareVersions(QStringView a, QStringView b);

// The two lines of `apt-cache policy PACKAGE` (in the C locale) that matter; empty for "(none)"
// or a missing line.
struct Policy {
    QString installed;
    QString candidate;
};
Policy parsePolicy(const QString &aptCachePolicyOutput);

// Runs the package manager's query programs. The real one runs them in the C locale; tests stand
// in with fixed answers.
class PackageManager {
public:
    virtual ~PackageManager() = default;
    // The program's standard output; false with the reason when it could not be run or failed.
    virtual bool query(const QString &program, const QStringList &args, QString *output, QString *error) = 0;
};

class SystemPackageManager : public PackageManager {
public:
    bool query(const QString &program, const QStringList &args, QString *output, QString *error) override;
};

enum class State {
    DevelopmentBuild, // not the packaged program: updated from its source tree
    NotInstalled,     // packaged files, but the package manager has no such package installed
    UpToDate,
    UpdateAvailable,
    Unknown,          // the package manager could not be asked
};

struct Decision {
    State state = State::Unknown;
    QString programVersion; // the version this program was built as
    QString installed;      // the package's installed version, when packaged
    QString candidate;      // the version the package manager would install
    QString message;        // what the window and --check say
};

// Where the package puts its programs.
inline constexpr QStringView kPackagedProgramDir = u"/usr/lib/tarvic-station/";

// programPath: this program's own file, links resolved. The package manager is asked only when
// that file is the packaged program.
Decision check(const QString &programVersion, const QString &programPath, const QString &sourceDir,
               PackageManager &packages);

// The command an operator runs by hand, and the one offered through the authorisation prompt.
QString manualUpgradeCommand();
QStringList authorisedUpgradeCommand();

} // namespace tarvic::update
