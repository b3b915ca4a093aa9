#include "gui/DropFiles.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

#include <vector>

#include "gui/internal/WindowDispatch.h"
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

// Whether HOST names this machine in a file address: none, "localhost", or the machine's own
// name, as file managers write it (RFC 8089).
bool IsThisMachine(const QString& host)
{
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// The local files among the addresses a drag carries, in its order. A name is taken from the
// address's own bytes, so that a name that is not UTF-8 comes through as it is on disk. An address
// that names no file of this machine exactly is none: one with a query or a fragment
// ("file:///d/a?x"; cutting them off would name another file), one whose name holds a NUL or
// whose component holds an encoded slash once decoded ("file:///d/a%2Fb" names no file "a/b" in
// /d: the name would end at the NUL, or lead into another folder), and one on another machine
// ("file://server/share/x", which this machine reaches, if at all, under a name of its own).
std::vector<CString> LocalFiles(const QMimeData& mime)
{
    std::vector<CString> files;
    for (const QUrl& url : mime.urls()) {
        if (!url.isLocalFile() || url.hasQuery() || url.hasFragment() || !IsThisMachine(url.host()))
            continue;
        const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
        if (encoded.contains("%2F") || encoded.contains("%2f"))
            continue;
        const QByteArray path = QByteArray::fromPercentEncoding(encoded);
        if (path.isEmpty() || path.contains('\0') || !path.startsWith('/'))
            continue;
        files.emplace_back(path.toStdString());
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
