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

// The page a multi-page article continues on: the link "下一页" (or "下页"), "第N页" or the
// bare number N, where N is the number of the page after pageNumber (the page's own, from 1),
// when it leads to the same article path (the page's address with "_2", "-2" and the like added
// to its file name, or with another query). Empty when there is none.
QUrl nextArticlePage(const QString &html, const QUrl &pageUrl, const QUrl &firstPageUrl, int pageNumber);

// fetchArticle for an article that runs over several pages: its next pages are fetched, each
// with the page fetcher's limits of its own, up to maxPages pages in all, and their texts and
// pictures joined in order. A page seen before ends the chain (a loop of links), as does a page
// that cannot be had or holds no text: the pages read so far stay. The headline and the time
// are the first page's.
bool fetchArticlePages(const QString &url, ExtractedArticle *article, QString *error, int maxPages = 10);

} // namespace tarvic
