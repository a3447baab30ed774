#include "PxFile.h"

// Modules of this family are not read yet: each is reported as unreadable, and writes nothing.

namespace Kavro
{

int CPxFile::Section(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Pellix2(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SectionComp(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SectionConc(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SectionSteel(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SectionLink(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SectionCover(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SectionGroup(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SectionTmpl(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

} // namespace Kavro
