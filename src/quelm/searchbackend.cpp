/*
 * Runs database work one job at a time in a thread of its own, so that a single ContentStore
 * serves all callers. run() opens the store on first use and again when it no longer answers, then
 * hands the job a pointer, or null with the reason when opening fails. The destructor waits for a
 * job in progress.
 */
#include "searchbackend.h"

namespace tarvic {

SearchBackend::SearchBackend(ConfigDir configDir, PasswordProtector protector, QObject *parent)
    : QObject(parent)
    , m_configDir(std::move(configDir))
    , m_protector(std::move(protector))
    , m_store(std::make_shared<std::unique_ptr<ContentStore>>())
{
    // Created without a parent, because moveToThread refuses an object that has one.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("quelm-search"));
    m_thread.start();
}

SearchBackend::~SearchBackend()
{
    // The store's connection belongs to the thread: it is dropped there.
    auto store = m_store;
    QMetaObject::invokeMethod(m_context, [store] { store->reset(); });
    m_thread.quit();
    m_thread.wait();
}

void SearchBackend::run(Work work)
{
    auto store = m_store;
    ConfigDir configDir = m_configDir;
    PasswordProtector protector = m_protector;
    QMetaObject::invokeMethod(m_context, [store, configDir, protector, work = std::move(work)] {
        if (!*store || !(*store)->isOpen() || !(*store)->ping()) {
            *store = std::make_unique<ContentStore>(configDir, protector);
            if (!(*store)->open()) {
                // Read before reset() destroys the store.
                const QString reason = (*store)->lastError();
                store->reset();
                work(nullptr, reason);
                return;
            }
        }
        work(store->get(), {});
    });
}

} // namespace tarvic
