/*
 * Decodes icon resources into QIcons and hands them out as opaque handles. A handle points to a
 * record in a cache keyed by resource id, so the first successful load decodes the images and
 * later ones return the same pointer. The cache owns the records, and a handle is valid only until
 * Qt's application object goes.
 */
#include "Icons.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPixmap>

#include <map>
#include <memory>

#include "DialogTemplate.h"

struct HICON__ {};

// Deriving from the handle's struct lets IconOf cast a handle back to its record, so it must be
// given only handles made here.
struct IconRecord : HICON__ {
    QIcon icon;
};

namespace {

// NOTE: The icons belong to the application object of Qt, so that none outlives it.
class IconCache final : public QObject {
public:
    static IconCache& Instance()
    {
        // The QPointer turns null when the application object deletes the cache, so the next call
        // makes a new one.
        static QPointer<IconCache> cache;
        if (!cache)
            cache = new IconCache(QCoreApplication::instance());
        return *cache;
    }

    std::map<UINT, std::unique_ptr<IconRecord>> icons;

private:
    using QObject::QObject;
};

QIcon ReadIcon(const IconResource& resource)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.ico.data()),
                                               static_cast<qsizetype>(resource.ico.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    QIcon icon;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace

HICON LoadIconResource(UINT id)
{
    IconCache& cache = IconCache::Instance();
    if (auto found = cache.icons.find(id); found != cache.icons.end())
        return found->second.get();
    for (const IconResource& resource : ProgramResources().icons) {
        if (resource.id != id)
            continue;
        QIcon icon = ReadIcon(resource);
        // Tested before the map gets an entry, so a failed decode leaves no empty record behind
        // and the next request tries again.
        if (icon.isNull())
            return nullptr;
        auto& record = cache.icons[id];
        record = std::make_unique<IconRecord>();
        record->icon = icon;
        return record.get();
    }
    return nullptr;
}

QIcon IconOf(HICON handle)
{
    return handle ? static_cast<IconRecord*>(handle)->icon : QIcon();
}
