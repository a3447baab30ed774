// Writes each argument after the first, followed by a NUL, to the file named by the first, and
// exits with the number of arguments written.
#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 255;
    std::ofstream out(argv[1], std::ios::binary);
    for (int i = 2; i < argc; ++i)
        out << argv[i] << '\0';
    return out ? argc - 2 : 254;
}
