/*
 * Compares a page's age in whole minutes with its cycle.
 */
#include "scheduler.h"

#include "core/config/oledate.h"

namespace tarvic {

bool isPageDue(const MonitorPage &page, double nowOleDate)
{
    return oledate::wholeMinutesBetween(page.lasttime, nowOleDate) > page.cycle;
}

} // namespace tarvic
