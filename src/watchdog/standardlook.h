#pragma once

class QApplication;

namespace tarvic {

// The skin library's default skin. Skins are style sheets on this platform and the default skin
// is the platform style itself, so attaching it takes away any style sheet and leaves the
// platform's style and palette in charge.
void attachStandardLook(QApplication &app);

} // namespace tarvic
