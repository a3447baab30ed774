/*
 * Builds concrete sections with their bars, steel and FRP plates, and the bar layouts they use,
 * and picks the widest of a set of cracks. Grade names are turned into indices through the
 * document passed to each builder, and no state is kept between calls. A single concrete section
 * is built in a set order: geometry, type and grade, then cover where one is given, then bars, and
 * last the component goes into slot 0 of a section. Bars come ready-made, from listed positions,
 * or from text descriptions that a generator expands. The compound path differs in that it stores
 * the parsed descriptions on the component and generates no bars.
 */
#include "results/SectionHelper.h"

#include "VmData/CBarGroup.h"
#include "VmData/CBarHelper.h"
#include "VmData/CBarInput.h"
#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CCover.h"
#include "VmData/CRebarHelper.h"
#include "VmData/CReinfGen.h"
#include "VmData/CSecCompConc.h"
#include "VmData/Reinforcement.h"
#include "model/CPellixData.h"
#include "model/CPositionRebar.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace Kavro::Data::Pellix9
{

namespace
{
/// Grade index of a name in any of the document's lists; 0 when no grade has it.
int GradeOf(const CPellixData* data, const KavroString<wchar_t>& name)
{
    // The lookup yields a type and an index. Only the index is kept here, so callers set the
    // material type themselves.
    return data->FindMaterial(name, MAT_ANY).second;
}

/// A concrete component of `geometry` (centred on its centroid) graded `concrete`.
CSecComp ConcreteComponent(const CPellixData* data, const KavroString<wchar_t>& geometry,
                           const KavroString<wchar_t>& concrete)
{
    CSecComp component(0, 0);
    component.SetFromDesc(geometry, true, 0.0);
    component.SetMaterialType(MAT_CONCRETE);
    component.SetMaterialGrade(GradeOf(data, concrete));
    return component;
}

/// The reference section: one concrete component with bars of one diameter and grade at
/// `positions`, in their order.
CSection ReferenceSection(const CPellixData* data, const wchar_t* geometry,
                          const KavroString<wchar_t>& concrete, const KavroString<wchar_t>& rebar,
                          double diameter, const std::vector<Vec2<double>>& positions)
{
    // The component is centred on its centroid, so the positions must be measured from there too,
    // in metres.
    CSecComp component = ConcreteComponent(data, geometry, concrete);
    std::vector<CBar> bars;
    for (const Vec2<double>& position : positions)
    {
        CBar bar;
        bar.SetGrade(GradeOf(data, rebar));
        bar.SetDiameter(diameter);
        bar.SetPosition(position);
        bars.push_back(bar);
    }
    component.SetBars(std::move(bars));
    CSection section(KavroString<wchar_t>(L""));
    section.SetComponent(0, component);
    return section;
}

void Append(std::vector<Vec2<double>>& to, const std::vector<Vec2<double>>& from)
{
    // `from` must be a different vector from `to`, because insert may not take a range out of the
    // vector it is growing.
    to.insert(to.end(), from.begin(), from.end());
}

/// The design code of the document as the reinforcement generator takes it (no country).
Design::CConcCode GeneratorCode(const CPellixData* data)
{
    // The local shared pointer keeps the code data alive while its ID is read. The document's code
    // pointer must not be null.
    const std::shared_ptr<Design::CConcCodeData> code = data->CodePointer();
    return Design::CConcCode(code->CodeID(), -1);
}

/// The bars that the valid inputs place on `component`; `preloaded` gives every bar its
/// group's prestress.
std::vector<CBar> PlacedBars(const CPellixData* data, CSecComp& component,
                             std::vector<CBarInput> inputs, const bool* relativeToCentroid,
                             bool preloaded)
{
    Rebar::CReinfGen generator(GeneratorCode(data), 0);
    // A null pointer leaves the generator's own setting for the origin untouched, which is
    // different from passing false.
    if (relativeToCentroid != nullptr)
        generator.setRelativeToCentroid(*relativeToCentroid);
    generator.setBarInput(std::move(inputs));
    // The component is its own root, so that positions measured from the description's origin
    // are measured from this component's.
    generator.SetRootComponent(component);
    // The generator returns groups, while the component takes single bars, so each group is
    // unrolled: a group with NumBar() of 4 adds four bars that differ only in position.
    std::vector<CBar> bars;
    for (const CBarGroup& group : generator.getBars(component))
    {
        // A fresh bar per group keeps one group's settings from carrying over into the next.
        CBar bar;
        bar.SetGrade(group.Material());
        bar.SetDiameter(group.Bar());
        if (preloaded)
            bar.SetPreload(
                Preload(Kavro::Pellix::CPositionRebar::PreloadKind(group.PreStress().Action()),
                        group.PreStress().Value()));
        for (int i = 0; i < group.NumBar(); ++i)
        {
            bar.SetPosition(group.BarCoor(i));
            bars.push_back(bar);
        }
    }
    return bars;
}

// The plate is 100 mm deep and 10 mm wide. The type comes from the caller and the grade index from
// the name alone, so the name has to belong to a grade of that type.
CSecComp Plate(const CPellixData* data, const KavroString<wchar_t>& grade, int type)
{
    CSecComp component(0, 0);
    component.SetFromDesc(std::string("STD R 100 10"), true, 0.0);
    component.SetMaterialType(type);
    component.SetMaterialGrade(GradeOf(data, grade));
    return component;
}
} // namespace

// The radius and the first angle come from `start`, and each further bar is one equal step on.
// With start (0, 0.714), centre (0, 0) and count 24, the first angle is 90 degrees and the step
// 15, so the second bar lies at 105 degrees, about (-0.185, 0.690). The start is checked before
// the count, so an unusable start throws even when no bars are asked for.
std::vector<Vec2<double>> SectionHelper::getBarPositionsFromCircle(Vec2<double> start,
                                                                   Vec2<double> centre, int count)
{
    const Vec2<double> offset = start - centre;
    const double radius = std::hypot(offset.x, offset.y);
    // A start at the centre (or not a number) gives no start angle.
    if (!(radius > 0.0) || !std::isfinite(radius))
        throw std::runtime_error("ArcCos: function value out of range");
    std::vector<Vec2<double>> positions;
    if (count < 1)
        return positions;
    // Both offsets fix the quadrant: a start below the centre is not its mirror image above.
    const double first = std::atan2(offset.y, offset.x);
    // The full turn is divided by `count`, not `count - 1`, so the last bar stops one step short
    // of the first instead of coinciding with it. The count is at least 1 here.
    const double step = 2.0 * std::numbers::pi / count;
    for (int i = 0; i < count; ++i)
    {
        // Each angle is worked out from the first one, so rounding does not add up from bar to
        // bar.
        const double angle = first + i * step;
        positions.push_back(centre + Vec2<double>{std::cos(angle), std::sin(angle)} * radius);
    }
    return positions;
}

std::vector<Vec2<double>> SectionHelper::getBarPositionsFromLine(Vec2<double> start,
                                                                 Vec2<double> end, int count)
{
    std::vector<Vec2<double>> positions;
    // One bar is handled apart because the spacing formula below would divide by zero.
    if (count == 1)
        positions.push_back(start);
    // The fraction runs from 0 to exactly 1: seven bars from -0.15 to 0.15 lie 0.05 apart. Without
    // the cast the integer division would give 0 for every bar but the last.
    for (int i = 0; count > 1 && i < count; ++i)
        positions.push_back(start + (end - start) * (static_cast<double>(i) / (count - 1)));
    return positions;
}

double SectionHelper::getMaxCrackWidth(std::map<int, std::vector<Pellix::CCrack>> cracks,
                                       bool factored)
{
    // Starting from zero means that an empty map, or widths that are negative or not a number,
    // give 0.0.
    double largest = 0.0;
    for (const auto& [key, list] : cracks)
    {
        for (const Pellix::CCrack& crack : list)
        {
            const double width = crack.Width(factored);
            if (width > largest)
                largest = width;
        }
    }
    return largest;
}

CSection SectionHelper::testSection_Rect(CPellixData* data, KavroString<wchar_t> concrete,
                                         KavroString<wchar_t> rebar)
{
    // The section reaches 0.25 m below its centre, so bars at -0.199 have their centres 51 mm
    // above the bottom face, which leaves 41 mm clear below a 20 mm bar.
    const double y = data->concreteCode().CodeId() == 16 ? 0.066 : 0.072;
    return ReferenceSection(data, L"STD R 500 250", concrete, rebar, 0.02,
                            {{-y, -0.199}, {y, -0.199}});
}

CSection SectionHelper::testSection_Rect_Bundles(CPellixData* data, KavroString<wchar_t> concrete,
                                                 KavroString<wchar_t> rebar)
{
    // Each bar of the first and third lines has its partner 0.0325 m further along y.
    std::vector<Vec2<double>> positions;
    // Seven bars over 0.85 m lie about 0.142 m apart. The lines are appended one after another, so
    // the partner of bar i is bar i + 7, and the first 14 bars are those near the bottom face.
    // With 32 mm bars, the offset of 32.5 mm leaves 0.5 mm between partners.
    Append(positions, getBarPositionsFromLine({-0.441, -0.349}, {0.409, -0.349}, 7));
    Append(positions, getBarPositionsFromLine({-0.4085, -0.349}, {0.4415, -0.349}, 7));
    Append(positions, getBarPositionsFromLine({-0.441, 0.349}, {0.409, 0.349}, 7));
    Append(positions, getBarPositionsFromLine({-0.4085, 0.349}, {0.4415, 0.349}, 7));
    return ReferenceSection(data, L"STD R 850 1000", concrete, rebar, 0.032, positions);
}

CSection SectionHelper::testSection_Circ(CPellixData* data, KavroString<wchar_t> concrete,
                                         KavroString<wchar_t> rebar)
{
    // The start lies straight above the centre, so the first bar is the topmost one and the rest
    // follow at 15 degree steps.
    return ReferenceSection(data, L"STD C 1800", concrete, rebar, 0.04,
                            getBarPositionsFromCircle({0.0, 0.714}, {0.0, 0.0}, 24));
}

CSection SectionHelper::testSection_Lshape(CPellixData* data, KavroString<wchar_t> concrete,
                                           KavroString<wchar_t> rebar)
{
    std::vector<Vec2<double>> positions;
    // Positions are relative to the centroid, which lies at (-66.67, 50) mm in the description's
    // coordinates. The bottom edge at -300 mm therefore becomes -0.350 m, and these bars sit 51 mm
    // above it. The underside of the wide part, at 0 mm, becomes -0.050 m, so the second row at
    // 0.001 lies 51 mm above that. A change to the outline moves the centroid and with it all
    // these numbers.
    Append(positions, getBarPositionsFromLine({-0.29233, -0.299}, {0.01567, -0.299}, 4));
    Append(positions, getBarPositionsFromLine({0.06667, 0.001}, {0.41567, 0.001}, 4));
    return ReferenceSection(
        data, L"GEO P M(0.|0.) L(400.|0.) L(400.|300.) L(-400.|300.) L(-400.|-300.) L(0.|-300.)",
        concrete, rebar, 0.02, positions);
}

CSection SectionHelper::testSection_Plus(CPellixData* data, KavroString<wchar_t> concrete,
                                         KavroString<wchar_t> rebar)
{
    std::vector<Vec2<double>> positions;
    // The outline is symmetric about its origin, so the centroid is at (0, 0) and the positions
    // compare directly with the description. The rows lie 50 mm inside the outer edges: seven bars
    // at 50 mm spacing above and below, five at 75 mm on each side.
    Append(positions, getBarPositionsFromLine({-0.15, 0.35}, {0.15, 0.35}, 7));
    Append(positions, getBarPositionsFromLine({-0.15, -0.35}, {0.15, -0.35}, 7));
    Append(positions, getBarPositionsFromLine({-0.35, 0.15}, {-0.35, -0.15}, 5));
    Append(positions, getBarPositionsFromLine({0.35, 0.15}, {0.35, -0.15}, 5));
    // The second M starts the hole, 200 mm square, which runs in the opposite direction to the
    // outline.
    return ReferenceSection(data,
                            L"GEO P M(-200.|400.) L(200.|400.) L(200.|200.) L(400.|200.) "
                            L"L(400.|-200.) L(200.|-200.) L(200.|-400.) L(-200.|-400.) "
                            L"L(-200.|-200.) L(-400.|-200.) L(-400.|200.) L(-200.|200.) "
                            L"M(100.|100.) L(-100.|100.) L(-100.|-100.) L(100.|-100.)",
                            concrete, rebar, 0.02, positions);
}

CSecComp SectionHelper::testComponent_Steel(CPellixData* data, KavroString<wchar_t> grade)
{
    return Plate(data, grade, MAT_STEEL);
}

CSecComp SectionHelper::testComponent_FRP(CPellixData* data, KavroString<wchar_t> grade)
{
    return Plate(data, grade, MAT_FRP);
}

CSection SectionHelper::testSection(CPellixData* data, KavroString<wchar_t> concrete,
                                    KavroString<wchar_t> geometry,
                                    const std::vector<KavroString<wchar_t>>& bars, double cover,
                                    bool relativeToCentroid)
{
    CSecComp component = ConcreteComponent(data, geometry, concrete);
    // The geometry, grade and cover are all in place before the component is handed to the
    // generator.
    component.SetCover(CCover(cover));
    std::vector<CBarInput> inputs;
    for (const KavroString<wchar_t>& description : bars)
    {
        CBarInput input(description, data->GetRebarHelper(), data->GetBarHelper(), 0.0);
        // An invalid description is dropped without an error, so a caller who needs every bar has
        // to check the number of bars in the result.
        if (input.IsDescriptionValid())
            inputs.push_back(std::move(input));
    }
    // The address of the parameter is enough, as it is only read during this call. These bars get
    // no preload.
    component.SetBars(PlacedBars(data, component, std::move(inputs), &relativeToCentroid, false));
    CSection section(KavroString<wchar_t>(L""));
    section.SetComponent(0, component);
    return section;
}

// The bars are taken as they are, with no shift, so their positions must already be measured from
// the centroid. The result of getRebar fits here.
CSection SectionHelper::testSection(CPellixData* data, KavroString<wchar_t> concrete,
                                    KavroString<wchar_t> geometry, std::vector<CBar> bars)
{
    CSecComp component = ConcreteComponent(data, geometry, concrete);
    component.SetBars(std::move(bars));
    CSection section(KavroString<wchar_t>(L""));
    section.SetComponent(0, component);
    return section;
}

CSection SectionHelper::testSection(
    CPellixData* data, KavroString<wchar_t> concrete, KavroString<wchar_t> geometry,
    const std::vector<std::pair<KavroString<wchar_t>, CPreStress>>& bars, double cover)
{
    CSecComp component = ConcreteComponent(data, geometry, concrete);
    component.SetCover(CCover(cover));
    std::vector<CBarInput> inputs;
    for (const auto& [description, preStress] : bars)
    {
        CBarInput input(description, data->GetRebarHelper(), data->GetBarHelper(), 0.0);
        // The prestress has to be set before the input is moved into the list. It then passes
        // through the generator to the bar groups, from which PlacedBars reads it back as preload.
        input.SetPreStress(preStress);
        if (input.IsDescriptionValid())
            inputs.push_back(std::move(input));
    }
    // No origin is passed, so the generator's own setting decides where coordinates are measured
    // from.
    component.SetBars(PlacedBars(data, component, std::move(inputs), nullptr, true));
    CSection section(KavroString<wchar_t>(L""));
    section.SetComponent(0, component);
    return section;
}

// The bars keep the order of the positions, so index i in the result belongs to position i.
std::vector<CBar> SectionHelper::getRebar(CPellixData* data, std::vector<Vec2<double>> positions,
                                          double diameter, KavroString<wchar_t> grade)
{
    std::vector<CBar> bars;
    for (const Vec2<double>& position : positions)
    {
        CBar bar;
        bar.SetGrade(GradeOf(data, grade));
        bar.SetDiameter(diameter);
        bar.SetPosition(position);
        bars.push_back(bar);
    }
    return bars;
}

CSection SectionHelper::CompoundSection(CPellixData* data, std::vector<ComponentData> components)
{
    CSection section(KavroString<wchar_t>(L""));
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        const ComponentData& entry = components[i];
        CSecComp component(0, 0);
        // Here the type matters as well as the index, because the name alone decides whether the
        // element is treated as concrete.
        const auto [type, index] = data->FindMaterial(entry.material, MAT_ANY);
        component.SetMaterialGrade(index);
        component.SetFromDesc(entry.geometry, true, 0.0);
        if (type == MAT_CONCRETE)
        {
            // The concrete data goes in first, because SetReinforcement writes into what
            // component.Concrete() returns.
            component.SetConcrete(CSecCompConc(false));
            component.SetCover(CCover(entry.cover));
            SetReinforcement(component, entry, data);
        }
        else
        {
            // For other materials the element's bars and cover are ignored.
            component.SetMaterialType(type);
        }
        // The slot number is the element's place in the list, so the order given by the caller is
        // kept. An empty list sets no component.
        section.SetComponent(static_cast<int>(i), component);
    }
    return section;
}

// Parses the descriptions against bar sizes and rebar grades loaded from the document's design
// code into local helpers, not against the document's own helpers as testSection does. Here `data`
// is the element and `document` the source of the code. The component must already hold its
// concrete data.
void SectionHelper::SetReinforcement(CSecComp& component, const ComponentData& data,
                                     CPellixData* document)
{
    const std::shared_ptr<Design::CConcCodeData> code = document->CodePointer();
    Util::CBarHelper barHelper;
    barHelper.SetBarSizes(*code);
    Util::CRebarHelper rebarHelper;
    rebarHelper.SetRebarGrades(*code, true, true);

    std::vector<CBarInput> inputs;
    for (const KavroString<wchar_t>& description : data.bars)
    {
        CBarInput input(description, rebarHelper, barHelper, 1.0);
        if (input.IsDescriptionValid())
            inputs.push_back(std::move(input));
    }
    // The template is filled completely before it is assigned. It carries the same cover that
    // CompoundSection has set on the component, so the two must be changed together.
    Reinforcement reinforcement;
    reinforcement.SetKind(1);
    reinforcement.SetCover(data.cover);
    reinforcement.SetBarInputs(std::move(inputs));
    component.Concrete().SetReinforcement(reinforcement);
}

} // namespace Kavro::Data::Pellix9
