#include <QtCore/QString>
#include <QtWidgets/QLabel>
