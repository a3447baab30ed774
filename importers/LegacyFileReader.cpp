#include "importers/LegacyFileReader.h"

#include <filesystem>
#include <fstream>

namespace Kavro
{

LegacyFileReader::LegacyFileReader() : Data::FileIO::CDataFile(nullptr, 0, 0) {}

bool LegacyFileReader::ReadFile(const std::wstring& path, PellixApp& /*app*/,
                                KavroString<wchar_t>& error)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file)
        error = L"The specified file could not be opened";
    else
        error = L"This file is not a Pellix 10 project file, and project files of earlier "
                L"versions cannot be read by this version of Pellix";
    return false;
}

} // namespace Kavro
