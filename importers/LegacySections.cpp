// The sections module of the older project files and the sections built from it: one section
// per component record, with its grade, links and bars as bar descriptions, reference copies
// and the analysis tasks of its cases.

#include "importers/LegacyFileReader.h"

#include "VmData/CBarInput.h"
#include "VmData/CCover.h"
#include "VmData/CSecCompConc.h"
#include "VmData/Reinforcement.h"
#include "VmNumeric/Numeric.h"
#include "VmUtil/MatType.h"
#include "VmUtil/StringConv.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace Kavro::Data::Pellix9
{
namespace
{

/// A length of the file (metres) in a unit of `perMetre` to the metre. The file holds
/// single-precision numbers, whose last digits are noise (0.15f is 0.150000006): the length is
/// the file's to the micrometre. It is written in fixed notation with three decimals, and more
/// where the unit needs them to give that length back (a micrometre is 0.0001 cm, 0.000001 m,
/// 0.0000394 in), trailing zeros and point removed ("16", "12.5", "-15", "5.905511811"). So the
/// same file gives the same lengths, and the same results, in every unit.
std::wstring Number(double value, double perMetre)
{
    const double length = std::round(value * 1e6) / 1e6;
    const double scaled = length * perMetre;
    std::string text;
    // Tries three decimals first and adds one at a time until the text, read back, is the same
    // length. 0.15 m in inches fails as "5.906", which is about 0.012 mm off, and passes as
    // "5.905511811". If no count of decimals passes, the text with fifteen is kept.
    for (int decimals = 3; decimals <= 15; ++decimals)
    {
        text = fmt::format("{:.{}f}", scaled, decimals);
        // The text has at least three decimals here, so the zeros end at the point at the latest:
        // "100.000" becomes "100." and then "100". Without a point the loop would eat the zeros of
        // 100 itself.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
        // A negative length too small for the decimals tried leaves "-0" once its zeros are gone.
        // It becomes "0", and the read-back test below then decides whether more decimals are
        // needed.
        if (text == "-0")
            text = "0";
        // What a description's reader makes of the text, back in metres.
        const double read = std::strtod(text.c_str(), nullptr) / perMetre;
        // The tolerance is in metres, not in the target unit, so it is equally strict for every
        // unit. It is absolute up to one metre and relative above that.
        if (std::fabs(read - length) <= 1e-12 * std::max(1.0, std::fabs(length)))
            break;
    }
    return to_wstring(text);
}

// Writes the pair with a comma and no space, because spaces separate one position from the next in
// a bar description. (0.1, -0.2) with a factor of 1000 gives "100,-200".
std::wstring Point(const Vec2<float>& p, double factor)
{
    return Number(p.x, factor) + L"," + Number(p.y, factor);
}

/// A computed length (a centre or a radius from three stored points), to the micrometre: what
/// lies below is the noise of the computation, not the drawing.
double Computed(double metres)
{
    return std::round(metres * 1e6) / 1e6;
}

/// A computed angle in degrees, to 1e-4 degrees, in [0, 360).
std::wstring Angle(double degrees)
{
    // Rounding can lift an angle just below a full turn to 360: 359.99996 becomes 360.0 and is
    // written as 0, which keeps the range half open.
    double rounded = std::round(degrees * 1e4) / 1e4;
    if (rounded >= 360.0)
        rounded -= 360.0;
    // The cast to float makes the formatter print the shortest text that gives back the
    // single-precision value, so no tail of double-precision digits appears.
    return to_wstring(fmt::format("{}", static_cast<float>(rounded)));
}

std::wstring CentreCoordinate(double value, double factor)
{
    // A centre within 0.1 mm of an axis is taken to lie on it: 0.00009 m gives "0", while 0.0002 m
    // is written out. The test is made in metres, so it does not depend on the unit of the text.
    value = Computed(value);
    return std::fabs(value) < 1e-4 ? std::wstring(L"0") : Number(value, factor);
}

double Degrees(double radians)
{
    // Turns the range of atan2, which reaches down to -180 degrees, into [0, 360): -pi/2 gives -90
    // and then 270.
    double degrees = radians * 180.0 / std::numbers::pi;
    while (degrees < 0.0)
        degrees += 360.0;
    while (degrees >= 360.0)
        degrees -= 360.0;
    return degrees;
}

/// Counter-clockwise angle from `from` to `to`, in [0, 360).
double CcwAngle(double from, double to)
{
    // Both arguments are in degrees and are converted only because Degrees takes radians. From 350
    // to 10 the difference is -340, which wraps to 20; from 10 to 350 it is 340.
    return Degrees((to - from) * std::numbers::pi / 180.0);
}

} // namespace

// The file counts grades from 1 and uses 0 to say that a name follows. A stored 3 returns index 2
// with an empty name; a stored 0 returns -1 with the name, the pair ResolveGrade looks for. The
// name must be read exactly when the number is 0, or the reads after it start at the wrong place.
std::pair<int, KavroString<wchar_t>> LegacyFileReader::ReadMaterialReference()
{
    const int stored = ReadInt();
    KavroString<wchar_t> name;
    if (stored == 0)
        name = ReadString();
    return {stored - 1, name};
}

// Gives the type number that BuildSections later turns into a keyword with RebarDefnString. From
// module version 8 the file holds a text, before that a position in a table. `group` matters only
// for the older form, `standardCircle` only for the text form.
int LegacyFileReader::ReadGroupType(bool group, bool standardCircle)
{
    if (m_moduleVersion >= 8)
    {
        KavroString<wchar_t> text = ReadString();
        text.Trim();
        text.MakeUpper();
        // An empty text counts as type 1, the same as GRP_POINT.
        if (text.empty())
            return 1;
        static const std::pair<const wchar_t*, int> kTypes[] = {
            {L"GRP_UNDEF", 0},  {L"GRP_POINT", 1},  {L"GRP_LINE", 2},
            {L"GRP_ARC", 3},    {L"GRP_CIRCLE", 4}, {L"GRP_PERIM", 20},
            {L"GRP_CORNER", 6}, {L"GRP_BEAM", 15},  {L"GRP_SLAB", 18}};
        for (const auto& [key, type] : kTypes)
            if (text == key)
                return type;
        // A column group has two types: 17 when the section is a standard circle, else 16.
        // BuildSections relies on 17 to recognise bars whose circle runs through three points.
        if (text == L"GRP_COL")
            return standardCircle ? 17 : 16;
        return RebarDefnID(std::wstring_view(text), 1);
    }
    const int stored = ReadInt();
    // Groups and bars number their types differently: a stored 4 is type 15 for a group but 20 for
    // a bar. A number outside its table gives type 0.
    static constexpr int kGroups[] = {1, 2, 3, 4, 15, 16, 20};
    static constexpr int kBars[] = {1, 2, 3, 4, 20};
    if (group)
        return stored >= 0 && stored < 7 ? kGroups[stored] : 0;
    return stored >= 0 && stored < 5 ? kBars[stored] : 0;
}

// Reads each record field by field in file order and stores it in m_sectionRecords for
// BuildSections. Values that are not needed are still read and dropped, and the version tests say
// which fields exist; one read too many or too few would shift everything after it. A module
// version above 16 is noted and not read at all.
bool LegacyFileReader::ReadComponentsModule(int count)
{
    if (m_moduleVersion > 16)
    {
        NoteModuleNotRead();
        return false;
    }
    const int v = m_moduleVersion;
    return ReadObjects(
        count,
        [this, v]
        {
            LegacySectionRecord record;
            ReadInt();
            ReadInt();
            record.name = ReadString();
            const KavroString<wchar_t> description = ReadString();
            record.component.SetFromDesc(std::wstring(description), true, 0.0);
            // Taken from the component's own description after it was set, and needed before the
            // bar groups are read, because ReadGroupType depends on it.
            record.standardCircle = record.component.Description(true).starts_with("STD%C");

            int type = MAT_CONCRETE;
            if (v < 13)
            {
                const int stored = ReadInt();
                // Older versions store the material as a number: 0 to 2 are concrete, steel and
                // FRP, -1 and 100 both mean any material, and every other number falls back to
                // concrete. The type decides which fields follow, so it also steers the reads
                // below.
                type = stored == 0                       ? MAT_CONCRETE
                       : stored == 1                     ? MAT_STEEL
                       : stored == 2                     ? MAT_FRP
                       : (stored == -1 || stored == 100) ? MAT_ANY
                                                         : MAT_CONCRETE;
            }
            else
            {
                type = MatTypeID(std::wstring_view(ReadString()), MAT_CONCRETE);
            }
            record.component.SetMaterialType(type);

            // Reads the components a record refers to, each with an offset. `shift` is subtracted
            // from the stored number: 1 turns a count from 1 into an index into m_sectionRecords
            // (stored 3 gives 2), and 0 keeps the number as it stands.
            const auto readPoints = [this, v](int shift)
            {
                std::vector<LegacyReferencePoint> points;
                const int n = ReadInt();
                CheckCount(n, 15, "reference points");
                for (int i = 0; i < n; ++i)
                {
                    LegacyReferencePoint point;
                    point.index = ReadInt() - shift;
                    const Vec2<float> at = ReadVsingle2();
                    point.y = at.x;
                    point.z = at.y;
                    // From version 9 each point carries one more number, which is not kept.
                    if (v >= 9)
                        ReadFloat();
                    points.push_back(point);
                }
                return points;
            };

            // Before version 13 reference points come with the any-material type, and their
            // numbers are used unshifted. Later versions give them a type of their own, handled by
            // the last branch.
            if (type == MAT_ANY && v < 13)
            {
                record.referencePoints = readPoints(0);
            }
            else if (type == MAT_STEEL || type == MAT_FRP)
            {
                std::tie(record.materialIndex, record.materialName) = ReadMaterialReference();
            }
            else if (type == MAT_CONCRETE)
            {
                record.component.SetConcrete(CSecCompConc());
                std::tie(record.materialIndex, record.materialName) = ReadMaterialReference();
                if (v >= 6)
                    ReadFloat();
                ReadBool(false, L"YES|Y", L"NO|N");
                CCover cover;
                cover.SetTop(ReadFloat());
                cover.SetBottom(ReadFloat());
                cover.SetLeft(ReadFloat());
                cover.SetRight(ReadFloat());
                record.component.SetCover(cover);
                if (v >= 11)
                {
                    ReadFloat();
                    ReadFloat();
                }
                // Versions before 12 do not store the aggregate size, so nothing may be read for
                // it and 0.0 is set.
                record.component.SetAggregate(v >= 12 ? ReadFloat() : 0.0);
                ReadFloat();
                ReadFloat();
                if (v >= 7)
                    ReadInt();

                const int groups = ReadInt();
                CheckCount(groups, 20, "bar groups");
                for (int g = 0; g < groups; ++g)
                {
                    LegacyBarGroupRecord group;
                    group.name = ReadString();
                    group.groupType = ReadGroupType(true, record.standardCircle);
                    // The file holds one link with each bar group, between the group's type and
                    // its bars.
                    LegacyLinkRecord link;
                    link.diameter = ReadFloat();
                    std::tie(link.materialIndex, link.materialName) = ReadMaterialReference();
                    // Before version 10 the flag is not in the file and counts as set.
                    link.flag = v >= 10 ? ReadBool(false, L"YES|Y", L"NO|N") : true;
                    group.further = ReadInt();
                    const int bars = ReadInt();
                    CheckCount(bars, 60, "bars");
                    for (int b = 0; b < bars; ++b)
                    {
                        LegacyBarRecord bar;
                        bar.name = ReadString();
                        bar.diameter = ReadFloat();
                        bar.pitchFlag = ReadBool(false, L"YES|Y", L"NO|N");
                        bar.count = ReadInt();
                        bar.bundleSize = ReadInt();
                        bar.pitch = ReadFloat();
                        std::tie(bar.materialIndex, bar.materialName) = ReadMaterialReference();
                        bar.barType = ReadGroupType(false, record.standardCircle);
                        bar.code = ReadChar();
                        bar.cover = ReadFloat();
                        bar.further1 = ReadFloat();
                        // This number and the two version-dependent fields further down sit
                        // between others, so each must be skipped without a read when the version
                        // lacks it.
                        if (v >= 16)
                            bar.further2 = ReadFloat();
                        bar.p1 = ReadVsingle2();
                        bar.p2 = ReadVsingle2();
                        bar.p3 = ReadVsingle2();
                        bar.prestressAction = ReadInt();
                        if (v >= 14)
                            bar.flag = ReadBool(false, L"YES|Y", L"NO|N");
                        bar.prestressValue = ReadFloat();
                        if (v >= 5)
                            bar.further3 = ReadFloat();
                        group.bars.push_back(bar);
                    }
                    // Link and group are added together, also when the link has no diameter, so
                    // the two lists keep the same length and the same index belongs to the same
                    // group.
                    record.links.push_back(link);
                    record.barGroups.push_back(std::move(group));
                }
            }
            else if (type == MAT_REFERENCE)
            {
                record.referencePoints = readPoints(1);
            }

            // Named points close the record from version 15 on, for every material type except
            // references.
            if (v >= 15 && type != MAT_REFERENCE)
            {
                const int n = ReadInt();
                CheckCount(n, 15, "named points");
                for (int i = 0; i < n; ++i)
                {
                    LegacyNamedPoint point;
                    const Vec2<float> at = ReadVsingle2();
                    point.y = at.x;
                    point.z = at.y;
                    point.name = ReadString();
                    record.namedPoints.push_back(point);
                }
            }
            // The record is stored only once all its fields have been read. Its position in this
            // list is what reference points name.
            m_sectionRecords.push_back(std::move(record));
            return true;
        });
}

// Turns what ReadMaterialReference returned into an index into the grades read from the file. The
// first grade of a matching name wins. A name that is not found leaves the index at -1 and so ends
// in the same exception as an index past the end, with `what` as its message.
template <class Grade>
int LegacyFileReader::ResolveGrade(const std::vector<Grade>& read, int index,
                                   const KavroString<wchar_t>& name, const char* what) const
{
    // A grade named in the file (stored index 0) is found by that name among the grades read;
    // an index outside the list is the file's fault.
    if (index == -1 && !name.empty())
    {
        for (size_t i = 0; i < read.size(); ++i)
            if (read[i].Name() == name)
                return static_cast<int>(i);
    }
    if (index < 0 || index >= static_cast<int>(read.size()))
        throw std::out_of_range(what);
    return index;
}

KavroString<wchar_t> LegacyFileReader::RebarGradeText(int index,
                                                      const KavroString<wchar_t>& name) const
{
    (void)name;
    // The label is preferred and the name is used when there is none. A text of more than one
    // character is put in quotes, because the diameter follows directly: H and 16 give H16, but
    // B500 and 16 would run together as B50016.
    const Design::CMatRebar& grade = m_rebarGrades.at(static_cast<size_t>(index));
    KavroString<wchar_t> text = !grade.Label().empty() ? grade.Label() : grade.Name();
    if (text.size() > 1)
        text = L"\"" + text + L"\"";
    return text;
}

// Builds one section per record, in the order of the records. Grades are resolved in two steps,
// first in the lists read from the file and then by name in the document. A grade reference that
// cannot be resolved in the file's lists throws and ends the build; an unreadable bar description
// or a bad component reference is only noted.
std::vector<PellixSection> LegacyFileReader::BuildSections(CPellixData& document)
{
    std::vector<PellixSection> sections;
    // The factor ConvertByUnit(units, DIM_SECTION, 1.0) gives: metres to the section unit.
    const double factor = document.Units().Conversion(DIM_SECTION);
    const std::wstring unit = document.Units().UnitString(DIM_SECTION, false);
    const Design::CConcCode code = document.concreteCode();

    // Grades read without a label take the label of the document's grade of that name.
    for (Design::CMatRebar& grade : m_rebarGrades)
    {
        // The labels are filled in before any description is written, because RebarGradeText would
        // otherwise fall back to the name. A label that came with the file is not replaced.
        if (!grade.Label().empty())
            continue;
        const auto [type, index] = document.FindMaterial(grade.Name(), MAT_REINFORCEMENT);
        if (type != MAT_NOTFOUND)
            grade.SetLabel(document.ReinforcementMaterial(index).Label());
    }
    const Util::CRebarHelper rebarHelper = document.GenerateRebarHelper();
    const Util::CBarHelper barHelper = document.GenerateBarHelper();

    // The file's list and the document's can order their grades differently, so the name links
    // them. -1 means the document has no such grade; the callers then leave the component's grade
    // as it is.
    const auto documentIndex = [&](const KavroString<wchar_t>& name, MatType type)
    {
        const auto [found, index] = document.FindMaterial(name, type);
        return found == MAT_NOTFOUND ? -1 : index;
    };
    // Adds the description to the reinforcement if it could be parsed, else records a note with
    // the text and the parser's message. One bad bar therefore does not stop the import.
    const auto keep =
        [&](CBarInput input, Reinforcement& reinforcement, const KavroString<wchar_t>& what)
    {
        if (input.IsDescriptionValid())
            reinforcement.AddBarInput(input);
        else
            m_notes.push_back(what + L" \"" + input.Description() + L"\" could not be read (" +
                              to_wstring(input.ErrorMessage()) + L") and was left out.");
    };

    for (size_t r = 0; r < m_sectionRecords.size(); ++r)
    {
        LegacySectionRecord& record = m_sectionRecords[r];
        CSection definition;
        // A reference into the stored record, not a copy: the grade and reinforcement set below
        // stay in m_sectionRecords, and a later reference record copies the component with them.
        CSecComp& component = record.component;
        const int type = component.MaterialType();
        const bool plain = record.referencePoints.empty();

        if (type == MAT_CONCRETE && plain)
        {
            const int read = ResolveGrade(m_concreteGrades, record.materialIndex,
                                          record.materialName, "Unable to read concrete material");
            const int index =
                documentIndex(m_concreteGrades[static_cast<size_t>(read)].Name(), MAT_CONCRETE);
            if (index >= 0)
                component.SetMaterialGrade(index);

            // Collects the links and bars of all groups and is handed to the concrete once, after
            // the last group.
            Reinforcement reinforcement;
            for (const LegacyLinkRecord& link : record.links)
            {
                // A link without a diameter means the group has none. It is skipped before its
                // grade is looked up, so its material reference need not be valid.
                if (std::fabs(link.diameter) < 1e-10)
                    continue;
                const int grade = ResolveGrade(m_rebarGrades, link.materialIndex, link.materialName,
                                               "Unable to read link material");
                // A link without a unit is read in millimetres (as the projects saved so far
                // hold it): in any other unit it names its unit, as the bar groups do.
                const std::wstring description =
                    L"LINK " + (unit == L"mm" ? std::wstring() : L"(" + unit + L") ") +
                    RebarGradeText(grade, {}) + Number(link.diameter, factor);
                // With a grade labelled H and a link of 0.008 m, a section unit of mm gives "LINK
                // H8" and one of cm gives "LINK (cm) H0.8".
                keep(CBarInput(description, rebarHelper, barHelper, 0.0), reinforcement, L"Link");
            }

            // Declared outside both loops, so it holds the largest cover of all bars so far,
            // across groups.
            double cover = 0.0;
            for (const LegacyBarGroupRecord& group : record.barGroups)
            {
                // The bar is copied because its type may be changed below for the description
                // alone; the stored record keeps the type that was read.
                for (LegacyBarRecord bar : group.bars)
                {
                    // Unlike for links, the grade is resolved before empty bars are skipped, so a
                    // bad material reference throws even on a bar with a count of 0.
                    const int grade =
                        ResolveGrade(m_rebarGrades, bar.materialIndex, bar.materialName,
                                     "Unable to read reinforcement material");
                    if (bar.count == 0 || std::fabs(bar.diameter) < 1e-10)
                        continue;
                    bool circleThroughPoints = false;
                    // In a group of type 17 an arc bar stands for a full circle through its three
                    // points. The type must change before the keyword is looked up, and the flag
                    // tells the circle branch to compute the centre.
                    if (group.groupType == 17 && bar.barType == 3)
                    {
                        bar.barType = 4;
                        circleThroughPoints = true;
                    }
                    const std::wstring keyword = RebarDefnString(bar.barType);

                    std::wstring bars;
                    // A count of 1 and a bundle of 1 are left unwritten. In millimetres, 4 bars in
                    // bundles of 2 with grade H, a diameter of 0.016 m and a pitch of 0.15 m give
                    // " 4(2)H16-150".
                    if (bar.count > 1)
                        bars += L" " + std::to_wstring(bar.count);
                    if (bar.bundleSize > 1)
                        bars += L"(" + std::to_wstring(bar.bundleSize) + L")";
                    bars += RebarGradeText(grade, {}) + Number(bar.diameter, factor);
                    if (bar.pitch > 0.0f && bar.pitchFlag)
                        bars += L"-" + Number(bar.pitch, factor);

                    // Covers are passed on in metres, as read, without the factor used for the
                    // description text. For top and bottom bars the larger of the bar's own cover
                    // and the face's is taken, and a result of zero sets nothing.
                    const CCover& faces = component.Cover();
                    if (keyword == L"TOP")
                    {
                        const double top = std::max<double>(bar.cover, faces.Top());
                        if (top != 0.0)
                            reinforcement.SetTopCover(top);
                    }
                    if (keyword == L"BOTTOM")
                    {
                        const double bottom = std::max<double>(bar.cover, faces.Bottom());
                        if (bottom != 0.0)
                            reinforcement.SetBottomCover(bottom);
                    }
                    cover = std::max<double>(cover, bar.cover);
                    reinforcement.SetCover(std::max(cover, faces.Greatest()));
                    // For a perimeter bar the first coordinate of p1 holds the cover and not a
                    // position, so it replaces the value just set.
                    if (keyword == L"PERIM")
                        reinforcement.SetCover(bar.p1.x);

                    const Vec2<double> p1(bar.p1.x, bar.p1.y);
                    const Vec2<double> p2(bar.p2.x, bar.p2.y);
                    const Vec2<double> p3(bar.p3.x, bar.p3.y);
                    std::wstring positions;
                    if (keyword == L"CIRCLE")
                    {
                        // Either the three points define the circle, or p2 is its centre and p1
                        // lies on it. With p1 at 0.2,0 and p2 at the origin, millimetres give "0,0
                        // 200 0".
                        const Vec2<double> centre =
                            circleThroughPoints ? CircleCentre(p1, p3, p2) : p2;
                        const double radius =
                            Computed(std::hypot(p1.x - centre.x, p1.y - centre.y));
                        positions = CentreCoordinate(centre.x, factor) + L"," +
                                    CentreCoordinate(centre.y, factor) + L" " +
                                    Number(radius, factor) + L" 0";
                    }
                    else if (keyword == L"ARC")
                    {
                        // Angles from the arc's own centre, so that an arc away from the origin
                        // keeps its place: from p1 counter-clockwise to p2 when p3 lies on that
                        // way, else from p2 counter-clockwise to p1.
                        const Vec2<double> centre = CircleCentre(p1, p3, p2);
                        const double radius =
                            Computed(std::hypot(p1.x - centre.x, p1.y - centre.y));
                        const auto angle = [&](const Vec2<double>& p)
                        { return Degrees(std::atan2(p.y - centre.y, p.x - centre.x)); };
                        double start = angle(p1);
                        double sweep = CcwAngle(start, angle(p2));
                        // p3 must lie on the arc. With p1 at 0, p2 at 90 and p3 at 200 degrees, p3
                        // is outside the first sweep of 90, so the arc starts at 90 and sweeps
                        // 270. With p3 at 45 it stays at start 0 and sweep 90.
                        if (CcwAngle(start, angle(p3)) > sweep)
                        {
                            start = angle(p2);
                            sweep = CcwAngle(start, angle(p1));
                        }
                        positions = CentreCoordinate(centre.x, factor) + L"," +
                                    CentreCoordinate(centre.y, factor) + L" " +
                                    Number(radius, factor) + L" " + Angle(start) + L" " +
                                    Angle(sweep);
                    }
                    else
                    {
                        // The type decides how many points are written: two for a line, three for
                        // 3, 4 and 17, none for the types listed in the last test, and one for all
                        // the others.
                        const int t = bar.barType;
                        if (t == 2)
                            positions = Point(bar.p1, factor) + L" " + Point(bar.p2, factor);
                        else if (t == 3 || t == 4 || t == 17)
                            positions = Point(bar.p1, factor) + L" " + Point(bar.p2, factor) +
                                        L" " + Point(bar.p3, factor);
                        else if (!(t == 7 || t == 8 || t == 11 || t == 12 || t == 13 || t == 20))
                            positions = Point(bar.p1, factor);
                    }

                    const std::wstring description =
                        keyword + L" (" + unit + L")  " + positions + L" " + bars;
                    CBarInput input(description, rebarHelper, barHelper, 0.0);
                    CPreStress preStress(-1, 0.0, 1.0, true);
                    // A value of zero leaves the prestress as constructed, with action -1, and no
                    // note is made whatever action the file gives.
                    if (std::fabs(bar.prestressValue) >= 1e-10)
                    {
                        preStress.SetAction(bar.prestressAction);
                        // The sign is turned: a stored 100 is set as -100.
                        preStress.SetValue(-static_cast<double>(bar.prestressValue));
                        // Any other action would leave the bars without the prestress the file
                        // gives them, unsaid.
                        if (!preStress.IsSet() && input.IsDescriptionValid())
                            m_notes.push_back(L"Bar description \"" + input.Description() +
                                              L"\" has a prestress of action " +
                                              to_wstring(std::to_string(bar.prestressAction)) +
                                              L", which is no kind of prestress (0 a strain, 1 a "
                                              L"force, 2 a stress): its prestress was left out.");
                    }
                    // Must come before `keep`, which takes the input by value and adds that copy.
                    input.SetPreStress(preStress);
                    keep(input, reinforcement, L"Bar description");
                }
            }
            component.Concrete().SetReinforcement(reinforcement);
            definition.AddComponent(component);
        }
        else if ((type == MAT_STEEL || type == MAT_FRP) && plain)
        {
            const bool steel = type == MAT_STEEL;
            // Only the name is needed from the file's grade; the component gets the document's
            // index for it.
            const KavroString<wchar_t> name =
                steel ? m_steelGrades
                            .at(static_cast<size_t>(
                                ResolveGrade(m_steelGrades, record.materialIndex,
                                             record.materialName, "Unable to read steel material")))
                            .Name()
                      : m_frpGrades
                            .at(static_cast<size_t>(ResolveGrade(m_frpGrades, record.materialIndex,
                                                                 record.materialName,
                                                                 "Unable to read frp material")))
                            .Name();
            const int index = documentIndex(name, steel ? MAT_STEEL : MAT_FRP);
            if (index >= 0)
                component.SetMaterialGrade(index);
            definition.AddComponent(component);
        }
        else if (type == MAT_REFERENCE && !plain)
        {
            for (const LegacyReferencePoint& point : record.referencePoints)
            {
                // A bad index drops only this point; the other components of the section are still
                // added. The note counts sections from 1.
                if (point.index < 0 || point.index >= static_cast<int>(m_sectionRecords.size()))
                {
                    m_notes.push_back(L"A reference component of section " +
                                      std::to_wstring(r + 1) +
                                      L" names a component the file does not hold; it was left "
                                      L"out.");
                    continue;
                }
                // Worked on as a copy, so the offset below does not move the component in the
                // section it comes from.
                CSecComp copy = m_sectionRecords[static_cast<size_t>(point.index)].component;
                if (std::hypot(static_cast<double>(point.y), static_cast<double>(point.z)) >= 1e-10)
                {
                    // The offset is in metres and a translation in the profile's unit: the
                    // millimetre of a profile without one, else its own.
                    const std::string profile = copy.Description(true);
                    // A profile whose unit is 0.01 m gives 100 to the metre, so an offset of 0.25
                    // m is written as 25. Without a unit the factor is 1000 and the same offset is
                    // written as 250.
                    const double metresPerUnit = CSecGeom::ProfileUnitFactor(profile);
                    const double perMetre = metresPerUnit > 0.0 ? 1.0 / metresPerUnit : 1000.0;
                    const std::wstring moved = to_wstring(profile) + L"[T(" +
                                               Number(point.y, perMetre) + L"|" +
                                               Number(point.z, perMetre) + L")]";
                    // The offset takes effect by reading the extended text again: the profile's
                    // own description followed by a translation such as "[T(250|0)]". With an
                    // offset of zero the copy is used as it is.
                    copy.SetFromDesc(moved, true, 0.0);
                }
                definition.AddComponent(copy);
            }
        }

        PellixSection section(definition);
        BuildLoads();
        // Every record adds exactly one section, even when no component was added to it, so the
        // size before push_back is this section's own index and equals the record's.
        AddUlsTasks(section, static_cast<int>(sections.size()));
        AddSlsTasks(section, static_cast<int>(sections.size()), code);
        sections.push_back(std::move(section));
    }
    return sections;
}

} // namespace Kavro::Data::Pellix9
