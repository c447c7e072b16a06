#pragma once

#include <QByteArray>

// Feeds of each kind for the feed reader's test, kept out of the test's own file: moc cannot
// read multi-line raw strings.
namespace tarvic::testing {

QByteArray rss2Fixture();
QByteArray rss1Fixture();
QByteArray atomFixture();

} // namespace tarvic::testing
