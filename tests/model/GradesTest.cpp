/*
 * Builds a document for a design code, changes its material grades through the calls and JSON
 * messages a page or project file would use, and checks the grade lists and the references to
 * them. Grades live in one list per material, the code's own first and user grades after them, and
 * sections refer to them by list position. Hence the recurring checks of list sizes, positions and
 * component grades. Editing a code's grade appends a user grade and records a replacement, which a
 * separate call then applies to the sections. Refusals are checked together with the state they
 * must leave unchanged.
 */
#include "model/CPellixData.h"

#include "ModelTestSupport.h"
#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/PellixExceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwctype>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Kavro::cstr;
using Kavro::KavroString;
using Kavro::MatType;
using Kavro::to_string;
using Kavro::Data::BarLayer;
using Kavro::Data::CBar;
using Kavro::Data::CBarInput;
using Kavro::Data::CPellixData;
using Kavro::Data::CSecComp;
using Kavro::Data::CSecCompConc;
using Kavro::Data::CTableD;
using Kavro::Data::CUnit;
using Kavro::Data::Link;
using Kavro::Data::Reinforcement;
using Kavro::Data::Design::CConcCodeData;
using Kavro::Data::Design::CMat;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatFrp;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CMatSteel;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::ModelTest::CodeData;
using Kavro::ModelTest::Definition;
using Kavro::ModelTest::KnmUnits;

CPellixData Document(const wchar_t* code)
{
    return CPellixData(code, KnmUnits());
}

// {"material", "iGrade", "definition"} as the page's grade editor sends it.
rapidjson::Document ByIndex(const char* material, int index, const rapidjson::Value& definition)
{
    // The material text is referenced, not copied, so callers must pass a literal or a string that
    // outlives the message. The definition is deep-copied into the message's own allocator, so one
    // definition can be sent several times and changed or dropped afterwards.
    rapidjson::Document message(rapidjson::kObjectType);
    auto& a = message.GetAllocator();
    message.AddMember("material", rapidjson::StringRef(material), a);
    message.AddMember("iGrade", index, a);
    rapidjson::Value copy;
    copy.CopyFrom(definition, a);
    message.AddMember("definition", copy, a);
    return message;
}

void SetNumber(rapidjson::Document& json, const char* key, double value)
{
    // AddMember does not look for an existing key and would leave two members of one name, so a
    // present member is overwritten instead. A new key is stored by reference and must therefore
    // outlive the document; the callers pass literals.
    if (json.HasMember(key))
        json[key].SetDouble(value);
    else
        json.AddMember(rapidjson::StringRef(key), value, json.GetAllocator());
}

// Accepts the base name, " modified-" and exactly five digits. For "C30/37" the prefix has 6 + 10
// = 16 characters, so "C30/37 modified-58271" with its 21 passes.
bool HasModifiedForm(const std::wstring& name, const std::wstring& base)
{
    const std::wstring prefix = base + L" modified-";
    // The length is tested first, so the later index at the end of the prefix is inside the string
    // and the loop below sees exactly the five suffix characters.
    if (name.size() != prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
    {
        if (!std::iswdigit(name[i]))
            return false;
    }
    // The suffix is drawn from 10000 to 99999, so a leading zero cannot come from the generator
    // even though it is a digit.
    return name[prefix.size()] != L'0';
}

CSecComp ConcreteComponent(int grade)
{
    CSecComp component(Kavro::MAT_CONCRETE);
    component.SetMaterialGrade(grade);
    return component;
}

BarLayer Layer(int grade)
{
    BarLayer layer;
    layer.grade = grade;
    return layer;
}

// A concrete component that refers to reinforcement grades through bars, generated links and
// bar-input layers.
CSecComp ReinforcedComponent(const std::vector<int>& grades)
{
    // The same grade list fills the bars, the layers and the links in the same order, so entry k
    // of each refers to grades[k]. Tests can then compare all three with one expected list after
    // indices have moved.
    CSecComp component = ConcreteComponent(0);
    CSecCompConc concrete;
    std::vector<CBar> bars;
    std::vector<BarLayer> layers;
    std::vector<Link> links;
    for (const int grade : grades)
    {
        CBar bar;
        bar.SetGrade(grade);
        bars.push_back(bar);
        layers.push_back(Layer(grade));
        links.push_back({grade, 0.01, "M 0 0"});
    }
    concrete.SetBars(bars);
    CBarInput input;
    input.SetLayers(layers);
    concrete.GetReinforcement().AddBarInput(input);
    component.SetConcrete(concrete);
    component.SetLinks(links);
    return component;
}

PellixSection SectionOf(const std::vector<CSecComp>& components)
{
    PellixSection section;
    for (const CSecComp& component : components)
        section.m_section.AddComponent(component);
    return section;
}

// Takes the grade by value, so a grade passed straight from a document's list keeps its name
// there. The copy also exists before the result is appended, so growth of that list cannot disturb
// it.
template <class Grade> Grade Renamed(Grade grade, const wchar_t* name)
{
    grade.SetName(name);
    return grade;
}

// Standard grades --------------------------------------------------------------------------------

// The property that every open relies on: a standard grade written to the file and read back by
// name stays exactly the code's grade and nothing is added.
TEST(Grades, EveryStandardGradeStaysStandardThroughItsJsonByName)
{
    int count = 0;
    // The call writes the number of codes into count, so it has to run before the loop reads
    // count.
    const int* codes = Kavro::Data::Design::CConcCode::OfferedCodes(count);
    for (int c = 0; c < count; ++c)
    {
        CPellixData doc(Kavro::Data::Design::CConcCode::String(codes[c]), KnmUnits());
        SCOPED_TRACE(to_string(doc.concreteCode().String()));
        const auto code = CodeData(doc);
        const auto& m = *doc.getMaterials();
        // Sizes are taken before the round trip because m refers to the live lists: a grade
        // wrongly judged to be non-standard would be appended there and show up as a difference
        // below.
        const std::size_t sizes[] = {m.concrete.size(), m.reinforcement.size(), m.steel.size(),
                                     m.frp.size()};
        // Position i in the document's list must be position i in the code's list, which is why
        // the standard grade is fetched by the same index. The lambda is generic because the four
        // lists hold different grade types.
        const auto roundTrip = [&](const auto& list, const auto& standard)
        {
            for (std::size_t i = 0; i < list.size(); ++i)
            {
                SCOPED_TRACE(to_string(list[i].Name()));
                const rapidjson::Document json = Definition(list[i], *code);
                // With true the grade is looked up by the name in the definition, as on opening a
                // file; the edits by index elsewhere pass false and wrap the definition in a
                // message.
                doc.SetGrade(json, true);
                EXPECT_TRUE(CPellixData::IsBasicPropertyEqual(list[i], standard(i)));
                EXPECT_TRUE(doc.IsGradeStandard(list[i]));
            }
        };
        roundTrip(m.concrete, [&](std::size_t i) { return code->ConcGrade(static_cast<int>(i)); });
        roundTrip(m.reinforcement,
                  [&](std::size_t i) { return code->RebarGrade(static_cast<int>(i)); });
        roundTrip(m.steel, [&](std::size_t i) { return code->SteelGrade(static_cast<int>(i)); });
        roundTrip(m.frp, [&](std::size_t i) { return code->FrpGrade(static_cast<int>(i)); });
        EXPECT_EQ(m.concrete.size(), sizes[0]);
        EXPECT_EQ(m.reinforcement.size(), sizes[1]);
        EXPECT_EQ(m.steel.size(), sizes[2]);
        EXPECT_EQ(m.frp.size(), sizes[3]);
        EXPECT_FALSE(doc.IsMigrationOfGradesRequired());
        EXPECT_EQ(doc.TotalNonStandardGrades(), 0);
        EXPECT_TRUE(doc.UsedOrNonStandardReinforcementGrades().empty());
        EXPECT_TRUE(doc.UsedOrNonStandardSteelGrades().empty());
        EXPECT_TRUE(doc.UsedOrNonStandardFrpGrades().empty());
    }
}

TEST(Grades, BasicPropertiesCompareWithinTheRelativeTolerance)
{
    // Tolerance max(1e-6, (|x| + |y|) * 0.01 / 200): 0.003 around 30.
    const struct
    {
        // Around 30 the tolerance is 60 x 0.01 / 200 = 0.003, so a difference of 0.0015 passes and
        // 0.004 does not. Near 0 the floor of 1e-6 decides: 5e-7 passes, 2e-6 does not. The
        // negative pair passes only if magnitudes are summed; with signed values the floor would
        // apply and refuse it.
        double a, b;
        bool equal;
    } cases[] = {{30.0, 30.0015, true},
                 {30.0, 30.004, false},
                 {0.0, 5e-7, true},
                 {0.0, 2e-6, false},
                 {-30.0, -30.0015, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        CMat a;
        CMat b;
        a.SetF(c.a);
        b.SetF(c.b);
        EXPECT_EQ(CPellixData::IsBasicPropertyEqual(a, b), c.equal);
        // The second half makes the strengths equal and moves the difference to Nu, so the result
        // now depends on that property alone and shows that it is compared with the same
        // tolerance.
        b.SetF(c.a);
        b.SetNu(c.b);
        a.SetNu(c.a);
        EXPECT_EQ(CPellixData::IsBasicPropertyEqual(a, b), c.equal);
    }
}

TEST(Grades, FindMaterialSearchesConcreteFirstAndIsCaseSensitive)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    // The steel grade is added before the concrete one, so finding concrete below shows the order
    // of the search and not the order of adding. The add calls return the new list size, hence the
    // minus 1 to get the position.
    const int steelIndex = doc.AddSteelGrade(Renamed(m.steel[0], L"Shared")) - 1;
    const int concreteIndex = doc.AddConcreteGrade(Renamed(m.concrete[0], L"Shared")) - 1;

    EXPECT_EQ(doc.FindMaterial(L"Shared", Kavro::MAT_ANY),
              std::make_pair(Kavro::MAT_CONCRETE, concreteIndex));
    EXPECT_EQ(doc.FindMaterial(L"Shared", Kavro::MAT_STEEL),
              std::make_pair(Kavro::MAT_STEEL, steelIndex));
    // A miss is reported as MAT_NOTFOUND with index 0. Since 0 is also a valid position, callers
    // have to test the type and not the index.
    EXPECT_EQ(doc.FindMaterial(L"shared", Kavro::MAT_ANY), std::make_pair(Kavro::MAT_NOTFOUND, 0));
    EXPECT_EQ(doc.FindMaterial(L"Shared", static_cast<MatType>(3)),
              std::make_pair(Kavro::MAT_NOTFOUND, 0));
    EXPECT_EQ(doc.FindMaterial(L"B500B", Kavro::MAT_ANY),
              std::make_pair(Kavro::MAT_REINFORCEMENT, 1));
    EXPECT_EQ(doc.FindMaterial(L"B500B", Kavro::MAT_CONCRETE),
              std::make_pair(Kavro::MAT_NOTFOUND, 0));

    CMatSteel out;
    // This lookup copies the grade into out and returns its position, and its miss is -1, unlike
    // the pair that FindMaterial returns. A material type without a list behaves as an empty list:
    // no match and a count of 0.
    EXPECT_EQ(doc.Grade(Kavro::MAT_STEEL, L"Shared", out), steelIndex);
    EXPECT_EQ(out.Name(), L"Shared");
    EXPECT_EQ(doc.Grade(static_cast<MatType>(3), L"Shared", out), -1);
    EXPECT_EQ(doc.NumGrade(static_cast<MatType>(3)), 0);
}

TEST(Grades, AddGradeKeepsStandardGradesOutAndReplacesByNameOnRequest)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const int n = static_cast<int>(m.concrete.size());

    CMatConc standard = m.concrete[3];
    // AddGrade returns the size of the list after the call. An unchanged standard grade is not
    // appended, so the size stays n and a caller must not take n - 1 as the position of what it
    // passed.
    EXPECT_EQ(doc.AddGrade(standard, false), n);

    CMatConc user = Renamed(m.concrete[3], L"Mine");
    EXPECT_EQ(doc.AddGrade(user, false), n + 1);
    user.SetFc(41e6);
    // With true, the grade named "Mine" is replaced where it stands, so the size stays n + 1 and
    // references to position n remain right. With false the same name is appended a second time,
    // giving n + 2.
    EXPECT_EQ(doc.AddGrade(user, true), n + 1);
    EXPECT_EQ(m.concrete[static_cast<std::size_t>(n)].Fc(), 41e6);
    EXPECT_EQ(doc.AddGrade(user, false), n + 2);

    // Reset puts the code's definition back at a standard position only.
    m.concrete[2].SetE(1.0);
    // Position 2 belongs to the code, so its spoilt modulus is restored. Position n is the first
    // user grade, for which the code has no definition, so the same call leaves its 41 MPa as it
    // is.
    doc.ResetGrade(Kavro::MAT_CONCRETE, 2);
    EXPECT_TRUE(doc.IsGradeStandard(m.concrete[2]));
    doc.ResetGrade(Kavro::MAT_CONCRETE, n);
    EXPECT_EQ(m.concrete[static_cast<std::size_t>(n)].Fc(), 41e6);
}

TEST(Grades, ExplicitReinforcementCurvesMustBeMirrored)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto table = [](const std::vector<std::pair<double, double>>& points)
    {
        // Points are added in rising order of strain, so the tension table runs from -0.02 to 0
        // and the compression table from 0 to 0.02. Mirrored means that both strain and stress
        // change sign and the order of points is reversed.
        CTableD t(13, 7);
        for (const auto& [x, y] : points)
            t.Add(x, y);
        return t;
    };
    const CTableD tension = table({{-0.02, -540e6}, {-0.0025, -500e6}, {0.0, 0.0}});
    const CTableD mirrored = table({{0.0, 0.0}, {0.0025, 500e6}, {0.02, 540e6}});
    const CTableD longer = table({{0.0, 0.0}, {0.0025, 500e6}, {0.01, 520e6}, {0.02, 540e6}});
    // The next double above 540e6 is about 1.2e-7 Pa away. Refusing it shows that the mirror
    // comparison is exact, without the relative tolerance used for basic properties.
    const CTableD lastDecimal =
        table({{0.0, 0.0}, {0.0025, 500e6}, {0.02, std::nextafter(540e6, 1e12)}});

    const struct
    {
        const char* what;
        CTableD compression;
        bool accepted;
    } cases[] = {{"mirrored", mirrored, true},
                 {"one point more", longer, false},
                 {"last decimal", lastDecimal, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMatRebar grade = Renamed(m.reinforcement[1], L"Table bar");
        grade.SetModel(Kavro::Data::LOADSTATE_ULS, Kavro::Data::LOADSIGN_BOTH,
                       Kavro::Data::MATMODEL_EXPLICIT);
        grade.SetTable(Kavro::Data::LOADSTATE_ULS, Kavro::Data::LOADSIGN_TENSION, tension);
        grade.SetTable(Kavro::Data::LOADSTATE_ULS, Kavro::Data::LOADSIGN_COMPRESSION,
                       c.compression);
        EXPECT_EQ(CPellixData::AreExplicitCurvesSupported(grade), c.accepted);
        // The size is read before the attempt so that the refused cases can show that the
        // exception comes before anything is appended.
        const std::size_t before = m.reinforcement.size();
        if (c.accepted)
        {
            EXPECT_EQ(doc.AddGrade(grade, false), static_cast<int>(before) + 1);
            continue;
        }
        try
        {
            doc.AddGrade(grade, false);
            ADD_FAILURE() << "not refused";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(),
                         "Reinforcement grade Table bar is not compatible with the current version "
                         "because its explicit curve exhibits different behaviour in tension and "
                         "compression");
        }
        EXPECT_EQ(m.reinforcement.size(), before);
    }
}

TEST(Grades, AppendedReinforcementLosesALabelAnotherGradeHas)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    CMatRebar copy = Renamed(m.reinforcement[1], L"Other bar");
    // The copy must carry a label to begin with, otherwise the empty label found after adding it
    // would prove nothing.
    ASSERT_FALSE(copy.Label().empty());
    doc.AddGrade(copy, false);
    EXPECT_TRUE(m.reinforcement.back().Label().empty());
    // Returns the position of the reinforcement grade holding the label, here still the standard
    // grade at 1, and -1 when none holds it. Labels have to be unique because bars may name their
    // grade by label as well as by name.
    EXPECT_EQ(doc.GradeLabelUsedIn(m.reinforcement[1].Label()), 1);
    EXPECT_EQ(doc.GradeLabelUsedIn(L"no such label"), -1);
}

// Deletion ---------------------------------------------------------------------------------------

std::string DeletionMessage(CPellixData& doc, const std::string& name)
{
    // Turns the outcome into text so that refusals and success compare alike. Only the grade
    // exception is caught; another exception type would leave the helper and fail the test.
    try
    {
        doc.DeleteGradeFromMaterials(name);
    }
    catch (const Kavro::Data::Pellix::MaterialGradeException& e)
    {
        return e.what();
    }
    return "deleted";
}

TEST(Grades, DeletionIsRefusedForMissingUsedAndStandardGrades)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const int linkOnly = doc.AddReinforcementGrade(Renamed(m.reinforcement[1], L"Link bar")) - 1;
    const int used = doc.AddConcreteGrade(Renamed(m.concrete[4], L"Used C")) - 1;
    doc.AddConcreteGrade(Renamed(m.concrete[4], L"Free C"));

    // This component refers to "Link bar" through a link alone, with no bar or component grade
    // pointing at it. The refusal therefore depends on the use check looking at links too.
    CSecComp linked = ConcreteComponent(0);
    linked.SetLinks({{linkOnly, 0.01, "M 0 0"}});
    doc.Sections().push_back(SectionOf({ConcreteComponent(0)}));
    doc.Sections().push_back(SectionOf({ConcreteComponent(1), linked}));
    doc.Sections().push_back(SectionOf({ConcreteComponent(used)}));
    const auto before = m.concrete.size();

    // Messages count sections from 1. "C12/15" is standard and also used by sections 1 and 2: the
    // answer names the first use, so use is reported ahead of being standard. "C50/60" is unused
    // here and gets the standard-grade reason.
    EXPECT_EQ(DeletionMessage(doc, "Nothing"), "Nothing does not exist in the materials list");
    EXPECT_EQ(DeletionMessage(doc, "Link bar"),
              "Cannot delete the material because Link bar is used in the section 2");
    EXPECT_EQ(DeletionMessage(doc, "Used C"),
              "Cannot delete the material because Used C is used in the section 3");
    EXPECT_EQ(DeletionMessage(doc, "C12/15"),
              "Cannot delete the material because C12/15 is used in the section 1");
    EXPECT_EQ(DeletionMessage(doc, "C50/60"), "Cannot delete a standard grade");
    EXPECT_EQ(m.concrete.size(), before);

    // "Free C" is the last grade in the list, so removing it moves no other position and the
    // sections need no adjustment afterwards.
    EXPECT_EQ(DeletionMessage(doc, "Free C"), "deleted");
    EXPECT_EQ(m.concrete.size(), before - 1);
    EXPECT_EQ(m.concrete.back().Name(), L"Used C");
}

TEST(Grades, DeletionShiftsEveryLaterReferenceDownByOne)
{
    // BS 8110 has three standard reinforcement grades; user grades take 3, 4 and 5.
    CPellixData doc = Document(L"BS8110_97");
    auto& m = *doc.getMaterials();
    ASSERT_EQ(m.reinforcement.size(), 3u);
    for (const wchar_t* name : {L"U3", L"U4", L"U5"})
        doc.AddReinforcementGrade(Renamed(m.reinforcement[1], name));

    // Position 3 will be deleted. Grades 5 and 4 lie above it and must become 4 and 3, while 2
    // lies below and must stay, so {5, 2, 4} turns into {4, 2, 3}.
    CSecComp bars = ReinforcedComponent({5, 2, 4});
    CSecComp rebarComponent(Kavro::MAT_REINFORCEMENT);
    rebarComponent.SetMaterialGrade(5);
    CSecComp concrete5 = ConcreteComponent(5); // concrete grade 5: another list, not shifted
    doc.Sections().push_back(SectionOf({bars, rebarComponent, concrete5}));

    // The position has to be looked up before the deletion, since the name is gone afterwards.
    // Deleting changes the list only; AdjustGradeIndices then takes the removed type and position
    // and shifts the references. Without the second call, sections would point one grade too far.
    const auto found = doc.FindMaterial(L"U3", Kavro::MAT_ANY);
    ASSERT_EQ(found, std::make_pair(Kavro::MAT_REINFORCEMENT, 3));
    doc.DeleteGradeFromMaterials("U3");
    doc.AdjustGradeIndices(found);

    ASSERT_EQ(m.reinforcement.size(), 5u);
    EXPECT_EQ(m.reinforcement[3].Name(), L"U4");
    const auto& components = doc.Sections()[0].m_section.Components();
    const std::vector<int> expected{4, 2, 3};
    std::vector<int> barGrades, linkGrades, layerGrades;
    for (const CBar& bar : components[0].Concrete().Bars())
        barGrades.push_back(bar.Grade());
    for (const Link& link : components[0].Links())
        linkGrades.push_back(link.grade);
    for (const BarLayer& layer :
         components[0].Concrete().GetReinforcement().BarInputs()[0].Layers())
        layerGrades.push_back(layer.grade);
    EXPECT_EQ(barGrades, expected);
    EXPECT_EQ(linkGrades, expected);
    EXPECT_EQ(layerGrades, expected);
    // A reinforcement component holds its grade directly and is shifted from 5 to 4. The concrete
    // component also held 5, but its index counts in the concrete list and stays.
    EXPECT_EQ(components[1].MaterialGrade(), 4);
    EXPECT_EQ(components[2].MaterialGrade(), 5);
}

// Editing from JSON ------------------------------------------------------------------------------

TEST(GradeEdit, ChangedStrengthOfAStandardGradeBecomesAModifiedUserGrade)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    // The number of the code's grades is also the position of the first user grade, so n is where
    // the modified grade is expected and what the component must refer to after migration.
    const int n = code->NumConcGrades();
    const int c30 = doc.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second;

    rapidjson::Document definition = Definition(m.concrete[static_cast<std::size_t>(c30)], *code);
    SetNumber(definition, "fc", 33e6);
    doc.SetGrade(ByIndex("concrete", c30, definition), false);

    ASSERT_EQ(static_cast<int>(m.concrete.size()), n + 1);
    EXPECT_TRUE(CPellixData::IsBasicPropertyEqual(m.concrete[static_cast<std::size_t>(c30)],
                                                  code->ConcGrade(c30)));
    // This reference points into the list, so it may be used only until another grade is appended.
    // Nothing below appends one.
    const CMatConc& modified = m.concrete.back();
    EXPECT_TRUE(HasModifiedForm(modified.Name(), L"C30/37")) << to_string(modified.Name());
    EXPECT_EQ(modified.Fc(), 33e6);
    // The code derives the modulus from the new strength.
    EXPECT_DOUBLE_EQ(modified.E(), code->ConcE(33e6, modified.Rho()));
    EXPECT_TRUE(doc.IsMigrationOfGradesRequired());
    EXPECT_EQ(doc.TotalNonStandardConcreteGrades(), 1);

    // The recorded replacement [2][c30] = n moves the component.
    doc.Sections().push_back(SectionOf({ConcreteComponent(c30), ConcreteComponent(0)}));
    // Applies the recorded replacements to the sections and then clears them, as the last check
    // shows. The first component moves from C30/37 to n; the second uses grade 0, which has no
    // replacement, and is left alone.
    doc.SetUserDefinedGradesToSections();
    EXPECT_EQ(doc.Sections()[0].m_section.Component(0).MaterialGrade(), n);
    EXPECT_EQ(doc.Sections()[0].m_section.Component(1).MaterialGrade(), 0);
    EXPECT_FALSE(doc.IsMigrationOfGradesRequired());
}

TEST(GradeEdit, UserGradeWithAStandardNameIsEditedInPlace)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    // AddConcreteGrade appends even a copy equal to a standard grade, which AddGrade would keep
    // out. The copy thus has a standard name at a user position, and the test shows that the
    // position, not the name, decides whether an edit is made in place.
    const int user = doc.AddConcreteGrade(m.concrete[4]) - 1;
    ASSERT_GE(user, code->NumConcGrades());

    rapidjson::Document definition = Definition(m.concrete[4], *code);
    SetNumber(definition, "fc", 33e6);
    doc.SetGrade(ByIndex("concrete", user, definition), false);

    EXPECT_EQ(static_cast<int>(m.concrete.size()), user + 1);
    EXPECT_EQ(m.concrete.back().Name(), m.concrete[4].Name());
    EXPECT_EQ(m.concrete.back().Fc(), 33e6);
    EXPECT_FALSE(doc.IsMigrationOfGradesRequired());
}

TEST(GradeEdit, UnchangedEditOfAStandardGradeKeepsTheCodesDefinition)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    const std::size_t sizes[] = {m.concrete.size(), m.reinforcement.size()};
    doc.SetGrade(ByIndex("concrete", 4, Definition(m.concrete[4], *code)), false);
    // The reinforcement list is addressed here as "rebar" and in other tests as "reinforcement";
    // edit messages accept both names.
    doc.SetGrade(ByIndex("rebar", 1, Definition(m.reinforcement[1], *code)), false);
    EXPECT_TRUE(CPellixData::IsBasicPropertyEqual(m.concrete[4], code->ConcGrade(4)));
    EXPECT_TRUE(CPellixData::IsBasicPropertyEqual(m.reinforcement[1], code->RebarGrade(1)));
    EXPECT_EQ(m.concrete.size(), sizes[0]);
    EXPECT_EQ(m.reinforcement.size(), sizes[1]);
    EXPECT_FALSE(doc.IsMigrationOfGradesRequired());
}

/// A project of EC2 (UK annex) whose user bar grade "U300" (B500B at 300 MPa) takes the label
/// "H" of B500B, which the file lists as every save whose bars use it does.
CPellixData ProjectWhereAUserGradeTakesTheLabelH()
{
    const CPellixData blank = Document(L"EC2_GB_04");
    const int b500b = blank.FindMaterial(L"B500B", Kavro::MAT_REINFORCEMENT).second;
    rapidjson::Document b500;
    // The grade is assigned through the Value base because toJson returns a value and not a
    // document. It is built with b500's own allocator, so the memory it uses lives as long as
    // b500.
    static_cast<rapidjson::Value&>(b500) =
        blank.ReinforcementMaterial(b500b).toJson(b500.GetAllocator());
    rapidjson::Document user;
    // A deep copy into its own allocator, so the changes below leave the B500B entry as it was
    // saved. The label is not touched, which is how both entries come to carry "H".
    user.CopyFrom(b500, user.GetAllocator());
    user["name"].SetString("U300");
    SetNumber(user, "fy", 300e6);
    SetNumber(user, "fu", 315e6);
    // These members were worked out for B500B's strength and would contradict the 300 MPa grade,
    // so they are left out of the file's entry rather than given stale values.
    user.RemoveMember("hardeningModulus");
    user.RemoveMember("curves");
    rapidjson::Document file = Kavro::ModelTest::Parse(
        R"({"codes": {"concrete": "EC2_GB_04"}, "materials": {"reinforcement": [)" +
        Kavro::ModelTest::Text(b500) + ", " + Kavro::ModelTest::Text(user) + "]}}");
    return CPellixData(file);
}

// One label, one grade: while the file's grade holds "H", B500B holds no label and stays the
// code's grade through edits that leave it without one; once "H" is free again, by a new label
// or by deleting the grade that held it, B500B holds it again.
TEST(GradeEdit, ACodeGradesLabelIsHeldByTheFilesGradeThatTakesItAndComesBackWhenFreed)
{
    // Looks at three moments: the state after opening, two edits of B500B while "H" is held
    // elsewhere, and the release of "H". The empty label must not count as a change, or opening
    // and saving an untouched B500B would turn it into a user grade.
    CPellixData doc = ProjectWhereAUserGradeTakesTheLabelH();
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    const int b500b = doc.FindMaterial(L"B500B", Kavro::MAT_REINFORCEMENT).second;
    const int u300 = doc.FindMaterial(L"U300", Kavro::MAT_REINFORCEMENT).second;
    const std::size_t b = static_cast<std::size_t>(b500b);
    ASSERT_GE(u300, 0);
    EXPECT_EQ(doc.GradeLabelUsedIn(L"H"), u300);
    EXPECT_TRUE(m.reinforcement[b].Label().empty());
    EXPECT_EQ(doc.TotalNonStandardReinforcementGrades(), 1);

    // The page's edit as it sends it, the label left empty: still the code's grade.
    const std::size_t grades = m.reinforcement.size();
    doc.EditGrade(ByIndex("reinforcement", b500b, Definition(m.reinforcement[b], *code)));
    EXPECT_EQ(m.reinforcement.size(), grades);
    EXPECT_TRUE(m.reinforcement[b].Label().empty());
    EXPECT_TRUE(CPellixData::IsBasicPropertyEqual(m.reinforcement[b], code->RebarGrade(b500b)));

    // Another strength moves the edit to a user grade; the code's grade put back keeps no label.
    rapidjson::Document stronger = Definition(m.reinforcement[b], *code);
    // The tensile strength is changed with the yield strength, 486 / 450 = 1.08, and the old
    // hardening modulus is dropped so that it does not compete with the new strengths.
    SetNumber(stronger, "fy", 450e6);
    SetNumber(stronger, "fu", 486e6);
    stronger.RemoveMember("hardeningModulus");
    doc.EditGrade(ByIndex("reinforcement", b500b, stronger));
    ASSERT_EQ(m.reinforcement.size(), grades + 1);
    EXPECT_TRUE(m.reinforcement[b].Label().empty());
    EXPECT_TRUE(m.reinforcement.back().Label().empty());
    EXPECT_EQ(doc.GradeLabelUsedIn(L"H"), u300);

    // A new label frees "H".
    doc.EditGrade(ByIndex("reinforcement", u300, Kavro::ModelTest::Parse(R"({"label": "U"})")));
    EXPECT_EQ(to_string(m.reinforcement[static_cast<std::size_t>(u300)].Label()), "U");
    EXPECT_EQ(doc.GradeLabelUsedIn(L"H"), b500b);

    // So does deleting the grade that held it.
    CPellixData deleted = ProjectWhereAUserGradeTakesTheLabelH();
    deleted.DeleteGradeFromMaterials("U300");
    EXPECT_EQ(deleted.GradeLabelUsedIn(L"H"), b500b);
}

TEST(GradeEdit, DesignStrengthsFollowTheGradesOwnPartialFactor)
{
    // fcd = alpha fc / gamma_c with the grade's own gamma_c: EN 1992-1-1 3.1.6(1) (alpha_cc 1.0
    // recommended, 0.85 in the UK annex; the block intensity eta fcd equals fcd up to C50/60),
    // BS 8110-1 Fig. 2.1 (0.67 fcu / gamma_m, the block of 3.4.4.1 alike). The tensile design
    // strength divides by the same factor: EN 1992-1-1 3.1.6(2) alpha_ct 0.7 fctm / gamma_c.
    struct Case
    {
        // For the second case fcd = 0.85 x 32 / 1.2 = 22.67 MPa, where the code's own factor of
        // 1.5 would give 18.13 MPa. The gap shows that the grade's factor is the one used. For BS
        // 8110 it is 0.67 x 35 / 1.3 = 18.04 MPa.
        const char* name;
        const wchar_t* code;
        const wchar_t* grade;
        double fc;
        double gamma;
        double alpha;
        double tensile; ///< factor on fct of the tensile design strength, before gamma
    };
    const Case cases[] = {
        {"EC2, partial factor 1", L"EC2_04", L"C30/37", 32e6, 1.0, 1.0, 0.7},
        {"EC2 UK annex, partial factor 1.2", L"EC2_GB_04", L"C30/37", 32e6, 1.2, 0.85, 0.7},
        {"EC2 UK annex, the code's own factor", L"EC2_GB_04", L"C30/37", 32e6, 1.5, 0.85, 0.7},
        {"BS 8110, partial factor 1.3", L"BS8110_97", L"C30", 35e6, 1.3, 0.67, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPellixData doc = Document(c.code);
        auto& m = *doc.getMaterials();
        const auto code = CodeData(doc);
        const int standard = doc.FindMaterial(c.grade, Kavro::MAT_CONCRETE).second;
        // The edit is made on an appended copy so that it stays at a known position; editing the
        // standard grade itself would create another grade under a modified name.
        const int copy = doc.AddConcreteGrade(m.concrete[static_cast<std::size_t>(standard)]) - 1;
        ASSERT_GE(copy, code->NumConcGrades());

        rapidjson::Document definition =
            Definition(m.concrete[static_cast<std::size_t>(copy)], *code);
        SetNumber(definition, "fc", c.fc);
        ASSERT_TRUE(definition["gammaF"].IsArray());
        // Element 0 of the array is the ultimate limit state factor, which the grade returns as
        // Gamma().F(1). The index in the file is thus one lower than in the accessor.
        definition["gammaF"][0].SetDouble(c.gamma);
        doc.SetGrade(ByIndex("concrete", copy, definition), false);

        const CMatConc& grade = m.concrete[static_cast<std::size_t>(copy)];
        // These assertions stop the case if the edit was not taken over, since the expected
        // strengths below are worked out from the case's values and not from the grade.
        ASSERT_EQ(grade.Fc(), c.fc);
        ASSERT_EQ(grade.Gamma().F(1), c.gamma);
        const double fcd = c.alpha * c.fc / c.gamma;
        EXPECT_NEAR(grade.Fcd(), fcd, 1e-9 * fcd);
        EXPECT_NEAR(grade.Fcdc(), fcd, 1e-9 * fcd);
        EXPECT_NEAR(grade.Fcdt(), c.tensile * grade.Fct() / c.gamma, 1e-3);
        // The curve carries the same design strength on its plateau.
        const double plateau = grade.Curve(1).Stress(grade.EpsilonCult(true));
        EXPECT_NEAR(plateau, fcd, 1e-9 * fcd);
        rapidjson::Document json;
        const rapidjson::Value written = grade.toJson(json.GetAllocator(), code.get());
        EXPECT_NEAR(written["fcd"].GetDouble(), fcd, 1e-9 * fcd);
    }
}

TEST(GradeEdit, MalformedOrOutOfRangeMessagesChangeNothing)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    // The definition is itself a valid change to 33 MPa. If one of the bad messages were accepted,
    // it would therefore add a modified grade and be seen in the list size or the migration flag.
    rapidjson::Document definition = Definition(m.concrete[4], *code);
    SetNumber(definition, "fc", 33e6);
    const int n = static_cast<int>(m.concrete.size());

    // n is one past the last grade, the nearest index out of range. Such messages are dropped
    // without an exception, unlike definitions with impossible values, which throw.
    for (const int index : {n, -1, 1000000})
    {
        SCOPED_TRACE(index);
        doc.SetGrade(ByIndex("concrete", index, definition), false);
    }
    rapidjson::Document fraction = ByIndex("concrete", 4, definition);
    // A fractional index must be rejected as a whole; cut down to 4 it would edit a real grade.
    fraction["iGrade"].SetDouble(4.5);
    doc.SetGrade(fraction, false);
    doc.SetGrade(ByIndex("wood", 4, definition), false);
    rapidjson::Document noDefinition = ByIndex("concrete", 4, definition);
    noDefinition["definition"].SetInt(3);
    doc.SetGrade(noDefinition, false);
    rapidjson::Document unknownName = Definition(m.concrete[4], *code);
    unknownName["name"].SetString("Nobody");
    // Looked up by name, a definition that matches no grade is dropped and does not create one.
    doc.SetGrade(unknownName, true);

    EXPECT_EQ(static_cast<int>(m.concrete.size()), n);
    EXPECT_TRUE(doc.IsGradeStandard(m.concrete[4]));
    EXPECT_FALSE(doc.IsMigrationOfGradesRequired());
}

TEST(GradeEdit, ReinforcementMigrationMovesComponentsAndBarInputLayers)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    const int n = code->NumRebarGrades();
    // The component uses grade 1, which is about to be edited, and grade 0, which is not. After
    // migration the first entry of each kind must be n and the second still 0, so a blanket
    // replacement would be noticed too.
    doc.Sections().push_back(SectionOf({ReinforcedComponent({1, 0})}));

    rapidjson::Document definition = Definition(m.reinforcement[1], *code);
    SetNumber(definition, "fy", 550e6);
    // The tensile strength may not fall below the yield strength.
    SetNumber(definition, "fu", 600e6);
    doc.SetGrade(ByIndex("reinforcement", 1, definition), false);
    ASSERT_EQ(static_cast<int>(m.reinforcement.size()), n + 1);
    EXPECT_TRUE(HasModifiedForm(m.reinforcement.back().Name(), L"B500B"));
    // The standard label stays with the standard grade.
    EXPECT_TRUE(m.reinforcement.back().Label().empty());

    doc.SetUserDefinedGradesToSections();
    const CSecComp& component = doc.Sections()[0].m_section.Component(0);
    const auto& layers = component.Concrete().GetReinforcement().BarInputs()[0].Layers();
    EXPECT_EQ(layers[0].grade, n);
    EXPECT_EQ(layers[1].grade, 0);
    // The bars move with them: bars given one by one are never generated again.
    EXPECT_EQ(component.Concrete().Bars()[0].Grade(), n);
    EXPECT_EQ(component.Concrete().Bars()[1].Grade(), 0);
    const std::vector<Link>& links = component.Links();
    EXPECT_EQ(links.at(0).grade, n);
    EXPECT_EQ(links.at(1).grade, 0);
}

TEST(GradeEdit, ModifiedNamesNeverRepeat)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    rapidjson::Document definition = Definition(m.frp[0], *code);
    SetNumber(definition, "strength", 2500e6);
    // Drawn from 90000 numbers, 300 names would repeat one with a probability of about 0.4.
    std::set<std::wstring> names;
    // Every pass edits the same standard grade, which stays unchanged, so each appends a new
    // grade. There are 300 x 299 / 2 = 44850 pairs over 90000 numbers, which gives a chance of 1 -
    // e^-0.498, about 0.39, of a repeat if names were not checked.
    for (int i = 0; i < 300; ++i)
        doc.SetGrade(ByIndex("frp", 0, definition), false);
    for (std::size_t i = static_cast<std::size_t>(code->NumFrpGrades()); i < m.frp.size(); ++i)
    {
        EXPECT_TRUE(HasModifiedForm(m.frp[i].Name(), m.frp[0].Name()));
        names.insert(m.frp[i].Name());
    }
    // The set keeps one entry per distinct name, so a size of 300 means that no two modified
    // grades share a name.
    EXPECT_EQ(names.size(), 300u);
}

TEST(GradeEdit, ModifiedNamesFollowTheDocumentsOwnSequenceAndSkipTakenNames)
{
    // The document's generator is the minimal standard one (std::minstd_rand, seed 1):
    // x1 = 48271, x2 = 48271^2 mod (2^31 - 1) = 182605794; the suffix is x % 90000 + 10000, so
    // the first names end in 58271 and 95794.
    const auto firstModified = [](CPellixData& doc)
    {
        // The standard grade is not altered by the edit, so the lambda can be called repeatedly on
        // one document and each call draws the next name in its sequence.
        auto& m = *doc.getMaterials();
        const auto code = CodeData(doc);
        const int c30 = doc.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second;
        rapidjson::Document definition =
            Definition(m.concrete[static_cast<std::size_t>(c30)], *code);
        SetNumber(definition, "fc", 20e6);
        doc.SetGrade(ByIndex("concrete", c30, definition), false);
        return to_string(m.concrete.back().Name());
    };
    // Calls on the two documents alternate. With one generator shared between them, the first name
    // of the second document would already be the second of the sequence, and names would depend
    // on what else had been opened.
    CPellixData one = Document(L"EC2_GB_04");
    CPellixData other = Document(L"EC2_GB_04");
    EXPECT_EQ(firstModified(one), "C30/37 modified-58271");
    EXPECT_EQ(firstModified(other), "C30/37 modified-58271");
    EXPECT_EQ(firstModified(one), "C30/37 modified-95794");

    // A name that is taken is passed over.
    CPellixData taken = Document(L"EC2_GB_04");
    // The first number drawn gives the name already in use, so it is discarded and the next draw,
    // 95794, is taken.
    taken.AddConcreteGrade(Renamed(taken.getMaterials()->concrete[4], L"C30/37 modified-58271"));
    EXPECT_EQ(firstModified(taken), "C30/37 modified-95794");

    // Trying an edit first draws no name.
    CPellixData tried = Document(L"EC2_GB_04");
    const auto code = CodeData(tried);
    const int c30 = tried.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second;
    rapidjson::Document definition =
        Definition(tried.getMaterials()->concrete[static_cast<std::size_t>(c30)], *code);
    SetNumber(definition, "fc", 20e6);
    // An empty refusal means that the edit would be accepted. The trial must not advance the
    // document's generator, which the next line shows by still getting the first name, 58271.
    EXPECT_EQ(tried.GradeEditRefusal(ByIndex("concrete", c30, definition)), "");
    EXPECT_EQ(firstModified(tried), "C30/37 modified-58271");
}

TEST(GradeEdit, AFilesModifiedStandardGradeKeepsTheFilesUserGradesAndTheirPlaces)
{
    // A file holding a user grade with the name a migration would draw first, and C30/37 with
    // other values: neither is lost, and the user grade keeps its place in the list.
    CPellixData source = Document(L"EC2_GB_04");
    const auto code = CodeData(source);
    const int n = code->NumConcGrades();
    const int c30 = source.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second;
    // Everything put into the project is created with its allocator a, because AddMember and
    // PushBack move values in without copying what they point to.
    rapidjson::Document project(rapidjson::kObjectType);
    auto& a = project.GetAllocator();
    rapidjson::Value codes(rapidjson::kObjectType);
    codes.AddMember("concrete", "EC2_GB_04", a);
    project.AddMember("codes", codes, a);
    rapidjson::Value concrete(rapidjson::kArrayType);
    CMatConc user = Renamed(source.getMaterials()->concrete[4], L"C30/37 modified-58271");
    concrete.PushBack(user.toJson(a, code.get()), a);
    rapidjson::Value modified =
        source.getMaterials()->concrete[static_cast<std::size_t>(c30)].toJson(a, code.get());
    // 1 GPa is far from what the code gives this strength, so the entry keeps a standard name but
    // is no longer the standard grade, and opening has to move it to a modified name.
    modified["E"].SetDouble(1e9);
    concrete.PushBack(modified, a);
    rapidjson::Value materials(rapidjson::kObjectType);
    materials.AddMember("concrete", concrete, a);
    project.AddMember("materials", materials, a);

    const CPellixData opened(project);
    const auto& list = opened.getMaterials()->concrete;
    // User grades from the file come first, at n, and the migrated C30/37 after them at n + 1.
    // Sections saved with the file refer to grades by position, so the user grade must not be
    // displaced. The first name drawn, 58271, is the user grade's, hence 95794.
    ASSERT_EQ(static_cast<int>(list.size()), n + 2);
    EXPECT_EQ(to_string(list[static_cast<std::size_t>(n)].Name()), "C30/37 modified-58271");
    EXPECT_EQ(list[static_cast<std::size_t>(n)].Fc(), user.Fc());
    EXPECT_EQ(to_string(list[static_cast<std::size_t>(n + 1)].Name()), "C30/37 modified-95794");
    // The file's modulus is kept, not worked out again from the strength.
    EXPECT_EQ(list[static_cast<std::size_t>(n + 1)].E(), 1e9);
    EXPECT_TRUE(opened.IsGradeStandard(list[static_cast<std::size_t>(c30)]));
    EXPECT_TRUE(opened.IsMigrationOfGradesRequired());
}

TEST(GradeEdit, ReinforcementTensionSideAppliesToBothSigns)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    const int user = doc.AddReinforcementGrade(Renamed(m.reinforcement[1], L"My bar")) - 1;
    const auto models = code->RebarModels(1);
    const Kavro::MatModel current =
        m.reinforcement[1].ModelInfo(Kavro::Data::LOADSTATE_ULS).Tension();
    Kavro::MatModel other = current;
    // Takes the last law the code offers that differs from the present one. The explicit law is
    // skipped because it needs curve tables, which this definition does not supply.
    for (const auto& [model, text] : models)
    {
        if (model != current && model != Kavro::Data::MATMODEL_EXPLICIT)
            other = model;
    }
    ASSERT_NE(other, current);

    rapidjson::Document definition(rapidjson::kObjectType);
    auto& a = definition.GetAllocator();
    rapidjson::Value tension(rapidjson::kObjectType);
    const std::string key = to_string(Kavro::MatModelString(other));
    // The key is a local string, so it is copied into the document's allocator instead of being
    // referenced.
    tension.AddMember("model", rapidjson::Value(key.c_str(), a), a);
    rapidjson::Value uls(rapidjson::kObjectType);
    uls.AddMember("tension", tension, a);
    definition.AddMember("ULS", uls, a);
    doc.SetGrade(ByIndex("reinforcement", user, definition), false);

    const CMatRebar& edited = m.reinforcement[static_cast<std::size_t>(user)];
    // Only the tension side was sent; compression follows because reinforcement has the same law
    // for both signs. The serviceability law was not in the definition and must stay. It is
    // compared with the former ultimate law, so the test also relies on both states starting with
    // the same law.
    EXPECT_EQ(edited.ModelInfo(Kavro::Data::LOADSTATE_ULS).Tension(), other);
    EXPECT_EQ(edited.ModelInfo(Kavro::Data::LOADSTATE_ULS).Compression(), other);
    EXPECT_EQ(edited.ModelInfo(Kavro::Data::LOADSTATE_SLS).Tension(), current);
}

TEST(GradeEdit, HardeningModulusCloseToTheGradesOwnAppliesTheParameter)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const int user = doc.AddReinforcementGrade(Renamed(m.reinforcement[1], L"My bar")) - 1;
    // The reference stays valid through the edits because a user grade is changed in place and the
    // list does not grow. Each read below therefore sees the result of the latest edit.
    const CMatRebar& grade = m.reinforcement[static_cast<std::size_t>(user)];
    const double eh = grade.Eh();
    ASSERT_GT(eh, 0.0);

    const auto edit = [&](double modulus, double parameter)
    {
        rapidjson::Document definition(rapidjson::kObjectType);
        SetNumber(definition, "hardeningModulus", modulus);
        SetNumber(definition, "hardeningParameter", parameter);
        doc.SetGrade(ByIndex("reinforcement", user, definition), false);
    };
    // A page sends both members together, so the edit has to decide which one the user changed. A
    // modulus only 0.5 Pa away counts as unchanged, and the parameter 1.2 is applied.
    edit(eh + 0.5, 1.2);
    EXPECT_EQ(grade.Khard(), 1.2);

    // A real change of the modulus wins over the parameter: k = (fd + Eh (euk - ey)) gamma / fy.
    const double target = 2.0 * grade.Eh();
    edit(target, 1.3);
    const double gamma = grade.Gamma().F(1);
    const double fd = grade.Fy() / gamma;
    const double k = (fd + target * (grade.EpsilonUk() - fd / grade.E())) * gamma / grade.Fy();
    EXPECT_NEAR(grade.Khard(), k, 1e-12);
    EXPECT_NEAR(grade.Eh(), target, 1e-6 * target);
}

TEST(GradeEdit, ReinforcementModulusFollowsTheElasticStrainUnlessChanged)
{
    // E = Fy FrpCe / gamma / eps_el, times 0.8 for the tendon laws 8 and 9 (whose elastic strain
    // ends at 0.8 fpd / E): an unchanged E stays what the strength and strain give.
    struct Case
    {
        const wchar_t* code;
        int index;
    };
    std::vector<Case> cases{{L"EC2_GB_04", 1}};
    {
        // The tendon is found by its law instead of by a fixed index. The assertion after the
        // search requires exactly one match, so neither a missing tendon nor a second one goes
        // unnoticed.
        CPellixData bs = Document(L"BS8110_97");
        const auto& rebar = bs.getMaterials()->reinforcement;
        for (std::size_t i = 0; i < rebar.size(); ++i)
        {
            const auto model = rebar[i].ModelInfo(Kavro::Data::LOADSTATE_ULS).Compression();
            if (model == Kavro::Data::MATMODEL_PRESTRESS ||
                model == Kavro::Data::MATMODEL_PROG_YIELD)
                cases.push_back({L"BS8110_97", static_cast<int>(i)});
        }
    }
    ASSERT_EQ(cases.size(), 2u) << "no tendon with law 8 or 9";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        CPellixData doc = Document(c.code);
        auto& m = *doc.getMaterials();
        const auto code = CodeData(doc);
        const int user = doc.AddReinforcementGrade(Renamed(
                             m.reinforcement[static_cast<std::size_t>(c.index)], L"My bar")) -
                         1;
        const CMatRebar& grade = m.reinforcement[static_cast<std::size_t>(user)];
        const double e0 = grade.E();
        const double fy = grade.Fy() * 1.1;

        rapidjson::Document definition = Definition(grade, *code);
        SetNumber(definition, "fy", fy);
        // Raising the yield strength by a tenth may carry it past the tensile strength, which may
        // not be the lower of the two, so fu is lifted with it where needed.
        SetNumber(definition, "fu", std::max(grade.Fu(), fy));
        doc.SetGrade(ByIndex("reinforcement", user, definition), false);
        const auto model = grade.ModelInfo(Kavro::Data::LOADSTATE_ULS).Compression();
        const double factor =
            model == Kavro::Data::MATMODEL_PRESTRESS || model == Kavro::Data::MATMODEL_PROG_YIELD
                ? 0.8
                : 1.0;
        const double elastic = grade.Curve(Kavro::Data::LOADSTATE_ULS).EpsilonElas(3);
        // By hand: the elastic strain is factor * fy FrpCe / gamma / E0.
        EXPECT_NEAR(elastic, factor * fy * grade.FrpCe() / grade.Gamma().F(1) / e0, 1e-12);
        // The stress and the elastic strain both grow by the factor 1.1, so their quotient is
        // again the old modulus. Leaving out the 0.8 for the tendon laws would make this quotient
        // 1.25 times too large.
        EXPECT_NEAR(grade.E(), fy * grade.FrpCe() / grade.Gamma().F(1) / elastic * factor,
                    1e-6 * e0);
        EXPECT_NEAR(grade.E(), e0, 1e-6 * e0);

        // A changed modulus stays.
        definition = Definition(grade, *code);
        SetNumber(definition, "E", 0.9 * e0);
        doc.SetGrade(ByIndex("reinforcement", user, definition), false);
        EXPECT_EQ(grade.E(), 0.9 * e0);
    }
}

// Design-code change -----------------------------------------------------------------------------

rapidjson::Document CodesJson(const char* name)
{
    // The code name is referenced and not copied, so it must outlive the returned document, as the
    // literals passed here do.
    rapidjson::Document json(rapidjson::kObjectType);
    json.AddMember("concrete", rapidjson::StringRef(name), json.GetAllocator());
    return json;
}

TEST(GradeCodes, RejectedCodeOrBadGradeIndexChangesNothing)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    doc.AddConcreteGrade(Renamed(m.concrete[4], L"Mine"));
    doc.Sections().push_back(SectionOf({ConcreteComponent(4), ConcreteComponent(2)}));
    const std::size_t grades = m.concrete.size();

    try
    {
        // An unknown code must be refused before the grade lists are rebuilt; the checks that
        // follow look at the code, the list size and a component's grade for traces of a partial
        // change.
        doc.SetCodes(CodesJson("NOPE_99"));
        ADD_FAILURE() << "accepted";
    }
    catch (const Kavro::Data::Pellix::UnsupportedDesignCodeException& e)
    {
        EXPECT_STREQ(e.what(),
                     "The design code NOPE_99 is not supported in this version of Pellix.");
    }
    EXPECT_EQ(doc.concreteCode().String(), L"EC2_GB_04");
    EXPECT_EQ(m.concrete.size(), grades);
    EXPECT_EQ(doc.Sections()[0].m_section.Component(0).MaterialGrade(), 4);

    // A component whose grade lies outside its list: nothing is half-migrated.
    doc.Sections()[0].m_section.Component(1).SetMaterialGrade(static_cast<int>(grades));
    EXPECT_THROW(doc.SetCodes(CodesJson("BS8110_97")), std::out_of_range);
    EXPECT_EQ(doc.concreteCode().String(), L"EC2_GB_04");
    EXPECT_EQ(m.concrete.size(), grades);
    EXPECT_EQ(doc.Sections()[0].m_section.Component(0).MaterialGrade(), 4);
}

TEST(GradeCodes, EmptyOrMalformedCodesObjectSelectsTheUnsetCode)
{
    {
        // An object without a concrete code is not an error: it selects code 0, which still
        // supplies concrete grades, so a grade index of 0 keeps a meaning.
        CPellixData doc = Document(L"EC2_GB_04");
        rapidjson::Document json;
        json.Parse("{}");
        EXPECT_NO_THROW(doc.SetCodes(json));
        EXPECT_EQ(static_cast<int>(doc.concreteCode().Code()), 0);
        EXPECT_FALSE(doc.getMaterials()->concrete.empty());
    }
    // A name of another form is refused, and the code stays.
    CPellixData doc = Document(L"EC2_GB_04");
    const int before = static_cast<int>(doc.concreteCode().Code());
    rapidjson::Document json;
    // A member that is present but not a string is treated differently from a missing one: it
    // throws, and the previous code remains selected.
    json.Parse(R"({"concrete": 7})");
    EXPECT_THROW(doc.SetCodes(json), std::runtime_error);
    EXPECT_EQ(static_cast<int>(doc.concreteCode().Code()), before);
}

TEST(GradeCodes, CylinderGradesMapToCubeGradesOfAQuarterMoreStrength)
{
    CPellixData doc = Document(L"EC2_GB_04");
    const int c30 = doc.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second;
    const int s355 = doc.FindMaterial(L"S355", Kavro::MAT_STEEL).second;
    CSecComp steel(Kavro::MAT_STEEL);
    steel.SetMaterialGrade(s355);
    CSecComp rebar(Kavro::MAT_REINFORCEMENT);
    rebar.SetMaterialGrade(2);
    doc.Sections().push_back(SectionOf({ConcreteComponent(c30), steel, rebar}));

    doc.SetCodes(CodesJson("BS8110_97"));
    EXPECT_EQ(doc.concreteCode().String(), L"BS8110_97");
    const auto& m = *doc.getMaterials();
    // fck 30 MPa is read as a cube strength of 30 x 1.25 = 37.5 MPa: the strongest cube grade
    // not above it.
    int expected = -1;
    // Works out the expected grade independently of the document's mapping. The strict comparison
    // keeps the first of equally strong grades, and the starting value of -1 lets the first
    // suitable grade in. With the limit of 37.5 MPa the result is C35.
    for (std::size_t i = 0; i < m.concrete.size(); ++i)
    {
        ASSERT_EQ(m.concrete[i].Type(), 0);
        if (m.concrete[i].Fc() <= 37.5e6 &&
            (expected < 0 ||
             m.concrete[i].Fc() > m.concrete[static_cast<std::size_t>(expected)].Fc()))
            expected = static_cast<int>(i);
    }
    ASSERT_GE(expected, 0);
    EXPECT_EQ(m.concrete[static_cast<std::size_t>(expected)].Name(), L"C35");
    const auto& components = doc.Sections()[0].m_section.Components();
    EXPECT_EQ(components[0].MaterialGrade(), expected);
    // Steel is compared by name because the same grade may stand at another position in the new
    // code's list. The reinforcement component, formerly at position 2, is expected at the first
    // grade.
    EXPECT_EQ(m.steel[static_cast<std::size_t>(components[1].MaterialGrade())].Name(), L"S355");
    EXPECT_EQ(components[2].MaterialGrade(), 0);
}

TEST(GradeCodes, CreepCurveByIndexAndByName)
{
    CPellixData doc = Document(L"EC2_GB_04");
    EXPECT_GT(doc.CreepCurve(4, 2.0, 1.0).NumSegment(), 0);
    EXPECT_EQ(doc.CreepCurve("C30/37", 2.0, 1.0),
              doc.CreepCurve(doc.FindMaterial(L"C30/37", Kavro::MAT_ANY).second, 2.0, 1.0));
    // No grade, or one that is not concrete: no curve, rather than another grade's.
    EXPECT_EQ(doc.CreepCurve("no such grade", 2.0, 1.0).NumSegment(), 0);
    EXPECT_EQ(doc.CreepCurve("B500B", 2.0, 1.0).NumSegment(), 0);
    // A steel grade beyond the concrete list, and a document without concrete: no curve.
    auto& m = *doc.getMaterials();
    // Steel grades are added until their list is one longer than the concrete list. The last one
    // then has a position equal to the concrete count, so using its index without checking its
    // type would read past the concrete list.
    while (m.steel.size() <= m.concrete.size())
        doc.AddSteelGrade(Renamed(m.steel[0], (L"S" + std::to_wstring(m.steel.size())).c_str()));
    const std::string last = to_string(m.steel.back().Name());
    EXPECT_EQ(doc.CreepCurve(last, 2.0, 1.0).NumSegment(), 0);
    doc.ClearMaterials();
    EXPECT_EQ(doc.CreepCurve(0, 2.0, 1.0).NumSegment(), 0);
}

// New and duplicated grades ----------------------------------------------------------------------

rapidjson::Document Message(const char* text)
{
    rapidjson::Document json;
    json.Parse(text);
    return json;
}

TEST(NewGrades, DuplicatesGetCopyNamesNumberedFromTwo)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    doc.AddConcreteGrade(Renamed(m.concrete[4], L"C"));
    for (const wchar_t* expected : {L"C - Copy", L"C - Copy(2)", L"C - Copy(3)"})
    {
        // The second value is the size of the list after duplicating, whereas AddNewMaterial below
        // returns the position of the new grade, one less.
        const auto [type, count] = doc.DuplicateGradeByName("C");
        EXPECT_EQ(type, Kavro::MAT_CONCRETE);
        EXPECT_EQ(count, static_cast<int>(m.concrete.size()));
        EXPECT_EQ(m.concrete.back().Name(), expected);
    }
    // Both members: the grade is duplicated and "type" ignored.
    const auto added = doc.AddNewMaterial(Message(R"({"gradeName": "B500B", "type": "concrete"})"));
    EXPECT_EQ(added, std::make_pair(Kavro::MAT_REINFORCEMENT,
                                    static_cast<int>(m.reinforcement.size()) - 1));
    EXPECT_EQ(m.reinforcement.back().Name(), L"B500B - Copy");
    // A duplicate gives up the label of its source, since a label may belong to one reinforcement
    // grade only.
    EXPECT_TRUE(m.reinforcement.back().Label().empty());
}

TEST(NewGrades, DefaultNamesCountTheUserGrades)
{
    CPellixData doc = Document(L"CSA_A23_3_14");
    auto& m = *doc.getMaterials();
    ASSERT_EQ(m.concrete.size(), 10u);
    doc.AddConcreteGrade(Renamed(m.concrete[0], L"User 1"));
    doc.AddConcreteGrade(Renamed(m.concrete[0], L"User 2"));
    // The ten standard grades and two user grades occupy positions 0 to 11, so the new grade
    // stands at 12. The name uses the number of user grades plus one, here 3, and not the
    // position.
    EXPECT_EQ(doc.AddNewMaterial(Message(R"({"type": "concrete"})")),
              std::make_pair(Kavro::MAT_CONCRETE, 12));
    EXPECT_EQ(m.concrete.back().Name(), L"New concrete material - 3");
    EXPECT_EQ(m.concrete.back().Fc(), m.concrete[0].Fc());

    const int rebars = static_cast<int>(m.reinforcement.size());
    // Numbering is separate for each list: the two concrete user grades do not count here, so the
    // first new tendon is number 1.
    EXPECT_EQ(doc.AddNewMaterial(Message(R"({"type": "rebar", "subType": "prestress tendon"})")),
              std::make_pair(Kavro::MAT_REINFORCEMENT, rebars));
    EXPECT_EQ(m.reinforcement.back().Name(), L"New prestress tendon material - 1");
    EXPECT_EQ(m.reinforcement.back().Type(), 2);
    const auto steel = doc.AddNewMaterial(Message(R"({"type": "steel"})"));
    EXPECT_EQ(steel.second, static_cast<int>(m.steel.size()) - 1);
    EXPECT_EQ(m.steel.back().Name(), L"New steel material - 1");
}

TEST(NewGrades, TakenDefaultNameMovesToTheNextFreeNumber)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    doc.AddNewMaterial(Message(R"({"type": "concrete"})"));
    doc.AddNewMaterial(Message(R"({"type": "concrete"})"));
    EXPECT_EQ(m.concrete.back().Name(), L"New concrete material - 2");
    // After deleting number 1 a single user grade is left, so counting suggests 2, which is taken,
    // and the search goes on to 3. It moves upwards only and does not return to the freed number
    // 1.
    doc.DeleteGradeFromMaterials("New concrete material - 1");
    doc.AddNewMaterial(Message(R"({"type": "concrete"})"));
    EXPECT_EQ(m.concrete.back().Name(), L"New concrete material - 3");
    EXPECT_EQ(doc.ComputeUniqueGradeName(L"Fresh"), L"Fresh");
}

// Bars name their grade by its name or its label: a new name that is a bar grade's label would
// name two grades, and moves on as a taken name does.
TEST(NewGrades, ANameThatIsABarGradesLabelIsTaken)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    CMatRebar labelled = Renamed(m.reinforcement[0], L"Labelled");
    labelled.SetLabel(L"New steel rebar material - 1");
    doc.AddReinforcementGrade(labelled);
    doc.AddNewMaterial(Message(R"({"type": "rebar", "subType": "steel rebar"})"));
    EXPECT_EQ(m.reinforcement.back().Name(), L"New steel rebar material - 2");
    // "H" is the label of B500B and not a name, yet it counts as taken and gets the first suffix,
    // 2. The comparison is case-sensitive, so "h" is free and comes back unchanged.
    EXPECT_EQ(doc.ComputeUniqueGradeName(L"H"), L"H(2)");
    EXPECT_EQ(doc.ComputeUniqueGradeName(L"h"), L"h");
}

TEST(NewGrades, RefusalsNameTheirReasonAndAddNothing)
{
    const struct
    {
        const char* message;
        const char* reason;
    } cases[] = {
        {R"({"type": "reinforcement"})", "Invalid sub-material type"},
        {R"({"type": "rebar", "subType": "frp rebar"})", "Invalid sub-material type"},
        {R"({"type": "wood"})", "Invalid material type"},
        {R"({"type": 2})", "Improper input data"},
        {R"([])", "Improper input data"},
        {R"({"gradeName": "Nothing"})", "Grade not found with name Nothing"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // EC2 offers no FRP bars.
        CPellixData doc = Document(L"EC2_GB_04");
        const auto& m = *doc.getMaterials();
        // The total over the four lists is enough, because a refused message must not add to any
        // of them, whichever material it names.
        const std::size_t sizes =
            m.concrete.size() + m.reinforcement.size() + m.steel.size() + m.frp.size();
        try
        {
            doc.AddNewMaterial(Message(c.message));
            ADD_FAILURE() << "accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), c.reason);
        }
        // Compared again after the exception, so that a refusal raised only after a grade had been
        // appended would be found.
        EXPECT_EQ(m.concrete.size() + m.reinforcement.size() + m.steel.size() + m.frp.size(),
                  sizes);
    }
}

} // namespace

TEST(GradeEdit, FactorsAndValuesNoMaterialCanHaveAreRefusedAndChangeNothing)
{
    CPellixData doc = Document(L"EC2_GB_04");
    auto& m = *doc.getMaterials();
    const auto code = CodeData(doc);
    const int c30 = doc.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second;
    // Covers both ways a value can be impossible: factors that are not above 0, and strengths or
    // moduli beyond the upper limits of 1e10 Pa and 1e12 Pa. The expected texts are complete
    // because the message has to name the grade, the member and, for a factor, the limit state.
    struct Case
    {
        const char* name;
        const char* key;
        int element; // -1: the member itself
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"negative strength factor", "gammaF", 0, -1.5,
         "Invalid grade 'C30/37': the partial factor \"gammaF\" of the ULS state is not a finite "
         "number above 0"},
        {"zero serviceability factor", "gammaF", 1, 0.0,
         "Invalid grade 'C30/37': the partial factor \"gammaF\" of the SLS state is not a finite "
         "number above 0"},
        {"strength of 1e300 Pa", "fc", -1, 1e300,
         "Invalid grade 'C30/37': \"fc\" of 1e+300 Pa is above the largest strength a grade may "
         "have, 1e+10 Pa"},
        {"modulus of 5000 GPa", "E", -1, 5e12,
         "Invalid grade 'C30/37': \"E\" of 5e+12 Pa is above the largest modulus a grade may "
         "have, 1e+12 Pa"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy and not a reference, since it must still hold the old values if the edit were to
        // change the grade in the list.
        const CMatConc before = m.concrete[static_cast<std::size_t>(c30)];
        const std::size_t count = m.concrete.size();
        rapidjson::Document definition = Definition(before, *code);
        // Scalar members are set directly, while the factors are array members in which element 0
        // is the ultimate state and 1 the serviceability state, as the expected messages show.
        if (c.element < 0)
            definition[c.key].SetDouble(c.value);
        else
            definition[c.key][static_cast<unsigned>(c.element)].SetDouble(c.value);
        try
        {
            doc.SetGrade(ByIndex("concrete", c30, definition), false);
            ADD_FAILURE() << "the edit was taken";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.expected);
        }
        EXPECT_EQ(m.concrete.size(), count);
        EXPECT_TRUE(
            CPellixData::IsBasicPropertyEqual(m.concrete[static_cast<std::size_t>(c30)], before));
        // The factors are compared on their own because two of the cases try to change exactly
        // these; the pending-migration check then confirms that no replacement was recorded for
        // the refused edit.
        EXPECT_EQ(m.concrete[static_cast<std::size_t>(c30)].Gamma(), before.Gamma());
        EXPECT_FALSE(doc.IsMigrationOfGradesRequired());
    }
}
