#pragma once

#include <QByteArray>
#include <QPushButton>
