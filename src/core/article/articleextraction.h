#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tarvic {

struct ExtractedArticle {
    QString title;          // the headline when the page shows one
    QString publishedAt;    // the publication time as shown on the page, empty when none
    QStringList paragraphs; // the main text, in order
    QList<QUrl> images;     // absolute addresses of the pictures inside the main text, in order
};

// Extracts the main text of an article page that is already decoded. The page's address resolves
// relative picture addresses (a <base href> of the page takes precedence). Navigation, comments,
// share bars, recommendations, copyright lines and scripts are left out. A page without an
// article gives no paragraphs.
ExtractedArticle extractArticle(const QString &html, const QUrl &pageUrl);

// Fetches url with the station's page fetcher (its headers, time-outs, size cap and charset
// decision) and extracts it. False with a reason in Chinese, as the fetcher words its failures,
// when the page cannot be had or holds no text. initialiseNetworkLibrary() must have run.
bool fetchArticle(const QString &url, ExtractedArticle *article, QString *error);

} // namespace tarvic
