// Writes the document argument as the program takes it, in UTF-8, to standard output: the test
// of what arrives of a command line starts it with arguments of its choosing.
#include "platform/system/shell.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    const QByteArray text = platform::documentArgument(argc, argv).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}
