#pragma once

#include "core/base/MarkupParser.h"

class QTextEdit;

// Shows marked-up text in a styled, read-only field: the field's whole text becomes the plain text
// of the markup, each run in its bold, italic and size (size 0 keeps the field's own), then the
// field shows its first line with nothing selected.
void RenderMarkup(QTextEdit* field, const QString& markup, MarkupEntities entities);
