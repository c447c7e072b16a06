#pragma once

#include <QString>
#include <QStringView>

namespace tarvic::contenthints {

// What the class and id of an element (and a few tags and roles) say about its content.
enum class Hint { None, Positive, Negative };

// classAndId is the lower-cased class and id joined by a blank; tag and role are lower case.
Hint elementHint(QStringView tag, QStringView classAndId, QStringView role);

// A line that is never article text whatever its place: copyright and licence lines, share
// prompts, "related articles" captions, advertisement markers.
bool isBoilerplateLine(QStringView text);

} // namespace tarvic::contenthints
