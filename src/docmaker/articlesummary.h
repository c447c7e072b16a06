#pragma once

#include <QString>
#include <QStringList>

namespace tarvic::docmaker {

// A summary of a few of the article's own sentences: those that share most of their wording
// with the whole text, kept in the order they stand in the article.
QString summariseArticle(const QStringList &paragraphs, int sentences = 3);

// The sentences of a text, each with its closing punctuation.
QStringList splitSentences(const QString &text);

} // namespace tarvic::docmaker
