// What a move across file systems costs that keeps the promise "a source goes only once its copy
// is on the disk" with one flush for many entries: each file copied under its name (never over
// one), its mode and times kept; after every BATCH entries and at the end, one syncfs of the
// destination, then those entries' sources removed. Usage: batch_floor LIST DEST BATCH
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool copyFile(const char* from, const std::string& to) {
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    const int out = ::fstat(in, &st) == 0
                        ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                        : -1;
    bool ok = out >= 0;
    for (off_t done = 0; ok && done < st.st_size;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(st.st_size - done), 0);
        if (n < 0 && errno == EXDEV)
            n = ::sendfile(out, in, nullptr, size_t(st.st_size - done));
        ok = n > 0;
        done += n;
    }
    const std::array<timespec, 2> times = {st.st_atim, st.st_mtim};
    if (ok)
        ok = ::fchmod(out, st.st_mode & 0777) == 0 && ::futimens(out, times.data()) == 0;
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        (void)std::fprintf(stderr, "usage: batch_floor LIST DEST BATCH\n");
        return 2;
    }
    std::FILE* list = std::fopen(argv[1], "r");
    const int dest = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const size_t batch = size_t(std::max(1, std::atoi(argv[3])));
    if (!list || dest < 0) {
        std::perror("batch_floor");
        return 1;
    }
    std::vector<std::string> pending;
    int status = 0;
    const auto commit = [&] {
        if (::syncfs(dest) != 0) {
            std::perror("batch_floor: syncfs");
            std::_Exit(1); // one thread, nothing buffered worth the static destructors
        }
        for (const std::string& source : pending)
            if (::unlink(source.c_str()) != 0)
                status = 1;
        pending.clear();
    };
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&line, &capacity, list)) > 0) {
        if (line[length - 1] == '\n')
            line[--length] = '\0';
        const char* slash = std::strrchr(line, '/');
        if (!copyFile(line, std::string(argv[2]) + '/' + (slash ? slash + 1 : line))) {
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has this one thread
            (void)std::fprintf(stderr, "batch_floor: %s: %s\n", line, std::strerror(errno));
            status = 1;
            continue;
        }
        pending.emplace_back(line);
        if (pending.size() >= batch)
            commit();
    }
    commit();
    std::free(line);
    (void)std::fclose(list); // read only: nothing is lost if it fails
    return status;
}
