// The kernel's floor under a move within one file system: for every name of a list, one lstat and
// one rename that never replaces, and nothing else. Usage: rename_floor LIST DEST
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: rename_floor LIST DEST\n");
        return 2;
    }
    std::FILE* list = std::fopen(argv[1], "r");
    if (!list) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string dest = std::string(argv[2]) + '/';
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    int status = 0;
    while ((length = ::getline(&line, &capacity, list)) > 0) {
        if (line[length - 1] == '\n')
            line[--length] = '\0';
        const char* slash = std::strrchr(line, '/');
        const std::string target = dest + (slash ? slash + 1 : line);
        struct stat st {};
        if (::lstat(line, &st) != 0 || ::syscall(SYS_renameat2, AT_FDCWD, line, AT_FDCWD,
                                                 target.c_str(), 1 /* RENAME_NOREPLACE */) != 0) {
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has this one thread
            (void)std::fprintf(stderr, "rename_floor: %s: %s\n", line, std::strerror(errno));
            status = 1;
        }
    }
    std::free(line);
    (void)std::fclose(list); // read only: nothing is lost if it fails
    return status;
}
