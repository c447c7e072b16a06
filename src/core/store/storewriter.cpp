#include "storewriter.h"

#include "contentstore.h"
#include "core/story/headline.h"

#include <QDateTime>
#include <QFileInfo>
#include <QObject>
#include <QThread>

namespace tarvic {

struct StoreWriter::Private {
    ConfigDir configDir;
    PasswordProtector protector;
    QThread thread;
    // Lives on the thread: the queued calls run there, in the order they were made.
    QObject context;
    // Made, used and dropped on the thread only: a connection belongs to its thread.
    std::unique_ptr<ContentStore> store;
    QDateTime settingsModified;
    qint64 settingsSize = -1;

    Private(ConfigDir dir, PasswordProtector passwords)
        : configDir(std::move(dir))
        , protector(std::move(passwords))
    {
    }

    ContentStore &currentStore()
    {
        const QFileInfo settings(configDir.globalFile());
        const QDateTime modified = settings.lastModified();
        // -1 marks a missing file, so that it differs from an empty one.
        const qint64 size = settings.exists() ? settings.size() : -1;
        if (!store || modified != settingsModified || size != settingsSize) {
            store = std::make_unique<ContentStore>(configDir, protector);
            settingsModified = modified;
            settingsSize = size;
        }
        return *store;
    }
};

StoreWriter::StoreWriter(ConfigDir configDir, PasswordProtector protector)
    : d(std::make_unique<Private>(std::move(configDir), std::move(protector)))
{
    d->thread.setObjectName(QStringLiteral("store-writer"));
    d->context.moveToThread(&d->thread);
    d->thread.start();
    // The story decision of the first stored row would load OpenCC's dictionaries (some 40 ms)
    // while the workers wait for their first pages' rows to be taken: they are loaded now, while
    // those pages are still being fetched.
    QMetaObject::invokeMethod(&d->context, [] { (void)toSimplified(QStringLiteral("預")); });
}

StoreWriter::~StoreWriter()
{
    // Must come before quit(): once the event loop has ended, a blocking call to this thread would
    // never return.
    QMetaObject::invokeMethod(&d->context, [this] { d->store.reset(); }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

void StoreWriter::run(const std::function<void(ContentStore &store)> &work)
{
    // Capturing work by reference holds because the call blocks until the lambda has run.
    QMetaObject::invokeMethod(&d->context, [this, &work] { work(d->currentStore()); }, Qt::BlockingQueuedConnection);
}

} // namespace tarvic
