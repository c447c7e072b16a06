/*
 * Asks through a modal QMessageBox with No preselected, so Enter pressed by reflex declines;
 * whatever is not Yes counts as No.
 */
#include "questionbox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace tarvic {

bool MessageQuestionBox::askYesNo(QWidget *parent, const QString &question)
{
    return QMessageBox::question(parent, QCoreApplication::applicationName(), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace tarvic
