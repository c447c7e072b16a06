#pragma once

#include "core/config/configdir.h"
#include "core/store/contentstore.h"
#include "core/config/passwordprotector.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace tarvic {

// The search window's way to the database: one thread of its own with one connection, opened at
// the first request and again after a request found it closed. Requests run in order, never on
// the window's thread; `work` gets the open store, or null with the reason it did not open.
class SearchBackend : public QObject {
    Q_OBJECT
public:
    SearchBackend(ConfigDir configDir, PasswordProtector protector, QObject *parent = nullptr);
    // The request running is awaited; those not started are dropped.
    ~SearchBackend() override;

    using Work = std::function<void(ContentStore *store, const QString &reason)>;
    void run(Work work);

    const ConfigDir &configDir() const { return m_configDir; }
    const PasswordProtector &protector() const { return m_protector; }

private:
    ConfigDir m_configDir;
    PasswordProtector m_protector;
    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    std::shared_ptr<std::unique_ptr<ContentStore>> m_store;
};

} // namespace tarvic
