/*
 * Clears the application-wide style sheet; sheets set on single widgets stay.
 */
#include "standardlook.h"

#include <QApplication>

namespace tarvic {

void attachStandardLook(QApplication &app)
{
    app.setStyleSheet(QString());
}

} // namespace tarvic
