#pragma once

#include <QString>
#include <QUrl>

#include <cstdio>

// The modes of the delivered article text extractor. Each returns the program's exit code.
namespace tarvic::extractor {

enum ExitCode {
    Done = 0,
    BadCommandLine = 1,
    InputUnreadable = 2, // temp/nei.txt, the page file or the folder cannot be read (or is empty)
    FetchFailed = 3,
    NoText = 4,          // the page holds no article text
    OutputUnwritable = 5,
};

// The station's exchange: the address in temp/nei.txt (GBK) of programDir, the text into
// temp/body.txt (GB18030, paragraphs separated by CR LF). A failure leaves no body.txt behind.
int runExchange(const QString &programDir, FILE *errors);

// The text of a saved page as UTF-8 on out, one paragraph a line. pageUrl resolves relative
// addresses; empty means the file's own.
int runFile(const QString &path, const QUrl &pageUrl, FILE *out, FILE *errors);

// Every *.html of dir extracted in this process; each text as UTF-8 into the same name with .txt.
// Prints the pages, bytes and seconds of the extraction on out.
int runBatch(const QString &dir, FILE *out, FILE *errors);

} // namespace tarvic::extractor
