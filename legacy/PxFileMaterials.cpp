#include "PxFile.h"

// Modules of this family are not read yet: each is reported as unreadable, and writes nothing.

namespace Kavro
{

int CPxFile::Concrete(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Rebar(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Steel(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::FRPolymer(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

} // namespace Kavro
