// What the flush of a move across volumes costs on Windows: COUNT files of 4 KiB moved from SOURCE
// to DEST (folders on two volumes), ROUNDS times in turn by four loops, each on fresh files:
//   songshift  the program's own moveFileNoReplace, which flushes each copy (FlushFileBuffers)
//              before it names it and removes its source;
//   no-flush   each file copied under its name (never over one) and its source removed, no flush;
//   per-file   the same with one FlushFileBuffers of each copy before its source goes;
//   volume     the same with one FlushFileBuffers of DEST's volume per 100 entries before their
//              sources go, which Windows grants only to an administrator; a line says when the
//              volume cannot be opened or flushed, and the loop is left out.
// Prints the median time of each loop; the moved files are removed after each. Usage: flush_probe
// SOURCE DEST COUNT ROUNDS
#include "platform/system/fileservices.h"

#include <QString>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Loop { Songshift, NoFlush, PerFile, Volume };

std::wstring nameIn(const std::wstring& folder, int round, int i) {
    return folder + L"\\f" + std::to_wstring(round) + L"-" + std::to_wstring(i) + L".mp3";
}

bool makeFiles(const std::wstring& folder, int round, int count) {
    static const std::string data(4096, 'd');
    for (int i = 0; i < count; ++i) {
        const HANDLE file = CreateFileW(nameIn(folder, round, i).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool ok = file != INVALID_HANDLE_VALUE &&
                        WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        if (!ok)
            return false;
    }
    return true;
}

bool copyUnder(const std::wstring& from, const std::wstring& to, bool flush) {
    const HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    const HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    char buffer[65536];
    for (DWORD got = 1; ok && got > 0;) {
        DWORD written = 0;
        ok = ReadFile(in, buffer, sizeof buffer, &got, nullptr) &&
             (got == 0 || WriteFile(out, buffer, got, &written, nullptr));
    }
    if (ok && flush)
        ok = FlushFileBuffers(out);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    CloseHandle(in);
    return ok;
}

// DEST's volume, opened for a flush; INVALID_HANDLE_VALUE with the error set.
HANDLE openVolume(const std::wstring& dest) {
    wchar_t root[MAX_PATH];
    if (!GetVolumePathNameW(dest.c_str(), root, MAX_PATH))
        return INVALID_HANDLE_VALUE;
    std::wstring volume = L"\\\\.\\" + std::wstring(root);
    if (!volume.empty() && volume.back() == L'\\')
        volume.pop_back();
    return CreateFileW(volume.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Seconds, or a negative number when a step failed.
double runLoop(Loop loop, const std::wstring& source, const std::wstring& dest, int round,
               int count, HANDLE volume) {
    if (!makeFiles(source, round, count))
        return -1;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::wstring> pending;
    for (int i = 0; i < count; ++i) {
        const std::wstring from = nameIn(source, round, i);
        const std::wstring to = nameIn(dest, round, i);
        if (loop == Loop::Songshift) {
            if (!platform::moveFileNoReplace(QString::fromStdWString(from),
                                             QString::fromStdWString(to)))
                return -1;
            continue;
        }
        if (!copyUnder(from, to, loop == Loop::PerFile))
            return -1;
        pending.push_back(from);
        if (loop != Loop::Volume || pending.size() == 100 || i + 1 == count) {
            if (loop == Loop::Volume && !FlushFileBuffers(volume))
                return -1;
            for (const std::wstring& done : pending) {
                if (!DeleteFileW(done.c_str()))
                    return -1;
            }
            pending.clear();
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The next loop starts in an empty folder.
    for (int i = 0; i < count; ++i)
        DeleteFileW(nameIn(dest, round, i).c_str());
    return seconds;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: flush_probe SOURCE DEST COUNT ROUNDS\n");
        return 2;
    }
    const std::wstring source = QString::fromLocal8Bit(argv[1]).toStdWString();
    const std::wstring dest = QString::fromLocal8Bit(argv[2]).toStdWString();
    const int count = std::atoi(argv[3]);
    const int rounds = std::atoi(argv[4]);
    HANDLE volume = openVolume(dest);
    if (volume == INVALID_HANDLE_VALUE) {
        std::printf("volume: DEST's volume cannot be opened for a flush (error %lu)\n",
                    GetLastError());
    } else if (!FlushFileBuffers(volume)) {
        std::printf("volume: DEST's volume opened, but its flush fails (error %lu)\n",
                    GetLastError());
        CloseHandle(volume);
        volume = INVALID_HANDLE_VALUE;
    }
    const char* const names[] = {"songshift", "no-flush", "per-file", "volume"};
    std::vector<double> times[4];
    int round = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const Loop loop : {Loop::Songshift, Loop::NoFlush, Loop::PerFile, Loop::Volume}) {
            if (loop == Loop::Volume && volume == INVALID_HANDLE_VALUE)
                continue;
            const double seconds = runLoop(loop, source, dest, round++, count, volume);
            if (seconds < 0) {
                std::fprintf(stderr, "%s: failed (error %lu)\n", names[int(loop)], GetLastError());
                return 1;
            }
            times[int(loop)].push_back(seconds);
        }
    }
    for (int loop = 0; loop < 4; ++loop) {
        std::vector<double>& t = times[loop];
        if (t.empty())
            continue;
        std::sort(t.begin(), t.end());
        std::printf("%-10s %d files: median %.3f s (%.3f-%.3f)\n", names[loop], count,
                    t[t.size() / 2], t.front(), t.back());
    }
    return 0;
}
