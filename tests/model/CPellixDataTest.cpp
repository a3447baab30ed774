/*
 * Checks how a CPellixData document is built from a design code, what copying and assigning it
 * carry over, how its ids and settings change, and how a reduced section is made for the solver.
 * The code table drives the first test: each row becomes a document whose grade lists and helpers
 * are compared with the CConcCodeData made for the same id. The copy tests share a fixture that
 * gives fields such as the title, the refinement points and the queue values other than the
 * defaults, so a copied value can be told from a reset one. The JSON tests cover the same code
 * names as text, where an unknown name throws instead of leaving the code unset. Several checks
 * compare exact message texts, so rewording an exception breaks them.
 */
#include "model/CPellixData.h"
#include "model/PellixExceptions.h"

#include "ModelTestSupport.h"
#include "VmData/CBarInput.h"
#include "VmData/CConcCodeData.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Kavro::KavroString;
using Kavro::Data::CPellixData;
using Kavro::Data::CUnit;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CConcCodeData;
using Kavro::Data::Pellix9::Codes;
using Kavro::ModelTest::KnmUnits;

// The first standard grade of each kind that the code offers: concrete, reinforcement,
// structural steel, FRP; and the number of codes this system offers.
struct CodeCase
{
    // Used in both directions: the document is built from this text, and the text of its code must
    // come back identical.
    const char* name;
    // Not a row index. The ids start at 3 and have gaps, for example 40 is followed by 42 and 49
    // by 60.
    int id;
    // The grade texts are compared with the front of each list, so the order of a code's grades
    // matters as well as their names.
    const wchar_t* concrete;
    const wchar_t* rebar;
    // FRP has no column because the test expects the same first grade, CFRP E165, for every code.
    const wchar_t* steel;
};

// One row for each code on offer. The first test compares the row count with NumCode(), so a code
// that is added or withdrawn needs its row changed here too. The order of the rows does not
// matter, since each carries its own id.
const CodeCase kCodes[] = {
    {"ACI318_02", 3, L"3000 psi", L"Grade 40", L"A36"},
    {"AS3600_01", 4, L"20 MPa", L"D500N", L"Grade 300"},
    {"BS8110_97", 5, L"C25", L"Grade 250", L"S275"},
    {"BS5400", 6, L"C25", L"Grade 250", L"S275"},
    {"EC2_04", 7, L"C12/15", L"B500A", L"S235"},
    {"HKCP_87", 8, L"C25", L"Grade 250", L"S275"},
    {"ACI318M_02", 9, L"21 MPa", L"Grade 280", L"A36"},
    {"BS8110_85", 10, L"C25", L"Grade 250", L"S275"},
    {"BS8110_05", 11, L"C25", L"Grade 250", L"S275"},
    {"HKCP_04", 12, L"C25", L"Grade 250", L"S275"},
    {"HKSDM_02", 13, L"C25", L"Grade 250", L"S275"},
    {"IS456_2000", 14, L"M20", L"Fe 250", L"E250"},
    {"BS5400_IAN70_06", 15, L"C25", L"Grade 250", L"S275"},
    {"HKCP_07", 16, L"C25", L"Grade 250", L"S275"},
    {"ACI318_05", 17, L"3000 psi", L"Grade 40", L"A36"},
    {"ACI318M_05", 18, L"21 MPa", L"Grade 280", L"A36"},
    {"BS_EC2_PD_06", 19, L"C12/15", L"B500A", L"S275"},
    {"BS_EC2_PD_10", 20, L"C12/15", L"B500A", L"S275"},
    {"ACI318_08", 21, L"3000 psi", L"Grade 40", L"A36"},
    {"ACI318M_08", 22, L"21 MPa", L"Grade 280", L"A36"},
    {"AS3600_09", 23, L"20 MPa", L"D500N", L"Grade 300"},
    {"ACI318_11", 24, L"3000 psi", L"Grade 40", L"A36"},
    {"ACI318M_11", 25, L"21 MPa", L"Grade 280", L"A36"},
    {"AASHTO_LRFD_17", 26, L"4000 psi", L"Grade 60", L"A709 Gr 36"},
    {"IRSBridge_97", 27, L"M25", L"Fe 415", L"E250"},
    {"IRC112_2011", 28, L"M25", L"Fe 415", L"E250"},
    {"IRC112_2020", 29, L"M25", L"Fe 415", L"E250"},
    {"CSA_A23_3_04", 30, L"20 MPa", L"400R", L"300W"},
    {"CSA_A23_3_14", 31, L"20 MPa", L"400R", L"300W"},
    {"CSA_S6_14", 32, L"25 MPa", L"400R", L"350W"},
    {"ACI318_14", 33, L"3000 psi", L"Grade 40", L"A36"},
    {"ACI318M_14", 34, L"21 MPa", L"Grade 280", L"A36"},
    {"ACI318_19", 35, L"3000 psi", L"Grade 40", L"A36"},
    {"ACI318M_19", 36, L"21 MPa", L"Grade 280", L"A36"},
    {"AS3600_18", 37, L"20 MPa", L"D500N", L"Grade 300"},
    {"EC2_DE_04", 38, L"C12/15", L"B500A", L"S235"},
    {"EC2_DK_04", 39, L"C12/15", L"B500A", L"S235"},
    {"EC2_ES_04", 40, L"C12/15", L"B500A", L"S235"},
    {"EC2_FR_04", 42, L"C12/15", L"B500A", L"S235"},
    {"EC2_GB_04", 43, L"C12/15", L"B500A", L"S275"},
    {"EC2_IT_04", 45, L"C12/15", L"B500A", L"S235"},
    {"EC2_NL_04", 46, L"C12/15", L"B500A", L"S235"},
    {"EC2_SG_04", 49, L"C12/15", L"B500A", L"S275"},
    {"EC2_2_05", 60, L"C12/15", L"B500A", L"S235"},
};

// Reduces grades to their names so that two separate collections can be compared with one
// EXPECT_EQ. Order and duplicates count in that comparison; other grade properties do not.
template <class Grade> std::vector<std::wstring> Names(const std::vector<Grade>& grades)
{
    std::vector<std::wstring> names;
    for (const Grade& grade : grades)
        names.push_back(grade.Name());
    return names;
}

TEST(PellixData, NewDocumentHasTheStandardGradesOfEveryCode)
{
    // Fatal on purpose of the table: with a code missing or left over, passing row checks would
    // say nothing about the full set.
    ASSERT_EQ(CConcCode::NumCode(), static_cast<int>(std::size(kCodes)));
    for (const CodeCase& c : kCodes)
    {
        SCOPED_TRACE(c.name);
        const CPellixData doc(Kavro::cstr(c.name), KnmUnits());
        EXPECT_EQ(doc.concreteCode().CodeId(), c.id);
        EXPECT_EQ(Kavro::to_string(doc.GetCodes().concrete.String()), c.name);

        const auto materials = doc.getMaterials();
        // These must be fatal and come before the checks below, because front() on an empty vector
        // is undefined behaviour.
        ASSERT_FALSE(materials->concrete.empty());
        ASSERT_FALSE(materials->reinforcement.empty());
        ASSERT_FALSE(materials->steel.empty());
        ASSERT_FALSE(materials->frp.empty());
        EXPECT_EQ(materials->concrete.front().Name(), c.concrete);
        EXPECT_EQ(materials->reinforcement.front().Name(), c.rebar);
        EXPECT_EQ(materials->steel.front().Name(), c.steel);
        EXPECT_EQ(materials->frp.front().Name(), L"CFRP E165");

        // Every list is the code's standard list, in its order, and each grade is standard.
        const std::unique_ptr<CConcCodeData> code(Kavro::Data::Design::ConcCodePtr(c.id));
        // The expected counts come from a second, separately created code object, so the document
        // is not compared with itself.
        EXPECT_EQ(static_cast<int>(materials->concrete.size()), code->NumConcGrades());
        EXPECT_EQ(static_cast<int>(materials->reinforcement.size()), code->NumRebarGrades());
        EXPECT_EQ(static_cast<int>(materials->steel.size()), code->NumSteelGrades());
        EXPECT_EQ(static_cast<int>(materials->frp.size()), code->NumFrpGrades());
        for (const auto& grade : materials->concrete)
            EXPECT_TRUE(code->IsStandardGrade(grade)) << Kavro::to_string(grade.Name());
        for (const auto& grade : materials->reinforcement)
            EXPECT_TRUE(code->IsStandardGrade(grade)) << Kavro::to_string(grade.Name());
        for (const auto& grade : materials->frp)
            EXPECT_TRUE(code->IsStandardGrade(grade)) << Kavro::to_string(grade.Name());

        // The rebar helper knows every reinforcement grade by its position in the list.
        const auto& helper = doc.GetRebarHelper();
        // Fatal because the loop passes list positions to the helper, which are valid only if both
        // hold the same number of grades.
        ASSERT_EQ(helper.NumRebarGrade(false), static_cast<int>(materials->reinforcement.size()));
        for (std::size_t i = 0; i < materials->reinforcement.size(); ++i)
        {
            // This can hold only if no two grades in one list share a name, since a name leads to
            // a single index.
            EXPECT_EQ(helper.FindGrade(materials->reinforcement[i].Name()), static_cast<int>(i));
            // Compared without a tolerance, so the helper has to return the grade's strength
            // exactly, with no rounding from a unit conversion.
            EXPECT_EQ(helper.RebarFy(static_cast<int>(i), false), materials->reinforcement[i].Fy());
        }
        EXPECT_EQ(doc.GetBarHelper().NumBarSize(), static_cast<int>(code->BarSizes().size()));
    }
}

TEST(PellixData, DefaultDocumentIsEc2GbWithKnmUnits)
{
    const CPellixData doc;
    // Id 43 is EC2_GB_04 in the table above, which is why the first concrete grade below is
    // C12/15.
    EXPECT_EQ(doc.concreteCode().CodeId(), 43);
    EXPECT_EQ(doc.Units(), KnmUnits());
    EXPECT_EQ(doc.getMaterials()->concrete.front().Name(), L"C12/15");
    EXPECT_EQ(doc.CodePointer()->CodeID(), 43);
    // Both objects are alive while they are compared, so different pointers cannot come from one
    // address being used twice.
    EXPECT_NE(doc.CodePointer(), doc.CodePointer()); // a new object per call
    EXPECT_FALSE(doc.IsMigrationOfGradesRequired());
    EXPECT_TRUE(doc.FilePath().empty());
    // A single space stands for "nothing analysed yet". A copy-constructed document must start
    // with the same marker.
    EXPECT_EQ(doc.m_last_analysed_cases.first, " ");
    EXPECT_TRUE(doc.m_cases_queue.empty());
}

TEST(PellixData, UnknownCodeNameLeavesTheCodeUnsetWithoutError)
{
    // The same name given through JSON throws UnsupportedDesignCodeException; this constructor
    // reports it only through id 0 and country -1.
    const CPellixData doc(L"EC9_XX", CUnit());
    EXPECT_EQ(doc.concreteCode().CodeId(), 0);
    EXPECT_EQ(doc.concreteCode().Country(), -1);
}

TEST(PellixData, SetCodesResetsGradesAndSetConcreteCodeDoesNot)
{
    CPellixData doc;
    // Edits the document's own list through the returned pointer. Only the last grade goes, so the
    // front one can still show which code the list came from.
    doc.getMaterials()->concrete.pop_back();
    doc.SetConcreteCode(Kavro::ConcCode(14));
    EXPECT_EQ(doc.concreteCode().CodeId(), 14);
    EXPECT_EQ(doc.getMaterials()->concrete.front().Name(), L"C12/15"); // grades untouched

    // The code is already 14 here, set by SetConcreteCode above, so this also shows that SetCodes
    // reloads the grades when the code itself does not change.
    doc.SetCodes(L"IS456_2000");
    EXPECT_EQ(doc.getMaterials()->concrete.front().Name(), L"M20");
    EXPECT_EQ(doc.getMaterials()->reinforcement.front().Name(), L"Fe 250");
    // Empties the four lists but leaves the collection itself in place, so getMaterials() can
    // still be dereferenced.
    doc.ClearMaterials();
    EXPECT_TRUE(doc.getMaterials()->concrete.empty());
    EXPECT_TRUE(doc.getMaterials()->reinforcement.empty());
    EXPECT_TRUE(doc.getMaterials()->steel.empty());
    EXPECT_TRUE(doc.getMaterials()->frp.empty());
}

// A negative value means "not set" and reads back as 620, whereas 0 is a real setting and is
// returned as it is. Going back to a negative value restores the default, and a later 1200 is
// still accepted.
TEST(PellixData, RefinementPointsDefaultTo620WhileNegative)
{
    CPellixData doc;
    EXPECT_EQ(doc.surfaceRefinementPoints(), 620);
    doc.setSurfaceRefinementPoints(0);
    EXPECT_EQ(doc.surfaceRefinementPoints(), 0);
    doc.setSurfaceRefinementPoints(-5);
    EXPECT_EQ(doc.surfaceRefinementPoints(), 620);
    doc.setSurfaceRefinementPoints(1200);
    EXPECT_EQ(doc.surfaceRefinementPoints(), 1200);
}

TEST(PellixData, UnitPrecisionsInsertAndOverwrite)
{
    CPellixData doc;
    doc.SetUnitPrecision("force", 2);
    doc.SetUnitPrecision("length", 3);
    // The second "force" overwrites the first, so three calls leave two entries and the precision
    // goes from 2 to 4.
    doc.SetUnitPrecision("force", 4);
    EXPECT_EQ(doc.UnitPrecisions().size(), 2u);
    EXPECT_EQ(doc.UnitPrecisions().find("force")->second, 4);
    // Replaces the whole map instead of merging into it: "force" and "length" are gone, which
    // leaves a size of 1.
    doc.SetUnitPrecisions({{"stress", 1}});
    EXPECT_EQ(doc.UnitPrecisions().size(), 1u);
    // Looks the key up by string_view, so callers need not build a std::string; the map's type has
    // to keep supporting this.
    EXPECT_EQ(doc.UnitPrecisions().find(std::string_view("stress"))->second, 1);
}

// A document with everything a copy may or may not take.
class PellixDataCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CUnit units;
        units.SetUnitkNm();
        // ACI318M_14 has id 34, unlike the default 43, so the copy tests can see whether the code
        // was carried over.
        source = CPellixData(L"ACI318M_14", units);
        Kavro::CTitles titles;
        titles.SetJobTitle(L"Bridge pier");
        source.SetTitle(titles);
        source.setFilePath("/projects/pier.json");
        source.setSurfaceRefinementPoints(100);
        source.SetUnitPrecision("force", 3);
        source.Sections().emplace_back();
        // Written without m_cases_queue_mutex because no other thread sees this document. Code
        // that shares a document with the analysis thread has to take the lock.
        source.m_cases_queue["task-guid"] = {1, 2, 3};
        source.m_last_analysed_cases = {"task-guid", {0}};
        // Gives the source a parent while keeping its first root, so the tests can check the model
        // id and the root id separately.
        source.UpdateModelId();
    }

    // GoogleTest creates a new fixture object for each test, so the grades a test adds to the
    // source do not reach the next one.
    CPellixData source;
};

// Copy construction starts a new model: ids, title, refinement points, queue and last analysed
// batch are fresh, while units, path, code, sections, precisions and grades are taken over.
// Assignment, tested next, behaves differently in the first group and in how it treats the grades.
TEST_F(PellixDataCopy, CopyConstructionIsIndependentWithNewIdentityAndDefaultRunState)
{
    const CPellixData copy(source);
    EXPECT_NE(copy.ModelId().GetModelId(), source.ModelId().GetModelId());
    EXPECT_NE(copy.ModelId().GetRootModelId(), source.ModelId().GetRootModelId());
    EXPECT_EQ(copy.Title(), Kavro::CTitles());
    // The source holds 100, so 620 shows that the setting was reset and not copied.
    EXPECT_EQ(copy.surfaceRefinementPoints(), 620);
    EXPECT_TRUE(copy.m_cases_queue.empty());
    EXPECT_EQ(copy.m_last_analysed_cases.first, " ");
    EXPECT_TRUE(copy.m_last_analysed_cases.second.empty());
    EXPECT_FALSE(copy.IsMigrationOfGradesRequired());

    EXPECT_EQ(copy.Units(), source.Units());
    EXPECT_EQ(copy.FilePath(), source.FilePath());
    EXPECT_EQ(copy.concreteCode(), source.concreteCode());
    EXPECT_EQ(copy.Sections().size(), 1u);
    EXPECT_EQ(copy.UnitPrecisions(), source.UnitPrecisions());
    // The collections are separate objects, so their contents are compared by name.
    EXPECT_EQ(Names(copy.getMaterials()->concrete), Names(source.getMaterials()->concrete));

    // Grades are a deep copy: an edit of either does not reach the other.
    EXPECT_NE(copy.getMaterials(), source.getMaterials());
    // Taken before the edit: if the collection were shared, the copy would show count + 1.
    // Appending a vector's own front element is allowed even when the vector has to reallocate.
    const std::size_t count = source.getMaterials()->concrete.size();
    source.getMaterials()->concrete.push_back(source.getMaterials()->concrete.front());
    EXPECT_EQ(copy.getMaterials()->concrete.size(), count);
}

// Unlike the copy constructor, assignment keeps the identity and the run state, so both documents
// carry the same model id afterwards. They also hold one grade collection, and an edit through
// either is seen by both.
TEST_F(PellixDataCopy, CopyAssignmentCopiesEverythingAndSharesTheGrades)
{
    CPellixData target;
    target = source;
    EXPECT_EQ(target.ModelId(), source.ModelId());
    EXPECT_EQ(target.Title(), source.Title());
    EXPECT_EQ(target.surfaceRefinementPoints(), 100);
    EXPECT_EQ(target.m_cases_queue, source.m_cases_queue);
    EXPECT_EQ(target.m_last_analysed_cases, source.m_last_analysed_cases);
    EXPECT_EQ(target.concreteCode().CodeId(), 34);
    EXPECT_EQ(target.FilePath(), source.FilePath());
    EXPECT_EQ(target.Sections().size(), 1u);

    // One collection: a grade added through the target appears in the source.
    EXPECT_EQ(target.getMaterials(), source.getMaterials());
    const std::size_t count = source.getMaterials()->concrete.size();
    target.getMaterials()->concrete.push_back(target.getMaterials()->concrete.front());
    EXPECT_EQ(source.getMaterials()->concrete.size(), count + 1);

    // Assigning a document to itself changes nothing.
    const auto id = target.ModelId();
    // The reference names the same object, so the next line runs copy assignment with itself as
    // the source. An operator that dropped its own grades before reading the other side would fail
    // here.
    const CPellixData& self = target;
    target = self;
    EXPECT_EQ(target.ModelId(), id);
    EXPECT_EQ(target.getMaterials(), source.getMaterials());
}

TEST_F(PellixDataCopy, AssignmentFromATemporaryOwnsItsCollectionAlone)
{
    CPellixData target;
    // The temporary makes its own deep copy of the source's grades and gives up its share when it
    // is destroyed at the end of this statement. A count of 3 would mean that some other owner
    // still holds the collection.
    target = CPellixData(source);
    EXPECT_EQ(target.getMaterials().use_count(), 2); // the document and the returned copy
}

TEST(PellixData, UpdateModelIdMakesAChildWithTheSameRoot)
{
    CPellixData doc;
    // Held by value, because UpdateModelId changes the id inside the document and a reference
    // would show the new one.
    const Kavro::Data::ModelId before = doc.ModelId();
    doc.UpdateModelId();
    // Fatal because the parent id is optional and the next line dereferences it.
    ASSERT_TRUE(doc.ModelId().GetParentModelId());
    EXPECT_EQ(*doc.ModelId().GetParentModelId(), before.GetModelId());
    EXPECT_EQ(doc.ModelId().GetRootModelId(), before.GetRootModelId());
    EXPECT_NE(doc.ModelId().GetModelId(), before.GetModelId());
}

TEST(PellixData, DesignCodeGroupByLeadingCharacters)
{
    struct Case
    {
        const char* name;
        const char* title;
        const char* shortName;
    };
    // The rows fix which prefix wins. BS_EC2_PD_10 is a Eurocode although it starts like
    // BS8110_97, and EC2_2_05 is part 2 while EC2_GB_04 and plain EC2 fall to part 1. HKCP and
    // HKSDM share a title but not a short name; IRC and IS share both. Matching is case-sensitive,
    // and names too short to hold a prefix, such as "A", give UNKNOWN.
    const Case cases[] = {
        {"ACI318M_14", "American Concrete Institute", "ACI"},
        {"AASHTO_LRFD_17", "AASHTO", "AASHTO"},
        {"AS3600_18", "Standard Australia", "AS"},
        {"BS8110_97", "British Standards", "BS"},
        {"BS5400", "British Standards", "BS"},
        {"BS_EC2_PD_10", "Eurocode (part 1)", "EC2_1"},
        {"HKCP_07", "Hong Kong Code of Practice", "HKCP"},
        {"HKSDM_02", "Hong Kong Code of Practice", "HKSDM"},
        {"CSA_S6_14", "Canadian Standards Association", "CSA"},
        {"EC2_2_05", "Eurocode (part 2)", "EC2_2"},
        {"EC2_GB_04", "Eurocode (part 1)", "EC2_1"},
        {"EC2", "Eurocode (part 1)", "EC2_1"},
        {"IRC112_2020", "Indian Standards", "IS"},
        {"IS456_2000", "Indian Standards", "IS"},
        {"ec2_gb_04", "UNKNOWN", "UNKNOWN"},
        {"", "UNKNOWN", "UNKNOWN"},
        {"A", "UNKNOWN", "UNKNOWN"},
        {"E", "UNKNOWN", "UNKNOWN"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [title, shortName] = CPellixData::DesignCodeGroup(c.name);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(shortName, c.shortName);
    }
}

TEST(PellixData, DesignCodeRegistryKeyCountsTheOfferedCodes)
{
    // The number is the count of codes on offer and equals the rows of kCodes, so adding a code
    // changes this key as well.
    EXPECT_EQ(CPellixData::DesignCodeRegistryKey(), L"Design Code (44)");
}

TEST(Codes, FromJsonAcceptsOfferedNamesOnly)
{
    struct Case
    {
        const char* name;
        const char* json;
        int code;
    };
    // A value that is not an object, or an object without "concrete", is read as the unset code 0
    // without an error. The blocks below cover input that must throw.
    const Case cases[] = {
        {"offered name", R"({"concrete": "AS3600_18"})", 37},
        {"not an object", R"("EC2_GB_04")", 0},
        {"no concrete member", R"({"steel": "EC2_GB_04"})", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rapidjson::Document doc;
        doc.Parse(c.json);
        const Codes codes(doc);
        EXPECT_EQ(codes.concrete.CodeId(), c.code);
        if (c.code == 0)
        {
            EXPECT_EQ(codes.concrete.Country(), -1);
        }
    }

    // A "concrete" member that is present must be a string. Null is refused like a number and is
    // not treated as a missing member; the message names the type that was found.
    for (const auto& [json, message] : std::vector<std::pair<const char*, const char*>>{
             {R"({"concrete": 43})", R"("concrete" is a number, not a string)"},
             {R"({"concrete": null})", R"("concrete" is null, not a string)"}})
    {
        SCOPED_TRACE(json);
        rapidjson::Document given;
        given.Parse(json);
        try
        {
            const Codes codes(given);
            // ADD_FAILURE records the failure without leaving the function, so the remaining
            // inputs are still tried.
            ADD_FAILURE() << "read as the unset code";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), message);
        }
    }

    rapidjson::Document doc;
    doc.Parse(R"({"concrete": "EC9_XX"})");
    try
    {
        // The member is a well-formed string but names no code on offer, so this throws a
        // dedicated exception type that also carries the name, letting a caller report it.
        const Codes codes(doc);
        ADD_FAILURE() << "no exception";
    }
    catch (const Kavro::Data::Pellix::UnsupportedDesignCodeException& error)
    {
        EXPECT_STREQ(error.what(),
                     "The design code EC9_XX is not supported in this version of Pellix.");
        EXPECT_EQ(error.DesignCode(), "EC9_XX");
    }
}

TEST(Codes, ToJsonWritesTheKeyTextAndReadsBack)
{
    const Codes codes(Kavro::ConcCode(60));
    // Its allocator provides the memory behind the JSON value made next, so it must be declared
    // first and outlive that value.
    rapidjson::Document doc;
    const rapidjson::Value json = codes.toJson(doc.GetAllocator());
    EXPECT_EQ(Kavro::Util::JSONUtility::GetJsonStringUtf8(json), R"({"concrete":"EC2_2_05"})");
    EXPECT_EQ(Codes(json).concrete.CodeId(), 60);
    // Default-constructed codes agree with the default document: both use id 43.
    EXPECT_EQ(Codes().concrete.CodeId(), 43);
}

} // namespace

TEST(CPellixDataSolverSection, KeepsOnlyTheIncludedComponentsWithTheirBars)
{
    using namespace Kavro::Data;
    const CPellixData data;
    CSection section(L"two");
    CSecComp left(Kavro::MAT_CONCRETE, 0);
    left.SetFromDesc("STD R 400 200", false);
    CSecComp right(Kavro::MAT_CONCRETE, 0);
    right.SetFromDesc("STD R 400 200 [T(300|0)]", false);
    CBar bar;
    bar.SetDiameter(0.02);
    // The bar sits at x = 0.3, the centre to which T(300|0) moves the right rectangle. Once that
    // rectangle is centred on its own, the bar's x becomes 0.3 - 0.3 = 0 while y stays at -0.15.
    bar.SetPosition({0.3, -0.15});
    right.SetBars({bar});
    section.AddComponent(left);
    section.AddComponent(right);
    Pellix9::PellixSection pellixSection(section);
    // States are keyed by component index. Only component 0 is switched off; component 1 has no
    // entry and still counts as active.
    pellixSection.AddTask().m_component_active_states = {{0, false}};

    // The result carries geometry only: the task whose states chose the components is not copied
    // into it.
    const Pellix9::PellixSection reduced = data.SolverSection(pellixSection, 0);
    EXPECT_TRUE(reduced.Tasks().empty());
    // This check and the two after it are fatal because each guards an access that follows: the
    // component, its concrete part and its first bar.
    ASSERT_EQ(reduced.m_section.NumComponent(), 1);
    const CSecComp& kept = reduced.m_section.Component(0);
    ASSERT_TRUE(kept.ConcreteExist());
    ASSERT_EQ(kept.Concrete().Bars().size(), 1U);
    // Put together again on its own: the remaining rectangle is centred, its bar moved with it.
    EXPECT_NEAR(kept.SectionCentroid().x, 0.0, 1e-12);
    EXPECT_NEAR(kept.Concrete().Bars()[0].Position().x, 0.0, 1e-12);
    EXPECT_NEAR(kept.Concrete().Bars()[0].Position().y, -0.15, 1e-12);

    // With both components off there is nothing left to solve, and that is reported as an error
    // instead of returning an empty section.
    pellixSection.Task(0).m_component_active_states = {{0, false}, {1, false}};
    try
    {
        (void)data.SolverSection(pellixSection, 0);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "There are no active components to solve");
    }
    // The section has one task, so index 1 is the first one out of range.
    try
    {
        (void)data.SolverSection(pellixSection, 1);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        // The text is compared exactly. The message of vector::at differs between standard
        // libraries, so relying on it would not give this text on every platform.
        EXPECT_STREQ(error.what(), "invalid vector subscript");
    }
}

TEST(CPellixDataGrades, LookUpByIndexAndRefuseOthers)
{
    const Kavro::Data::CPellixData data;
    const auto materials = data.getMaterials();
    ASSERT_FALSE(materials->concrete.empty());
    // Comparing addresses shows that the lookup returns the stored grade and not a copy, so an
    // edit through the collection is visible to holders of the reference. As with any vector
    // element, the reference ends when the list reallocates.
    EXPECT_EQ(&data.ConcreteMaterial(0), &materials->concrete[0]);
    EXPECT_EQ(&data.ReinforcementMaterial(0), &materials->reinforcement[0]);
    const int pastConcrete = static_cast<int>(materials->concrete.size());
    // Covers both edges: -1 just below the range and the list size just above the last valid
    // index.
    for (const int grade : {-1, pastConcrete})
    {
        try
        {
            (void)data.ConcreteMaterial(grade);
            ADD_FAILURE() << "no exception for " << grade;
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_STREQ(error.what(), "invalid vector subscript");
        }
    }
}

TEST(PellixData, ABarLabelledLikeGradeKOfEachKindGetsGradeK)
{
    // The rebar helper's ids are the reinforcement grades' 0-based positions: a bar description
    // naming grade k gives bars of grade k, grade 0 included, for bars, tendons and FRP bars.
    using Kavro::Data::CBarInput;
    for (int id : {43, 35})
    {
        SCOPED_TRACE("code " + std::to_string(id));
        CPellixData document(CConcCode::String(id), CUnit());
        const Kavro::Util::CRebarHelper& helper = document.GenerateRebarHelper();
        const Kavro::Util::CBarHelper& sizes = document.GenerateBarHelper();
        // The temporary pointer from getMaterials() is gone after this line; the reference stays
        // valid because the document still owns the collection.
        const auto& grades = document.getMaterials()->reinforcement;
        ASSERT_EQ(helper.NumRebarGrade(false), static_cast<int>(grades.size()));
        // Grade types run from 1 to 3 and are used directly as indices, so there are four counters
        // and the first is unused.
        std::vector<int> byLabel(4, 0); // per bar type (1 bar, 2 tendon, 3 FRP)
        for (std::size_t k = 0; k < grades.size(); ++k)
        {
            SCOPED_TRACE(Kavro::to_string(grades[k].Name()));
            // A label that an earlier grade also carries names that grade; the name is then
            // the grade's own text.
            bool labelTaken = grades[k].Label().empty();
            // Only earlier grades matter, since the first match wins, and both their labels and
            // names can claim the text, ignoring case. For k = 0 the loop does not run, so only an
            // empty label makes the test fall back to the name.
            for (std::size_t j = 0; j < k && !labelTaken; ++j)
                labelTaken = Kavro::EqualNoCase(grades[j].Label(), grades[k].Label()) ||
                             Kavro::EqualNoCase(grades[j].Name(), grades[k].Label());
            const std::wstring text =
                labelTaken ? std::wstring(grades[k].Name()) : std::wstring(grades[k].Label());
            // The quotes mark where the grade text begins and ends, which a name with a space,
            // such as Grade 40, needs.
            const CBarInput input(L"POINT 0,0 \"" + text + L"\"16", helper, sizes, 0.0);
            // Fatal because the next line reads the first layer, which a description that failed
            // to parse may not have.
            ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
            EXPECT_EQ(input.Layers()[0].grade, static_cast<int>(k));
            // Counts only the grades that were really looked up by label. Without the totals
            // checked after the loop, a list whose labels were all taken would pass on names
            // alone.
            if (!labelTaken)
                ++byLabel[static_cast<std::size_t>(grades[k].Type())];
        }
        EXPECT_GT(byLabel[1], 0) << "bars named by label";
        EXPECT_GT(byLabel[2], 0) << "tendons named by label";
        // A labelled FRP bar is required of code 35 only; the run for code 43 makes no demand on
        // that counter.
        if (id == 35)
        {
            EXPECT_GT(byLabel[3], 0) << "FRP bars named by label";
        }
    }
}
