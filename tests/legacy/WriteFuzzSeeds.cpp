// Writes the seed corpus of the legacy reader's fuzz harness (fuzz/corpus/legacy_reader) again
// after a change of the fixtures or of the record file's byte form.
// Usage: legacy_reader_seeds <folder>

#include "legacy/SeedFixtures.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: legacy_reader_seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& [name, fixture] : Kavro::LegacyTest::SeedFixtures())
        fixture.Save(folder / (name + ".pxf"));
    return 0;
}
