/*
 * Replaces a text field's contents with parsed markup, inserting each run's slice of the plain
 * text with its own character format, then returns the view to the top.
 */
#include "gui/MarkupRenderer.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

void RenderMarkup(QTextEdit* field, const QString& markup, MarkupEntities entities)
{
    const StyledText styled = ParseMarkup(markup, entities);
    // Read before clearing. A field sized in pixels reports no point size, so runs without a size
    // of their own then keep the document default.
    const qreal ownSize = field->font().pointSizeF();
    field->clear();
    QTextCursor cursor(field->document());
    for (const MarkupRun& run : styled.runs) {
        QTextCharFormat format;
        format.setFontWeight(run.style.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(run.style.italic);
        if (run.style.fixed) {
            format.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
            format.setFontFixedPitch(true);
        }
        if (run.style.size > 0) {
            format.setFontPointSize(run.style.size);
        } else if (ownSize > 0) {
            format.setFontPointSize(ownSize);
        }
        cursor.insertText(styled.text.mid(run.start, run.length), format);
    }
    field->moveCursor(QTextCursor::Start);
    field->verticalScrollBar()->setValue(0);
}
