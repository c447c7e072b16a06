/*
 * Builds the search row, the two mark-read boxes and the unread label as children of the given
 * parent, and turns clicks on the boxes into signals. The chosen mode decides which of two input
 * fields, sharing one place, is shown and enabled. layout() has to run again when the width
 * changes, since the positions are computed from it.
 */
#include "searchcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// This is real text in the field, not a placeholder, so keyword->text() returns it until the field
// first gets the focus.
const QString kKeywordPrompt = u"请输入关键词"_s;

} // namespace

SearchControls::SearchControls(QWidget *parent, int left) : QObject(parent), m_left(left)
{
    mode = new QComboBox(parent);
    mode->setObjectName(u"1054"_s);
    mode->addItems({u"按关键词"_s, u"按时间"_s, u"按未读"_s, u"按预警"_s});
    // Adding items to an empty combo box selects the first one; -1 undoes that so the placeholder
    // shows. It happens before modeChosen is connected, so the keyword field starts out enabled.
    mode->setCurrentIndex(-1);
    mode->setPlaceholderText(u"检索模式"_s);
    keyword = new QLineEdit(kKeywordPrompt, parent);
    keyword->setObjectName(u"1053"_s);
    keyword->installEventFilter(this);
    period = new QComboBox(parent);
    period->setObjectName(u"1092"_s);
    period->setEditable(true);
    for (int day = 1; day <= 31; ++day)
        period->addItem(QString::number(day));
    period->setCurrentText(u"1"_s);
    period->hide();
    searchButton = new QPushButton(u"搜索"_s, parent);
    searchButton->setObjectName(u"1052"_s);
    searchButton->setDefault(true);
    m_markRead = new QCheckBox(u"标记已读"_s, parent);
    m_markRead->setObjectName(u"1048"_s);
    m_markAllRead = new QCheckBox(u"全部已读"_s, parent);
    m_markAllRead->setObjectName(u"1050"_s);
    resultCounter = new QLabel(u"(0/0)"_s, parent);
    resultCounter->setObjectName(u"1055"_s);
    resultCounter->setToolTip(u"(未读条数/全部条数)"_s);
    // Above the tree, beside its list filter.
    m_newestLabel = new QLabel(u"最新："_s, parent);
    m_newestLabel->setGeometry(148, 96, 36, 24);
    m_newest = new QLabel(u"正在读取.."_s, parent);
    m_newest->setObjectName(u"1072"_s);
    m_newest->setGeometry(182, 96, 62, 24);

    connect(mode, &QComboBox::currentTextChanged, this, &SearchControls::modeChosen);
    // clicked is emitted for the user's clicks but not for setChecked, so clearing the box here
    // does not send the request again.
    connect(m_markRead, &QCheckBox::clicked, this, [this] {
        emit markReadRequested();
        m_markRead->setChecked(false);
    });
    connect(m_markAllRead, &QCheckBox::clicked, this, [this] {
        m_markAllRead->setChecked(false);
        emit markAllReadRequested();
    });
}

void SearchControls::modeChosen(const QString &chosen)
{
    if (chosen == u"按关键词") {
        keyword->setEnabled(true);
        keyword->show();
        period->hide();
    } else if (chosen == u"按时间") {
        keyword->hide();
        period->setEnabled(true);
        period->show();
    } else {
        // The remaining modes need no input. Both fields are disabled but their visibility stays:
        // going from 按时间 to 按未读 leaves the period visible and greyed.
        keyword->setEnabled(false);
        period->setEnabled(false);
    }
}

void SearchControls::layout(int width)
{
    // The field takes what the mode box, the button and the gaps leave. With m_left 260, a width
    // of 600 gives 184 and the button ends 6 pixels before the edge; 500 gives 84, raised to 90,
    // and 770 gives 354, cut to 220.
    const int keywordWidth = std::clamp(width - m_left - 86 - 64 - 6, 90, 220);
    mode->setGeometry(m_left, 8, 80, 26);
    keyword->setGeometry(m_left + 86, 8, keywordWidth, 26);
    period->setGeometry(m_left + 86, 8, keywordWidth, 26);
    searchButton->setGeometry(m_left + 92 + keywordWidth, 7, 58, 28);
    m_markRead->setGeometry(m_left, 40, 80, 24);
    m_markAllRead->setGeometry(m_left + 84, 40, 80, 24);
    resultCounter->setGeometry(m_left + 168, 40, 60, 24);
}

void SearchControls::showUnreadTotal(int unreadTotal)
{
    m_newest->setText(u"(%1条)"_s.arg(unreadTotal));
}

bool SearchControls::eventFilter(QObject *watched, QEvent *event)
{
    // Only the untouched prompt is cleared, so typed words survive a return to the field. The
    // event is passed on and the field still handles its focus.
    if (watched == keyword && event->type() == QEvent::FocusIn && keyword->text() == kKeywordPrompt)
        keyword->clear();
    return QObject::eventFilter(watched, event);
}

} // namespace tarvic
