// Material data sent to the page, and the user's unit and design-code preferences kept in the
// profile, on the headless window system and the fake browser engine.

#include "ShellTestSupport.h"

#include "VmData/CConcCode.h"
#include "VmData/CSection.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <rapidjson/document.h>

#include <cstring>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace Pellix::Testing
{
namespace
{

using Kavro::Cef::FakeEngine;
using Kavro::Data::CUnit;
using Kavro::Data::Design::CMat;

/// One page call as the page got it.
struct PageCall
{
    std::string name;
    std::string json;
};

// Base of the fixtures below. Recorders on the page append to calls, and TakeCalls delivers what
// is pending and hands the list over, so a test normally triggers one action, takes the calls and
// checks names, order and JSON.
class MaterialsAndUnitsTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        window = MainWindow();
        ASSERT_NE(window, nullptr);
        browser = window->GetBrowserControl().GetBrowser();
        ASSERT_TRUE(browser);
        RegisterPage();
    }

    /// The page records a call to every function the shell may send here.
    void RegisterPage()
    {
        CefRefPtr<CefV8Value> entries = CefV8Value::CreateArray(0);
        int index = 0;
        const auto add = [&](const char* name, CefRefPtr<CefV8Value> function)
        {
            CefRefPtr<CefV8Value> entry = CefV8Value::CreateObject();
            entry->SetValue(name, function, V8_PROPERTY_ATTRIBUTE_NONE);
            entries->SetValue(index++, entry);
        };
        add("parseJson", FakeEngine::MakePageFunction(
                             "parseJson", [](const CefV8ValueList& arguments)
                             { return FakeEngine::ParseJson(arguments.at(0)->GetStringValue()); }));
        // Only functions named here leave a trace in calls. A test that expects a further page
        // function needs its name added to this list first.
        for (const char* name :
             {"setMaterialsfromPellix", "setUsedMaterialsfromPellix", "setCodeStrings",
              "setMaterialGrade", "clearSectionResults", "setIsNewToMaterial",
              "setUnitsWithPrecisions", "snackbar", "setLoading", "setSpecification",
              "clearTaskResults", "clearProgressStatus", "setSections", "setCaseOutput"})
        {
            // Each recorder holds its own copy of the name, since it runs long after this loop has
            // moved on.
            const std::string recorded = name;
            add(name, FakeEngine::MakePageFunction(
                          name,
                          [this, recorded](const CefV8ValueList& arguments)
                          {
                              // Only the first argument is kept. The text comes from the engine's
                              // own Stringify, which is why expected values go through
                              // AsThePageHasIt before an exact comparison.
                              calls.push_back(
                                  {recorded, FakeEngine::Stringify(arguments.at(0)).ToString()});
                              return CefRefPtr<CefV8Value>();
                          }));
        }
        engine.CallGlobal(browser->GetMainFrame(), "setNativeCallback", {entries});
    }

    /// Lets the browser deliver what was sent to the page; what it got since the last take.
    std::vector<PageCall> TakeCalls()
    {
        // Delivery has to come before the exchange; otherwise the calls of this action would turn
        // up in the next take.
        headless.RunUntilIdle();
        // Leaves calls empty, so two takes never share an entry.
        return std::exchange(calls, {});
    }

    static std::vector<std::string> Names(const std::vector<PageCall>& list)
    {
        std::vector<std::string> names;
        for (const PageCall& call : list)
            names.push_back(call.name);
        return names;
    }

    static rapidjson::Document Parse(const std::string& text)
    {
        rapidjson::Document document;
        document.Parse(text.c_str());
        // A non-fatal check: the document is returned even when parsing failed, and the offending
        // text is printed with the failure.
        EXPECT_FALSE(document.HasParseError()) << text;
        return document;
    }

    /// JSON as the page gets it when the program sends `value`.
    static std::string AsThePageHasIt(const rapidjson::Value& value)
    {
        // Runs the value through the same parser and writer as a recorded call, so differences in
        // number format or spacing cannot make equal data look different.
        return FakeEngine::Stringify(
                   FakeEngine::ParseJson(Kavro::Util::JSONUtility::GetJsonString(value)))
            .ToString();
    }

    // Asks the application each time instead of keeping a pointer, so a test sees the current
    // project even after a new one was made.
    Kavro::Data::CPellixData& Project() { return *app->m_pellixApp.pData(); }

    CMainWindow* window = nullptr;
    CefRefPtr<CefBrowser> browser;
    std::vector<PageCall> calls;
};

// ---- Material replies ---------------------------------------------------------------------------

/// A copy of a grade under another name.
template <class Grade>
Grade Renamed(Grade grade, const wchar_t* name)
{
    // The grade came in by value, so the project's own grade keeps its name until the copy is set
    // or added.
    grade.SetName(name);
    return grade;
}

// Gives each grade kind the same layout, with n as the count before anything is added: index 0 is
// untouched, 1 is renamed, n is the user grade and n + 1 the copy with a standard name.
class MaterialRepliesTest : public MaterialsAndUnitsTest
{
protected:
    void SetUp() override
    {
        MaterialsAndUnitsTest::SetUp();
        // An ASSERT in the base SetUp returns only from that function. Without this check the
        // lines below would use a window or project that may not be there.
        if (HasFatalFailure())
            return;
        // Each kind: the code's grades, one of them renamed in place, then a user grade and a
        // copy that carries a standard name.
        Kavro::Data::CPellixData& data = Project();
        // Counted before anything is added, so standardCount[type] is also the index of the first
        // added grade.
        for (const Kavro::MatType type : kGradeTypes)
            standardCount[type] = data.NumGrade(type);
        // Setting at index 1 replaces a grade and leaves the count alone, unlike the Add calls
        // further down.
        data.SetGrade(Renamed(data.ConcreteMaterial(1), L"Renamed C"), 1);
        data.SetGrade(Renamed(data.ReinforcementMaterial(1), L"Renamed R"), 1);
        data.SetGrade(Renamed(data.SteelMaterial(1), L"Renamed S"), 1);
        data.SetGrade(Renamed(data.FrpMaterial(1), L"Renamed F"), 1);
        // The user grades go in before the plain copies; the indices used in the tests depend on
        // that order.
        data.AddConcreteGrade(Renamed(data.ConcreteMaterial(0), L"User C"));
        data.AddReinforcementGrade(Renamed(data.ReinforcementMaterial(0), L"User R"));
        data.AddSteelGrade(Renamed(data.SteelMaterial(0), L"User S"));
        data.AddFrpGrade(Renamed(data.FrpMaterial(0), L"User F"));
        // Added under its standard name, to separate the question of name from the question of
        // place.
        data.AddConcreteGrade(data.ConcreteMaterial(0));
        data.AddReinforcementGrade(data.ReinforcementMaterial(0));
        data.AddSteelGrade(data.SteelMaterial(0));
        data.AddFrpGrade(data.FrpMaterial(0));
        // Throws away whatever the preparation sent, so a test starts with an empty record.
        TakeCalls();
    }

    static constexpr Kavro::MatType kGradeTypes[] = {Kavro::MAT_CONCRETE, Kavro::MAT_REINFORCEMENT,
                                                     Kavro::MAT_STEEL, Kavro::MAT_FRP};
    std::map<Kavro::MatType, int> standardCount;
};

TEST_F(MaterialRepliesTest, MaterialsAreFollowedByTheCodesSixProductStandardLists)
{
    window->SendMaterials();
    const std::vector<PageCall> sent = TakeCalls();
    ASSERT_EQ(Names(sent), (std::vector<std::string>{"setMaterialsfromPellix", "setCodeStrings"}));

    rapidjson::Document expected(rapidjson::kObjectType);
    // The expected JSON comes from the project itself, so this checks the key and the transport
    // rather than the content. The search for "User C" below adds a check that does not rest on
    // materialsToJson alone.
    expected.AddMember("materials", Project().materialsToJson(expected.GetAllocator()),
                       expected.GetAllocator());
    EXPECT_EQ(sent[0].json, AsThePageHasIt(expected));
    // The user grades reach the page.
    EXPECT_NE(sent[0].json.find("User C"), std::string::npos);

    const rapidjson::Document strings = Parse(sent[1].json);
    const auto code = Project().CodePointer();
    // The table is in the order the reply must have, each key with the type number passed to
    // CodeMatStrings.
    const std::pair<const char*, int> keys[] = {{"concrete", 2},   {"steel", 1},
                                                {"reinforcement", 6}, {"tendon", 0x1100},
                                                {"frpbar", 0x1200}, {"frp", 5}};
    // Fatal, because the loop advances member once per table row and would run past the end of a
    // shorter reply.
    ASSERT_EQ(strings.MemberCount(), std::size(keys));
    auto member = strings.MemberBegin();
    for (const auto& [key, type] : keys)
    {
        SCOPED_TRACE(key);
        // The iterator moves in step with the table, so this checks the order of the keys and not
        // just their presence.
        EXPECT_STREQ(member->name.GetString(), key);
        ASSERT_TRUE(member->value.IsString());
        EXPECT_EQ(Kavro::to_wstring(member->value.GetString()), code->CodeMatStrings(type));
        ++member;
    }
    // Concrete and steel bars carry their product standards under their own keys.
    EXPECT_NE(strings["concrete"], strings["reinforcement"]);
    // An empty list would also be a string and could equal the code's own answer, so it is ruled
    // out separately.
    EXPECT_NE(std::string(strings["concrete"].GetString()), "[]");
}

TEST_F(MaterialRepliesTest, UsedMaterialsAreTheProjectsUsedOrModifiedGrades)
{
    window->SendUsedMaterials();
    const std::vector<PageCall> sent = TakeCalls();
    ASSERT_EQ(Names(sent), std::vector<std::string>{"setUsedMaterialsfromPellix"});
    rapidjson::Document expected(rapidjson::kObjectType);
    // As with the full material list, the project supplies the expected content, and the test
    // fixes the key and that nothing else is sent.
    expected.AddMember("usedMaterials",
                       Project().UsedOrModifiedMaterialsToJson(expected.GetAllocator()),
                       expected.GetAllocator());
    EXPECT_EQ(sent[0].json, AsThePageHasIt(expected));
}

TEST_F(MaterialRepliesTest, AGradeIsUserDefinedOnlyWithANameAndAPlaceOfItsOwn)
{
    // One row per combination of standard or own name with standard or added place; only own name
    // together with added place counts as user defined.
    struct Case
    {
        const char* what;
        int index; ///< from the end of the code's grades when negative
        bool userDefined;
    };
    const Case cases[] = {
        {"a standard grade at its place", 0, false},
        {"a renamed grade at a standard place", 1, false},
        {"a user grade after the code's grades", -2, true},
        {"a copy with a standard name after the code's grades", -1, false},
    };
    for (const Kavro::MatType type : kGradeTypes)
        for (const Case& c : cases)
        {
            // Negative indices count back from the end of the list, which holds two added grades.
            // With 10 standard grades, -2 gives 10 + 2 - 2 = 10, the user grade, and -1 gives 11,
            // the copy.
            const int index = c.index >= 0 ? c.index : standardCount[type] + 2 + c.index;
            SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
            window->SendMaterialGrade(type, index);
            const std::vector<PageCall> sent = TakeCalls();
            // Fatal, since sent[0] is read next and an empty vector has no such element.
            ASSERT_FALSE(sent.empty());
            ASSERT_EQ(sent[0].name, "setMaterialGrade");
            const rapidjson::Document reply = Parse(sent[0].json);
            ASSERT_TRUE(reply.IsObject());
            EXPECT_TRUE(reply["active"].GetBool());
            ASSERT_TRUE(reply.HasMember("definition"));
            EXPECT_EQ(reply["definition"]["isUserDefined"].GetBool(), c.userDefined);
            // Compared with the grade at the same index in the project, so a reply about a
            // neighbouring grade would fail even if its flag matched.
            EXPECT_EQ(Kavro::to_wstring(reply["definition"]["name"].GetString()),
                      Project().Grade(type, index).Name());
            EXPECT_EQ(reply["iGrade"].GetInt(), index);
            ASSERT_TRUE(reply.HasMember("curves"));
            // Only the presence of both curves is checked here; their points are not compared.
            EXPECT_TRUE(reply["curves"].HasMember("ULS"));
            EXPECT_TRUE(reply["curves"].HasMember("SLS"));
            // The used materials follow; no section uses any grade here.
            EXPECT_EQ(Names(sent), (std::vector<std::string>{"setMaterialGrade",
                                                             "setUsedMaterialsfromPellix"}));
        }
}

TEST_F(MaterialRepliesTest, EachKindIsNamedAsThePageNamesIt)
{
    const std::pair<Kavro::MatType, const char*> kinds[] = {
        {Kavro::MAT_CONCRETE, "concrete"},
        {Kavro::MAT_REINFORCEMENT, "reinforcement"},
        {Kavro::MAT_STEEL, "steel"},
        {Kavro::MAT_FRP, "frp"}};
    for (const auto& [type, name] : kinds)
    {
        SCOPED_TRACE(name);
        window->SendMaterialGrade(type, 0);
        const std::vector<PageCall> sent = TakeCalls();
        ASSERT_FALSE(sent.empty());
        EXPECT_STREQ(Parse(sent[0].json)["material"].GetString(), name);

        // Index 3 is merely echoed in the reply, and no used materials follow this message, hence
        // the exact size of 1.
        window->SendIsNewToMaterial({type, 3});
        const std::vector<PageCall> isNew = TakeCalls();
        ASSERT_EQ(isNew.size(), 1u);
        EXPECT_EQ(isNew[0].name, "setIsNewToMaterial");
        // An exact text match: it fixes the key order, and the index and flag as bare JSON values
        // instead of strings.
        EXPECT_EQ(isNew[0].json,
                  std::string(R"({"material":")") + name + R"(","iGrade":3,"isNew":true})");

        // Builds the text without a window and sends nothing, so there are no calls to take.
        EXPECT_EQ(Kavro::to_string(CMainWindow::BuildDeletedGradeJson({type, 4})),
                  std::string(R"({"material":")") + name + R"(","iGrade":4})");
    }
}

TEST_F(MaterialRepliesTest, TheCreepCurveIsSentOnlyWhenTheCodeCanBuildOne)
{
    // Concrete without strength has no creep curve; its own curves still go.
    Kavro::Data::Design::CMatConc weak = Renamed(Project().ConcreteMaterial(0), L"No strength");
    weak.SetF(0.0);
    // AddConcreteGrade returns the new number of grades, so the last index is one less.
    const int weakIndex = Project().AddConcreteGrade(weak) - 1;
    // These two checks confirm the premise: the weak grade yields no segments and the standard
    // grade yields some. Without them the cases below could pass for the wrong reason.
    ASSERT_EQ(Project().CreepCurve(weakIndex, 1.0, 1.0).NumSegment(), 0);
    ASSERT_GT(Project().CreepCurve(0, 1.0, 1.0).NumSegment(), 0);

    // Two ways to have no creep curve: a concrete that cannot build one, and a kind that is not
    // concrete.
    const struct
    {
        const char* what;
        Kavro::MatType type;
        int index;
        bool creep;
    } cases[] = {{"standard concrete", Kavro::MAT_CONCRETE, 0, true},
                 {"concrete without strength", Kavro::MAT_CONCRETE, weakIndex, false},
                 {"steel", Kavro::MAT_STEEL, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->SendMaterialGrade(c.type, c.index);
        const std::vector<PageCall> sent = TakeCalls();
        ASSERT_FALSE(sent.empty());
        const rapidjson::Document reply = Parse(sent[0].json);
        // Compares presence with the expected flag, so a curve too many fails just as a missing
        // one does.
        EXPECT_EQ(reply["curves"].HasMember("Creep"), c.creep);
        EXPECT_TRUE(reply["curves"].HasMember("ULS"));
    }

    // The creep curve is the long-term curve of a creep coefficient of 1.
    window->SendMaterialGrade(Kavro::MAT_CONCRETE, 0);
    const std::vector<PageCall> sent = TakeCalls();
    ASSERT_FALSE(sent.empty());
    rapidjson::Document expected;
    // The curve's JSON is allocated from the same pool that the document copies into, and that
    // pool lives as long as expected.
    expected.CopyFrom(Project().CreepCurve(0, 1.0, 1.0).curvesToJson(expected.GetAllocator()),
                      expected.GetAllocator());
    // Both sides are parsed and written again by the same writer, so only the data and its order
    // can differ.
    EXPECT_EQ(Kavro::Util::JSONUtility::GetJsonStringUtf8(Parse(sent[0].json)["curves"]["Creep"]),
              Kavro::Util::JSONUtility::GetJsonStringUtf8(Parse(AsThePageHasIt(expected))));
}

TEST_F(MaterialRepliesTest, SectionsUsingTheGradeAreClearedAfterTheUsedMaterials)
{
    const int grade = standardCount[Kavro::MAT_CONCRETE]; // "User C"
    // A section with a single concrete component, enough to make it count as a user of the grade.
    const auto sectionWith = [](int concreteGrade)
    {
        Kavro::Data::CSection section;
        Kavro::Data::CSecComp component(Kavro::MAT_CONCRETE);
        component.SetMaterialGrade(concreteGrade);
        section.AddComponent(component);
        return section;
    };
    // Sections 0 and 2 use the grade and section 1 does not, so clearing all sections or only the
    // first would both be noticed.
    app->m_pellixApp.AddSection(sectionWith(grade));
    app->m_pellixApp.AddSection(sectionWith(0));
    app->m_pellixApp.AddSection(sectionWith(grade));
    // Drops what adding the sections may have sent, leaving only the answer to the next request.
    TakeCalls();

    window->SendMaterialGrade(Kavro::MAT_CONCRETE, grade);
    const std::vector<PageCall> sent = TakeCalls();
    ASSERT_EQ(Names(sent),
              (std::vector<std::string>{"setMaterialGrade", "setUsedMaterialsfromPellix",
                                        "clearSectionResults", "clearSectionResults"}));
    // The sections are reported in ascending order; section 1 is skipped, so the second index is
    // 2.
    EXPECT_EQ(sent[2].json, R"({"iSec":0})");
    EXPECT_EQ(sent[3].json, R"({"iSec":2})");
}

TEST_F(MaterialRepliesTest, AnIndexOutsideTheGradeListSendsNothing)
{
    for (const Kavro::MatType type : kGradeTypes)
        for (const int index : {-1, -100, Project().NumGrade(type)})
        {
            SCOPED_TRACE("type " + std::to_string(type) + ", index " + std::to_string(index));
            window->SendMaterialGrade(type, index);
            // Nothing at all may be sent, not even the used materials that follow a valid request.
            EXPECT_TRUE(TakeCalls().empty());
        }
}

TEST_F(MaterialRepliesTest, AKindWithoutGradesOfItsOwnIsNamedWithoutDefinitionOrCurves)
{
    // The request is still answered, unlike an index out of range: active and iGrade are there,
    // only definition and curves are left out.
    window->SendMaterialGrade(Kavro::MAT_REBAR_TENDON, 0);
    const std::vector<PageCall> sent = TakeCalls();
    ASSERT_FALSE(sent.empty());
    const rapidjson::Document reply = Parse(sent[0].json);
    EXPECT_FALSE(reply.HasMember("definition"));
    EXPECT_FALSE(reply.HasMember("curves"));
    EXPECT_TRUE(reply["active"].GetBool());
    EXPECT_EQ(reply["iGrade"].GetInt(), 0);
}

// ---- Preferences --------------------------------------------------------------------------------

/// A value of the user hive as the file holds it.
struct HiveValue
{
    std::string name;
    std::string type;
    // Numbers are held as decimal text, so a REG_DWORD of 3 compares as "3".
    std::string data;
    // Compares all three members, which lets whole lists be checked with one EXPECT_EQ.
    bool operator==(const HiveValue&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints the value readably instead of
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const HiveValue& value)
{
    return out << value.name << " " << value.type << " " << value.data;
}

// Tests here write through the profile calls and read the user hive's file directly, or the other
// way round, so saving and reading are checked apart from each other. Each value name is tied to
// the text in the file.
class PreferencesTest : public MaterialsAndUnitsTest
{
protected:
    /// The values of a profile section, in the order the hive's JSON holds them.
    std::vector<HiveValue> StoredValues(const wchar_t* section)
    {
        // Reads the file instead of asking the registry calls, so the result is what was really
        // stored.
        const std::string text = Kavro::Win32::Testing::ReadFile(m_hives.user);
        rapidjson::Document hive;
        hive.Parse(text.c_str());
        // An unreadable hive gives an empty list, the same as a section that does not exist; a
        // test that needs to tell them apart compares the file text.
        if (hive.HasParseError() || !hive.IsObject())
            return {};
        const std::string path = Kavro::to_string(app->GetSectionKeyPath(section));
        const rapidjson::Value* key = &hive;
        std::istringstream names(path);
        // Goes down one key per path part: for "A\B" it looks for child A of the root, then for
        // child B of A. The names must match in exact case.
        for (std::string name; std::getline(names, name, '\\');)
        {
            const rapidjson::Value* next = nullptr;
            if (key->HasMember("keys"))
                for (const rapidjson::Value& child : (*key)["keys"].GetArray())
                    if (child["name"].GetString() == name)
                        next = &child;
            // No child of that name at this level, so the section was never written.
            if (next == nullptr)
                return {};
            key = next;
        }
        std::vector<HiveValue> values;
        if (key->HasMember("values"))
            for (const rapidjson::Value& value : (*key)["values"].GetArray())
            {
                // Text is taken as it is; anything else is read as an unsigned integer, which fits
                // the precisions stored here.
                const rapidjson::Value& data = value["data"];
                values.push_back({value["name"].GetString(), value["type"].GetString(),
                                  data.IsString() ? data.GetString()
                                                  : std::to_string(data.GetUint())});
            }
        return values;
    }

    std::vector<HiveValue> UnitValues() { return StoredValues(L"Preferences\\Unit"); }

    // The ASSERT leaves only this helper, not the test that called it; a refused write still marks
    // the test as failed.
    void Store(const wchar_t* entry, const wchar_t* text)
    {
        ASSERT_TRUE(app->WriteProfileStringW(L"Preferences\\Unit", entry, text));
    }
    void StorePrecision(const wchar_t* entry, int precision)
    {
        ASSERT_TRUE(app->WriteProfileInt(L"Preferences\\Unit", entry, precision));
    }

    /// A hive that does not read as one: every registry call on it fails.
    void CorruptTheHive() { Kavro::Win32::Testing::WriteFile(m_hives.user, "{ not a hive"); }

    // Goes through Parse, so the literal must be valid JSON; a payload of the wrong shape is fine,
    // broken text is not.
    static rapidjson::Document Payload(const char* json) { return Parse(json); }

    // The outcome of one read. ok says that the read succeeded, found that something was stored:
    // with an empty profile ok is true and found is false.
    struct Read
    {
        bool ok = false;
        bool found = false;
        std::string preset;
        CUnit units;
        std::string precisions;
    };

    Read ReadPreferences(const CUnit& start)
    {
        Read read;
        // The units go in as well as out: quantities without a stored value keep what start had.
        read.units = start;
        // Only lends its allocator to the precisions, and it ends with this function.
        rapidjson::Document document(rapidjson::kObjectType);
        rapidjson::Value precisions;
        read.ok = app->ReadUnitPreferences(read.preset, read.units, precisions,
                                           document.GetAllocator(), &read.found);
        // Written out as text before returning, because the value's memory belongs to the local
        // document.
        read.precisions = Kavro::Util::JSONUtility::GetJsonStringUtf8(precisions);
        return read;
    }
};

TEST_F(PreferencesTest, TheDesignCodeIsStoredUnderANameCountingTheCodes)
{
    // The number of codes is part of the name: with 12 codes the value would be called "Design
    // Code (12)". A library with another count therefore looks under another name.
    const std::wstring key =
        L"Design Code (" + std::to_wstring(Kavro::Data::Design::CConcCode::NumCode()) + L")";
    ASSERT_TRUE(app->SaveCodePreference());
    const std::vector<HiveValue> stored = StoredValues(L"Preferences");
    // Exactly one value, so saving the code must not write anything else into the section.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (HiveValue{Kavro::to_string(key), "REG_SZ", "EC2_GB_04"}));

    KavroString<wchar_t> code;
    ASSERT_TRUE(app->ReadCodePreference(code));
    EXPECT_EQ(code, L"EC2_GB_04");
}

TEST_F(PreferencesTest, NoStoredDesignCodeReadsEmpty)
{
    // Starts with a text, so an empty result shows that the read cleared it and did not just leave
    // it.
    KavroString<wchar_t> code = L"something";
    ASSERT_TRUE(app->ReadCodePreference(code));
    EXPECT_TRUE(code.empty());
}

TEST_F(PreferencesTest, UnitsAreStoredWithFactorsAndTheGivenPrecisionsInTableOrder)
{
    CUnit units;
    units.SetUnitkNm();
    Project().SetUnits(units);
    // Only force and stress carry a usable precision. -1 means none, "2" is a text, and strain has
    // a bare number where an object is needed, so those three get no precision value.
    const rapidjson::Document payload = Payload(
        R"({"unitPreset":"kNm","force":{"precision":3},"length":{"precision":-1},
            "stress":{"precision":0},"mass":{"precision":"2"},"strain":2})");
    ASSERT_TRUE(app->SaveUnitPreferences(payload));
    // Seventeen values: the preset, a unit and a factor for each of seven quantities, and two
    // precisions. A factor is the number of units in one base unit: 1 N is 0.001 kN, and 1 m is
    // 1000 mm.
    const std::vector<HiveValue> expected = {
        {"_Preset", "REG_SZ", "kNm"},
        {"Force", "REG_SZ", "kN"},
        {"Force factor", "REG_SZ", "0.001"},
        {"Force precision", "REG_DWORD", "3"},
        {"Length", "REG_SZ", "m"},
        {"Length factor", "REG_SZ", "1"},
        {"Section Dimensions", "REG_SZ", "mm"},
        {"Section Dimensions factor", "REG_SZ", "1000"},
        {"Stress", "REG_SZ", "MPa"},
        {"Stress factor", "REG_SZ", "1e-06"},
        {"Stress precision", "REG_DWORD", "0"},
        {"Strain", "REG_SZ", "\xE2\x80\xB0"}, // per mille
        {"Strain factor", "REG_SZ", "1000"},
        {"Mass", "REG_SZ", "tonne"},
        {"Mass factor", "REG_SZ", "0.001"},
        {"Temperature", "REG_SZ", "\xC2\xB0"
                                  "C"},
        {"Temperature factor", "REG_SZ", "1"},
    };
    EXPECT_EQ(UnitValues(), expected);
}

TEST_F(PreferencesTest, APresetThatIsNotATextLeavesTheStoredPresetAlone)
{
    // Stored beforehand, so that keeping it can be told from writing nothing.
    Store(L"_Preset", L"kipft");
    ASSERT_TRUE(app->SaveUnitPreferences(Payload(R"({"unitPreset":5})")));
    const std::vector<HiveValue> stored = UnitValues();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], (HiveValue{"_Preset", "REG_SZ", "kipft"}));
    // Units and factors are written all the same: 1 + 7 quantities of two values each.
    EXPECT_EQ(stored.size(), 15u);
}

TEST_F(PreferencesTest, APayloadThatIsNotAnObjectStillStoresTheUnits)
{
    ASSERT_TRUE(app->SaveUnitPreferences(Payload("[1,2]")));
    // No preset can be read from an array, so only 7 times 2 values remain.
    EXPECT_EQ(UnitValues().size(), 14u);
    // A null value is accepted in the same way; it only takes away the preset and the precisions.
    EXPECT_TRUE(app->SaveUnitPreferences(rapidjson::Value()));
}

TEST_F(PreferencesTest, PrecisionIsAnIntegerInsideTheQuantitysObject)
{
    // The rows cover a text, a fraction, a number beyond 32 bits, another quantity and a payload
    // that is no object. All give -1, the same as an explicit -1, so callers see one value for
    // "none".
    const struct
    {
        const char* payload;
        int precision;
    } cases[] = {
        {R"({"force":{"precision":3}})", 3},
        {R"({"force":{"precision":0}})", 0},
        {R"({"force":{"precision":-1}})", -1},
        {R"({"force":3})", -1},
        {R"({"force":{"precision":"3"}})", -1},
        {R"({"force":{"precision":2.5}})", -1},
        {R"({"force":{"precision":5000000000}})", -1},
        {R"({"length":{"precision":3}})", -1},
        {R"([{"force":{"precision":3}}])", -1},
        {"null", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(CPellixUI::PrecisionOf(Payload(c.payload), "force"), c.precision);
    }
}

TEST_F(PreferencesTest, NothingStoredKeepsTheUnitsWithNoPresetOrPrecisions)
{
    // Units set on purpose, so the comparison below shows that the read handed them back
    // untouched.
    CUnit start;
    start.SetUnitKipft();
    const Read read = ReadPreferences(start);
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.found);
    EXPECT_EQ(read.preset, "");
    EXPECT_EQ(read.units, start);
    // All seven keys are present even with nothing stored, each with -1, so the page need not
    // handle a missing key.
    EXPECT_EQ(read.precisions, R"({"force":-1,"length":-1,"sectionDims":-1,"stress":-1,)"
                               R"("strain":-1,"mass":-1,"temperature":-1})");
}

TEST_F(PreferencesTest, AStoredPresetOverridesStoredUnitsAndKeepsStoredPrecisions)
{
    // The preset and the stored force unit contradict each other: kipin means kip, while the value
    // beside it says N.
    Store(L"_Preset", L"kipin");
    Store(L"Force", L"N");
    Store(L"Force factor", L"1");
    StorePrecision(L"Force precision", 2);
    StorePrecision(L"Temperature precision", 0);
    const Read read = ReadPreferences(CUnit());
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.preset, "kipin");
    CUnit kipin;
    kipin.SetUnitKipin();
    EXPECT_EQ(read.units, kipin);
    // Checked by name as well, since this is the quantity for which a conflicting unit was stored.
    EXPECT_EQ(read.units.UnitString(Kavro::DIM_FORCE, false), L"kip");
    // A stored 0 comes back as 0 and stays distinct from -1, which marks the quantities without a
    // value.
    EXPECT_EQ(read.precisions, R"({"force":2,"length":-1,"sectionDims":-1,"stress":-1,)"
                               R"("strain":-1,"mass":-1,"temperature":0})");
}

TEST_F(PreferencesTest, EachPresetNameSelectsItsPresetInExactCaseOnly)
{
    // Takes the setter as a member pointer, so that each preset in the table below is built in a
    // single expression.
    const auto preset = [](void (CUnit::*select)())
    {
        CUnit units;
        (units.*select)();
        return units;
    };
    // Stored units that no preset has, so a name read as custom shows.
    CUnit custom;
    ASSERT_TRUE(custom.SetUnitString(Kavro::DIM_FORCE, L"MN"));
    // The first four names select a preset. The others differ in case or are no preset, and must
    // fall back to the stored units.
    const struct
    {
        const wchar_t* name;
        CUnit units;
    } cases[] = {
        {L"SI", preset(&CUnit::SetUnitSi)},       {L"kNm", preset(&CUnit::SetUnitkNm)},
        {L"kipft", preset(&CUnit::SetUnitKipft)}, {L"kipin", preset(&CUnit::SetUnitKipin)},
        {L"si", custom},                          {L"KNM", custom},
        {L"Custom", custom},
    };
    // Stored once and left in place for all rows: a real preset must override MN, and any other
    // name must let it through.
    Store(L"Force", L"MN");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.name));
        Store(L"_Preset", c.name);
        const Read read = ReadPreferences(CUnit());
        // The name comes back as it was stored, even when it selects nothing.
        EXPECT_EQ(read.preset, Kavro::to_string(c.name));
        EXPECT_EQ(read.units, c.units);
    }
}

TEST_F(PreferencesTest, CustomUnitsAreReadQuantityByQuantity)
{
    // Lower case matches no preset, so the quantities are read one by one instead of being set as
    // a whole.
    Store(L"_Preset", L"si");
    Store(L"Force", L"lbf");
    Store(L"Length", L"cm");
    Store(L"Stress", L"psi");
    Store(L"Section Dimensions", L"cm");
    // Paired with a factor that is valid by itself, to show that the factor does not get applied
    // alone.
    Store(L"Mass", L"not a unit");
    Store(L"Mass factor", L"0.5");
    // Set to kNm so that the quantities which are not replaced have known values, such as the
    // tonne for mass.
    CUnit start;
    start.SetUnitkNm();
    const Read read = ReadPreferences(start);
    ASSERT_TRUE(read.ok);
    CUnit expected = start;
    expected.SetUnitString(Kavro::DIM_FORCE, L"lbf");
    expected.SetUnitString(Kavro::DIM_LENGTH, L"cm");
    expected.SetUnitString(Kavro::DIM_STRESS, L"psi");
    expected.SetUnitString(Kavro::DIM_SECTION, L"cm");
    // Bar diameters follow the section dimensions, as in every preset.
    expected.SetUnitString(Kavro::DIM_BAR, L"cm");
    // A unit the set does not know: the quantity stays, and the factor stored beside it is
    // not put on another unit.
    EXPECT_EQ(read.units, expected);
    EXPECT_EQ(read.units.Conversion(Kavro::DIM_MASS), 1e-3); // tonne
    // One lbf is 4.448 N, so one newton is about 0.2248 lbf; the factor is the reciprocal, not the
    // size of the unit.
    EXPECT_EQ(read.units.Conversion(Kavro::DIM_FORCE), 1 / 4.4482216152605);
    EXPECT_EQ(read.units.Conversion(Kavro::DIM_LENGTH), 100.0);
    EXPECT_EQ(read.units.Conversion(Kavro::DIM_BAR), 100.0);
}

TEST_F(PreferencesTest, FactorsRoundTripExactly)
{
    CUnit units;
    units.SetUnitKipft();
    // The sum is 0.30000000000000004 as a double and needs 17 significant digits; a shorter text
    // would read back as 0.3.
    ASSERT_TRUE(units.SetUnitFactor(Kavro::DIM_FORCE, 0.1 + 0.2));
    // A change in the last few bits of a very small factor, lost by any rounding on the way to
    // text.
    ASSERT_TRUE(units.SetUnitFactor(Kavro::DIM_STRESS, 1.0 / 6894757.293168361 * (1 + 1e-15)));
    // Can only be stored compactly with an exponent, and fixed decimals would turn it into 0.
    ASSERT_TRUE(units.SetUnitFactor(Kavro::DIM_LENGTH, 1e-300));
    Project().SetUnits(units);
    // "custom" is no preset name, so reading must use the stored units and factors; a preset would
    // replace them.
    ASSERT_TRUE(app->SaveUnitPreferences(Payload(R"({"unitPreset":"custom"})")));

    const Read read = ReadPreferences(CUnit());
    EXPECT_EQ(read.preset, "custom");
    EXPECT_EQ(read.units, units);
    // The seven quantities that are stored. Bar diameters have no value of their own and follow
    // the section dimensions.
    for (const int dimension : {Kavro::DIM_FORCE, Kavro::DIM_LENGTH, Kavro::DIM_SECTION,
                                Kavro::DIM_STRESS, Kavro::DIM_STRAIN, Kavro::DIM_MASS,
                                Kavro::DIM_TEMPERATURE})
    {
        SCOPED_TRACE(dimension);
        const double saved = units.Conversion(dimension);
        const double back = read.units.Conversion(dimension);
        // Compares the bytes, so not even the last bit of a factor may change between saving and
        // reading.
        EXPECT_EQ(std::memcmp(&saved, &back, sizeof saved), 0);
    }
}

TEST_F(PreferencesTest, LoadingGivesTheProjectTheStoredUnits)
{
    Store(L"_Preset", L"kNm");
    StorePrecision(L"Length precision", 4);
    // Must outlive precisions, whose memory comes from this document's allocator.
    rapidjson::Document document(rapidjson::kObjectType);
    std::string preset;
    rapidjson::Value precisions;
    bool found = false;
    ASSERT_TRUE(
        app->LoadUnitPreferences(preset, precisions, document.GetAllocator(), &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(preset, "kNm");
    CUnit kNm;
    kNm.SetUnitkNm();
    // ReadUnitPreferences only fills the caller's units; here the project itself must have taken
    // them over.
    EXPECT_EQ(Project().Units(), kNm);
    EXPECT_EQ(precisions["length"].GetInt(), 4);
}

TEST_F(PreferencesTest, ARefusedProfileWriteFailsTheSaveAndReadsGiveDefaults)
{
    CorruptTheHive();
    {
        // Captured only within this block, so that the expected messages are collected and can be
        // searched.
        Kavro::Win32::Testing::CapturedLog log;
        EXPECT_FALSE(app->SaveCodePreference());
        EXPECT_FALSE(app->SaveUnitPreferences(Payload(R"({"force":{"precision":3}})")));
        EXPECT_NE(log.Text().find("could not"), std::string::npos);
    }
    // The hive is left as it was.
    EXPECT_EQ(Kavro::Win32::Testing::ReadFile(m_hives.user), "{ not a hive");

    KavroString<wchar_t> code = L"x";
    EXPECT_TRUE(app->ReadCodePreference(code));
    EXPECT_TRUE(code.empty());
    const Read read = ReadPreferences(CUnit());
    // A failed registry read counts as nothing stored, so ok stays true and only found tells that
    // no preferences came back.
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.found);
    EXPECT_EQ(read.units, CUnit());
}

TEST_F(PreferencesTest, UnitsWithPrecisionsCarryTheProjectsUnitsAndThePagesSpelling)
{
    CUnit units;
    units.SetUnitKipin();
    Project().SetUnits(units);
    // Only two quantities are given: the precisions are passed on as they are, without filling in
    // the others.
    rapidjson::Document precisions = Payload(R"({"force":2,"length":-1})");
    window->SendUnitsWithPrecisions("kipin", precisions);
    const std::vector<PageCall> sent = TakeCalls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "setUnitsWithPrecisions");
    rapidjson::Document expected(rapidjson::kObjectType);
    auto& allocator = expected.GetAllocator();
    expected.AddMember("units", Project().UnitsToJson(allocator), allocator);
    expected.AddMember("preset", "kipin", allocator);
    // The key is spelled this way on purpose of the comparison: the page receives "precisisons",
    // and correcting it on one side alone would break the match.
    expected.AddMember("precisisons", rapidjson::Value(precisions, allocator), allocator);
    EXPECT_EQ(Kavro::Util::JSONUtility::GetJsonStringUtf8(Parse(sent[0].json)),
              Kavro::Util::JSONUtility::GetJsonStringUtf8(expected));
    // Looks for the unit as literal text, independent of UnitsToJson, which builds the expected
    // side.
    EXPECT_NE(sent[0].json.find(R"("force":"kip")"), std::string::npos);
}

TEST_F(PreferencesTest, ANewProjectIsMadeFromTheStoredCodeAndUnits)
{
    const std::wstring key = Kavro::Data::CPellixData::DesignCodeRegistryKey();
    const struct
    {
        const char* what;
        const wchar_t* code; ///< null: none stored
        bool fromPreferences;
        const wchar_t* projectCode;
    } cases[] = {
        // The profile only gains values: the case without a stored code comes first.
        {"no code", nullptr, false, L"EC2_GB_04"},
        {"an empty code", L"", false, L"EC2_GB_04"},
        {"a code the library does not offer", L"XX_UNKNOWN_99", false, L"EC2_GB_04"},
        {"a code the library offers", L"BS8110_97", true, L"BS8110_97"},
    };
    // The rows share one profile, so each stored code replaces the one before it; units and
    // precision are stored the same way in all of them.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Store(L"_Preset", L"kipft");
        StorePrecision(L"Stress precision", 1);
        if (c.code != nullptr)
        {
            ASSERT_TRUE(app->WriteProfileStringW(L"Preferences", key.c_str(), c.code));
        }
        // Default units and an extra section make the old project recognisable, so the checks
        // below show that it was really replaced.
        Project().SetUnits(CUnit());
        app->m_pellixApp.AddSection(Kavro::Data::CSection());

        rapidjson::Document document(rapidjson::kObjectType);
        std::string preset;
        rapidjson::Value precisions;
        // The result tells whether the stored preferences were used. Without a usable code the
        // stored kipft units are ignored too, not just the code.
        EXPECT_EQ(app->NewProjectFromPreferences(preset, precisions, document.GetAllocator()),
                  c.fromPreferences);
        EXPECT_EQ(Project().concreteCode().String(), c.projectCode);
        EXPECT_EQ(Project().NumSections(), 0);
        CUnit expected;
        if (c.fromPreferences)
        {
            expected.SetUnitKipft();
            EXPECT_EQ(preset, "kipft");
            EXPECT_EQ(precisions["stress"].GetInt(), 1);
        }
        else
            expected = Kavro::Data::CPellixData().Units();
        EXPECT_EQ(Project().Units(), expected);
    }
}

// ---- The page's messages ------------------------------------------------------------------------

class PreferenceMessagesTest : public PreferencesTest
{
protected:
    /// The page calls of one message, each "name json".
    std::vector<std::string> Send(const wchar_t* name, const wchar_t* payload = L"")
    {
        // Delivers and drops earlier calls, so the result belongs to this message alone.
        TakeCalls();
        window->ExecuteNativeCodeFromJavaScript(name, payload);
        std::vector<std::string> sent;
        for (const PageCall& call : TakeCalls())
            sent.push_back(call.name + " " + call.json);
        return sent;
    }

    // Puts the text in without escaping, so it must not contain quotes or backslashes.
    static std::string Snackbar(const char* type, const std::string& text)
    {
        return std::string(R"(snackbar {"text":")") + text + R"(","type":")" + type + R"("})";
    }

    // The closing call of each message tested below, on failure as well as on success.
    const std::string finished = R"(setLoading {"status":false,"message":"","delay":0})";
};

TEST_F(PreferenceMessagesTest, MaterialRequestsAreAnsweredThenFinished)
{
    std::vector<std::string> sent = Send(L"getMaterials");
    ASSERT_EQ(sent.size(), 3u);
    // rfind with position 0 only tries the start of the string, so a result of 0 means that the
    // text begins with this name.
    EXPECT_EQ(sent[0].rfind("setMaterialsfromPellix ", 0), 0u);
    EXPECT_EQ(sent[1].rfind("setCodeStrings ", 0), 0u);
    EXPECT_EQ(sent[2], finished);

    sent = Send(L"getUsedMaterials");
    // This fixture adds no sections and changes no grades, so the object of used materials is
    // empty.
    EXPECT_EQ(sent, (std::vector<std::string>{R"(setUsedMaterialsfromPellix {"usedMaterials":{}})",
                                              finished}));
}

TEST_F(PreferenceMessagesTest, SavingSaysSoOnlyWhenTheProfileTookIt)
{
    EXPECT_EQ(Send(L"_saveCodePreference"),
              (std::vector<std::string>{Snackbar("success", "Design code preference saved"),
                                        finished}));
    EXPECT_EQ(StoredValues(L"Preferences").size(), 1u);
    EXPECT_EQ(Send(L"_saveUnitPreferences", LR"({"unitPreset":"kNm","force":{"precision":2}})"),
              (std::vector<std::string>{Snackbar("success", "Unit preferences saved"), finished}));
    // The preset, 14 unit and factor values and one precision: 1 + 14 + 1 = 16.
    EXPECT_EQ(UnitValues().size(), 16u);

    // Damaged only after two successful saves, so the errors below come from the profile and not
    // from the project.
    CorruptTheHive();
    EXPECT_EQ(Send(L"_saveCodePreference"),
              (std::vector<std::string>{
                  Snackbar("error", "The design code preference could not be saved"), finished}));
    // The payload is unreadable as well, yet the page still gets one error and the closing call.
    EXPECT_EQ(Send(L"_saveUnitPreferences", L"not json"),
              (std::vector<std::string>{
                  Snackbar("error", "The unit preferences could not be saved"), finished}));
    EXPECT_EQ(Kavro::Win32::Testing::ReadFile(m_hives.user), "{ not a hive");
}

TEST_F(PreferenceMessagesTest, LoadingWithNothingStoredChangesNothing)
{
    const CUnit before = Project().Units();
    // No message and no units are sent when nothing was found; the page only learns that the
    // request is over.
    EXPECT_EQ(Send(L"_loadUnitPreferences"), std::vector<std::string>{finished});
    EXPECT_EQ(Project().Units(), before);
    CorruptTheHive();
    // An unreadable hive looks to the page just like an empty one.
    EXPECT_EQ(Send(L"_loadUnitPreferences"), std::vector<std::string>{finished});
}

TEST_F(PreferenceMessagesTest, LoadingTheProjectsOwnUnitsKeepsResultsAndSections)
{
    Kavro::PellixApp& facade = app->m_pellixApp;
    facade.AddSection(Kavro::Data::CSection());
    facade.addTask(0);
    Store(L"_Preset", L"kNm"); // the project's units already
    StorePrecision(L"Force precision", 2);
    // Takes the saved state after the section and task were added; otherwise those additions alone
    // would make the project count as modified.
    window->RefreshSavedModelText();
    // The units are sent because of the precisions, but no clear calls and no sections: equal
    // units leave results as they are.
    EXPECT_EQ(Send(L"_loadUnitPreferences"),
              (std::vector<std::string>{
                  R"(setUnitsWithPrecisions {"units":{"force":"kN","length":"m","sectionDims":"mm",)"
                  R"("stress":"MPa","mass":"tonne","strain":"‰","temperature":"°C"},"preset":"kNm",)"
                  R"("precisisons":{"force":2,"length":-1,"sectionDims":-1,"stress":-1,"strain":-1,)"
                  R"("mass":-1,"temperature":-1}})",
                  Snackbar("success", "Unit preferences loaded!"), finished}));
    EXPECT_FALSE(window->IsModified());
}

TEST_F(PreferenceMessagesTest, LoadingOtherUnitsClearsEveryTasksResultsAndKeepsTheGeometry)
{
    Kavro::PellixApp& facade = app->m_pellixApp;
    Kavro::Data::CSection section;
    Kavro::Data::CSecComp component(Kavro::MAT_CONCRETE);
    // A rectangle of 500 by 300, in millimetres, so its area is 0.5 * 0.3 = 0.15 square metres.
    ASSERT_TRUE(component.SetFromDesc(std::string("STD R 500 300")));
    section.AddComponent(component);
    facade.AddSection(section);
    // Two tasks in the first section and one in the second, to show that the clearing goes through
    // all sections and all their tasks.
    facade.addTask(0);
    facade.addTask(0);
    facade.AddSection(Kavro::Data::CSection());
    facade.addTask(1);
    // Kept as a number before loading, to be compared once the project has other units.
    const double area = Project().getSection(0).m_section.Component(0).Area(0);
    ASSERT_NEAR(area, 0.5 * 0.3, 1e-12);
    window->RefreshSavedModelText();
    Store(L"_Preset", L"kipin");

    const std::vector<std::string> sent = Send(L"_loadUnitPreferences");
    std::vector<std::string> expected;
    // Section first, then task: (0,0), (0,1), (1,0), with three calls for each and nine in total.
    for (const auto& [iSec, iTask] : {std::pair{0, 0}, {0, 1}, {1, 0}})
    {
        const std::string indices =
            "\"iSec\":" + std::to_string(iSec) + ",\"iTask\":" + std::to_string(iTask);
        // Read from the project after loading, so the progress message must name the GUID that the
        // task still has.
        const std::string guid = Project().getSection(iSec).Tasks()[iTask].GUID();
        expected.push_back("clearTaskResults {" + indices + "}");
        expected.push_back("setCaseOutput {" + indices + ",\"inputs\":[]}");
        expected.push_back("clearProgressStatus {" + indices + ",\"guid\":\"" + guid + "\"}");
    }
    // Nine calls for the tasks plus the units, the sections, the snackbar and the closing call
    // make 13. It is fatal because the indices up to 12 are used below.
    ASSERT_EQ(sent.size(), expected.size() + 4);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 9), expected);
    // Only the start is compared, enough to show that the new units are sent before the sections.
    EXPECT_EQ(sent[9].rfind(R"(setUnitsWithPrecisions {"units":{"force":"kip","length":"in",)", 0),
              0u);
    EXPECT_EQ(sent[10].rfind("setSections {\"sections\":[", 0), 0u);
    EXPECT_EQ(sent[11], Snackbar("success", "Unit preferences loaded!"));
    EXPECT_EQ(sent[12], finished);

    CUnit kipin;
    kipin.SetUnitKipin();
    EXPECT_EQ(Project().Units(), kipin);
    // The description keeps the millimetres it was written in.
    const Kavro::Data::CSecComp& after = Project().getSection(0).m_section.Component(0);
    EXPECT_NE(after.UserDesc().find("(mm)"), std::string::npos) << after.UserDesc();
    // Areas stay in square metres inside the project, so a change of units must not move them.
    EXPECT_NEAR(after.Area(0), area, 1e-12);
    // The saved state was taken just before loading, so the change of units alone makes the
    // project modified.
    EXPECT_TRUE(window->IsModified());
}

} // namespace
} // namespace Pellix::Testing
