#include "PxFile.h"

// Modules of this family are not read yet: each is reported as unreadable, and writes nothing.

namespace Kavro
{

int CPxFile::AnalCases(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::AnalTasks(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::AnalResults(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::AnalCasesSLS(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::AnalCasesULS(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::Pellix1(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::SecRes(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::ChartNM()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::ChartMKappa()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

int CPxFile::ChartMxMy()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? 3 : 0;
}

} // namespace Kavro
