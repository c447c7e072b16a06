#pragma once

#include <QString>

namespace tarvic::docmaker {

// Appends one line to temp/<program>.log of the program directory. False when it cannot.
bool appendRunLog(const QString &programDir, const QString &program, const QString &line);

// Tells the operator: a desktop notification where a session bus answers, and always a line on
// the terminal (stdout when done, stderr when not).
void tellOperator(const QString &program, const QString &message, bool success);

} // namespace tarvic::docmaker
