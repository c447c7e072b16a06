#pragma once

#include "core/exchange/documentcommands.h"

#include <QString>
#include <QStringList>

namespace tarvic::docmaker {

// How a run ended; the exit codes of the programs.
enum class JobStatus {
    Made = 0,
    BadCommandLine = 1,
    BadCommandFile = 2,
    SourceRefused = 3,
    NotWritten = 4,
};

struct JobResult {
    JobStatus status = JobStatus::Made;
    QString documentPath;
    // One line for the operator: what was made, or why not.
    QString message;
    int articles = 0;
    int failedArticles = 0;
    int pictures = 0;
};

struct JobLimits {
    int picturesPerArticle = 20;
    qint64 pictureBytes = qint64(10) * 1024 * 1024;
    int parallelFetches = 8;
};

// One run of a document program: reads its command file from the exchange folder of the
// program directory, fetches the articles with the station's extractor, and writes the document.
// Export and processing make {filepath}/{fileno}.docx from the template; append extends the
// source document, replacing it only once the extended one is complete.
JobResult runDocumentJob(DocumentProgram program, const QString &programDir, const JobLimits &limits = {});

} // namespace tarvic::docmaker
