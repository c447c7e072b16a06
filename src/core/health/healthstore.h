#pragma once

#include "sourcehealth.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tarvic {

class ContentStore;

// The health records of the monitored pages in the station's database (table source_health,
// one row per page name), on an open ContentStore's connection.
class SourceHealthStore {
public:
    explicit SourceHealthStore(ContentStore &store) : m_store(store) {}

    // Adds one pass of the page to its record, in one short transaction: a desktop program and
    // collectors recording the same page at once each add theirs, none is lost.
    [[nodiscard]] bool recordPass(const QString &name, const QString &url, const PassOutcome &pass);
    // Every record by page name; nothing when the table cannot be read.
    std::optional<QHash<QString, SourceHealth>> readAll();
    // Why the last call failed.
    const QString &lastError() const { return m_lastError; }

private:
    ContentStore &m_store;
    QString m_lastError;
};

} // namespace tarvic
