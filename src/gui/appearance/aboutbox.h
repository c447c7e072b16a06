#pragma once

#include <QDialog>

namespace tarvic {

// The about box "About关于": the program's icon, name and maker, what it runs on and how to
// reach the maker. Enter, Escape and "退出(&E)" close it.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    AboutBox(const QString &productTitle, QWidget *parent = nullptr);
};

} // namespace tarvic
