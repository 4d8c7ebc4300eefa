// The program's icon, drawn here rather than shipped as a picture: a waveform across a
// tuning dial, the program's job in one glance (a received band turned into sound).
#pragma once

#include <QIcon>

namespace quarnel::ui {

// The icon at the usual sizes from 16 to 256 pixels.
QIcon quarnelIcon();

} // namespace quarnel::ui
