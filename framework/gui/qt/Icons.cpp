/*
 * Turns icon resources into handles that the rest of the program can pass around. LoadIconResource
 * looks in the cache first; on a miss ReadIcon walks the icon file's directory, giving each image
 * to Qt's PNG reader or to ReadBitmap, and the result is stored under its ID. A handle points to a
 * record the cache owns, and IconOf gets the QIcon back from it. The cache is a child of the
 * application object, so that object must exist before the first load.
 */
#include "gui/qt/Icons.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "gui/DialogTemplate.h"

struct HICON__ {};

// A handle is a pointer to the empty base; IconOf casts it down, so it must come from
// LoadIconResource.
struct IconRecord : HICON__ {
    QIcon icon;
};

namespace {

// NOTE: The icons belong to the application object of Qt, so that none outlives it.
class IconCache final : public QObject {
public:
    static IconCache& Instance()
    {
        // Becomes null when the application deletes the cache, so no call is left with a dangling
        // pointer.
        static QPointer<IconCache> cache;
        if (!cache)
            cache = new IconCache(QCoreApplication::instance());
        return *cache;
    }

    std::map<UINT, std::unique_ptr<IconRecord>> icons;

private:
    using QObject::QObject;
};

// Reads SIZE bytes at AT, lowest first: 28 00 00 00 gives 40. The caller must have checked that
// they lie within BYTES.
uint32_t Little(std::span<const uchar> bytes, std::size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// One image of an icon file, stored as a device-independent bitmap of 1, 4, 8, 24 or 32 bits a
// pixel, bottom row first, followed by its 1-bit transparency mask; a null image for anything else.
QImage ReadBitmap(std::span<const uchar> data)
{
    if (data.size() < 40 || Little(data, 0, 4) < 40 || Little(data, 16, 4) != 0)  // BI_RGB only
        return {};
    const std::size_t header = Little(data, 0, 4);
    const int width = static_cast<int>(Little(data, 4, 4));
    const int height = static_cast<int>(Little(data, 8, 4)) / 2;  // the colours, then the mask
    const int bits = static_cast<int>(Little(data, 14, 2));
    if (width <= 0 || height <= 0 || width > 256 || height > 256 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return {};
    // A colour count of zero means a full palette: 16 entries at 4 bits. Above 8 bits no palette
    // is read.
    const std::size_t paletteSize = bits <= 8 ? (Little(data, 32, 4) ? Little(data, 32, 4) : 1u << bits) : 0;
    // Rows are padded to whole 4-byte units: 17 pixels at 4 bits are 68 bits, so 12 bytes; the
    // mask row of the same image takes 4.
    const std::size_t colourRow = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    const std::size_t maskRow = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t palette = header;
    const std::size_t colours = palette + 4 * paletteSize;
    const std::size_t mask = colours + colourRow * static_cast<std::size_t>(height);
    // The mask comes last, so this bound covers all the pixel and mask reads below.
    if (paletteSize > 256 || mask + maskRow * static_cast<std::size_t>(height) > data.size())
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = colours + colourRow * static_cast<std::size_t>(height - 1 - y);
        const std::size_t maskAt = mask + maskRow * static_cast<std::size_t>(height - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel = 0;
            if (bits <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                // The leftmost pixel is in the highest bits. At 4 bits, x = 2 is the upper half of
                // byte 1 (shift 4) and x = 3 the lower half (shift 0).
                const uint32_t index = data[row + bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
                // A palette may be shorter than the pixel's bits can address.
                if (index >= paletteSize)
                    return {};
                const std::size_t entry = palette + 4 * index;
                pixel = qRgb(data[entry + 2], data[entry + 1], data[entry]);
            } else {
                const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
                pixel = qRgba(data[at + 2], data[at + 1], data[at], bits == 32 ? data[at + 3] : 255);
            }
            const bool transparent = data[maskAt + static_cast<std::size_t>(x) / 8] >> (7 - x % 8) & 1;
            // A set mask bit clears the pixel, except at 32 bits, where the pixel's own alpha
            // counts and the mask is ignored.
            line[x] = transparent && bits != 32 ? 0 : pixel;
        }
    }
    return image;
}

// NOTE: The images of the program's icon are read here, not by the image reader's plug-in for
// icon files: loading plug-ins at start-up costs more than the reading (measured by the
// benchmark's start-up, bench/run.sh).
QIcon ReadIcon(const IconResource& resource)
{
    const std::span<const uchar> file(reinterpret_cast<const uchar*>(resource.ico.data()), resource.ico.size());
    QIcon icon;
    // The first two 16-bit fields are compared as one number: 0, then 1. Any other start gives a
    // count of 0 and so a null icon.
    const std::size_t count = file.size() >= 6 && Little(file, 0, 4) == 0x10000 ? Little(file, 4, 2) : 0;
    for (std::size_t i = 0; i < count && 6 + 16 * (i + 1) <= file.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::size_t size = Little(file, entry + 8, 4);
        const std::size_t offset = Little(file, entry + 12, 4);
        // Subtracting, after the first test, avoids a sum that could wrap where size_t has 32
        // bits.
        if (offset > file.size() || size > file.size() - offset)
            return {};
        const std::span<const uchar> data = file.subspan(offset, size);
        static constexpr uchar kPngSignature[] = {0x89, 'P', 'N', 'G'};
        const QImage image = data.size() >= 4 && std::equal(data.begin(), data.begin() + 4, kPngSignature)
                                 ? QImage::fromData(data.data(), static_cast<int>(data.size()), "PNG")
                                 : ReadBitmap(data);
        // One unreadable image rejects the whole icon, even if others were read.
        if (image.isNull())
            return {};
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
        // A failure is not stored, so the next call for this ID reads the resource again.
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
