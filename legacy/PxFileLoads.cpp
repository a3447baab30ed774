#include "PxFile.h"

// Modules of this family are not read yet: each is reported as unreadable, and writes nothing.

namespace Kavro
{

int CPxFile::LoadTitles(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Load(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::AppliedStrain(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Constraint(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::StrainPlanes(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::RefPoint()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

} // namespace Kavro

namespace Kavro
{

int CPxFile::CoverSet(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

} // namespace Kavro
