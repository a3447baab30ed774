// Records of the section family (the layouts are documented beside each class).

#include "VmData/CBarGroup.h"
#include "VmData/CBarLayout.h"
#include "VmData/CCover.h"
#include "VmData/CLink.h"
#include "VmData/CPreStress.h"
#include "VmData/CRebar.h"
#include "VmData/CSecComp.h"
#include "VmData/CSecCompConc.h"
#include "VmData/CSecCompSteel.h"
#include "VmData/CSecHole.h"
#include "VmData/CSection.h"
#include "VmData/DataFile.h"
#include "VmData/KeyInfo.h"
#include "VmData/detail/SectionRecord.h"
#include "VmUtil/StringConv.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Kavro::Data
{
using FileIO::CDataFile;

namespace detail
{

// Starts from the key's registered parameters and sets one record of exactly this version. The
// version written here is the one that the reading side checks against its newest layout.
void WriteRecordHeader(CDataFile& file, Key key, int version)
{
    CKeyParam param = KeyInfo(key);
    param.count = 1;
    param.version = Util::CVersion(version, version);
    file.WriteHeader(param, false);
}

// Accepts layouts 1 to `newest`. With newest = 2, both 0 and 3 throw, since the order of fields in
// an unknown layout cannot be assumed.
void CheckLayout(int version, int newest, const char* what)
{
    if (version < 1 || version > newest)
        throw std::runtime_error(std::string(what) + " record of layout " +
                                 std::to_string(version) + ": not readable by this version");
}

// `minBytesEach` is the least space one element takes in the file. The count goes through
// CheckCount before a caller loops on it, so a damaged number is tested before elements are read.
int ReadCount(const CDataFile& file, size_t minBytesEach, const char* what)
{
    const int count = file.ReadInt();
    file.CheckCount(count, minBytesEach, what);
    return count;
}

void WriteRecs(CDataFile& file, const BaseEntity& entity)
{
    file.WriteInt(entity.NumRec());
    for (int number : entity.Recs())
        file.WriteInt(number);
}

// Mirror of WriteRecs: the count, then the numbers. The limit is tested before the loop, and the
// entity receives its numbers in one call only after all have been read.
void ReadRecs(const CDataFile& file, BaseEntity& entity)
{
    const int count = ReadCount(file, 5, "record numbers");
    if (count > kMaxRecs)
        throw std::runtime_error("more than " + std::to_string(kMaxRecs) + " record numbers");
    std::vector<int> recs;
    for (int i = 0; i < count; ++i)
        recs.push_back(file.ReadInt());
    entity.SetRecs(std::move(recs));
}

void WriteFlag(CDataFile& file, bool value)
{
    file.WriteBool(value, L"YES", L"NO");
}

// Must accept exactly the two words that WriteFlag writes, in the same case. Other text throws
// instead of counting as false, which also shows up a reader that has got out of step with the
// fields.
bool ReadFlag(const CDataFile& file)
{
    const KavroString<wchar_t> text = file.ReadString();
    if (text == L"YES")
        return true;
    if (text == L"NO")
        return false;
    throw std::runtime_error("a flag is neither YES nor NO");
}

void WritePoint(CDataFile& file, const Vec2<double>& point)
{
    file.WriteDouble(point.x);
    file.WriteDouble(point.y);
}

// Does not test the coordinates, unlike ReadFinite. Callers that need a finite point check
// isValid() themselves.
Vec2<double> ReadPoint(const CDataFile& file)
{
    Vec2<double> point;
    point.x = file.ReadDouble(0);
    point.y = file.ReadDouble(0);
    return point;
}

// For values that must be usable numbers; `what` names the field in the message, so it should read
// well before "is not a finite number".
double ReadFinite(const CDataFile& file, const char* what)
{
    const double value = file.ReadDouble(0);
    if (!std::isfinite(value))
        throw std::runtime_error(std::string(what) + " is not a finite number");
    return value;
}

} // namespace detail

namespace
{
using namespace detail;

// Layout of the records here other than the section. A change in the fields of one of them needs a
// new number and a reader that still understands layout 1.
constexpr int kLayout = 1;
// Sections from layout 2 carry their reference point after the components.
constexpr int kSectionLayout = 2;

/// Reads the header of a nested record (its version) and checks it.
int NestedLayout(const CDataFile& file, const char* what)
{
    // A nested record's version is the next integer in the stream and has to be consumed before
    // its fields, even where the caller has no use for the result.
    const int version = file.ReadInt();
    CheckLayout(version, kLayout, what);
    return version;
}

// For a record that is itself the module being read: the version comes from the file's current
// header, and nothing is taken from the stream.
void ModuleLayout(const CDataFile& file, const char* what)
{
    CheckLayout(file.Version(), kLayout, what);
}

// ---- field readers, each up to and with the record's end mark ----

CCover CoverFields(const CDataFile& file)
{
    // The order top, bottom, left, right is fixed by CCover::Write; the values carry no names, so
    // a swap on one side would exchange covers without an error.
    CCover cover;
    ReadRecs(file, cover);
    cover.SetTop(ReadFinite(file, "a cover"));
    cover.SetBottom(ReadFinite(file, "a cover"));
    cover.SetLeft(ReadFinite(file, "a cover"));
    cover.SetRight(ReadFinite(file, "a cover"));
    file.ReadEnd(false, false);
    return cover;
}

CLink LinkFields(const CDataFile& file)
{
    CLink link;
    ReadRecs(file, link);
    link.SetMat(file.ReadInt());
    const int sizes = ReadCount(file, CDataFile::kMinDoubleBytes, "link bar sizes");
    for (int i = 0; i < sizes; ++i)
        link.SetBar(i, ReadFinite(file, "a link bar size"));
    const bool spiral = ReadFlag(file);
    const bool closed = ReadFlag(file);
    // The two flags follow the bar sizes in the file but are handed over through the constructor,
    // so the link is built a second time and the record numbers and sizes read so far are copied
    // into it.
    CLink result(link.Mat(), 0, spiral, closed);
    result.SetRecs(link.Recs());
    for (int i = 0; i < sizes; ++i)
        result.SetBar(i, link.Bar(i));
    file.ReadEnd(false, false);
    return result;
}

CSmeared SmearedFields(const CDataFile& file)
{
    // Material first, then rebar: both are plain integers, so nothing but the order of
    // CSmeared::Write tells them apart.
    CSmeared smeared;
    ReadRecs(file, smeared);
    smeared.SetMat(file.ReadInt());
    smeared.SetRebar(file.ReadInt());
    file.ReadEnd(false, false);
    return smeared;
}

CBarLayout LayoutFields(const CDataFile& file)
{
    // Reads the fields in the order of CBarLayout::Write. Bar size and pitch must be finite, while
    // the integers go to the setters as they are.
    CBarLayout layout;
    ReadRecs(file, layout);
    layout.SetGrade(file.ReadInt());
    layout.SetDefinition(file.ReadInt());
    layout.SetBar(ReadFinite(file, "a bar size"));
    layout.SetNumBar(file.ReadInt());
    layout.SetPitch(ReadFinite(file, "a pitch"));
    file.ReadEnd(false, false);
    return layout;
}

CBarGroup GroupFields(const CDataFile& file)
{
    CBarGroup group;
    ReadRecs(file, group);
    group.SetMaterial(file.ReadInt());
    group.SetBar(ReadFinite(file, "a bar size"));
    group.SetNumBundle(file.ReadInt());
    group.SetNumInBundle(file.ReadInt());
    group.SetPitch(ReadFinite(file, "a pitch"));
    group.SetDefinition(file.ReadInt());
    group.SetCode(file.ReadChar());
    group.SetCover(ReadFinite(file, "a cover"));
    // Reference points may be non-finite here, because a group need not use all three.
    // CBarGroup::Generate tests those that its definition needs.
    for (int i = 0; i < 3; ++i)
        group.SetRefPt(i, ReadPoint(file));
    // The prestress is a full nested record with its own version and end mark, so it must be read
    // through ReadRecord and not field by field.
    group.SetPreStress(CPreStress::ReadRecord(file));
    group.setGroupId(file.ReadInt());
    const int bars = ReadCount(file, 2 * CDataFile::kMinDoubleBytes, "bar positions");
    for (int i = 0; i < bars; ++i)
    {
        const Vec2<double> point = ReadPoint(file);
        // Unlike the reference points, a stored bar position stands for an actual bar, so a
        // non-finite one rejects the record.
        if (!point.isValid())
            throw std::runtime_error("a bar position is not finite");
        group.AddBarCoor(point);
    }
    file.ReadEnd(false, false);
    return group;
}

CSecCompSteel SteelFields(const CDataFile& file)
{
    // The steel part holds nothing in the file but its record numbers.
    CSecCompSteel steel;
    ReadRecs(file, steel);
    file.ReadEnd(false, false);
    return steel;
}

CSecHole HoleFields(const CDataFile& file)
{
    CSecHole hole;
    ReadRecs(file, hole);
    const std::string description = to_string(file.ReadString());
    std::string why;
    // The text is checked before it reaches the hole, so a bad description ends as a read error
    // that carries the reason.
    if (!CSecGeom::IsDescriptionValid(description, &why))
        throw std::runtime_error("a hole's description is not valid: " + why);
    hole.SetDescription(description);
    file.ReadEnd(false, false);
    return hole;
}

// Written inline in the concrete record, without a header or end mark of its own, so
// ReadReinforcement must consume exactly these fields. Each cover is a flag and a value, and the
// value is written even when the flag is NO.
void WriteReinforcement(CDataFile& file, const Reinforcement& reinforcement)
{
    file.WriteInt(reinforcement.Kind());
    file.WriteInt(reinforcement.Positioning());
    WriteFlag(file, reinforcement.IsCoverSet());
    file.WriteDouble(reinforcement.Cover());
    WriteFlag(file, reinforcement.IsTopCoverSet());
    file.WriteDouble(reinforcement.TopCover());
    WriteFlag(file, reinforcement.IsBottomCoverSet());
    file.WriteDouble(reinforcement.BottomCover());
    file.WriteInt(static_cast<int>(reinforcement.BarInputs().size()));
    for (const CBarInput& input : reinforcement.BarInputs())
    {
        file.WriteString(input.Description());
        input.PreStress().Write(file);
        WriteFlag(file, input.UpdateGrade());
        file.WriteInt(static_cast<int>(input.Layers().size()));
        // Only the grades of the layers are stored; the reader gets the layers themselves back
        // from the description text.
        for (const BarLayer& layer : input.Layers())
            file.WriteInt(layer.grade);
    }
}

Reinforcement ReadReinforcement(const CDataFile& file)
{
    Reinforcement reinforcement;
    reinforcement.SetKind(file.ReadInt());
    reinforcement.SetPositioning(file.ReadInt());
    bool set = ReadFlag(file);
    // The value is read whether or not the flag is set, since it is always in the file. The setter
    // is called only for YES, so that a cover which was not set is not turned into one that was.
    double value = ReadFinite(file, "a cover");
    if (set)
        reinforcement.SetCover(value);
    set = ReadFlag(file);
    value = ReadFinite(file, "a cover");
    if (set)
        reinforcement.SetTopCover(value);
    set = ReadFlag(file);
    value = ReadFinite(file, "a cover");
    if (set)
        reinforcement.SetBottomCover(value);
    const int inputs = ReadCount(file, 5, "bar inputs");
    for (int i = 0; i < inputs; ++i)
    {
        // Building the input from its description also yields the layers that the stored grades
        // are matched against below.
        CBarInput input(std::wstring(file.ReadString()));
        input.SetPreStress(CPreStress::ReadRecord(file));
        input.SetUpdateGrade(ReadFlag(file));
        const int grades = ReadCount(file, 5, "layer grades");
        std::vector<int> read;
        for (int j = 0; j < grades; ++j)
            read.push_back(file.ReadInt());
        std::vector<BarLayer> layers = input.Layers();
        // Grades are assigned by position, which makes sense only if the description gives as many
        // layers as were stored. With three layers and two grades, the grades are dropped and the
        // layers stay as the description made them. The numbers have been read by then, so the
        // next field is still found.
        if (layers.size() == read.size())
        {
            for (size_t j = 0; j < layers.size(); ++j)
                layers[j].grade = read[j];
            input.SetLayers(std::move(layers));
        }
        reinforcement.AddBarInput(input);
    }
    return reinforcement;
}

// Reads the bars, the inline reinforcement and then the general and template groups, in the order
// of CSecCompConc::Write. The two CRebar records look alike in the file, so only their order
// decides which is which.
CSecCompConc ConcreteFields(const CDataFile& file)
{
    CSecCompConc concrete;
    ReadRecs(file, concrete);
    const int count = ReadCount(file, 40, "bars");
    std::vector<CBar> bars;
    for (int i = 0; i < count; ++i)
    {
        CBar bar;
        bar.SetGrade(file.ReadInt());
        bar.SetDiameter(ReadFinite(file, "a bar diameter"));
        bar.SetPosition(ReadPoint(file));
        const int kind = file.ReadInt();
        // Checked as an int before the cast to eight bits, where 256 would turn into 0 and pass as
        // another kind. The test relies on PRELOAD_STRESS being the lowest and PRELOAD_NONE the
        // highest enumerator.
        if (kind < PRELOAD_STRESS || kind > PRELOAD_NONE)
            throw std::runtime_error("a bar preload of kind " + std::to_string(kind));
        const double value = ReadFinite(file, "a bar preload");
        bar.SetPreload(Preload(static_cast<std::uint8_t>(kind), value));
        bar.setGroupId(file.ReadInt());
        bar.SetLabel(file.ReadString());
        bar.SetEpoxyCoated(ReadFlag(file));
        bar.SetHighBondSurface(ReadFlag(file));
        bars.push_back(bar);
    }
    // The bars are handed over together once all have been read.
    concrete.SetBars(std::move(bars));
    concrete.SetReinforcement(ReadReinforcement(file));
    concrete.GeneralRebar() = CRebar::ReadRecord(file);
    concrete.TemplateRebar() = CRebar::ReadRecord(file);
    file.ReadEnd(false, false);
    return concrete;
}

// `layout` is the section's own version, already checked by the caller. It decides which fields
// are present, while each component carries and checks its own version.
CSection SectionFields(const CDataFile& file, int layout)
{
    CSection section;
    ReadRecs(file, section);
    section.SetName(file.ReadString());
    section.SetMemberType(file.ReadInt());
    const int count = ReadCount(file, 10, "components");
    for (int i = 0; i < count; ++i)
        section.AddComponent(CSecComp::ReadRecord(file));
    // A layout 1 record ends after the components. Reading a reference point there would run into
    // the end mark, so the section keeps its default one.
    if (layout >= 2)
    {
        CSecRefPoint refPoint;
        section.SetRefPoint(refPoint.Read(file));
    }
    file.ReadEnd(false, false);
    return section;
}

} // namespace

// ---- CCover ----

CCover::CCover(const CDataFile& file, bool) : CCover()
{
    // Checked before a field is read, so an unknown layout fails with a clear message and not on a
    // misread value.
    ModuleLayout(file, "Cover");
    *this = CoverFields(file);
}

// Reads a cover that lies inside another record, so the version comes out of the stream; the
// constructor takes it from the file's header instead. The other classes here that have both forms
// divide them the same way, with one shared function for the fields.
CCover CCover::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Cover");
    return CoverFields(file);
}

void CCover::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_COVER, kLayout);
    // From here to the end mark, the order has to match CoverFields.
    WriteRecs(file, *this);
    file.WriteDouble(m_top);
    file.WriteDouble(m_bottom);
    file.WriteDouble(m_left);
    file.WriteDouble(m_right);
    file.WriteEnd(false);
}

// ---- CLink, CSmeared ----

CLink::CLink(const CDataFile& file, bool) : CLink()
{
    ModuleLayout(file, "Link");
    *this = LinkFields(file);
}

CLink CLink::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Link");
    return LinkFields(file);
}

void CLink::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_LINK, kLayout);
    WriteRecs(file, *this);
    file.WriteInt(m_material);
    // The sizes go before the two flags, which is why LinkFields has to build its link twice.
    // Changing this order would need a new layout.
    file.WriteInt(static_cast<int>(m_bars.size()));
    for (double bar : m_bars)
        file.WriteDouble(bar);
    WriteFlag(file, m_spiral);
    WriteFlag(file, m_closed);
    file.WriteEnd(false);
}

CSmeared::CSmeared(const CDataFile& file)
{
    ModuleLayout(file, "Smeared reinforcement");
    *this = SmearedFields(file);
}

CSmeared CSmeared::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Smeared reinforcement");
    return SmearedFields(file);
}

void CSmeared::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_SMEARED, kLayout);
    WriteRecs(file, *this);
    file.WriteInt(m_material);
    file.WriteInt(m_rebar);
    file.WriteEnd(false);
}

// ---- CPreStress ----

CPreStress CPreStress::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Prestress");
    // A prestress record has no record numbers, on the reading or the writing side, and starts
    // directly with the action.
    CPreStress preStress;
    preStress.SetAction(file.ReadInt());
    preStress.SetValue(ReadFinite(file, "a prestress value"));
    preStress.SetXi(ReadFinite(file, "a prestress factor"));
    preStress.SetExclude(ReadFlag(file));
    file.ReadEnd(false, false);
    return preStress;
}

void CPreStress::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_PRESTRESS, kLayout);
    // The order action, value, xi, exclude is what ReadRecord expects straight after the version.
    file.WriteInt(m_action);
    file.WriteDouble(m_value);
    file.WriteDouble(m_xi);
    WriteFlag(file, m_exclude);
    file.WriteEnd(false);
}

// ---- CBarGroup, CBarLayout, CRebar ----

CBarGroup::CBarGroup(const CDataFile& file, bool)
{
    ModuleLayout(file, "Bar group");
    *this = GroupFields(file);
}

CBarGroup CBarGroup::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Bar group");
    return GroupFields(file);
}

void CBarGroup::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_BARGROUP, kLayout);
    WriteRecs(file, *this);
    file.WriteInt(m_material);
    file.WriteDouble(m_bar);
    file.WriteInt(m_numBundle);
    file.WriteInt(m_numInBundle);
    file.WriteDouble(m_pitch);
    file.WriteInt(m_definition);
    file.WriteChar(m_code);
    file.WriteDouble(m_cover);
    // No count is written for the reference points; GroupFields reads exactly three, so the size
    // of m_refPts is part of the layout.
    for (const auto& point : m_refPts)
        WritePoint(file, point);
    m_preStress.Write(file);
    file.WriteInt(m_groupId);
    // The count must equal the number of positions in the loop below, or the reader would take
    // coordinates for the end mark or the reverse.
    file.WriteInt(NumBar());
    for (const auto& point : m_coordinates)
        WritePoint(file, point);
    file.WriteEnd(false);
}

CBarLayout::CBarLayout(const CDataFile& file)
{
    ModuleLayout(file, "Bar layout");
    *this = LayoutFields(file);
}

CBarLayout CBarLayout::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Bar layout");
    return LayoutFields(file);
}

void CBarLayout::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_BARLAYOUT, kLayout);
    // Field order as in LayoutFields. The number of bars stands between the bar size and the
    // pitch, so the two doubles are not neighbours.
    WriteRecs(file, *this);
    file.WriteInt(m_grade);
    file.WriteInt(m_definition);
    file.WriteDouble(m_bar);
    file.WriteInt(m_numBar);
    file.WriteDouble(m_pitch);
    file.WriteEnd(false);
}

CRebar CRebar::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Reinforcement");
    // The template flag comes first because the object is constructed with it. There are no record
    // numbers in this record.
    CRebar rebar(ReadFlag(file));
    const int groups = ReadCount(file, 10, "bar groups");
    for (int i = 0; i < groups; ++i)
        rebar.m_groups.push_back(CBarGroup::ReadRecord(file));
    // The layout is optional: a flag says whether a nested record follows. Without one the rebar
    // is left with no layout, and reading goes on at the end mark.
    if (ReadFlag(file))
        rebar.SetLayout(CBarLayout::ReadRecord(file));
    file.ReadEnd(false, false);
    return rebar;
}

void CRebar::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_REBAR, kLayout);
    WriteFlag(file, m_template);
    file.WriteInt(NumGroup());
    for (const CBarGroup& group : m_groups)
        group.Write(file);
    // This flag must be written even without a layout, since the reader always expects it.
    WriteFlag(file, m_layout.has_value());
    if (m_layout)
        m_layout->Write(file);
    file.WriteEnd(false);
}

// ---- CSecCompConc, CSecCompSteel, CSecHole ----

CSecCompConc::CSecCompConc(const CDataFile& file)
{
    ModuleLayout(file, "Concrete part");
    *this = ConcreteFields(file);
}

CSecCompConc CSecCompConc::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Concrete part");
    return ConcreteFields(file);
}

void CSecCompConc::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_SECCOMP_CONC, kLayout);
    // After the record numbers come the bars, each as a plain run of fields without header or end
    // mark. A new bar property would shift all that follows, so it needs a new layout.
    WriteRecs(file, *this);
    file.WriteInt(static_cast<int>(m_bars.size()));
    for (const CBar& bar : m_bars)
    {
        file.WriteInt(bar.Grade());
        file.WriteDouble(bar.Diameter());
        WritePoint(file, bar.Position());
        // Written as an int and checked against the enumerator range on reading, so the numeric
        // values of the preload kinds are part of the file format.
        file.WriteInt(bar.GetPreload().kind);
        file.WriteDouble(bar.GetPreload().value);
        file.WriteInt(bar.groupId());
        file.WriteString(bar.Label());
        WriteFlag(file, bar.IsEpoxyCoated());
        WriteFlag(file, bar.IsHighBondSurface());
    }
    // The reinforcement is inline, while the general and template groups are nested records;
    // ConcreteFields reads them back in this order.
    WriteReinforcement(file, m_reinforcement);
    m_general.Write(file);
    m_template.Write(file);
    file.WriteEnd(false);
}

CSecCompSteel::CSecCompSteel(const CDataFile& file)
{
    ModuleLayout(file, "Steel part");
    *this = SteelFields(file);
}

CSecCompSteel CSecCompSteel::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Steel part");
    return SteelFields(file);
}

void CSecCompSteel::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_SECCOMP_STEEL, kLayout);
    WriteRecs(file, *this);
    file.WriteEnd(false);
}

CSecHole::CSecHole(const CDataFile& file)
{
    ModuleLayout(file, "Hole");
    *this = HoleFields(file);
}

CSecHole CSecHole::ReadRecord(const CDataFile& file)
{
    NestedLayout(file, "Hole");
    return HoleFields(file);
}

void CSecHole::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_SECHOLE, kLayout);
    WriteRecs(file, *this);
    // The description is widened for the file, and HoleFields narrows it again before checking it.
    file.WriteString(to_wstring(m_description));
    file.WriteEnd(false);
}

// ---- CSecGeom, CSecComp, CSection ----

void CSecGeom::WriteGeom(CDataFile& file) const
{
    // The geometry is part of the component's record and has no header or end mark. ReadGeom must
    // follow this order exactly.
    file.WriteString(to_wstring(m_description));
    file.WriteInt(m_shape);
    WritePoint(file, m_offset);
    WritePoint(file, m_userOrigin);
    file.WriteInt(NumPolygon());
    for (const CPolygon& polygon : m_polygons)
    {
        file.WriteInt(polygon.Type());
        file.WriteInt(polygon.NumPoint());
        for (const auto& point : polygon.Points())
            WritePoint(file, point);
    }
    // One list per polygon with one flag per point, or no lists at all. ReadGeom accepts either
    // form and rejects a mixture.
    file.WriteInt(static_cast<int>(m_internal.size()));
    for (const auto& flags : m_internal)
    {
        file.WriteInt(static_cast<int>(flags.size()));
        for (bool flag : flags)
            WriteFlag(file, flag);
    }
}

// Reads into local variables and changes the members only at the very end, so a failed read leaves
// the geometry as it was.
void CSecGeom::ReadGeom(const CDataFile& file)
{
    const std::string description = to_string(file.ReadString());
    const int shape = file.ReadInt();
    const Vec2<double> offset = ReadPoint(file);
    const Vec2<double> userOrigin = ReadPoint(file);
    if (!offset.isValid() || !userOrigin.isValid())
        throw std::runtime_error("a component's offset or user origin is not finite");
    const int count = ReadCount(file, 10, "polygons");
    std::vector<CPolygon> polygons;
    for (int i = 0; i < count; ++i)
    {
        const int type = file.ReadInt();
        // Only the two known types may reach the polygon's constructor.
        if (type != POLY_SOLID && type != POLY_VOID)
            throw std::runtime_error("a polygon of type " + std::to_string(type));
        const int points = ReadCount(file, 2 * CDataFile::kMinDoubleBytes, "polygon points");
        CPolygon polygon(1e-9, type);
        for (int j = 0; j < points; ++j)
        {
            const Vec2<double> point = ReadPoint(file);
            if (!point.isValid())
                throw std::runtime_error("a polygon point is not finite");
            polygon.AddPoint(point);
        }
        polygons.push_back(std::move(polygon));
    }
    const int lists = ReadCount(file, 5, "internal-face lists");
    std::vector<std::vector<bool>> internal;
    for (int i = 0; i < lists; ++i)
    {
        const int flags = ReadCount(file, 5, "internal-face flags");
        std::vector<bool> list;
        for (int j = 0; j < flags; ++j)
            list.push_back(ReadFlag(file));
        internal.push_back(std::move(list));
    }
    CSecGeom geometry;
    try
    {
        // A scratch geometry takes the polygons first, so its checks run without touching this
        // object. Its invalid_argument is passed on as a runtime_error, the type the other checks
        // of this reader throw.
        geometry.SetPolygons(polygons);
    }
    catch (const std::invalid_argument& error)
    {
        throw std::runtime_error(error.what());
    }
    // With no lists stored, the flags stay as SetPolygons left them. Otherwise the numbers must
    // agree exactly: polygons of 4 and 3 points need two lists, of 4 and 3 flags. The comparison
    // is with the polygons as SetPolygons keeps them, since those are the ones the flags will
    // index.
    if (!internal.empty())
    {
        if (internal.size() != geometry.m_polygons.size())
            throw std::runtime_error("internal-face lists do not match the polygons");
        for (size_t i = 0; i < internal.size(); ++i)
            if (internal[i].size() != static_cast<size_t>(geometry.m_polygons[i].NumPoint()))
                throw std::runtime_error("internal-face lists do not match the polygons");
        geometry.m_internal = std::move(internal);
    }
    // From here on nothing is checked any more. The description is kept as text beside the stored
    // polygons; the outline is not built again from it.
    m_polygons = std::move(geometry.m_polygons);
    m_internal = std::move(geometry.m_internal);
    m_description = description;
    m_shape = static_cast<SectionShape>(shape);
    m_offset = offset;
    m_userOrigin = userOrigin;
}

// Expects a newly made component: links and holes are appended to what is there, and an exception
// halfway leaves the fields read so far. Both callers therefore fill a local object and hand it on
// only when complete.
void CSecComp::ReadFields(const CDataFile& file)
{
    ReadRecs(file, *this);
    m_name = file.ReadString();
    m_materialType = file.ReadInt();
    m_grade = file.ReadInt();
    m_memberType = file.ReadInt();
    ReadGeom(file);
    // Each part is read whenever its flag says it is there, even if the material type then
    // discards it; skipping it would leave its record in the way of the cover.
    if (ReadFlag(file))
        m_concrete = CSecCompConc::ReadRecord(file);
    if (ReadFlag(file))
        m_steel = CSecCompSteel::ReadRecord(file);
    // A concrete component always has its concrete part and only it has one; only a steel
    // component keeps a steel part.
    if (m_materialType == MAT_CONCRETE && !m_concrete)
        m_concrete.emplace();
    // Settled only after both parts have been read. A component of type MAT_STEEL whose record
    // also holds a concrete part loses that part here but keeps its steel part.
    if (m_materialType != MAT_CONCRETE)
        m_concrete.reset();
    if (m_materialType != MAT_STEEL)
        m_steel.reset();
    m_cover = CCover::ReadRecord(file);
    m_link = CLink::ReadRecord(file);
    m_smeared = CSmeared::ReadRecord(file);
    m_aggregate = ReadFinite(file, "an aggregate size");
    m_zeta = ReadFinite(file, "a zeta value");
    // Links are plain runs of grade, diameter and path, whereas the holes further down are nested
    // records with their own version.
    const int links = ReadCount(file, 15, "generated links");
    for (int i = 0; i < links; ++i)
    {
        Link link;
        link.grade = file.ReadInt();
        link.diameter = ReadFinite(file, "a link diameter");
        link.path = to_string(file.ReadString());
        m_links.push_back(link);
    }
    const int holes = ReadCount(file, 10, "holes");
    for (int i = 0; i < holes; ++i)
        m_holes.push_back(CSecHole::ReadRecord(file));
    file.ReadEnd(false, false);
}

CSecComp::CSecComp(const CDataFile& file) : CSecComp()
{
    ModuleLayout(file, "Component");
    // ReadFields needs an empty object, and the assignment happens only after the whole record has
    // been read.
    CSecComp read;
    read.ReadFields(file);
    *this = read;
}

CSecComp CSecComp::ReadRecord(const CDataFile& file)
{
    // Consumes the version, so that ReadFields starts at the record numbers just as it does in the
    // constructor.
    NestedLayout(file, "Component");
    CSecComp read;
    read.ReadFields(file);
    return read;
}

void CSecComp::Write(CDataFile& file) const
{
    WriteRecordHeader(file, KEY_SECCOMP, kLayout);
    WriteRecs(file, *this);
    file.WriteString(m_name);
    file.WriteInt(m_materialType);
    file.WriteInt(m_grade);
    file.WriteInt(m_memberType);
    // Puts the geometry fields directly between the member type and the flag of the concrete part.
    WriteGeom(file);
    // The flag tells the reader whether a nested record follows. It reflects the part actually
    // held, not the material type.
    WriteFlag(file, m_concrete.has_value());
    if (m_concrete)
        m_concrete->Write(file);
    WriteFlag(file, m_steel.has_value());
    if (m_steel)
        m_steel->Write(file);
    // Cover, link and smeared reinforcement are always written, so they need no flags.
    m_cover.Write(file);
    m_link.Write(file);
    m_smeared.Write(file);
    file.WriteDouble(m_aggregate);
    file.WriteDouble(m_zeta);
    file.WriteInt(static_cast<int>(m_links.size()));
    for (const Link& link : m_links)
    {
        file.WriteInt(link.grade);
        file.WriteDouble(link.diameter);
        file.WriteString(to_wstring(link.path));
    }
    file.WriteInt(static_cast<int>(m_holes.size()));
    for (const CSecHole& hole : m_holes)
        hole.Write(file);
    file.WriteEnd(false);
}

CSection::CSection(const CDataFile& file)
{
    // Sections have a newer layout than the other records and are still read in layout 1, so the
    // version is checked against kSectionLayout and passed on to SectionFields.
    CheckLayout(file.Version(), kSectionLayout, "Section");
    *this = SectionFields(file, file.Version());
}

// Reads a section whose version is the next integer in the stream. The section is assigned only
// after SectionFields has returned, so a failure leaves it unchanged.
CSection& CSection::Read(const CDataFile& file, bool)
{
    const int layout = file.ReadInt();
    CheckLayout(layout, kSectionLayout, "Section");
    *this = SectionFields(file, layout);
    return *this;
}

void CSection::Write(CDataFile& file, bool) const
{
    // Writing always uses the newest layout: a section read from layout 1 is written as layout 2,
    // with its reference point.
    WriteRecordHeader(file, KEY_SECTION, kSectionLayout);
    WriteRecs(file, *this);
    file.WriteString(Name());
    file.WriteInt(m_memberType);
    file.WriteInt(NumComponent());
    for (const CSecComp& component : m_components)
        component.Write(file);
    // Must stay after the components, because that is where SectionFields looks for it from layout
    // 2 on.
    m_refPoint.Write(file);
    file.WriteEnd(false);
}

} // namespace Kavro::Data
