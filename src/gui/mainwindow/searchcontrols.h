#pragma once

#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tarvic {

// The search controls beside the tool buttons (mode, keyword or period, 搜索), the read-mark
// boxes, the result counter and the newest-rows count above the tree. The result panel reads
// and fills them; the window connects the buttons.
class SearchControls : public QObject {
    Q_OBJECT

public:
    // The widgets are children of parent; left is where they start.
    SearchControls(QWidget *parent, int left);

    // The keyword box takes what room there is, within reason.
    void layout(int width);
    // 1072, after a database check that found the database answering.
    void showUnreadTotal(int unreadTotal);

    QComboBox *mode = nullptr; // 1054
    QLineEdit *keyword = nullptr; // 1053
    QComboBox *period = nullptr; // 1092
    QPushButton *searchButton = nullptr; // 1052
    QLabel *resultCounter = nullptr; // 1055

signals:
    // The boxes act once and uncheck themselves.
    void markReadRequested();
    void markAllReadRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void modeChosen(const QString &mode);

    int m_left;
    QCheckBox *m_markRead = nullptr; // 1048
    QCheckBox *m_markAllRead = nullptr; // 1050
    QLabel *m_newestLabel = nullptr;
    QLabel *m_newest = nullptr; // 1072
};

} // namespace tarvic
