#include "gui/win32/SystemTemplates.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/win32/Unicode.h"
#include "gui/internal/Templates.h"

namespace {

// Writes a DLGTEMPLATEEX and its items, in the layout the dialog manager reads.
class TemplateWriter {
public:
    void Word(WORD value)
    {
        m_bytes.push_back(static_cast<BYTE>(value & 0xFF));
        m_bytes.push_back(static_cast<BYTE>(value >> 8));
    }
    void Dword(DWORD value)
    {
        Word(static_cast<WORD>(value & 0xFFFF));
        Word(static_cast<WORD>(value >> 16));
    }
    void Byte(BYTE value) { m_bytes.push_back(value); }
    void Text(const char* text)
    {
        for (wchar_t c : WideFromUtf8(text ? text : ""))
            Word(static_cast<WORD>(c));
        Word(0);
    }
    void AlignToDword()
    {
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
    }
    // The template in memory aligned as the dialog manager requires.
    std::vector<DWORD> Finish() const
    {
        std::vector<DWORD> words((m_bytes.size() + 3) / 4, 0);
        std::copy(m_bytes.begin(), m_bytes.end(), reinterpret_cast<BYTE*>(words.data()));
        return words;
    }

private:
    std::vector<BYTE> m_bytes;
};

// The predefined classes go by their atoms, as a resource compiler writes them.
struct ClassAtom {
    const char* name;
    WORD atom;
};

constexpr ClassAtom kClassAtoms[] = {
    {kButtonClass, 0x0080},
    {kEditClass, 0x0081},
    {kStaticClass, 0x0082},
};

void WriteClass(TemplateWriter& out, const char* windowClass)
{
    for (const ClassAtom& row : kClassAtoms) {
        if (std::string_view(row.name) == windowClass) {
            out.Word(0xFFFF);
            out.Word(row.atom);
            return;
        }
    }
    out.Text(windowClass);
}

std::vector<DWORD> BuildTemplate(const DialogTemplate& dialog)
{
    TemplateWriter out;
    out.Word(1);  // dlgVer
    out.Word(0xFFFF);  // signature: the extended form
    out.Dword(0);  // helpID
    out.Dword(dialog.exStyle);
    out.Dword(dialog.style);
    out.Word(static_cast<WORD>(dialog.items.size()));
    out.Word(static_cast<WORD>(dialog.x));
    out.Word(static_cast<WORD>(dialog.y));
    out.Word(static_cast<WORD>(dialog.cx));
    out.Word(static_cast<WORD>(dialog.cy));
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(dialog.caption);
    if (dialog.style & DS_SETFONT) {
        out.Word(static_cast<WORD>(dialog.pointSize));
        out.Word(FW_NORMAL);
        out.Byte(FALSE);  // not italic
        out.Byte(DEFAULT_CHARSET);
        out.Text(dialog.fontName);
    }
    for (const DialogItemTemplate& item : dialog.items) {
        out.AlignToDword();
        out.Dword(0);  // helpID
        out.Dword(0);  // exStyle
        // A group box paints its whole rectangle: it must not paint over the controls inside it.
        const bool groupBox = item.windowClass == std::string_view(kButtonClass) &&
                              (item.style & BS_TYPEMASK) == BS_GROUPBOX;
        out.Dword(item.style | (groupBox ? WS_CLIPSIBLINGS : 0));
        out.Word(static_cast<WORD>(item.x));
        out.Word(static_cast<WORD>(item.y));
        out.Word(static_cast<WORD>(item.cx));
        out.Word(static_cast<WORD>(item.cy));
        out.Dword(static_cast<DWORD>(item.id));
        WriteClass(out, item.windowClass);
        out.Text(item.text);
        out.Word(0);  // no creation data
    }
    return out.Finish();
}

}  // namespace

const DLGTEMPLATE* SystemDialogTemplate(UINT id)
{
    static std::map<UINT, std::vector<DWORD>> built;
    if (auto found = built.find(id); found != built.end())
        return reinterpret_cast<const DLGTEMPLATE*>(found->second.data());
    const DialogTemplate* dialog = FindDialogTemplate(id);
    if (!dialog)
        return nullptr;
    const std::vector<DWORD>& words = built[id] = BuildTemplate(*dialog);
    return reinterpret_cast<const DLGTEMPLATE*>(words.data());
}
