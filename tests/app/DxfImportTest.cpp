// The main window's DXF import reply: the logic library's importer on small drawings and on a
// drawing written by another program, and an importer of the test's own for the edge cases.

#include "ShellTestSupport.h"

#include "BuildTree.h"
#include "VmUtil/Json.h"
#include "app/DxfImport.h"
#include "importers/dxf_import/DxfTestText.h"

#include <rapidjson/document.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Kavro::dxf_import::DxfDiagnostic;
using Kavro::dxf_import::DxfImportResult;
using Kavro::dxf_import::DxfUnit;
namespace text = Kavro::dxf_import::test;

/// An importer that answers a result fixed by the test and keeps what it was given.
class FixedImporter : public Kavro::IDxfSectionImporter
{
public:
    explicit FixedImporter(DxfImportResult result) : m_result(std::move(result)) {}
    // Each call drains the stream and appends the text, so a test can tell from the recorded list
    // how often the importer ran and on which bytes.
    DxfImportResult Import(std::istream& in) override
    {
        std::ostringstream all;
        all << in.rdbuf();
        received.push_back(all.str());
        return m_result;
    }
    // One entry per Import call in call order; it stays empty when the reply was built without
    // asking the importer.
    std::vector<std::string> received;

private:
    DxfImportResult m_result;
};

/// The reply as the page gets it: through the writer and parsed again.
rapidjson::Document Reply(const std::string& requestJson,
                          std::shared_ptr<Kavro::IDxfSectionImporter> importer = nullptr)
{
    // The parse result is not asserted here: text such as "not json" leaves the request a null
    // value, and such requests are among the inputs under test.
    rapidjson::Document request;
    request.Parse(requestJson.c_str());
    rapidjson::Document reply;
    // A null importer is handed on as it is; the tests that expect real drawings to be read depend
    // on BuildDxfImportReply coping with it.
    BuildDxfImportReply(std::move(importer), reply, request);
    rapidjson::Document page;
    page.Parse(Kavro::Util::JSONUtility::GetJsonStringUtf8(reply).c_str());
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a document.
    EXPECT_FALSE(page.HasParseError());
    return page;
}

/// A request carrying `dxf` as its content.
std::string Request(const std::string& dxf, const std::string& extra = "")
{
    // The drawing goes in through a document, so line breaks, quotes and control characters in it
    // are escaped by the JSON writer.
    rapidjson::Document request(rapidjson::kObjectType);
    request.AddMember("content", rapidjson::Value(dxf.c_str(), request.GetAllocator()),
                      request.GetAllocator());
    std::string json = Kavro::Util::JSONUtility::GetJsonStringUtf8(request);
    // Further members are spliced in as text just before the closing brace, so a case can write
    // any JSON value: {"content":"x"} with "iSec":1.5 becomes {"content":"x","iSec":1.5}. This
    // needs the writer to end its text with that brace.
    if (!extra.empty())
        json.insert(json.size() - 1, "," + extra);
    return json;
}

// Names come in document order, so comparing the list checks the order of the members as well as
// their presence. The value must be an object.
std::vector<std::string> MemberNames(const rapidjson::Value& object)
{
    std::vector<std::string> names;
    for (const auto& member : object.GetObject())
        names.emplace_back(member.name.GetString());
    return names;
}

// Joins severity and message with a space, giving "Error No OUTER boundary polygon found." for
// example; line numbers, layers and suggestions are left out.
std::vector<std::string> Diagnostics(const rapidjson::Value& reply)
{
    std::vector<std::string> out;
    for (const auto& d : reply["diagnostics"].GetArray())
        out.push_back(std::string(d["severity"].GetString()) + " " + d["message"].GetString());
    return out;
}

// Turns the reply's point arrays into pairs that can be compared directly; the size check catches
// a third coordinate that the pair would hide.
std::vector<std::pair<double, double>> Perimeter(const rapidjson::Value& reply)
{
    std::vector<std::pair<double, double>> points;
    for (const auto& point : reply["perimeter"].GetArray())
    {
        EXPECT_EQ(point.Size(), 2u);
        points.emplace_back(point[0].GetDouble(), point[1].GetDouble());
    }
    return points;
}

// Read in binary so that the line endings reach the importer as stored. A file that cannot be
// opened gives an empty string, which the caller has to check.
std::string ReadFixture(const char* name)
{
    std::ifstream file(Kavro::Tests::InSourceTree("tests/data/dxf") / name, std::ios::binary);
    std::ostringstream all;
    all << file.rdbuf();
    return all.str();
}

// Four corners without a repeat of the first one; read as millimetres they come back unchanged as
// the expected perimeter.
const text::Tags kSquare = text::Polyline("OUTER", {{0, 0}, {200, 0}, {200, 200}, {0, 200}}, 1);
// Written the way Diagnostics() joins its parts, severity first.
const std::string kUnitsNotRecognised = "Warning DXF $INSUNITS unit code is not recognised.";

TEST(DxfImportReply, AnswersTheLibraryImporterOnEachDrawing)
{
    using Points = std::vector<std::pair<double, double>>;
    struct Case
    {
        const char* name;
        std::string dxf;
        std::string extra; // further request members
        bool success;
        std::vector<std::string> members;
        // Compared in full when not empty. When empty, a successful case must have no diagnostics,
        // while a failing one must have at least one, whatever its text.
        std::vector<std::string> diagnostics;
        const char* sourceUnits; // null: no "unitsInfo"
        Points perimeter;
    };
    const Points square = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    // The order matters, since it is compared with the order in the reply; a failing reply stops
    // after "diagnostics".
    const std::vector<std::string> successMembers = {"success", "diagnostics", "unitsInfo",
                                                     "perimeter"};
    // The first argument of Drawing is the unit code. Code 1 scales by 25.4, so the inch point (2,
    // 1) becomes (50.8, 25.4); code 6 scales by 1000, so 0.5 m becomes 500. Without a code the
    // coordinates pass as millimetres, with a warning. The indices, where given, come ahead of
    // "success".
    const Case cases[] = {
        {"millimetre square", text::Drawing("4", kSquare), "", true, successMembers, {}, "mm",
         square},
        // 25.4 mm to the inch (ISO 31-1).
        {"inch square", text::Drawing("1", text::Polyline("OUTER", {{0, 0}, {2, 0}, {2, 1}}, 1)),
         "", true, successMembers, {}, "in", {{0, 0}, {50.8, 0}, {50.8, 25.4}}},
        {"no units", text::Drawing(std::nullopt, kSquare), "", true, successMembers,
         {kUnitsNotRecognised}, "mm", square},
        {"metres", text::Drawing("6", text::Polyline("OUTER", {{0, 0}, {0.5, 0}, {0, 0.25}}, 1)),
         "", true, successMembers, {}, "m", {{0, 0}, {500, 0}, {0, 250}}},
        {"no OUTER", text::Drawing("4", text::Polyline("HOLES", {{0, 0}, {1, 0}, {1, 1}}, 1)), "",
         false, {"success", "diagnostics"}, {"Error No OUTER boundary polygon found."}, nullptr,
         {}},
        {"indices kept", text::Drawing("4", kSquare), R"("iSec":2,"iComp":0)", true,
         {"iSec", "iComp", "success", "diagnostics", "unitsInfo", "perimeter"}, {}, "mm", square},
        {"empty text", "", "", false, {"success", "diagnostics"},
         {kUnitsNotRecognised, "Error No OUTER boundary polygon found."}, nullptr, {}},
        {"not a drawing", "this is\nnot\x01 a DXF\n0\n", "", false, {"success", "diagnostics"},
         {}, nullptr, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const rapidjson::Document reply = Reply(Request(c.dxf, c.extra));
        // Checked first because the helpers below read members, which needs an object.
        ASSERT_TRUE(reply.IsObject());
        EXPECT_EQ(MemberNames(reply), c.members);
        EXPECT_EQ(reply["success"].GetBool(), c.success);
        if (!c.diagnostics.empty())
            EXPECT_EQ(Diagnostics(reply), c.diagnostics);
        else if (c.success)
            EXPECT_TRUE(reply["diagnostics"].Empty());
        else
            EXPECT_FALSE(reply["diagnostics"].Empty());
        // The failing cases end here: their member list has already shown that "unitsInfo" and
        // "perimeter" are absent, and reading them would fail an assertion inside RapidJSON.
        if (c.sourceUnits == nullptr)
            continue;
        EXPECT_STREQ(reply["unitsInfo"]["sourceUnits"].GetString(), c.sourceUnits);
        // The coordinates are converted, so this stays "mm" whatever the source unit was.
        EXPECT_STREQ(reply["unitsInfo"]["importedUnits"].GetString(), "mm");
        EXPECT_EQ(MemberNames(reply["unitsInfo"]),
                  (std::vector<std::string>{"sourceUnits", "importedUnits"}));
        const Points got = Perimeter(reply);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(got.size(), c.perimeter.size());
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            // A tolerance is used because factors such as 25.4 have no exact binary form, so a
            // product can differ in its last bits.
            EXPECT_NEAR(got[i].first, c.perimeter[i].first, 1e-9) << i;
            EXPECT_NEAR(got[i].second, c.perimeter[i].second, 1e-9) << i;
        }
    }
}

TEST(DxfImportReply, ReadsADrawingOfAnotherProgram)
{
    const std::string dxf = ReadFixture("ezdxf_section_mm.dxf");
    ASSERT_FALSE(dxf.empty());
    const rapidjson::Document reply = Reply(Request(dxf, R"("iSec":0)"));
    // Index 0 is a real index and must come back, not be taken for a missing one.
    EXPECT_EQ(reply["iSec"].GetInt(), 0);
    EXPECT_TRUE(reply["success"].GetBool());
    EXPECT_STREQ(reply["unitsInfo"]["sourceUnits"].GetString(), "mm");
    EXPECT_EQ(Perimeter(reply),
              (std::vector<std::pair<double, double>>{{0, 0}, {300, 0}, {300, 500}, {0, 500}}));
    // What was left out is reported with where it was: an entity of an unsupported type.
    bool located = false;
    for (const auto& d : reply["diagnostics"].GetArray())
    {
        // A diagnostic from the importer carries all six members in this order, even when some
        // hold no information.
        EXPECT_EQ(MemberNames(d), (std::vector<std::string>{"severity", "lineNumber", "entityType",
                                                            "layer", "message", "suggestion"}));
        // One diagnostic with a line number and an entity type is enough, since others may concern
        // the drawing as a whole. An empty list leaves the flag false and fails the test.
        located = located || (d["lineNumber"].GetInt() > 0 && d["entityType"].GetStringLength() > 0);
    }
    EXPECT_TRUE(located);
}

TEST(DxfImportReply, WithoutTextContentAnswersTheOneNoContentDiagnostic)
{
    // The content is a number, null, missing or an array, the request itself is an array, or the
    // text does not parse. All of them must end in the same reply.
    const char* requests[] = {R"({"content":5})", R"({"content":null,"iSec":1})", "{}", "[1,2]",
                              "not json", R"({"content":["0","EOF"]})"};
    for (const char* request : requests)
    {
        SCOPED_TRACE(request);
        // A new importer for each request, so an empty record proves that this request never
        // reached it.
        auto importer = std::make_shared<FixedImporter>(DxfImportResult{});
        const rapidjson::Document reply = Reply(request, importer);
        EXPECT_TRUE(importer->received.empty());
        EXPECT_FALSE(reply["success"].GetBool());
        ASSERT_EQ(reply["diagnostics"].Size(), 1u);
        const auto& only = reply["diagnostics"][0];
        // No line number, entity type or layer here: this diagnostic comes from the reply's own
        // check, not from a place in a drawing.
        EXPECT_EQ(MemberNames(only),
                  (std::vector<std::string>{"severity", "message", "suggestion"}));
        EXPECT_STREQ(only["severity"].GetString(), "Error");
        EXPECT_STREQ(only["message"].GetString(), "No DXF content was received.");
        EXPECT_STREQ(only["suggestion"].GetString(), "Select a valid DXF file and try again.");
        EXPECT_FALSE(reply.HasMember("unitsInfo"));
        EXPECT_FALSE(reply.HasMember("perimeter"));
    }
    // The index does not depend on the content: it is returned when the request has one and is not
    // made up when it has none.
    EXPECT_FALSE(Reply(R"({"content":5})").HasMember("iSec"));
    EXPECT_EQ(Reply(R"({"content":null,"iSec":1})")["iSec"].GetInt(), 1);
}

TEST(DxfImportReply, CopiesOnlyIntegerIndices)
{
    struct Case
    {
        const char* extra;
        std::vector<std::string> members;
    };
    // A fraction, a string and a bool are dropped without affecting the other index. -1 is kept,
    // as the range is not checked here, but 4294967296 is 2^32 and does not fit a 32-bit int. The
    // last row shows that the reply's order does not follow the request's.
    const Case cases[] = {
        {R"("iSec":1.5,"iComp":2)", {"iComp", "success"}},
        {R"("iSec":"1","iComp":true)", {"success"}},
        {R"("iSec":-1,"iComp":4294967296)", {"iSec", "success"}},
        {R"("iComp":3,"iSec":7)", {"iSec", "iComp", "success"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extra);
        // A default result counts as failed, so the reply ends with "diagnostics" and removing the
        // last name leaves the indices and "success".
        DxfImportResult failed;
        const rapidjson::Document reply =
            Reply(Request("x", c.extra), std::make_shared<FixedImporter>(failed));
        std::vector<std::string> names = MemberNames(reply);
        names.pop_back(); // "diagnostics"
        EXPECT_EQ(names, c.members);
    }
}

TEST(DxfImportReply, PassesDiagnosticsAndGeometryAsTheImporterGaveThem)
{
    DxfImportResult result;
    result.success = true;
    result.sourceUnits = DxfUnit::Feet;
    // The third coordinate, 9, must not appear in the perimeter. The unit is feet, yet (1, 2) is
    // expected back as (1, 2): the reply names the source unit but does not scale, which is the
    // importer's work.
    result.geometry.outer.vertices = {{1, 2, 9}, {3, 4, 9}, {5, 6, 9}};
    // Quotes, a backslash and markup must come through JSON writing and parsing unchanged, neither
    // stripped nor escaped twice.
    const std::string hostile = "a \"quoted\" <script>alert(1)</script> \\ layer";
    // The first field is the severity: 0, 1 and 2 give Info, Warning and Error, and the values
    // outside that range, 7 and -1, fall back to Info. Order is kept.
    result.diagnostics = {
        DxfDiagnostic{0, 3, "TEXT", "L0", "m0", "s0"},
        DxfDiagnostic{1, 0, "", "", "m1", "s1"},
        DxfDiagnostic{2, 12, "CIRCLE", hostile, "m2", "s2"},
        DxfDiagnostic{7, 4, "X", "L", "m3", "s3"},
        DxfDiagnostic{-1, 5, "Y", "L", "m4", "s4"},
    };
    auto importer = std::make_shared<FixedImporter>(result);
    const rapidjson::Document reply = Reply(Request("0\nEOF\n"), importer);
    // One call with the exact text, including the final line break.
    ASSERT_EQ(importer->received, std::vector<std::string>{"0\nEOF\n"});
    EXPECT_EQ(Diagnostics(reply), (std::vector<std::string>{"Info m0", "Warning m1", "Error m2",
                                                            "Info m3", "Info m4"}));
    const auto& third = reply["diagnostics"][2];
    EXPECT_EQ(third["lineNumber"].GetInt(), 12);
    EXPECT_STREQ(third["entityType"].GetString(), "CIRCLE");
    EXPECT_EQ(std::string(third["layer"].GetString()), hostile);
    EXPECT_STREQ(third["suggestion"].GetString(), "s2");
    EXPECT_STREQ(reply["unitsInfo"]["sourceUnits"].GetString(), "ft");
    EXPECT_EQ(Perimeter(reply),
              (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}, {5, 6}}));
}

TEST(DxfImportReply, NamesTheUnits)
{
    // The codes 0, -1 and 3 have no name of their own here and fall back to "mm", so a cast from
    // an unexpected number still gives a usable string.
    const std::pair<int, const char*> names[] = {{1, "in"}, {2, "ft"}, {5, "cm"}, {6, "m"},
                                                 {4, "mm"}, {0, "mm"}, {-1, "mm"}, {3, "mm"}};
    for (const auto& [code, name] : names)
        EXPECT_STREQ(DxfUnitName(static_cast<DxfUnit>(code)), name) << code;
}

} // namespace

namespace Pellix::Testing
{
namespace
{

using Kavro::Cef::FakeEngine;

class DxfImportWindowTest : public ShellTest
{
};

// Runs the whole path from the page's message to the page function that receives the reply, with
// the library importer reading the drawing.
TEST_F(DxfImportWindowTest, TheWindowSendsTheReplyToThePage)
{
    ASSERT_TRUE(Start());
    CMainWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    CefRefPtr<CefBrowser> browser = window->GetBrowserControl().GetBrowser();
    ASSERT_TRUE(browser);
    std::vector<std::string> calls;
    CefRefPtr<CefV8Value> entries = CefV8Value::CreateArray(0);
    // Builds one entry of the callback list: an object whose single member is the function under
    // its own name.
    const auto add = [&](int index, const char* name, Kavro::Cef::PageFunction body)
    {
        CefRefPtr<CefV8Value> entry = CefV8Value::CreateObject();
        entry->SetValue(name, FakeEngine::MakePageFunction(name, body), V8_PROPERTY_ATTRIBUTE_NONE);
        entries->SetValue(index, entry);
    };
    add(0, "parseJson", [](const CefV8ValueList& arguments)
        { return FakeEngine::ParseJson(arguments.at(0)->GetStringValue()); });
    // Records the argument as compact JSON text and returns an empty reference, since there is
    // nothing to hand back; parseJson above does return a value.
    add(1, "setDxfSectionImportResult",
        [&calls](const CefV8ValueList& arguments)
        {
            calls.push_back(FakeEngine::Stringify(arguments.at(0)).ToString());
            return CefRefPtr<CefV8Value>();
        });
    // The functions must be registered before the message is sent, or the page would have nothing
    // to receive the reply with.
    engine.CallGlobal(browser->GetMainFrame(), "setNativeCallback", {entries});

    const std::string request = Request(text::Drawing("4", kSquare), R"("iSec":0)");
    // Widening character by character is correct here because the request is plain ASCII; UTF-8
    // sequences would be torn apart.
    window->ExecuteNativeCodeFromJavaScript(L"_importDxfSection",
                                            std::wstring(request.begin(), request.end()));
    // The reply is looked at after the message loop has run dry, so calls that were posted have
    // arrived too.
    headless.RunUntilIdle();
    // Exactly one call, compared as text, which fixes member order and number format: 200.0
    // reaches the page as 200.
    EXPECT_EQ(calls, std::vector<std::string>{
                         R"({"iSec":0,"success":true,"diagnostics":[],"unitsInfo":)"
                         R"({"sourceUnits":"mm","importedUnits":"mm"},)"
                         R"("perimeter":[[0,0],[200,0],[200,200],[0,200]]})"});
}

} // namespace
} // namespace Pellix::Testing
