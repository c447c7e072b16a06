#pragma once

#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"

#include <functional>
#include <memory>

namespace tarvic {

class ContentStore;

// The one connection through which the crawl workers of a station write into its database: the
// embedded database takes one writer at a time anyway, and twenty connections taking turns at
// its lock spend their time in its busy back-off. The connection lives on a thread of its own;
// each call hands it a piece of work (a page's rows, the page's health and counts) and waits for
// it, the calls of all workers taken in turn.
class StoreWriter {
public:
    StoreWriter(ConfigDir configDir, PasswordProtector protector);
    // Ends the thread after the work handed to it; no caller may be waiting then.
    ~StoreWriter();
    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    // Runs work with the writer's store on the writer's thread and returns when it is done.
    // The store is not opened here: the work opens it when it is not open. A store whose
    // global.xml has changed since it was opened is handed over closed, so that new database
    // settings reach it as they reach a store opened per page. Never call from the work itself.
    void run(const std::function<void(ContentStore &store)> &work);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tarvic
