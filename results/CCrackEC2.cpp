/*
 * Stores one EC2 crack-width record as a module of a data file and loads it back, also from
 * modules written at older versions. Writing emits the newest layout in full; reading walks the
 * same sequence and takes a value only if the stored version had it. Nothing in the file names the
 * values, so a new one needs the same place in both methods and a version from which it is read.
 */
#include "results/CCrackEC2.h"

#include "results/detail/RecordIO.h"

namespace Kavro::Data::Pellix
{

CCrackEC2::CCrackEC2(const FileIO::CDataFile& file)
{
    Read(file);
}

void CCrackEC2::Write(FileIO::CDataFile& file) const
{
    detail::WriteRecordHeader(file, KeyID(), Version());
    for (const double value : {cover, spacing, bar, k1, k2, h, d, x, hCef, aCeff, aS, rhoPeff[0],
                               rhoPeff[1], sRmax, epsS, epsSmCm, wK, zeta})
        file.WriteDouble(value, 0);
    file.WriteString(SurfaceString(crackSurf));
    file.WriteInt(controlBar);
    file.WriteDouble(factor, 0);
    detail::WriteBool(file, valid);
    file.WriteInt(poly.NumPoint());
    for (int i = 0; i < poly.NumPoint(); ++i)
    {
        file.WriteDouble(poly.Point(i).x, 0);
        file.WriteDouble(poly.Point(i).y, 0);
    }
    file.WriteEnd(false);
}

CCrackEC2& CCrackEC2::Read(const FileIO::CDataFile& file)
{
    const int version = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), version);
    const bool single = version <= 5;
    // The order in the file is that of the full record; values newer than the stored version
    // are absent and keep what the record holds.
    auto number = [&](double& target, int sinceVersion)
    {
        if (version >= sinceVersion)
            target = detail::ReadNumber(file, single);
    };
    for (double* target : {&cover, &spacing, &bar, &k1, &k2, &h, &d, &x, &hCef, &aCeff, &aS})
        number(*target, 1);
    number(rhoPeff[0], 1);
    // A version 2 module has no second ratio, so its sRmax follows rhoPeff[0] directly; reading a
    // number here regardless would shift all that follow.
    number(rhoPeff[1], 3);
    number(sRmax, 1);
    number(epsS, 2);
    number(epsSmCm, 1);
    number(wK, 1);
    number(zeta, 1);
    if (version >= 1)
        crackSurf = SurfaceID(file.ReadString(), SURFACE_TOP);
    if (version >= 3)
        controlBar = file.ReadInt();
    number(factor, 2);
    if (version >= 5)
        valid = detail::ReadBool(file);
    if (version >= 4)
    {
        const int count = file.ReadInt();
        // Two doubles per point: check the count before anything is allocated.
        file.CheckCount(count, 2 * FileIO::CDataFile::kMinDoubleBytes, "EC2 crack polygon points");
        // The points gather in a local polygon, so a read that throws halfway leaves the old
        // polygon, and reading twice does not append.
        CPolygon points(0.001);
        for (int i = 0; i < count; ++i)
        {
            const double y = file.ReadDouble(0);
            const double z = file.ReadDouble(0);
            points.AddPoint({y, z});
        }
        poly = points;
    }
    file.ReadEnd(false, false);
    return *this;
}

} // namespace Kavro::Data::Pellix
