#include "gui/DropFiles.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <vector>

#include "gui/internal/WindowDispatch.h"
#include "gui/qt/NativeText.h"
#include "gui/qt/WindowRecord.h"

struct HDROP__ {};

struct DropRecord : HDROP__ {
    std::vector<CString> files;
};

UINT DragQueryFile(HDROP drop, UINT index, CString& path)
{
    const auto* record = static_cast<const DropRecord*>(drop);
    const std::size_t count = record ? record->files.size() : 0;
    if (index == kDragQueryCount)
        return static_cast<UINT>(count);
    path = index < count ? record->files[index] : CString();
    return static_cast<UINT>(path.GetLength());
}

namespace {

// The local files among the addresses a drag carries, in its order. A name is taken from the
// address's own bytes, so that a name that is not UTF-8 comes through as it is on disk. An address
// that names no file exactly is none: one with a query or a fragment ("file:///d/a?x"; cutting
// them off would name another file), and one whose name holds a NUL once decoded (the name would
// end there). "file://localhost/..." is this machine's file.
std::vector<CString> LocalFiles(const QMimeData& mime)
{
    std::vector<CString> files;
    for (const QUrl& url : mime.urls()) {
        if (!url.isLocalFile() || url.hasQuery() || url.hasFragment() || url.toLocalFile().isEmpty())
            continue;
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (path.isEmpty() || path.contains('\0'))
            continue;
        const QString host = url.host();
        // A file on another machine's share keeps Qt's form of the name ("//host/path").
        const bool here = host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
        files.emplace_back(here ? path.toStdString() : BytesOfText(url.toLocalFile()));
    }
    return files;
}

// Watches a window that takes dropped files, and each of its controls. A drag of addresses is the
// window's: one with local files is accepted and its drop handed to OnDropFiles; one without is
// refused, so that no field takes the addresses as text. Other drags (plain text, say) go on to
// the control under the cursor as usual; the edit fields take none (EditControl).
class DropFilter final : public QObject {
public:
    DropFilter(WindowRecord& record, QObject* parent) : QObject(parent), m_record(&record) {}

    void Detach() { m_record = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return QObject::eventFilter(watched, event);
        auto* drag = static_cast<QDropEvent*>(event);
        if (!m_record || !drag->mimeData() || !drag->mimeData()->hasUrls())
            return QObject::eventFilter(watched, event);
        DropRecord drop;
        drop.files = LocalFiles(*drag->mimeData());
        if (drop.files.empty()) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        if (type == QEvent::Drop)
            WindowDispatch::DropFiles(*m_record->wnd, &drop);
        return true;
    }

private:
    WindowRecord* m_record;
};

}  // namespace

void AcceptDroppedFiles(WindowRecord& record)
{
    if (!record.widget || !WindowDispatch::TakesDroppedFiles(*record.wnd))
        return;
    auto* filter = new DropFilter(record, record.widget);
    record.dropFilter = filter;
    record.widget->setAcceptDrops(true);
    record.widget->installEventFilter(filter);
    for (const auto& control : record.controls)
        if (QWidget* widget = WindowRecord::WidgetOf(control.get()))
            widget->installEventFilter(filter);
}

void DetachDropFilter(QObject* filter)
{
    if (auto* dropFilter = dynamic_cast<DropFilter*>(filter))
        dropFilter->Detach();
}
