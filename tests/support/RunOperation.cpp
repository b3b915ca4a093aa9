// Runs one separate or unite on real files with no window, for timing (bench/flush.sh):
//   parvolo_run_operation separate FILE PIECE_SIZE [--no-flush] [--time]
//   parvolo_run_operation unite PIECE [--no-flush] [--time]
// Prints the box the operation showed, or the file error it raised (status 1). --no-flush leaves
// out every flush, write-back and wait for the disk, to show what durability costs. --time
// also prints "seconds S", the time of the operation itself, without the start and the end of
// the process.

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "files/CFile.h"
#include "files/NativeFiles.h"
#include "RecordingHost.h"
#include "Separate.h"
#include "Unite.h"

namespace {

class NoFlush : public files::NativeFiles {
public:
    files::OsError StartWriteBack(files::FileHandle, std::uint64_t, std::uint64_t) override { return 0; }
    files::OsError FinishWriting(files::FileHandle) override { return 0; }
    files::OsError WaitForDisk(files::FileHandle, const char*) override { return 0; }
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::cerr << "usage: parvolo_run_operation separate FILE PIECE_SIZE [--no-flush] [--time] | unite PIECE [--no-flush] [--time]\n";
        return 2;
    }
    const std::string operation = argv[1];
    const bool separate = operation == "separate";
    const int fixed = separate ? 4 : 3;
    bool flush = true, time = false, known = (separate || operation == "unite") && argc >= fixed;
    for (int i = fixed; known && i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-flush") == 0)
            flush = false;
        else if (std::strcmp(argv[i], "--time") == 0)
            time = true;
        else
            known = false;
    }
    if (!known) {
        std::cerr << "parvolo_run_operation: unknown operation or arguments\n";
        return 2;
    }
    files::PrepareProcess();
    NoFlush noFlush;
    files::NativeFiles::Override use(flush ? files::NativeFiles::Current() : noFlush);

    RecordingHost host;
    host.path = argv[2];
    if (separate) {
        host.sizeChoice = SizeChoice::custom;
        host.customText = argv[3];
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        if (separate)
            SeparateFile(host);
        else
            UniteFiles(host);
    } catch (const CFileException& e) {
        std::cout << e.GetErrorMessage().str() << "\n";
        return 1;
    } catch (const CStopException& e) {
        files::EndForStop(e.m_signal);  // as the program ends: by the signal, its files removed
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (time)
        std::cout << "seconds " << took.count() << "\n";
    for (const RecordedBox& box : host.boxes)
        std::cout << box.text << "\n";
    return 0;
}
