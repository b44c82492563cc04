// Writes the document argument as the program takes it, in UTF-8, to standard output: the test
// of what arrives of a command line starts it with arguments of its choosing.
#include "platform/system/shell.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    const QByteArray text = platform::documentArgument(argc, argv).toUtf8();
    const auto size = size_t(text.size());
    return std::fwrite(text.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0 ? 0
                                                                                              : 1;
}
