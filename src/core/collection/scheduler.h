#pragma once

#include "core/config/taskfile.h"

namespace tarvic {

// A page is due when the whole minutes since its lasttime are strictly greater than its cycle:
// a page with cycle 30 waits 31 whole minutes, one with cycle 0 a whole minute. A lasttime that
// could not be read is day 0 of the calendar, so such a page is due at once.
bool isPageDue(const MonitorPage &page, double nowOleDate);

} // namespace tarvic
