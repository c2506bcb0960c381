#pragma once

#include <QFont>

// The two font names controls ask for: "System", the application font, and "SmallSystem",
// a smaller one for dense text such as the log.
namespace Fonts {
QFont System();
QFont SmallSystem();
} // namespace Fonts
