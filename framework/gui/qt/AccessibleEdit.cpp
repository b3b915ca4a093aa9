#include "gui/qt/AccessibleEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// NOTE: Qt's own interface of a line edit (Qt 6.4) spins for good when asked for the word at the
// end of its text (textAtOffset at the text's length, word boundary), as a screen reader does in
// word-by-word review; so the fields have an interface of the framework's own, whose text items are
// found here. An item is the stretch between two boundaries of its kind (a word and the blank
// after it are two words); a single-line field is one line, one paragraph. At the end of the text
// an item is the last one (a character there is none), so review at the end reads the last word.
struct Item {
    int start;
    int end;
};

QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType boundary)
{
    switch (boundary) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

// The item of BOUNDARY's kind in TEXT that holds the character at OFFSET (clamped to the text).
Item ItemAt(const QString& text, int offset, QAccessible::TextBoundaryType boundary)
{
    const int length = static_cast<int>(text.size());
    offset = std::clamp(offset, 0, length);
    if (boundary == QAccessible::NoBoundary || boundary == QAccessible::LineBoundary ||
        boundary == QAccessible::ParagraphBoundary || length == 0)
        return {0, length};
    if (offset == length) {
        if (boundary == QAccessible::CharBoundary)
            return {length, length};
        offset = length - 1;
    }
    QTextBoundaryFinder finder(FinderType(boundary), text);
    finder.setPosition(offset + 1);
    // Each step moves by at least one position, within the text: both walks end.
    const qsizetype before = finder.toPreviousBoundary();
    const int start = before < 0 ? 0 : static_cast<int>(before);
    finder.setPosition(start);
    const qsizetype after = finder.toNextBoundary();
    const int end = after < 0 ? length : static_cast<int>(after);
    return {start, std::max(end, start)};
}

QString ItemText(const QString& text, Item item, int* start, int* end)
{
    *start = item.start;
    *end = item.end;
    return text.mid(item.start, item.end - item.start);
}

// The caret's place in EDIT (its own coordinates), which QLineEdit keeps for its subclasses.
struct CaretOf final : QLineEdit {
    static QRect Rect(const QLineEdit& edit) { return (edit.*(&CaretOf::cursorRect))(); }
};

class EditAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit EditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return Text();
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind == QAccessible::Value && !Edit().isReadOnly())
            Edit().setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Edit().isReadOnly();
        state.readOnly = Edit().isReadOnly();
        state.selectableText = true;
        state.passwordEdit = Edit().echoMode() != QLineEdit::Normal;
        return state;
    }

    // The text
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = Text();
        const int from = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        const int to = endOffset < 0 ? static_cast<int>(all.size()) : std::clamp(endOffset, from, static_cast<int>(all.size()));
        return all.mid(from, to - from);
    }
    int characterCount() const override { return static_cast<int>(Text().size()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        const QString all = Text();
        return ItemText(all, ItemAt(all, offset, boundary), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        const QString all = Text();
        const Item at = ItemAt(all, offset, boundary);
        const int first = std::min(at.start, std::clamp(offset, 0, static_cast<int>(all.size())));
        if (first == 0)
            return ItemText(all, {0, 0}, start, end);
        return ItemText(all, ItemAt(all, first - 1, boundary), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        const QString all = Text();
        const int length = static_cast<int>(all.size());
        const Item at = ItemAt(all, offset, boundary);
        if (at.end >= length || offset >= length)
            return ItemText(all, {length, length}, start, end);
        return ItemText(all, ItemAt(all, at.end, boundary), start, end);
    }

    // The caret and the selection: the field has at most one selection.
    int cursorPosition() const override { return Edit().cursorPosition(); }
    void setCursorPosition(int position) override
    {
        Edit().setCursorPosition(std::clamp(position, 0, characterCount()));
    }
    int selectionCount() const override { return Edit().hasSelectedText() ? 1 : 0; }
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && Edit().hasSelectedText()) {
            *start = Edit().selectionStart();
            *end = *start + Edit().selectionLength();
        }
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            Edit().deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        const int length = characterCount();
        start = std::clamp(start, 0, length);
        end = std::clamp(end, 0, length);
        Edit().setSelection(start, end - start);
    }

    // Places on the screen, in global coordinates.
    QRect characterRect(int offset) const override
    {
        const QString all = Text();
        offset = std::clamp(offset, 0, static_cast<int>(all.size()));
        const QFontMetrics metrics(Edit().font());
        const int caret = Edit().cursorPosition();
        const QRect caretRect = CaretOf::Rect(Edit());
        const int caretX = caretRect.center().x();
        const int x = caretX + metrics.horizontalAdvance(all.left(offset)) - metrics.horizontalAdvance(all.left(caret));
        const int width = offset < all.size() ? metrics.horizontalAdvance(all.mid(offset, 1)) : 0;
        const QRect local(x, caretRect.top(), width, caretRect.height());
        return QRect(Edit().mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = Edit().mapFromGlobal(point);
        return Edit().rect().contains(local) ? Edit().cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        (void)offset;
        return {};
    }

    // Editing, as typing would leave it.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        if (Edit().isReadOnly())
            return;
        QString all = Edit().text();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = std::clamp(end, start, static_cast<int>(all.size()));
        all.replace(start, end - start, text);
        Edit().setText(all);
    }

private:
    QLineEdit& Edit() const { return *static_cast<QLineEdit*>(widget()); }
    QString Text() const { return Edit().echoMode() == QLineEdit::Normal ? Edit().text() : Edit().displayText(); }
};

}  // namespace

QAccessibleInterface* NewEditAccessible(QLineEdit* edit)
{
    return new EditAccessible(edit);
}
