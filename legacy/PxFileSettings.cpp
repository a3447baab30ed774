#include "PxFile.h"

// Modules of this family are not read yet: each is reported as unreadable, and writes nothing.

namespace Kavro
{

int CPxFile::ConcCode()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SpecPellix()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Units()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Cover()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Analysis()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::State()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::View()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::NatParam()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

} // namespace Kavro
