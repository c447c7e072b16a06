/*
 * Shows a repost while it runs on a worker thread. start hands run to a pool of one thread, and
 * the worker touches no widget: steps and the outcome come back as queued calls to showStep and
 * showResult on the window's thread. Queued calls from one thread keep their order, so the result
 * arrives after the last step.
 */
#include "repostwindow.h"

#include "repostjob.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::repost {

RepostWindow::RepostWindow(QString programDir, QWidget *parent)
    : QWidget(parent), m_programDir(std::move(programDir))
{
    setWindowTitle(u"一键转载"_s);
    m_job.setMaxThreadCount(1);
    setObjectName(u"repostWindow"_s);
    auto *layout = new QVBoxLayout(this);
    m_step = new QLabel(u"准备转载"_s, this);
    m_step->setObjectName(u"step"_s);
    m_step->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"progress"_s);
    m_progress->setRange(0, 100);
    m_result = new QLabel(this);
    m_result->setObjectName(u"result"_s);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_close = new QPushButton(u"关闭"_s, this);
    m_close->setObjectName(u"close"_s);
    // Enabled by showResult; until then only the title bar can close the window.
    m_close->setEnabled(false);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(m_step);
    layout->addWidget(m_progress);
    layout->addWidget(m_result, 1);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    resize(480, 200);
}

void RepostWindow::start()
{
    // The task holds a bare this, so the window has to exist until the job is over.
    m_job.start([this] {
        const Outcome outcome = run(m_programDir, [this](const QString &step, int percent) {
            // step is captured by value, since the reference may be gone when the queued call
            // runs.
            QMetaObject::invokeMethod(this, [this, step, percent] { showStep(step, percent); },
                                      Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [this, outcome] { showResult(outcome.exitCode, outcome.message); },
                                  Qt::QueuedConnection);
    });
}

void RepostWindow::showStep(const QString &step, int percent)
{
    m_step->setText(step);
    m_progress->setValue(percent);
}

void RepostWindow::showResult(int exitCode, const QString &message)
{
    // Stored before finished is emitted, so a receiver that asks for exitCode already gets the
    // final value.
    m_exitCode = exitCode;
    m_step->setText(exitCode == Done ? u"完成"_s : u"未完成"_s);
    // The bar fills on failure too, meaning only that work has ended; the labels tell how.
    m_progress->setValue(100);
    m_result->setText(message);
    m_close->setEnabled(true);
    m_close->setFocus();
    // Wrapped lines need their height: the window grows rather than squeezing them together.
    if (const int height = heightForWidth(width()); height > this->height())
        resize(width(), height);
    emit finished(exitCode);
}

} // namespace tarvic::repost
