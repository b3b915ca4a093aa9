#pragma once
// The pages' side of an operation for the benchmarks: the path and size choice they were given,
// the progress view that MAKE_VIEW gives, and the outcome box counted instead of shown, since
// nobody is there to dismiss it.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "OperationHost.h"
#include "Pieces.h"

using ViewMaker = std::function<std::unique_ptr<ProgressView>()>;

// A progress view that shows nothing: the engine alone.
class NoWindow final : public ProgressView {
    void SetStatusText(CString) override {}
    void SetPercent(float) override {}
};

class BenchHost final : public SeparateHost {
public:
    BenchHost(std::string path, SizeChoice choice, ViewMaker makeView)
        : m_path(std::move(path)), m_choice(choice), m_makeView(std::move(makeView))
    {
    }
    UINT lastKind = 0;  // of the last box the operation showed

    CString ReadPathText() override { return CString(m_path); }
    SizeChoice ReadSizeChoice() override { return m_choice; }
    PieceSize ReadCustomSize() override { return kCustomSizeOutOfRange; }
    int ShowMessage(const CString&, const CString&, UINT kind) override
    {
        lastKind = kind;
        return 1;  // IDOK: the box was dismissed
    }
    std::unique_ptr<ProgressView> ShowProgress() override { return m_makeView(); }

private:
    std::string m_path;
    SizeChoice m_choice;
    ViewMaker m_makeView;
};
