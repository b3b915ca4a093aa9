// Runs the custom size rule, piece naming and the base name rule on arbitrary input, against
// reference versions written here in another way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "Pieces.h"

namespace {

int ReferenceCustomSize(const std::string& text)
{
    if (text.size() < 6 || text.size() > 9)
        return kCustomSizeOutOfRange;
    if (text.find_first_not_of("0123456789") != std::string::npos)
        return kCustomSizeInvalid;
    const long long value = std::stoll(text);
    return value < 100000 ? kCustomSizeOutOfRange : static_cast<int>(value);
}

std::string ReferencePieceName(const std::string& path, unsigned long long number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return path + "." + digits;
}

std::optional<std::string> ReferenceBaseName(const std::string& selected)
{
    if (selected.size() < 5)
        return std::nullopt;
    return selected.substr(0, selected.size() - 5);
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Texts from the window never hold a NUL: the input ends at the first one.
    std::size_t length = 0;
    while (length < size && data[length] != 0)
        ++length;
    const std::string text(reinterpret_cast<const char*>(data), length);
    const CString ctext(text.c_str(), static_cast<int>(text.size()));

    Check(CustomSizeFromText(ctext) == ReferenceCustomSize(text));

    unsigned long long number = 0;
    for (std::size_t i = length + 1; i < size && i < length + 6; ++i)
        number = number << 8 | data[i];
    Check(FormatPieceName(ctext, static_cast<long long>(number)).str() == ReferencePieceName(text, number));

    const std::optional<CString> base = UniteBaseName(ctext);
    const std::optional<std::string> expected = ReferenceBaseName(text);
    Check(base.has_value() == expected.has_value());
    if (base)
        Check(base->str() == *expected);
    return 0;
}
