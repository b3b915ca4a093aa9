#pragma once
// The separate and unite operations run as the pages run them, with the real progress window or
// with none, and the files they work on.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "OperationHost.h"
#include "Pieces.h"

namespace bench {

// Runs OPERATION ("separate" or "unite") on PATH with the size CHOICE (unite takes none), with the
// real progress window when WINDOW, else with a view that shows nothing. True when it ended with
// its done box.
bool RunOurs(const std::string& operation, const std::string& path, SizeChoice choice, bool window = true);

// Runs the bare loop (FloorLoop.cpp) with ARGS after its own file, and reports to Measure the
// time that it took by its own count (ReportSeconds): ours runs in this process, with no start of
// a process to pay for. OUTPUT is a file to take its output. True when it did its work.
bool RunLoop(const std::vector<std::string>& args, const std::string& output);

// Runs OPERATION on PATH with CHOICE, as RunOurs, with the view that MAKEVIEW gives.
bool RunWith(const std::string& operation, const std::string& path, SizeChoice choice, const ViewMaker& makeView);

// The names of the pieces of BASE that exist, from the first on.
std::vector<std::string> PieceNames(const std::string& base);
void RemovePieces(const std::string& base);

// Writes BYTES of random data, the same every time, to PATH.
void MakeRandom(const std::string& path, std::size_t bytes);

}  // namespace bench
