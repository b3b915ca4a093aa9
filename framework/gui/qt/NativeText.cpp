#include "gui/qt/NativeText.h"

#include "base/Utf8.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry the bytes 0x80..0xFF

// Whether the character at AT of TEXT carries a byte: a lone low surrogate of the escape range
// (the second half of a surrogate pair is passed over by the caller).
bool IsEscape(const QString& text, qsizetype at)
{
    const char16_t c = text[at].unicode();
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

}  // namespace

QString TextOfBytes(const std::string& bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && Utf8SequenceLength(bytes, end) > 0)
            end += Utf8SequenceLength(bytes, end);
        text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(end - at));
        if (end < bytes.size())
            text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[end++])));
        at = end;
    }
    return text;
}

std::string BytesOfText(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && !IsEscape(text, end))
            end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
        bytes += text.mid(at, end - at).toStdString();
        if (end < text.size())
            bytes += static_cast<char>(text[end++].unicode() - kEscapeBase);
        at = end;
    }
    return bytes;
}
