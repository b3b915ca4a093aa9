#pragma once
// A host for the operations that records what they show, in order, instead of showing it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OperationHost.h"
#include "Pieces.h"

struct RecordedBox {
    std::string text;
    std::string caption;
    UINT kind;
    bool progressUp;  // whether a progress window was on the screen while the box was shown
};

// A box as the user reads it, in one line: caption, text and kind.
inline std::string Box(const std::string& text, const std::string& caption, UINT kind)
{
    return "[" + caption + "] " + text + " (kind " + std::to_string(kind) + ")";
}

class RecordingHost : public SeparateHost {
public:
    // What the page's controls hold.
    std::string path;
    SizeChoice sizeChoice = SizeChoice::floppy1440K;
    std::string customText;

    // What the operation did, in order: "path", "size choice", "custom size", "progress up",
    // "percent N" (the bar position the window would show), "status TEXT", "box TEXT",
    // "progress down".
    std::vector<std::string> events;
    std::vector<RecordedBox> boxes;
    int progressWindows = 0;
    bool progressUp = false;

    // Runs while a box is shown, for checks of what is true at that moment.
    std::function<void()> onBox;

    CString ReadPathText() override
    {
        events.push_back("path");
        return CString(path);
    }
    SizeChoice ReadSizeChoice() override
    {
        events.push_back("size choice");
        return sizeChoice;
    }
    PieceSize ReadCustomSize() override
    {
        events.push_back("custom size");
        return CustomSizeFromText(CString(customText));
    }
    int ShowMessage(const CString& text, const CString& caption, UINT kind) override
    {
        events.push_back("box " + text.str());
        boxes.push_back({text.str(), caption.str(), kind, progressUp});
        if (onBox)
            onBox();
        return 1;  // IDOK: the box was dismissed
    }
    std::unique_ptr<ProgressView> ShowProgress() override
    {
        events.push_back("progress up");
        ++progressWindows;
        progressUp = true;
        return std::make_unique<Progress>(*this);
    }

    // Every box shown, in order, as Box gives it.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> shown;
        for (const RecordedBox& box : boxes)
            shown.push_back(Box(box.text, box.caption, box.kind));
        return shown;
    }

    // The status texts in the order shown.
    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> texts;
        for (const std::string& e : events) {
            if (e.rfind("status ", 0) == 0)
                texts.push_back(e.substr(7));
        }
        return texts;
    }

    // For each status text, the bar positions set after it, less the reset to 0 that comes just
    // before the next status text.
    std::vector<std::vector<int>> BarsPerPiece() const
    {
        std::vector<std::vector<int>> bars;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string& e = events[i];
            const bool resetBeforeStatus =
                i + 1 < events.size() && events[i + 1].rfind("status ", 0) == 0;
            if (e.rfind("status ", 0) == 0)
                bars.emplace_back();
            else if (e.rfind("percent ", 0) == 0 && !bars.empty() && !resetBeforeStatus)
                bars.back().push_back(std::stoi(e.substr(8)));
        }
        return bars;
    }

private:
    class Progress : public ProgressView {
    public:
        explicit Progress(RecordingHost& host) : m_host(host) {}
        ~Progress() override
        {
            m_host.progressUp = false;
            m_host.events.push_back("progress down");
        }
        void SetStatusText(CString text) override { m_host.events.push_back("status " + text.str()); }
        void SetPercent(float percent) override
        {
            m_host.events.push_back("percent " + std::to_string(static_cast<int>(percent)));
        }

    private:
        RecordingHost& m_host;
    };
};
