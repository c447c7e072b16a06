#pragma once

#include "core/config/wordlists.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvic {

// Cleans each link title before it is previewed and stored: first the fixed strings of the job's
// kind are removed, in their order, then the operator's replace rules (replace.xml) act in file
// order. A rule without a name would insert its replacement between every two characters and
// is ignored.
class TitleCleaner {
public:
    enum class Kind { PeriodicJob, PageScan };

    TitleCleaner(Kind kind, QList<ReplaceRule> rules);

    QString clean(QString title) const;

    static QStringList removedStrings(Kind kind);

private:
    QStringList m_removed;
    QList<ReplaceRule> m_rules;
};

} // namespace tarvic
