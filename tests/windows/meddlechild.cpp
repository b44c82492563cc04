// Another program that changes a song while Songshift copies it, the way Windows programs do:
//   songshift_meddlechild written|overwritten|truncated|renamed|deleted|replaced|made SONG OTHER
// written appends to SONG, overwritten writes over 7 of its bytes, truncated cuts it to 1000
// bytes, renamed renames it to OTHER, deleted removes it, replaced renames OTHER over it; made
// makes the new file OTHER. The exit code is 0 when done, else the system's error (32: the song
// is held without sharing that).
#include <QString>

#include <windows.h>

#include <cstdio>

namespace {

std::wstring wide(const char* text) {
    return QString::fromLocal8Bit(text).toStdWString();
}

// The song open for writing, sharing all: only Songshift's own handle can refuse it.
HANDLE openToWrite(const std::wstring& song) {
    return CreateFileW(song.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Closes file, keeping the error of what was done with it; ok, whether that was done.
bool closeAfter(HANDLE file, bool ok) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

// At the end of the file, or at offset.
bool writeInto(const std::wstring& song, bool atEnd, LONGLONG offset) {
    const HANDLE file = openToWrite(song);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD written = 0;
    const bool ok = SetFilePointerEx(file, at, nullptr, atEnd ? FILE_END : FILE_BEGIN) &&
                    WriteFile(file, "changed", 7, &written, nullptr);
    return closeAfter(file, ok);
}

bool cutTo(const std::wstring& song, LONGLONG length) {
    const HANDLE file = openToWrite(song);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER end;
    end.QuadPart = length;
    const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    return closeAfter(file, ok);
}

bool make(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, "another program's file", 22, &written, nullptr);
    return closeAfter(file, ok);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: songshift_meddlechild CHANGE SONG OTHER\n");
        return 255;
    }
    const QString change = QString::fromLatin1(argv[1]);
    const std::wstring song = wide(argv[2]);
    const std::wstring other = wide(argv[3]);
    bool done = false;
    if (change == QLatin1String("written"))
        done = writeInto(song, true, 0);
    else if (change == QLatin1String("overwritten"))
        done = writeInto(song, false, 100);
    else if (change == QLatin1String("truncated"))
        done = cutTo(song, 1000);
    else if (change == QLatin1String("renamed"))
        done = MoveFileExW(song.c_str(), other.c_str(), 0);
    else if (change == QLatin1String("deleted"))
        done = DeleteFileW(song.c_str());
    else if (change == QLatin1String("replaced"))
        done = MoveFileExW(other.c_str(), song.c_str(), MOVEFILE_REPLACE_EXISTING);
    else if (change == QLatin1String("made"))
        done = make(other);
    else
        return 255;
    return done ? 0 : int(GetLastError());
}
