/*
 * Answers the prompts with Qt's own modal boxes, each of which blocks its caller until it is
 * closed.
 */
#include "userprompts.h"

#include <QDialog>
#include <QMessageBox>

namespace tarvic {

bool WidgetUserPrompts::question(QWidget *parent, const QString &text)
{
    // No is the preset button, so pressing Enter at once does not confirm anything.
    return QMessageBox::question(parent, m_caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
        == QMessageBox::Yes;
}

void WidgetUserPrompts::information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, m_caption, text, QMessageBox::Ok);
}

int WidgetUserPrompts::runModal(QDialog &dialog)
{
    return dialog.exec();
}

} // namespace tarvic
