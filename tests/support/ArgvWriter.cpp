// A child for the launch tests: writes each of its arguments after the first, ended by a NUL,
// to the file named by the first, and its working folder after them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 3;
    for (int i = 2; i < argc; ++i)
        std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, out);
    char folder[4096] = {};
    if (::getcwd(folder, sizeof folder) != nullptr)
        std::fwrite(folder, 1, std::string(folder).size() + 1, out);
    const char* marker = std::getenv("PX_ARGV_MARKER");
    std::fputs(marker != nullptr ? marker : "-", out);
    return std::fclose(out) == 0 ? 0 : 4;
}
