#pragma once

#include <QtGlobal>

// Where the puzzle format's header keeps its fields, as the published layout gives them: what the
// content check and the reader of a puzzle's details both read.
namespace PuzLayout {

constexpr qsizetype kHeaderBytes = 0x34;
constexpr qsizetype kMagicAt = 0x02;
constexpr char kMagic[] = "ACROSS&DOWN";
constexpr qsizetype kHeaderChecksumAt = 0x0E;
constexpr qsizetype kMaskedLowAt = 0x10;
constexpr qsizetype kMaskedHighAt = 0x14;
constexpr qsizetype kVersionAt = 0x18;
constexpr qsizetype kVersionSize = 4;
constexpr qsizetype kWidthAt = 0x2C;
constexpr qsizetype kHeightAt = 0x2D;
constexpr qsizetype kClueCountAt = 0x2E;

} // namespace PuzLayout
