#pragma once

#include <QStringView>

namespace tarvic {

// The decimal number at the start of a text, as the C library's atoi reads it: leading white
// space, an optional sign, then digits. 0 when there is none; values beyond int are clamped.
// The interval texts of the task file and of the backup settings are read this way, so "30分"
// is 30 and "abc" is 0.
int leadingNumber(QStringView text);

} // namespace tarvic
