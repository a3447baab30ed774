// Section modules: all sections written as section records; the old section module 400106 in its
// current (15) and older (0 to 14) layouts; the per-part modules 2051 to 2061 of the oldest
// files, each placing one entity into a model section by its record numbers.

#include "PxFile.h"

#include "VmData/CSecDB.h"
#include "VmData/CSection.h"
#include "VmData/Enums.h"
#include "VmData/SectDB.h"
#include "VmUtil/StringConv.h"
#include "legacy/PellixData.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Kavro
{
namespace
{

using Data::FileIO::FILEMODE_READ;

// Pellix2 answers 2 above this version before it reads anything. At exactly this version a section
// is read as one section record, below it field by field.
constexpr int kNewestPellix2 = 15;

// The readers below catch what this throws, keep its text in m_sectionError and answer 3.
[[noreturn]] void Fail(const char* why)
{
    throw std::runtime_error(why);
}

/// A count read from the file, checked against what the file still holds.
int CheckedCount(const Data::FileIO::CDataFile& file, int count, size_t minBytesEach,
                 const char* what)
{
    // Throws when the bytes left cannot hold that many items, so a damaged count stops the read
    // before the caller's loop starts.
    file.CheckCount(count, minBytesEach, what);
    return count;
}

/// Old integer material types of module 400106 before version 13.
int OldMaterialType(int stored)
{
    // Both -1 and an unlisted number give 0, which Pellix2 takes, before version 13, as a section
    // made of copied components.
    switch (stored)
    {
    case -1:
        return 0;
    case 0:
        return MAT_CONCRETE;
    case 1:
        return MAT_STEEL;
    case 2:
        return MAT_FRP;
    case 100:
        return MAT_REFERENCE;
    default:
        return 0;
    }
}

/// Old integer bar-group definitions of module 400106 before version 8.
int OldDefinition(int stored)
{
    // The stored numbers are mapped one by one so that old files do not depend on the values of
    // the REBAR_ constants; an unlisted number gives 0.
    switch (stored)
    {
    case 0:
        return Data::REBAR_POINT;
    case 1:
        return Data::REBAR_LINE;
    case 2:
        return Data::REBAR_ARC;
    case 3:
        return Data::REBAR_CIRCLE;
    case 4:
        return Data::REBAR_PERIM;
    default:
        return 0;
    }
}

} // namespace

// ---- writing, module 2051 ----

int CPxFile::Section(int count)
{
    // Outside read mode `count` only decides whether anything is written: the loop runs over the
    // sections in the model, not up to `count`.
    if (Mode() != FILEMODE_READ)
    {
        if (count == 0 || m_data == nullptr)
            return 0;
        for (int i = 1; i <= m_data->NumSection(); ++i)
        {
            // A copy, so that resetting its record numbers leaves the model's section as it was.
            // The one number pushed is the 1-based section number, which the reading half takes
            // back with Rec(0).
            Data::CSection section = m_data->Section(i);
            section.ClearRec();
            section.PushRec(i);
            section.Write(m_file, false);
        }
        return 0;
    }
    m_sectionError.clear();
    try
    {
        // The whole record is read before its number is tested, so a rejected section changes
        // nothing in the model.
        const Data::CSection section(m_file);
        const int number = section.Rec(0);
        // The section number names the place; beyond one past the last there is none.
        if (number < 1 || number > m_data->NumSection() + 1)
            Fail("Non-existent section");
        m_data->SetSection(number, section);
        return 0;
    }
    catch (const std::exception& error)
    {
        m_sectionError = error.what();
        return 3;
    }
}

// ---- old section module 400106 ----

bool CPxFile::SecComp(Data::CSecComp& component)
{
    // Outside read mode this reports success and leaves `component` untouched.
    if (Mode() != FILEMODE_READ)
        return true;
    // The error_code overload reports a file system failure through `error` instead of throwing; a
    // database file that is not there gives false before any token is read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(CSectDB::DatabasePath(), error))
        return false;
    try
    {
        const CSectDB database = CSectDB::GetDatabase();
        Data::CSecDB section(KavroString<wchar_t>(), database);
        section.SetShape(ReadInt());
        // Read only to move past it: the tokens come in a fixed order of shape, this number, name,
        // description.
        ReadInt();
        section.SetName(ReadString());
        const KavroString<wchar_t> description = ReadString();
        if (!description.empty())
            section.SetUpFromDesc(to_string(description));
        // Assigned last, so the caller's component is unchanged whenever false is returned.
        component = section;
        return true;
    }
    catch (const std::exception&)
    {
        // A failed token read also ends here as false, so Pellix2 reports it with the same
        // "Section database" text as an absent database file.
        return false;
    }
}

// Reads `count` sections, numbered from 1 in file order, and stores each one as soon as its fields
// are read. If a later section fails, the ones before it stay in the model. Old layouts are only
// read: any other mode goes to Section, which writes section records.
int CPxFile::Pellix2(int count)
{
    if (Mode() != FILEMODE_READ)
        return Section(count);
    const int version = FileVersion();
    if (version > kNewestPellix2)
        return 2;
    m_sectionError.clear();
    try
    {
        for (int i = 1; i <= count; ++i)
        {
            // Each section starts with its own number, which must equal the loop's. A mismatch
            // means the read has lost its place, and going on would take wrong tokens for fields.
            if (ReadInt() != i)
                Fail("File record error");
            Data::CSection section{KavroString<wchar_t>()};
            if (version == kNewestPellix2)
            {
                section.Read(m_file, false);
                m_data->SetSection(i, section);
                ReadEnd();
                continue;
            }
            // SecComp fills this from the leading fields that the old layouts share; the material
            // type read next decides what follows in the file.
            Data::CSecComp component(0, 0);
            if (!SecComp(component))
            {
                m_sectionError = "Section database";
                return 3;
            }
            component.SetMemberType(0);
            // Version 13 replaced the integer type by a name. Only the integers go through
            // OldMaterialType.
            const int type =
                version >= 13 ? MatTypeID(ReadString(), 2) : OldMaterialType(ReadInt());
            component.MatDesign(type, 0);
            section.SetMemberType(0);
            // These sections have no material body but a list of other sections to copy from. In
            // version 12 a stored -1 becomes 0 and comes here, as does 100, which becomes
            // MAT_REFERENCE. From version 13 on a type of 0 has no list, so reading one would eat
            // the end mark.
            if ((type == 0 && version < 13) || type == MAT_REFERENCE)
            {
                if (type == MAT_REFERENCE)
                    section.SetName(component.Name());
                // The bound of 15 bytes is three tokens of at least 5 bytes: number, x and y.
                // Version 9 added a fourth, but the lower figure holds for all layouts.
                const int entries = CheckedCount(m_file, ReadInt(), 15, "component entries");
                for (int k = 0; k < entries; ++k)
                {
                    // Sections are looked up in the model, where this loop has already stored
                    // those numbered below `i`, so an entry can refer back to an earlier section
                    // of the same module.
                    const int number = ReadInt();
                    const double x = ReadFloat();
                    const double y = ReadFloat();
                    if (version >= 9)
                        ReadFloat();
                    // An entry names an existing section with a component to copy.
                    if (!m_data->SectionExist(number))
                        Fail("Non-existent section");
                    if (!m_data->Section(number).ComponentExist(0))
                        Fail("Non-existent component");
                    // Only the first component of the named section is taken, and by value, so the
                    // new offset does not move the original.
                    Data::CSecComp copy = m_data->Section(number).Component(0);
                    copy.SetOffset({x, y});
                    section.SetComponent(k, copy);
                }
            }
            else if (type == MAT_STEEL || type == MAT_FRP)
            {
                // The material can be read only once the type is known; this call replaces the 0
                // given with the type above.
                component.MatDesign(type, ReadMaterial(static_cast<MatType>(type)));
                section.SetName(component.Name());
                section.SetComponent(0, component);
            }
            else if (type == MAT_CONCRETE)
            {
                // Reads everything up to the section's end mark, including links and bar groups,
                // so it must finish before ReadEnd.
                ReadOldConcrete(component, version);
                section.SetName(component.Name());
                section.SetComponent(0, component);
            }
            // A type that matches no branch above arrives here with no body read and no component
            // set, and the section is still stored so that later numbers keep their places.
            m_data->SetSection(i, section);
            ReadEnd();
        }
        return 0;
    }
    catch (const std::exception& error)
    {
        m_sectionError = error.what();
        return 3;
    }
}

// Reads the concrete body in strict file order. Values with no use here are still read, since
// skipping one would shift all that follow; the version tests mark fields that a layout gained.
// Cover and aggregate are set before the bar groups are added, because AddGroup is handed the
// component.
void CPxFile::ReadOldConcrete(Data::CSecComp& component, int version)
{
    component.MatDesign(MAT_CONCRETE, ReadMaterial(MAT_CONCRETE));
    if (version >= 6)
        ReadFloat();
    ReadBOOL();
    Data::CCover cover(0.0);
    cover.SetTop(ReadFloat());
    cover.SetBottom(ReadFloat());
    cover.SetLeft(ReadFloat());
    cover.SetRight(ReadFloat());
    if (version >= 11)
    {
        ReadFloat();
        ReadFloat();
    }
    component.SetCover(cover);
    // Layouts before 12 hold no aggregate size, so nothing is read for them and 0.0 is set.
    component.SetAggregate(version >= 12 ? ReadFloat() : 0.0);

    Data::CLink link(0, 0, false, false);
    // This diameter stays only if there are no link entries. Each entry below overwrites the bar
    // and the material, so the last one wins, while the bar groups of all entries add up in the
    // component.
    link.SetBar(0, ReadFloat());
    ReadFloat();
    link.SetSpiral(version >= 7 ? ReadBOOL() : false);
    const int entries = CheckedCount(m_file, ReadInt(), 20, "link entries");
    for (int e = 0; e < entries; ++e)
    {
        ReadString();
        // The field changed from a number to a text in version 8. Neither is kept, but the right
        // kind of token must be read.
        if (version >= 8)
            ReadString();
        else
            ReadInt();
        link.SetBar(0, ReadFloat());
        link.SetMat(ReadMaterial(MAT_REINFORCEMENT));
        if (version >= 10)
            ReadBOOL();
        ReadInt();
        const int groups = CheckedCount(m_file, ReadInt(), 60, "bar groups");
        for (int g = 0; g < groups; ++g)
        {
            Data::CBarGroup group;
            ReadString();
            group.SetBar(ReadFloat());
            ReadBOOL();
            group.SetNumBundle(ReadInt());
            group.SetNumInBundle(ReadInt());
            group.SetPitch(ReadFloat());
            group.SetMaterial(ReadMaterial(MAT_REINFORCEMENT));
            if (version >= 8)
            {
                // Stored names start with GRP_ where the lookup is given REBAR_: a text GRP_LINE
                // would be looked up as REBAR_LINE.
                KavroString<wchar_t> text = ReadString();
                text.Replace(L"GRP_", L"REBAR_");
                group.SetDefinition(Data::RebarDefnID(std::wstring_view(text), 1));
            }
            else
            {
                group.SetDefinition(OldDefinition(ReadInt()));
            }
            // Going through unsigned char stops sign extension where char is signed: byte 0xE9
            // becomes 0x00E9, not a negative value widened to wchar_t.
            group.SetCode(static_cast<wchar_t>(static_cast<unsigned char>(ReadChar())));
            group.SetCover(ReadFloat());
            ReadFloat();
            // Three pairs are in the file for every definition, so all are read first. Which ones
            // are kept depends on the definition, which must be set by now.
            Vec2<double> points[3];
            for (auto& point : points)
            {
                point.x = ReadFloat();
                point.y = ReadFloat();
            }
            group.SetRefPt(0, points[0]);
            group.SetRefPt(1, points[1]);
            // A circle keeps two points: the last pair replaces the second.
            if (group.Definition() == Data::REBAR_CIRCLE)
                group.SetRefPt(1, points[2]);
            else
                group.SetRefPt(2, points[2]);
            // Fields a version lacks keep what is given here: the exclude flag before version 14
            // and the xi value before version 5.
            Data::CPreStress preStress(-1, 0.0, 1.0, true);
            preStress.SetAction(ReadInt());
            if (version >= 14)
                preStress.SetExclude(ReadBOOL());
            preStress.SetValue(ReadFloat());
            if (version >= 5)
                preStress.SetXi(ReadFloat());
            group.SetPreStress(preStress);
            component.GeneralRebar(true).AddGroup(group, component);
        }
    }
    // Set after the loop, once the last entry has given the link its bar and material.
    component.SetLink(link);
}

// ---- per-part modules 2052 to 2061 ----

/// Reads one entity and places it into a copy of the model section its record numbers name;
/// the copy then replaces the model's section. `needs` 0: any section place (the component
/// number may be one past the last), 1: an existing component, 2: an existing concrete one.
template <class Entity, class Read, class Place>
int CPxFile::PlacePart(int needs, Read read, Place place)
{
    // Parts are only read; any other mode answers 3 without touching the file or m_sectionError.
    if (Mode() != FILEMODE_READ)
        return 3;
    m_sectionError.clear();
    try
    {
        const Entity entity = read();
        const int number = entity.Rec(0);
        if (!m_data->SectionExist(number))
            Fail("Non-existent section");
        // Changes go to this copy, so if `place` throws, the model keeps its section as it was.
        Data::CSection section = m_data->Section(number);
        // Record numbers count from 1 and components from 0; a stored 0 becomes -1 and is refused
        // below.
        const int component = entity.Rec(1) - 1;
        // For a section with 2 components and `needs` 0, a stored 3 gives index 2, a new place,
        // and a stored 4 is refused.
        if (needs == 0 ? (component < 0 || component > section.NumComponent())
                       : !section.ComponentExist(component))
            Fail("Non-existent component");
        // Must follow the existence test, since it looks into the component.
        if (needs == 2 && !section.Component(component).IsConcrete())
            Fail("Non-concrete component");
        place(section, component, entity);
        m_data->SetSection(number, section);
        return 0;
    }
    catch (const std::exception& error)
    {
        m_sectionError = error.what();
        return 3;
    }
}

namespace
{

/// A 1-based number of an item among `count` items; one past the last adds one.
int ItemIndex(int number, int count, const char* what)
{
    // With 2 items, 1 to 3 give indexes 0 to 2, and 0 or 4 throws. PlacePart catches it, so the
    // model is left alone.
    if (number < 1 || number > count + 1)
        Fail(what);
    return number - 1;
}

} // namespace

// The one part that may add a component, hence `needs` 0. A component with a description is set up
// again from it through the section database; one without keeps what was read.
int CPxFile::SectionComp(int)
{
    return PlacePart<Data::CSecComp>(
        0, [this] { return Data::CSecComp(m_file); },
        [](Data::CSection& section, int c, const Data::CSecComp& read)
        {
            const CSectDB database = CSectDB::GetDatabase();
            Data::CSecDB component(read, database);
            const std::string description = read.Description(true);
            if (!description.empty())
                component.SetUpFromDesc(description);
            section.SetComponent(c, component);
        });
}

// The component must exist but need not be concrete already, so `needs` is 1.
int CPxFile::SectionConc(int)
{
    return PlacePart<Data::CSecCompConc>(
        1, [this] { return Data::CSecCompConc(m_file); },
        [](Data::CSection& section, int c, const Data::CSecCompConc& part)
        { section.Component(c).SetConcrete(part); });
}

int CPxFile::SectionSteel(int)
{
    return PlacePart<Data::CSecCompSteel>(
        1, [this] { return Data::CSecCompSteel(m_file); },
        [](Data::CSection& section, int c, const Data::CSecCompSteel& part)
        { section.Component(c).SetSteel(part); });
}

int CPxFile::SectionLink(int)
{
    return PlacePart<Data::CLink>(
        2, [this] { return Data::CLink(m_file, false); },
        [](Data::CSection& section, int c, const Data::CLink& link)
        { section.Component(c).SetLink(link); });
}

int CPxFile::SectionCover(int)
{
    return PlacePart<Data::CCover>(
        2, [this] { return Data::CCover(m_file, false); },
        [](Data::CSection& section, int c, const Data::CCover& cover)
        { section.Component(c).SetCover(cover); });
}

// The third record number names the group within the component's general bars; one past the last
// adds a group.
int CPxFile::SectionGroup(int)
{
    return PlacePart<Data::CBarGroup>(
        2, [this] { return Data::CBarGroup(m_file, false); },
        [](Data::CSection& section, int c, const Data::CBarGroup& read)
        {
            Data::CSecComp& component = section.Component(c);
            const int g = ItemIndex(read.Rec(2), component.GeneralRebar(false).NumGroup(),
                                    "Non-existent bar group");
            Data::CBarGroup group = read;
            // Generated against the component it will belong to, before being stored in it; the
            // working copy is there because `read` is const.
            group.Generate(component, 0, 0, true, false);
            component.SetGeneralGroup(g, group);
        });
}

int CPxFile::SectionTmpl(int)
{
    return PlacePart<Data::CBarLayout>(
        2, [this] { return Data::CBarLayout(m_file); },
        [](Data::CSection& section, int c, const Data::CBarLayout& layout)
        { section.Component(c).SetBarLayout(layout); });
}

int CPxFile::SectionSmear(int)
{
    return PlacePart<Data::CSmeared>(
        2, [this] { return Data::CSmeared(m_file); },
        [](Data::CSection& section, int c, const Data::CSmeared& smeared)
        { section.Component(c).SetSmeared(smeared); });
}

// Holes need an existing component of whatever material. The third record number picks the hole to
// replace, or one past the last to add.
int CPxFile::SectionHole(int)
{
    return PlacePart<Data::CSecHole>(
        1, [this] { return Data::CSecHole(m_file); },
        [](Data::CSection& section, int c, const Data::CSecHole& hole)
        {
            Data::CSecComp& component = section.Component(c);
            const int h = ItemIndex(hole.Rec(2), static_cast<int>(component.Holes().size()),
                                    "Non-existent hole");
            component.SetHole(h, hole);
        });
}

// Nothing is read or placed: the module is accepted in read mode, and other modes answer 3 as for
// the parts above.
int CPxFile::SectionLayout(int)
{
    return Mode() == FILEMODE_READ ? 0 : 3;
}

} // namespace Kavro
