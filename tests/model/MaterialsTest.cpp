/*
 * Tests the collection of material grades: its JSON form for the page, the lookup of a grade by
 * name or label, reading grades back, and the long-term creep curve. The fixture edits the grades
 * of a document, writes them to text and parses that text, and its tests look only at the parsed
 * result next to the edited document. The remaining tests create their own design code object,
 * which supplies the model lists, decides which grades are standard, and is needed to build a
 * curve.
 */
#include "model/Materials.h"
#include "model/CPellixData.h"

#include "VmData/CConcCodeData.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Kavro::Data::CPellixData;
using Kavro::Data::Design::CConcCodeData;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Pellix9::CreepCurve;
using Kavro::Data::Pellix9::Materials;

// Returns the member names in the order they were written, so comparing the result checks the
// order of the keys as well as their presence. The value must be an object.
std::vector<std::string> Keys(const rapidjson::Value& object)
{
    std::vector<std::string> keys;
    for (const auto& member : object.GetObject())
        keys.emplace_back(member.name.GetString());
    return keys;
}

// Collects one text member from each entry, in list order. Each entry must be an object that holds
// the key as a string, because rapidjson asserts on a missing member or another type.
std::vector<std::string> Strings(const rapidjson::Value& list, const char* key)
{
    std::vector<std::string> texts;
    for (const auto& entry : list.GetArray())
        texts.emplace_back(entry[key].GetString());
    return texts;
}

// The materials JSON of a document, written to text and parsed back, as the page receives it.
class MaterialsJson : public ::testing::Test
{
protected:
    // Runs anew for each test on a fresh fixture, so the edits never carry over. The order of the
    // additions matters: the tests find "My C30" as the second to last concrete grade and "No
    // strength" as the last.
    void SetUp() override
    {
        // Bound by reference, so the changes reach the document that is written below.
        auto& materials = *doc.getMaterials();
        CMatConc user = materials.concrete[4];
        user.SetName(L"My C30");
        materials.concrete.push_back(user);
        // No strength: the code cannot build any curve for it, so it has no creep curve.
        CMatConc noStrength = materials.concrete[4];
        // A new name alone would still leave a usable grade; it is the zero strength set next that
        // takes away its curves.
        noStrength.SetName(L"No strength");
        noStrength.SetFc(0.0);
        materials.concrete.push_back(noStrength);
        // A standard grade stays standard after an edit: the test is by name.
        materials.concrete[0].SetE(materials.concrete[0].E() * 1.1);

        // Only has to live until the text is made, since the string holds its own copy of
        // everything.
        rapidjson::Document scratch;
        const std::string text = Kavro::Util::JSONUtility::GetJsonStringUtf8(
            doc.materialsToJson(scratch.GetAllocator()));
        // Parsing from a const string copies the names and texts into the page, so it stays valid
        // after the local text is gone.
        page.Parse(text.c_str());
        // A fatal failure during set-up keeps the test body from running, so the tests may use the
        // page as an object without checking again.
        ASSERT_FALSE(page.HasParseError());
        ASSERT_TRUE(page.IsObject());
    }

    CPellixData doc; // EC2_GB_04
    rapidjson::Document page;
};

TEST_F(MaterialsJson, FourKindsInOrderEachWithGradesAndModels)
{
    EXPECT_EQ(Keys(page), (std::vector<std::string>{"concrete", "reinforcement", "steel", "frp"}));
    const auto& materials = *doc.getMaterials();
    // Counted after the fixture's additions, so the written list must hold the two extra concrete
    // grades too, including the one without strength.
    const std::size_t counts[] = {materials.concrete.size(), materials.reinforcement.size(),
                                  materials.steel.size(), materials.frp.size()};
    const char* kinds[] = {"concrete", "reinforcement", "steel", "frp"};
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(kinds[k]);
        const rapidjson::Value& kind = page[kinds[k]];
        EXPECT_EQ(Keys(kind), (std::vector<std::string>{"grades", "models"}));
        // Every grade must be written, even one whose curves cannot all be built.
        ASSERT_EQ(kind["grades"].Size(), counts[k]);
        for (const auto& entry : kind["grades"].GetArray())
        {
            EXPECT_EQ(Keys(entry).front(), "definition");
            // Fatal because HasMember below is only allowed on an object.
            ASSERT_TRUE(entry["curves"].IsObject());
            EXPECT_TRUE(entry["curves"].HasMember("ULS"));
            EXPECT_TRUE(entry["curves"].HasMember("SLS"));
            const rapidjson::Value& definition = entry["definition"];
            ASSERT_TRUE(definition.IsObject());
            // The flag is the last member of the grade's own definition.
            EXPECT_EQ(Keys(definition).back(), "isUserDefined");
            EXPECT_FALSE(entry.HasMember("Creep")); // inside "curves" only
        }
        // Standard grades first, each flagged false by its name.
        EXPECT_FALSE(kind["grades"][0]["definition"]["isUserDefined"].GetBool());
    }
}

TEST_F(MaterialsJson, UserDefinedFlagFollowsTheName)
{
    const rapidjson::Value& grades = page["concrete"]["grades"];
    // Second from the end, since the grade without strength was added after it. It is a copy of a
    // standard grade in all but its name, so the name alone makes it user-defined.
    const rapidjson::Value& user = grades[grades.Size() - 2]["definition"];
    EXPECT_TRUE(user["isUserDefined"].GetBool());
    // The edited standard grade keeps its name and so stays standard.
    EXPECT_FALSE(grades[0]["definition"]["isUserDefined"].GetBool());
}

TEST_F(MaterialsJson, ConcreteGradesCarryTheLongTermCreepCurve)
{
    const rapidjson::Value& concrete = page["concrete"]["grades"];
    // Leaves out the last grade, the one without strength. Writing i + 1 < Size() rather than i <
    // Size() - 1 avoids the wrap-around of an unsigned zero if the list were empty.
    for (rapidjson::SizeType i = 0; i + 1 < concrete.Size(); ++i)
    {
        const rapidjson::Value& curves = concrete[i]["curves"];
        ASSERT_TRUE(curves.HasMember("Creep")) << i;
        EXPECT_EQ(Keys(curves).back(), "Creep");
        EXPECT_GT(curves["Creep"].MemberCount(), 0u);
    }
    // Without a curve the member is left out altogether rather than written as an empty object, so
    // a reader has to test for it.
    EXPECT_FALSE(concrete[concrete.Size() - 1]["curves"].HasMember("Creep"));
    for (const char* kind : {"reinforcement", "steel", "frp"})
    {
        for (const auto& entry : page[kind]["grades"].GetArray())
            EXPECT_FALSE(entry["curves"].HasMember("Creep")) << kind;
    }
}

TEST_F(MaterialsJson, ModelListsAreTheCodesOffersWithQualifiers)
{
    // EN 1992-1-1 with the UK annex: ULS compression parabola-rectangle 3.1.7(1), rectangular
    // block 3.1.7(3), bilinear 3.1.7(2), confined 3.1.9, explicit; no tension at ULS.
    const rapidjson::Value& concrete = page["concrete"]["models"];
    EXPECT_EQ(Keys(concrete), (std::vector<std::string>{"ULS", "SLS"}));
    EXPECT_EQ(Keys(concrete["ULS"]), (std::vector<std::string>{"compression", "tension"}));
    // "value" holds the identifier of a model and "name" the text to display, which may end in a
    // clause number. The lists are compared whole, so a change of order fails as well as a missing
    // model.
    EXPECT_EQ(Strings(concrete["ULS"]["compression"], "value"),
              (std::vector<std::string>{"RECT_PARABOLA", "RECTANGLE", "BILINEAR", "EC2_CONFINED",
                                        "EXPLICIT"}));
    EXPECT_EQ(Strings(concrete["ULS"]["compression"], "name")[0], "Parabola-rectangle (3.1.7(1))");
    EXPECT_EQ(Strings(concrete["ULS"]["compression"], "name")[4], "Explicit");
    EXPECT_EQ(Strings(concrete["ULS"]["tension"], "name"),
              (std::vector<std::string>{"No tension"}));
    EXPECT_EQ(Strings(concrete["SLS"]["tension"], "value"),
              (std::vector<std::string>{"INTERPOLATED", "NO_TENSION", "LINEAR", "TR59", "PD6687",
                                        "EXPLICIT", "EXPLICIT_ENV"}));

    // Reinforcement: one four-list block per bar kind; the UK annex offers no FRP bars.
    const rapidjson::Value& rebar = page["reinforcement"]["models"];
    EXPECT_EQ(Keys(rebar),
              (std::vector<std::string>{"steel rebar", "prestress tendon", "frp rebar"}));
    // The first entries differ by bar kind: ELAS_PLAS leads for steel rebar and ELAS_HARD for
    // tendons, so the two lists cannot be swapped unnoticed.
    EXPECT_EQ(Strings(rebar["steel rebar"]["ULS"]["compression"], "value"),
              (std::vector<std::string>{"ELAS_PLAS", "ELAS_HARD", "EXPLICIT"}));
    EXPECT_EQ(Strings(rebar["steel rebar"]["SLS"]["tension"], "name")[0],
              "Elastic-plastic (horizontal)");
    EXPECT_EQ(Strings(rebar["prestress tendon"]["ULS"]["tension"], "value"),
              (std::vector<std::string>{"ELAS_HARD", "ELAS_PLAS", "EXPLICIT"}));
    // A bar kind without any offer keeps its block and its lists, which are just empty, so the
    // keys can be relied on.
    EXPECT_EQ(rebar["frp rebar"]["SLS"]["compression"].Size(), 0u);

    // Steel and FRP lists do not depend on limit state or direction.
    for (const char* kind : {"steel", "frp"})
    {
        const rapidjson::Value& models = page[kind]["models"];
        const auto expected =
            std::string(kind) == "steel"
                ? std::vector<std::string>{"ELAS_PLAS", "ELAS_HARD", "RIGID_PLAS", "EXPLICIT"}
                : std::vector<std::string>{"NO_COMPRESSION", "LINEAR", "EXPLICIT"};
        // Two limit states times two directions gives four lists for each kind, all equal to the
        // one expected list.
        for (const char* state : {"ULS", "SLS"})
            for (const char* direction : {"compression", "tension"})
                EXPECT_EQ(Strings(models[state][direction], "value"), expected)
                    << kind << " " << state << " " << direction;
    }
}

TEST(Materials, EmptyCollectionStillListsTheModels)
{
    // With no grades at all, the models must still appear, because they come from the design code
    // and not from the collection.
    const Materials empty;
    // The factory returns a raw pointer, and the unique_ptr takes over deleting it.
    const std::unique_ptr<CConcCodeData> code(Kavro::Data::Design::ConcCodePtr(43));
    rapidjson::Document doc;
    const rapidjson::Value json = empty.toJson(doc.GetAllocator(), code.get());
    for (const char* kind : {"concrete", "reinforcement", "steel", "frp"})
    {
        SCOPED_TRACE(kind);
        EXPECT_EQ(json[kind]["grades"].Size(), 0u);
        EXPECT_TRUE(json[kind]["models"].IsObject());
    }
    EXPECT_EQ(json["concrete"]["models"]["ULS"]["tension"].Size(), 1u);
}

TEST(Materials, GradeIndexByNameThenByRebarLabel)
{
    const CPellixData doc; // EC2_GB_04: B500A (A), B500B (H), B500C (C), Y1860S7 (P)
    // A copy, because the document is const and the list is changed further down.
    Materials materials = *doc.getMaterials();
    const std::wstring thirdLabel = materials.reinforcement[2].Label();
    // This check and the loop after it make sure that the label is usable and equals no grade
    // name. A match for it can then only come from the label, not from the name.
    ASSERT_FALSE(thirdLabel.empty());
    for (const auto& grade : materials.reinforcement)
        ASSERT_NE(grade.Name(), thirdLabel);

    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_REINFORCEMENT, thirdLabel), 2);
    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_REINFORCEMENT, L"B500B"), 1);
    // An empty name finds nothing and gives -1, the same answer as for an unknown grade.
    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_REINFORCEMENT, L""), -1);
    // The name exists among the reinforcement, so -1 here shows that an unknown material kind is
    // turned away instead of falling back to another list.
    EXPECT_EQ(materials.GradeIndex(static_cast<Kavro::MatType>(3), L"B500B"), -1);
    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_CONCRETE, L"C30/37"), 6);  // after C28/35, C32/40
    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_CONCRETE, L"c30/37"), -1); // case-sensitive
    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_STEEL, L"S355"), 1);
    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_FRP, L"CFRP E165"), 0);
    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_STEEL, L"S999"), -1);

    // Two grades of one name: the first wins.
    CMatConc twin = materials.concrete[7];
    twin.SetName(L"C30/37");
    // Placed at index 2, the twin pushes the real C30/37 from 6 to 7. Both now match, and the
    // lower index must be returned.
    materials.concrete.insert(materials.concrete.begin() + 2, twin);
    EXPECT_EQ(materials.GradeIndex(Kavro::MAT_CONCRETE, L"C30/37"), 2);
}

TEST(Materials, ReadsObjectElementsOfArraysOnly)
{
    const CPellixData source;
    const std::unique_ptr<CConcCodeData> code(Kavro::Data::Design::ConcCodePtr(43));
    rapidjson::Document doc;
    auto& allocator = doc.GetAllocator();
    // Builds input that is wrong in a different way for each kind: concrete and reinforcement are
    // missing, steel is an object instead of an array, and the FRP array starts with a plain
    // number. Only the one FRP object may survive.
    rapidjson::Value frp(rapidjson::kArrayType);
    frp.PushBack(1, allocator);
    frp.PushBack(source.getMaterials()->frp[1].toJson(allocator, code.get()), allocator);
    // A new document is null, and members can only be added once it is an object.
    doc.SetObject();
    doc.AddMember("steel", rapidjson::Value(rapidjson::kObjectType), allocator);
    // Adding moves the array into the document and leaves the local value null, so it must not be
    // used after this.
    doc.AddMember("frp", frp, allocator);

    const Materials read(doc, code.get());
    EXPECT_TRUE(read.concrete.empty());
    EXPECT_TRUE(read.reinforcement.empty());
    EXPECT_TRUE(read.steel.empty());
    ASSERT_EQ(read.frp.size(), 1u);
    EXPECT_EQ(read.frp[0].Name(), source.getMaterials()->frp[1].Name());
    EXPECT_TRUE(code->IsStandardGrade(read.frp[0]));

    // An array at the top level has no members to look up and must give empty lists instead of an
    // error.
    rapidjson::Document notObject;
    notObject.Parse("[1, 2]");
    EXPECT_TRUE(Materials(notObject, code.get()).frp.empty());
}

TEST(Materials, FullRoundTripKeepsEveryStandardGrade)
{
    const CPellixData source(L"ACI318M_19", Kavro::Data::CUnit());
    const auto& grades = *source.getMaterials();
    // The same code object writes the grades, reads them and judges them as standard, so it has to
    // belong to the design code named for the document.
    const std::unique_ptr<CConcCodeData> code(Kavro::Data::Design::ConcCodePtr(36));
    rapidjson::Document doc;
    auto& allocator = doc.GetAllocator();
    doc.SetObject();
    // The four lists hold different grade types, so a generic lambda serves them all.
    auto write = [&](const char* key, const auto& list)
    {
        rapidjson::Value array(rapidjson::kArrayType);
        for (const auto& grade : list)
            array.PushBack(grade.toJson(allocator, code.get()), allocator);
        // StringRef stores the pointer without copying the key. That holds up because the keys
        // passed below are string literals, which live as long as the program.
        doc.AddMember(rapidjson::StringRef(key), array, allocator);
    };
    write("concrete", grades.concrete);
    write("reinforcement", grades.reinforcement);
    write("steel", grades.steel);
    write("frp", grades.frp);

    const Materials read(doc, code.get());
    // The sizes are checked first, since the loops below would pass without testing anything if a
    // list came back empty.
    ASSERT_EQ(read.concrete.size(), grades.concrete.size());
    ASSERT_EQ(read.reinforcement.size(), grades.reinforcement.size());
    ASSERT_EQ(read.steel.size(), grades.steel.size());
    ASSERT_EQ(read.frp.size(), grades.frp.size());
    for (const auto& grade : read.concrete)
        EXPECT_TRUE(code->IsStandardGrade(grade)) << Kavro::to_string(grade.Name());
    for (const auto& grade : read.reinforcement)
        EXPECT_TRUE(code->IsStandardGrade(grade)) << Kavro::to_string(grade.Name());
}

TEST(CreepCurve, LongTermCurveIsSofterByOnePlusPhi)
{
    // Creep stretches every strain by (1 + phi) for the long term: near the origin the stress
    // at a strain e is that of the short-term curve at e / (1 + phi), so with phi = 2 the
    // initial stiffness is a third (Ec,eff = Ec / (1 + phi), EN 1992-1-1 7.4.3(5)).
    constexpr double kPhi = 2.0;
    constexpr double kStrain = 1.0e-6;          // far below any curvature of the rising branch
    constexpr double kRelativeTolerance = 1e-3; // the parabola term at 1e-6 is below 1e-4
    const std::unique_ptr<CConcCodeData> code(Kavro::Data::Design::ConcCodePtr(43));
    const CPellixData doc;
    const CMatConc& c30 = doc.getMaterials()->concrete[6];
    ASSERT_EQ(c30.Name(), L"C30/37");
    // This overload takes no load term and returns the long-term curve; the one below names the
    // short term and an uncracked section. Both get the same creep factor, so the load term is
    // what should separate them.
    const auto longTerm = CreepCurve::Curve(code.get(), c30, kPhi, 1.0);
    const auto shortTerm = CreepCurve::Curve(code.get(), c30, Kavro::Data::LOADTERM_SHORT,
                                             Kavro::Data::MATTENSION_UNCRACKED, kPhi, 1.0);
    // A curve without segments means that none was built, and a ratio of its stresses would say
    // nothing.
    ASSERT_GT(longTerm.NumSegment(), 0);
    ASSERT_GT(shortTerm.NumSegment(), 0);
    // Both curves are read at the same strain e. The short-term stress is about E * e and the
    // long-term one about E * e / 3, so the ratio is close to 3, with 3 * 0.001 = 0.003 allowed
    // either way.
    const double ratio = shortTerm.Stress(kStrain) / longTerm.Stress(kStrain);
    EXPECT_NEAR(ratio, 1.0 + kPhi, (1.0 + kPhi) * kRelativeTolerance);
    // The grade itself is not changed.
    EXPECT_EQ(c30.Curve(Kavro::Data::LOADSTATE_SLS).NumSegment(),
              doc.getMaterials()->concrete[6].Curve(Kavro::Data::LOADSTATE_SLS).NumSegment());
    // Without code data there is no curve.
    EXPECT_EQ(CreepCurve::Curve(nullptr, c30, 1.0, 1.0).NumSegment(), 0);
}

} // namespace
