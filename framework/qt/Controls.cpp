#include "Controls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QBackingStore>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <strings.h>
#include <vector>
#include <utility>

#include "DialogKeys.h"
#include "Accessibility.h"
#include "WindowRecord.h"
#include "WindowStyles.h"
#include "X11Fill.h"

namespace {

// Template font names and the faces that stand in for them here.
struct FontSubstitute {
    const char* name;
    const char* face;
};

// NOTE: DejaVu Sans Condensed at 8 points has the base units of the templates' font (6 by 13),
// so every text fits where the layouts put it.
constexpr FontSubstitute kFontSubstitutes[] = {
    {"MS Sans Serif", "DejaVu Sans Condensed"},
};

constexpr char kDefaultDialogFont[] = "MS Sans Serif";

bool g_plainRepaints = false;  // see UsePlainRepaints
constexpr int kDefaultPointSize = 8;

// ---------------------------------------------------------------------------------------------
// Controls

// NOTE: A push button that has the focus is the default button while it has it, so Enter presses
// it; the pages' templates make no button the default otherwise.
class PushControl final : public QPushButton, public RecordLink {
public:
    using QPushButton::QPushButton;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        setDefault(true);
        QPushButton::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        setDefault(false);
        QPushButton::focusOutEvent(event);
    }
};

// NOTE: The templates leave a radio button's text the room that the templates' platform leaves it:
// a 13-pixel indicator and 2 pixels up to the text. Qt's styles take more.
class RadioButtonStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 13;
        case PM_RadioButtonLabelSpacing:
            return 2;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    static QStyle* Instance()
    {
        static QPointer<RadioButtonStyle> style;
        if (!style) {
            style = new RadioButtonStyle;
            style->setParent(QCoreApplication::instance());  // goes with the application
        }
        return style;
    }
};

// NOTE: A radio button is a Tab stop while it is checked, as the window system makes it: checking
// one gives it WS_TABSTOP and clearing it takes that away, so Tab reaches the checked choice of a
// group. Qt's own rule (the focused button of a group is its Tab stop) is not used.
class RadioControl final : public QRadioButton, public RecordLink {
public:
    RadioControl(const QString& text, QWidget* parent) : QRadioButton(text, parent)
    {
        setStyle(RadioButtonStyle::Instance());
        connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
            if (record)
                record->style = checked ? record->style | WS_TABSTOP : record->style & ~WS_TABSTOP;
            ApplyTabStop();
        });
    }

    void ApplyTabStop() { setFocusPolicy(record && (record->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus); }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // Past QAbstractButton's, which would move the Tab stops of the group.
        QWidget::focusInEvent(event);  // NOLINT(bugprone-parent-virtual-call)
    }
};

class EditControl final : public QLineEdit, public RecordLink {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        if (record)
            record->Notify(EN_SETFOCUS);
    }
};

// Paints AREA of WIDGET (its own coordinates) straight into the image of its window's backing
// store and puts it on the screen, without the round of a paint event. PAINT(image, origin) draws
// what the widget's paintEvent draws there, ORIGIN being the widget's place in the image's
// logical coordinates, and returns false when it cannot draw into that image. False, with
// nothing shown, also when the window is not on the screen or its backing store is no image: the
// caller then repaints. PRESENT(window, region) puts the painted region on the screen another way
// than the backing store's flush, and returns false when it cannot.
template <typename Paint, typename Present>
bool PaintNow(QWidget& widget, const QRect& area, Paint paint, Present present)
{
    QWidget* top = widget.window();
    QWindow* handle = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if (!store || !handle || !handle->isExposed() || !widget.isVisible() || !widget.updatesEnabled())
        return false;
    const QPoint origin = widget.mapTo(top, QPoint(0, 0));
    const QRegion region(area.translated(origin));
    // NOTE: The paint device is only valid between beginPaint and endPaint. The backing store
    // counts what is painted there as still to be sent to the window system: a region that
    // PRESENT shows is sent again with the next flush that covers it.
    store->beginPaint(region);
    QPaintDevice* device = store->paintDevice();
    const bool painted = device && device->devType() == QInternal::Image &&
                         paint(*static_cast<QImage*>(device), origin);
    store->endPaint();
    if (painted && !present(*handle, region))
        store->flush(region, handle);
    return painted;
}

// A line of static text. It paints its whole rectangle itself (no parent background under it),
// and a new text is on the screen when SetText returns.
class StaticControl final : public QWidget, public RecordLink {
public:
    StaticControl(const QString& text, QWidget* parent)
        : QWidget(parent), m_text(text), m_notifier([this] {
              QAccessibleEvent event(this, QAccessible::NameChanged);
              ChangeNotifier::Tell(event);
          })
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    const QString& Text() const { return m_text; }

    void SetText(const QString& text)
    {
        if (text == m_text)
            return;
        m_text = text;
        if (ChangeNotifier::Listening())
            m_notifier.Changed();
        // NOTE: A plain repaint puts a text on the screen as fast as painting it straight into
        // the backing store does, on X11 faster (measured by the benchmark, bench/run.sh).
        repaint();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        Draw(painter, event->rect());
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange)
            m_rawFont = QRawFont();
        QWidget::changeEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        m_notifier.Flush();
        QWidget::hideEvent(event);
    }

private:
    void Draw(QPainter& painter, const QRect& area)
    {
        painter.fillRect(area, palette().window());
        painter.setPen(palette().color(QPalette::WindowText));
        if (const std::optional<QGlyphRun> line = PlainLine())
            painter.drawGlyphRun(QPointF(0, 0), *line);
        else
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }

    // The text as one line of glyphs placed one after the other with the font's own advances and
    // kerning, when it is plain enough for that: printable ASCII that the font has glyphs for, on
    // one line. It skips shaping, which costs more than the drawing for a status line that
    // changes text at every piece; for texts like "Creating File:  12" it gives the very pixels of
    // the full layout (ligatures are the difference elsewhere). Other texts take the full layout.
    std::optional<QGlyphRun> PlainLine()
    {
        const bool plain = std::all_of(m_text.cbegin(), m_text.cend(),
                                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
        if (!plain || m_text.isEmpty())
            return std::nullopt;
        if (!m_rawFont.isValid())
            m_rawFont = QRawFont::fromFont(font());
        const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(m_text);
        if (glyphs.size() != m_text.size() || glyphs.contains(0))
            return std::nullopt;
        const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        QPointF pen(0, m_rawFont.ascent());
        for (const QPointF& advance : advances) {
            positions.append(pen);
            pen += advance;
        }
        if (pen.x() > width())
            return std::nullopt;  // it wraps
        QGlyphRun run;
        run.setRawFont(m_rawFont);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        return run;
    }

    QString m_text;
    QRawFont m_rawFont;
    ChangeNotifier m_notifier;
};

// A progress bar over the range 0 to 100, drawn as blocks. A change of position repaints only the
// blocks between the old and the new end of the bar, at once; a change that moves no block
// repaints nothing.
class ProgressControl final : public QWidget, public RecordLink {
public:
    ProgressControl(bool border, QWidget* parent)
        : QWidget(parent), m_border(border), m_notifier([this] {
              QAccessibleValueChangeEvent event(this, m_position);
              ChangeNotifier::Tell(event);
          })
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    int Position() const { return m_position; }

    int SetPosition(int position)
    {
        position = std::clamp(position, kMinimum, kMaximum);
        const int previous = m_position;
        if (position == previous)
            return previous;
        m_position = position;
        if (ChangeNotifier::Listening())
            m_notifier.Changed();
        const int from = BlocksShown(std::min(previous, position));
        const int to = BlocksShown(std::max(previous, position));
        if (from != to) {
            const QRect inside = Interior();
            const int step = BlockWidth() + kBlockGap;
            ShowNow(QRect(inside.left() + from * step, inside.top(), (to - from) * step, inside.height())
                        .intersected(inside));
        }
        return previous;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QRect inside = Interior();
        painter.fillRect(event->rect(), palette().window());
        if (m_border && !inside.contains(event->rect())) {
            painter.setPen(palette().color(QPalette::Shadow));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        const QRect dirty = event->rect().intersected(inside);
        const int step = BlockWidth() + kBlockGap;
        const int shown = BlocksShown(m_position);
        const int first = std::max(0, (dirty.left() - inside.left()) / step);
        for (int block = first; block < shown; ++block) {
            const QRect area(inside.left() + block * step, inside.top(), BlockWidth(), inside.height());
            if (area.left() > dirty.right())
                break;
            painter.fillRect(area.intersected(inside), palette().highlight());
        }
    }

    void hideEvent(QHideEvent* event) override
    {
        m_notifier.Flush();
        QWidget::hideEvent(event);
    }

private:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 100;
    static constexpr int kBlockGap = 2;

    // Puts AREA, a strip of the interior, on the screen before returning. The strip is plain
    // rectangles of two colours, so where the window's backing store is a 32-bit image at a whole
    // device pixel ratio, its pixels are written there directly, and on X11 the same rectangles
    // go to the window as fills (X11Fill.h): a small part of what a repaint through a paint
    // event and an image upload cost, at thousands of changes a second (measured by the
    // benchmark, bench/run.sh). Anywhere else it is an ordinary repaint; paintEvent draws the
    // same pixels.
    void ShowNow(const QRect& area)
    {
        const QBrush background = palette().window();
        const QBrush block = palette().highlight();
        std::vector<SolidRect> strip;
        const auto fill = [&](QImage& image, QPoint origin) {
            const qreal ratio = image.devicePixelRatio();
            const bool plainPixels = image.format() == QImage::Format_RGB32 ||
                                     image.format() == QImage::Format_ARGB32 ||
                                     image.format() == QImage::Format_ARGB32_Premultiplied;
            if (!plainPixels || ratio != std::floor(ratio) || background.style() != Qt::SolidPattern ||
                block.style() != Qt::SolidPattern)
                return false;
            strip = Strip(origin, static_cast<int>(ratio), area, background.color().rgba(), block.color().rgba());
            for (SolidRect& rect : strip) {
                rect.pixels = rect.pixels.intersected(image.rect());
                for (int y = rect.pixels.top(); y <= rect.pixels.bottom(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y)) + rect.pixels.left();
                    std::fill(line, line + rect.pixels.width(), rect.colour);
                }
            }
            return true;
        };
        const auto present = [&](QWindow& window, const QRegion&) { return FillOnX11(window, strip); };
        if (g_plainRepaints || !PaintNow(*this, area, fill, present))
            repaint(area);
    }

    // The rectangles of AREA in device pixels of the window, at SCALE device pixels to the
    // logical one, ORIGIN being the bar's place in the window: the blocks that the position
    // shows, and the background between and after them.
    std::vector<SolidRect> Strip(QPoint origin, int scale, const QRect& area, QRgb background, QRgb block) const
    {
        std::vector<SolidRect> strip;
        const QRect inside = Interior();
        const int step = BlockWidth() + kBlockGap;
        const int shown = BlocksShown(m_position);
        // The strip's columns, one block and one gap at a time; neighbours of one colour as one.
        for (int x = area.left(); x <= area.right();) {
            const int blockIndex = (x - inside.left()) / step;
            const int blockLeft = inside.left() + blockIndex * step;
            const bool inBlock = x < blockLeft + BlockWidth();
            const int end = std::min(area.right() + 1, inBlock ? blockLeft + BlockWidth() : blockLeft + step);
            const QRgb colour = inBlock && blockIndex < shown ? block : background;
            const QRect logical = QRect(QPoint(x, area.top()) + origin, QPoint(end - 1, area.bottom()) + origin);
            const QRect pixels(logical.left() * scale, logical.top() * scale, logical.width() * scale,
                               logical.height() * scale);
            if (!strip.empty() && strip.back().colour == colour && strip.back().pixels.right() + 1 == pixels.left())
                strip.back().pixels.setRight(pixels.right());
            else
                strip.push_back({pixels, colour});
            x = end;
        }
        return strip;
    }

    QRect Interior() const { return m_border ? rect().adjusted(2, 2, -2, -2) : rect(); }
    int BlockWidth() const { return std::max(2, Interior().height() * 2 / 3); }

    // The blocks that show POSITION: a block is shown as soon as the bar reaches into it.
    int BlocksShown(int position) const
    {
        const int width = Interior().width();
        const int filled = width * (position - kMinimum) / (kMaximum - kMinimum);
        const int step = BlockWidth() + kBlockGap;
        return (filled + step - 1) / step;
    }

    int m_position = kMinimum;
    bool m_border;
    ChangeNotifier m_notifier;
};

// A group box: a frame whose top line runs through the middle of its title. It is only drawn:
// it has no children, takes no focus and lets clicks through to the controls inside it.
class GroupBoxControl final : public QWidget {
public:
    GroupBoxControl(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(title);
    }

    const QString& Title() const { return m_title; }

    void SetTitle(const QString& title)
    {
        m_title = title;
        setAccessibleName(title);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int line = metrics.height() / 2;
        const int textLeft = metrics.averageCharWidth();
        const int textWidth = m_title.isEmpty() ? 0 : metrics.horizontalAdvance(m_title) + 2 * kTextGap;
        const QRect frame = rect().adjusted(0, line, -1, -1);
        // An etched line: a dark line with a light one beside it.
        for (const auto& [colour, offset] : {std::pair{QPalette::Mid, 0}, std::pair{QPalette::Light, 1}}) {
            painter.setPen(palette().color(colour));
            const QRect r = frame.adjusted(offset, offset, offset - 1, offset - 1);
            painter.drawLine(r.left(), r.top(), textLeft, r.top());
            painter.drawLine(textLeft + textWidth, r.top(), r.right(), r.top());
            painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
            painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(QRect(textLeft + kTextGap, 0, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignTop, m_title);
    }

private:
    static constexpr int kTextGap = 2;
    QString m_title;
};

// ---------------------------------------------------------------------------------------------
// Names for assistive technology

// NOTE: A control without a text of its own (an edit field, a progress bar) is named after its
// label, the way screen readers of the templates' platform name it: the nearest control with a
// text that ends to its left on the same line, or else the nearest one above it. The label is
// kept as a link, so that a bar is named by the status line's text of the moment.
constexpr char kLabelProperty[] = "_parvolo_label";

QWidget* LabelOf(const QWidget& control)
{
    return qobject_cast<QWidget*>(control.property(kLabelProperty).value<QObject*>());
}

QString LabelText(const QWidget& control)
{
    QWidget* label = LabelOf(control);
    QAccessibleInterface* labelInterface = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
    return labelInterface ? labelInterface->text(QAccessible::Name) : QString();
}

bool Overlap(int from1, int length1, int from2, int length2)
{
    return from1 < from2 + length2 && from2 < from1 + length1;
}

// The template item that labels ITEM among ITEMS; null when none does.
const DialogItemTemplate* LabelItem(const DialogItemTemplate& item, std::span<const DialogItemTemplate> items)
{
    const DialogItemTemplate* left = nullptr;
    const DialogItemTemplate* above = nullptr;
    for (const DialogItemTemplate& other : items) {
        const bool labels = other.text && *other.text && (other.style & BS_TYPEMASK) != BS_GROUPBOX &&
                            strcasecmp(other.windowClass, kEditClass) != 0;
        if (&other == &item || !labels)
            continue;
        if (other.x + other.cx <= item.x && Overlap(other.y, other.cy, item.y, item.cy) &&
            (!left || other.x + other.cx > left->x + left->cx))
            left = &other;
        if (other.y + other.cy <= item.y && Overlap(other.x, other.cx, item.x, item.cx) &&
            (!above || other.y + other.cy > above->y + above->cy))
            above = &other;
    }
    return left ? left : above;
}

// What assistive technology sees of the two drawn controls.
class StaticAccessible final : public QAccessibleWidget {
public:
    explicit StaticAccessible(StaticControl* control) : QAccessibleWidget(control, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const StaticControl*>(widget())->Text();
        return QAccessibleWidget::text(kind);
    }
};

class ProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(ProgressControl* control) : QAccessibleWidget(control, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return QString::number(Bar().Position()) + QLatin1Char('%');
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return LabelText(*widget());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return Bar().Position(); }
    void setCurrentValue(const QVariant&) override {}  // the program alone moves the bar
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    const ProgressControl& Bar() const { return *static_cast<const ProgressControl*>(widget()); }
};

// A group box is a grouping of the controls drawn inside it, named by its title.
class GroupAccessible final : public QAccessibleWidget {
public:
    explicit GroupAccessible(GroupBoxControl* control) : QAccessibleWidget(control, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const GroupBoxControl*>(widget())->Title();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* AccessibleFactory(const QString&, QObject* object)
{
    if (auto* bar = dynamic_cast<ProgressControl*>(object))
        return new ProgressAccessible(bar);
    if (auto* label = dynamic_cast<StaticControl*>(object))
        return new StaticAccessible(label);
    if (auto* group = dynamic_cast<GroupBoxControl*>(object))
        return new GroupAccessible(group);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The control classes of templates

template <class Button>
QWidget* CreateButton(const DialogItemTemplate& item, QWidget& parent)
{
    auto* button = new Button(QString::fromUtf8(item.text), &parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        if (button->record)
            button->record->Notify(BN_CLICKED);
    });
    return button;
}

QWidget* CreatePushButton(const DialogItemTemplate& item, QWidget& parent)
{
    auto* button = static_cast<QPushButton*>(CreateButton<PushControl>(item, parent));
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QWidget* CreateGroupBox(const DialogItemTemplate& item, QWidget& parent)
{
    // NOTE: A group box is only a frame beside its buttons, not their parent: the radio buttons of
    // a dialog stay siblings and exclude each other.
    return new GroupBoxControl(QString::fromUtf8(item.text), &parent);
}

QWidget* CreateEdit(const DialogItemTemplate& item, QWidget& parent)
{
    auto* edit = new EditControl(QString::fromUtf8(item.text), &parent);
    edit->setFrame(item.style & WS_BORDER);
    return edit;
}

QWidget* CreateStatic(const DialogItemTemplate& item, QWidget& parent)
{
    return new StaticControl(QString::fromUtf8(item.text), &parent);
}

QWidget* CreateProgress(const DialogItemTemplate& item, QWidget& parent)
{
    return new ProgressControl(item.style & WS_BORDER, &parent);
}

QString ButtonText(const QWidget& w) { return static_cast<const QAbstractButton&>(w).text(); }
void SetButtonText(QWidget& w, const QString& text) { static_cast<QAbstractButton&>(w).setText(text); }
QString GroupText(const QWidget& w) { return static_cast<const GroupBoxControl&>(w).Title(); }
void SetGroupText(QWidget& w, const QString& text) { static_cast<GroupBoxControl&>(w).SetTitle(text); }
QString EditText(const QWidget& w) { return static_cast<const QLineEdit&>(w).text(); }
void SetEditText(QWidget& w, const QString& text) { static_cast<QLineEdit&>(w).setText(text); }
QString StaticText(const QWidget& w) { return static_cast<const StaticControl&>(w).Text(); }
void SetStaticText(QWidget& w, const QString& text) { static_cast<StaticControl&>(w).SetText(text); }
QString NoText(const QWidget&) { return {}; }
void SetNoText(QWidget&, const QString&) {}

constexpr DWORD kAnyStyle = ~DWORD{0};

}  // namespace

struct ControlClass {
    const char* windowClass;
    DWORD buttonType;  // style & BS_TYPEMASK for buttons; kAnyStyle for the other classes
    bool focusable;
    QWidget* (*create)(const DialogItemTemplate& item, QWidget& parent);
    QString (*text)(const QWidget& widget);
    void (*setText)(QWidget& widget, const QString& text);
};

namespace {

constexpr ControlClass kControlClasses[] = {
    {kButtonClass, BS_PUSHBUTTON, true, CreatePushButton, ButtonText, SetButtonText},
    {kButtonClass, BS_AUTORADIOBUTTON, true, CreateButton<RadioControl>, ButtonText, SetButtonText},
    {kButtonClass, BS_GROUPBOX, false, CreateGroupBox, GroupText, SetGroupText},
    {kEditClass, kAnyStyle, true, CreateEdit, EditText, SetEditText},
    {kStaticClass, kAnyStyle, false, CreateStatic, StaticText, SetStaticText},
    {kProgressClass, kAnyStyle, false, CreateProgress, NoText, SetNoText},
};

const ControlClass* ClassOf(const DialogItemTemplate& item)
{
    for (const ControlClass& row : kControlClasses) {
        // Window class names are not case sensitive.
        if (strcasecmp(row.windowClass, item.windowClass) != 0)
            continue;
        if (row.buttonType == kAnyStyle || row.buttonType == (item.style & BS_TYPEMASK))
            return &row;
    }
    return nullptr;
}

void InstallAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(UINT id)
{
    for (const DialogTemplate& dialog : ProgramResources().dialogs)
        if (dialog.id == id)
            return &dialog;
    return nullptr;
}

QFont DialogFont(const DialogTemplate& dialog)
{
    const bool named = (dialog.style & DS_SETFONT) && dialog.fontName;
    const char* name = named ? dialog.fontName : kDefaultDialogFont;
    const int points = named ? dialog.pointSize : kDefaultPointSize;
    QString face = QString::fromUtf8(name);
    for (const FontSubstitute& row : kFontSubstitutes)
        if (strcasecmp(row.name, name) == 0)
            face = QString::fromUtf8(row.face);
    QFont font(face);
    // A point size becomes whole pixels the way the templates' platform rounds it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPixelSize(static_cast<int>(std::lround(points * dpi / 72.0)));
    return font;
}

DialogUnits DialogUnits::Of(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int DialogUnits::ToX(int x) const { return static_cast<int>(std::lround(x * baseX / 4.0)); }
int DialogUnits::ToY(int y) const { return static_cast<int>(std::lround(y * baseY / 8.0)); }

void BuildControls(const DialogTemplate& dialog, WindowRecord& record)
{
    InstallAccessibleFactory();
    QWidget& parent = *record.widget;
    const DialogUnits units = DialogUnits::Of(parent.font());
    QWidget* previousFocusable = nullptr;
    std::vector<std::pair<const DialogItemTemplate*, QWidget*>> built;
    for (const DialogItemTemplate& item : dialog.items) {
        const ControlClass* controlClass = ClassOf(item);
        if (!controlClass)
            continue;
        QWidget* widget = controlClass->create(item, parent);
        built.emplace_back(&item, widget);
        widget->setGeometry(units.ToRect(item.x, item.y, item.cx, item.cy));
        if (!controlClass->focusable)
            widget->setFocusPolicy(Qt::NoFocus);
        else
            widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        widget->setEnabled(!(item.style & WS_DISABLED));
        widget->setVisible(item.style & WS_VISIBLE);
        // Qt's focus chain in template order too, for the moves Qt makes by itself.
        if (controlClass->focusable) {
            if (previousFocusable)
                QWidget::setTabOrder(previousFocusable, widget);
            previousFocusable = widget;
        }

        auto control = std::make_unique<CWnd>();
        auto* controlRecord = new WindowRecord(*control, *widget, &record, item.style);
        controlRecord->controlId = item.id;
        controlRecord->controlClass = controlClass;
        control->m_hWnd = controlRecord;
        if (auto* link = dynamic_cast<RecordLink*>(widget))
            link->record = controlRecord;
        if (auto* radio = dynamic_cast<RadioControl*>(widget))
            radio->ApplyTabStop();
        if (controlClass->focusable)
            InstallDialogKeys(*widget);
        record.controls.push_back(std::move(control));
    }

    for (const auto& [item, widget] : built) {
        if (item->text && *item->text && strcasecmp(item->windowClass, kEditClass) != 0)
            continue;  // named by its own text
        const DialogItemTemplate* labelItem = LabelItem(*item, dialog.items);
        const auto label = std::find_if(built.begin(), built.end(), [labelItem](const auto& b) { return b.first == labelItem; });
        if (label == built.end())
            continue;
        widget->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(label->second)));
        // An edit field's own text is its value; its name is its label's text at creation.
        if (qobject_cast<QLineEdit*>(widget))
            widget->setAccessibleName(QString::fromUtf8(labelItem->text));
    }
}

QString ControlText(const WindowRecord& control)
{
    return control.widget ? control.controlClass->text(*control.widget) : QString();
}

void SetControlText(WindowRecord& control, const QString& text)
{
    if (control.widget)
        control.controlClass->setText(*control.widget, text);
}

bool IsRadioButton(const WindowRecord& control)
{
    return qobject_cast<QRadioButton*>(control.widget.data()) != nullptr;
}

bool IsChecked(const WindowRecord& control)
{
    const auto* radio = qobject_cast<QRadioButton*>(control.widget.data());
    return radio && radio->isChecked();
}

void SetChecked(WindowRecord& control, bool checked)
{
    auto* radio = qobject_cast<QRadioButton*>(control.widget.data());
    if (!radio || radio->isChecked() == checked)
        return;
    if (checked) {
        radio->setChecked(true);
        return;
    }
    // NOTE: An exclusive group refuses to clear its selected button; the layer can clear it.
    const bool exclusive = radio->autoExclusive();
    radio->setAutoExclusive(false);
    radio->setChecked(checked);
    radio->setAutoExclusive(exclusive);
}

void UsePlainRepaints(bool plain)
{
    g_plainRepaints = plain;
}

int SetProgressPosition(WindowRecord& control, int position)
{
    auto* bar = dynamic_cast<ProgressControl*>(control.widget.data());
    return bar ? bar->SetPosition(position) : 0;
}

void FocusControl(QWidget& control)
{
    control.setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(&control))
        edit->selectAll();
}
