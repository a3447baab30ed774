/*
 * Reads and writes the model's numbered load objects and turns old strain planes into them. The
 * four current modules each describe their kind in a LoadList and pass it, with a small read or
 * write step, to ReadObjects or WriteList, which do the numbering and the error handling. The old
 * modules are only read: strain planes are sorted into loads, constraints and applied strains, the
 * reference point goes to the model's sections, and cover sets are read without being kept. The
 * answers are 0 for done, 2 for a newer version and 3 for a failure.
 */
#include "VmData/CSecRefPoint.h"
#include "VmUtil/StringConv.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "legacy/PxFileObjects.h"

#include <climits>

// Load titles, loads, applied strains and constraints of the module file, and the old strain
// planes, reference point and cover set, which are only read.

namespace Kavro
{
namespace
{

using Data::FileIO::CDataFile;
using LegacyData::CPellixData;
using PxFileObjects::CheckObjects;
using PxFileObjects::Newer;
using PxFileObjects::RecordError;
using PxFileObjects::WriteObjects;

// Both the version written and the newest one ReadObjects accepts, so a change here affects
// reading and writing together.
const Util::CVersion kListVersion(1, 1);

/// The list operations of one kind of numbered object of the model, for the shared reader and
/// writer below.
struct LoadList
{
    Data::Key key;
    const char* what;
    int (CPellixData::*num)() const;
    // This and the erase member let ReadObjects take out a half-read object without knowing its
    // kind.
    bool (CPellixData::*exist)(int) const;
    void (CPellixData::*erase)(int, int);
};

/// Reads a module of objects that read themselves (`read(i)` reads object i after its number and
/// stores it); on a failure the object of the failing number is deleted when it exists.
template <class Read>
int ReadObjects(CPxFile& px, CPellixData& data, const LoadList& list, int count, Read read)
{
    if (Newer(px.File(), kListVersion))
        return 2;
    // Lives outside the try block for the handler; it is still 0 when the count check fails, so
    // nothing is deleted then.
    int i = 0;
    try
    {
        CheckObjects(px.File(), count, CPellixData::kMaxPosition, list.what);
        for (i = 1; i <= count; ++i)
        {
            // Numbers must run 1, 2, 3 without gaps, since the loop's position is also the
            // object's number.
            if (px.ReadInt() != i)
                RecordError();
            // `read` has to take the whole rest of the record, its end mark included, or the next
            // number would be read from the wrong place.
            read(i);
        }
        return 0;
    }
    catch (const std::exception&)
    {
        if (i >= 1 && i <= count && (data.*list.exist)(i))
            (data.*list.erase)(i, 1);
        return 3;
    }
}

/// Writes the model's objects of one kind as a module of `list.key`; nothing for a model without
/// any (or a count of 0).
template <class Write>
int WriteList(CPxFile& px, const CPellixData& data, const LoadList& list, int count, Write write)
{
    // All n objects are written whatever `count` says, unless it is 0.
    const int n = (data.*list.num)();
    if (count == 0 || n == 0)
        return 0;
    try
    {
        WriteObjects(px.File(), list.key, kListVersion, n,
                     [&](CDataFile& file, int i)
                     {
                         // Indexes start at 0 and object numbers at 1, so index 0 writes object 1,
                         // the number ReadObjects expects first.
                         file.WriteInt(i + 1);
                         write(file, i + 1);
                     });
        return 0;
    }
    catch (const std::exception&)
    {
        return 3;
    }
}

bool Reading(const CPxFile& px)
{
    return px.Mode() == Data::FileIO::FILEMODE_READ;
}

} // namespace

int CPxFile::LoadTitles(int count)
{
    if (m_data == nullptr)
        return 3;
    CPellixData& data = *m_data;
    const LoadList list{400400, "load titles", &CPellixData::NumLoadTitle,
                        &CPellixData::LoadTitleExist, &CPellixData::DeleteLoadTitle};
    if (!Reading(*this))
        return WriteList(*this, data, list, count,
                         [&](CDataFile& file, int i) { file.WriteString(data.LoadTitle(i)); });
    return ReadObjects(*this, data, list, count,
                       [&](int i)
                       {
                           KavroString<wchar_t> title = ReadString();
                           data.SetLoadTitle(i, title);
                           // A title is a bare string with no reader of its own, so its end mark
                           // is taken here. The title is already stored by then, and ReadObjects
                           // deletes it if the mark cannot be read.
                           ReadEnd();
                       });
}

int CPxFile::Load(int count)
{
    if (m_data == nullptr)
        return 3;
    CPellixData& data = *m_data;
    const LoadList list{Data::CSecLoad::KeyID(), "loads", &CPellixData::NumLoad,
                        &CPellixData::LoadExist, &CPellixData::DeleteLoad};
    if (!Reading(*this))
        return WriteList(*this, data, list, count,
                         [&](CDataFile& file, int i) { data.Load(i).Write(file); });
    // The constructor reads the record from the file, and the load is stored only once it has
    // succeeded.
    return ReadObjects(*this, data, list, count,
                       [&](int i) { data.SetLoad(i, Data::CSecLoad(m_file)); });
}

int CPxFile::AppliedStrain(int count)
{
    if (m_data == nullptr)
        return 3;
    CPellixData& data = *m_data;
    const LoadList list{Data::CAppliedStrain::KeyID(), "applied strains",
                        &CPellixData::NumAppliedStrain, &CPellixData::AppliedStrainExist,
                        &CPellixData::DeleteAppliedStrain};
    if (!Reading(*this))
        return WriteList(*this, data, list, count,
                         [&](CDataFile& file, int i) { data.AppliedStrain(i).Write(file); });
    return ReadObjects(*this, data, list, count,
                       [&](int i) { data.SetAppliedStrain(i, Data::CAppliedStrain(m_file)); });
}

int CPxFile::Constraint(int count)
{
    if (m_data == nullptr)
        return 3;
    CPellixData& data = *m_data;
    const LoadList list{Data::CSecConstraint::KeyID(), "constraints", &CPellixData::NumConstraint,
                        &CPellixData::ConstraintExist, &CPellixData::DeleteConstraint};
    if (!Reading(*this))
        return WriteList(*this, data, list, count,
                         [&](CDataFile& file, int i) { data.Constraint(i).Write(file); });
    return ReadObjects(*this, data, list, count,
                       [&](int i) { data.SetConstraint(i, Data::CSecConstraint(m_file)); });
}

// Sorts each old record into one of three lists: kind 1 becomes a load, any other kind with e == 0
// and no component above 0 becomes a constraint, and the rest become applied strains. Each object
// is added at the end of its list.
int CPxFile::StrainPlanes(int count)
{
    if (!Reading(*this))
        return 0;
    if (m_data == nullptr)
        return 3;
    if (Newer(m_file, Util::CVersion(2, 1)))
        return 2;
    CPellixData& data = *m_data;
    const int version = m_file.Version();
    try
    {
        CheckObjects(m_file, count, CPellixData::kMaxPosition, "strain planes");
        for (int c = 1; c <= count; ++c)
        {
            if (ReadInt() != c)
                RecordError();
            const int reference = ReadInt();
            const int e = ReadInt();
            const int kind = ReadInt();
            const int component = ReadInt();
            const double x = ReadDouble();
            const double y = ReadDouble();
            const double z = ReadDouble();
            // Version 1 has two more fields here; they are not used but must be read to reach the
            // end mark.
            if (version < 2)
            {
                ReadBool();
                ReadDouble();
            }
            if (kind == 1)
            {
                Data::CSecLoad load;
                load.SetLoadCase(reference);
                load.Plane().SetValue(x, Vec2<double>{y, z});
                // The list is counted anew for each record: with 3 loads in the model this one
                // becomes number 4, named "Load 4".
                const int n = data.NumLoad() + 1;
                load.SetName(L"Load " + StringFrom(n));
                data.SetLoad(n, load);
            }
            else if (e == 0 && component <= 0)
            {
                Data::CSecConstraint constraint;
                const double values[] = {x, y, z};
                // A value other than 0 fixes its component: 0, 0.002, 0 fixes only component 1.
                // The value itself is set either way.
                for (int k = 0; k < 3; ++k)
                {
                    // A NaN is a value that is set.
                    constraint.SetFix(k, !(values[k] == 0.0));
                    constraint.Plane().SetValue(k, values[k]);
                }
                const int n = data.NumConstraint() + 1;
                constraint.SetName(L"Constraint " + StringFrom(n));
                data.SetConstraint(n, constraint);
            }
            else
            {
                Data::CAppliedStrain strain(1, 0, 0, 0);
                // A nonzero e gives 2. This branch is reached with e == 0 only when a component
                // above 0 is named, which gives 1.
                strain.SetApplyTo(e != 0 ? 2 : 1);
                strain.SetLoadCase(reference);
                const int section = data.State().Section();
                strain.SetSection(section);
                // The stored component number counts from 1; one that names no component of the
                // program state's section falls back to the first.
                const int index = component >= 1 ? component - 1 : -1;
                const bool exists =
                    data.SectionExist(section) && data.Section(section).ComponentExist(index);
                // A stored component 3 becomes index 2 if the section has it, and 0 if not.
                strain.SetComponent(exists ? index : 0);
                strain.Plane().SetValue(x, Vec2<double>{y, z});
                const int n = data.NumAppliedStrain() + 1;
                strain.SetName(L"Strain " + StringFrom(n));
                data.SetAppliedStrain(n, strain);
            }
            ReadEnd();
        }
        return 0;
    }
    catch (const std::exception&)
    {
        return 3;
    }
}

// Gives the one stored point to every section the model has now, so the sections must be read
// before this module; a section added later does not get it.
int CPxFile::RefPoint()
{
    if (!Reading(*this))
        return 0;
    if (m_data == nullptr)
        return 3;
    if (Newer(m_file, Util::CVersion(1, 1)))
        return 2;
    try
    {
        const int kind = ReadInt();
        const float x = ReadFloat();
        const float y = ReadFloat();
        for (int s = 1; s <= m_data->NumSection(); ++s)
        {
            Data::CSecRefPoint point(0, Vec2<double>{0.0, 0.0});
            point.SetDefn(0);
            // With kind 2 the stored x and y become the offset; any other kind leaves the point at
            // zero.
            if (kind == 2)
                point.SetOffset(Vec2<double>{static_cast<double>(x), static_cast<double>(y)});
            m_data->Section(s).SetRefPoint(point);
        }
        ReadEnd();
        return 0;
    }
    catch (const std::exception&)
    {
        return 3;
    }
}

// Nothing is stored, so no model is needed; the fields are read only to check the module and move
// past it.
int CPxFile::CoverSet(int count)
{
    if (!Reading(*this))
        return 0;
    if (Newer(m_file, Util::CVersion(2, 1)))
        return 2;
    const int version = m_file.Version();
    try
    {
        CheckObjects(m_file, count, INT_MAX, "cover sets");
        for (int i = 1; i <= count; ++i)
        {
            if (ReadInt() != i)
                RecordError();
            for (int k = 0; k < 5; ++k)
                ReadFloat();
            // Version 2 adds a sixth float and a flag to the five floats of version 1.
            if (version >= 2)
            {
                ReadFloat();
                ReadBOOL();
            }
            ReadEnd();
        }
        return 0;
    }
    catch (const std::exception&)
    {
        return 3;
    }
}

} // namespace Kavro
