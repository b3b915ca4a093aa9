#include "NativeText.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry the bytes 0x80..0xFF

// The length of the well-formed UTF-8 sequence at AT in BYTES; 0 when there is none.
std::size_t SequenceLength(const std::string& bytes, std::size_t at)
{
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, code = lead & 0x1F, smallest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, code = lead & 0x0F, smallest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, code = lead & 0x07, smallest = 0x10000;
    else
        return 0;
    if (at + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < smallest || code > 0x10FFFF || surrogate ? 0 : length;
}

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
        while (end < bytes.size() && SequenceLength(bytes, end) > 0)
            end += SequenceLength(bytes, end);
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
