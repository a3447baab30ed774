// Bar descriptions, bars, covers and grades that cannot be what they claim are refused with a
// message naming what is wrong; the numbers they read are the numbers written.

#include "VmData/CBarInput.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/CSecComp.h"
#include "VmData/CSecGeom.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace BarAndGradeInputTestLocal
{
using namespace Kavro;
using namespace Kavro::Data;

namespace
{

// Reads a bar description against a single grade, index 0 with the prefix H, which is why the
// descriptions in these tests write their bars as H16 or H20.
CBarInput Input(const std::wstring& text)
{
    // The helper is built once, on the first call, and is const from then on, so every description
    // is read against the same grade and no test can change it for another.
    static const Util::CRebarHelper rebar = []
    {
        Util::CRebarHelper helper;
        helper.AddRebarGrade(0, L"Grade 500", L"H", 0x1000, 200e9, 500e6, 0.05, 7850, 1.2e-5);
        return helper;
    }();
    return CBarInput(text, rebar, Util::CBarHelper(), 0.0);
}

// A one followed by n - 1 zeros, so Digits(3) is "100" and Digits(400) is 1e399, above the largest
// double of about 1.8e308. n must be at least 1, as the subtraction is unsigned.
std::string Digits(size_t n)
{
    return "1" + std::string(n - 1, '0');
}

// Builds n distinct points along one axis: Points(2) gives "POINT 0,0 1,0 H16". Numbering starts
// at 0, so the last point is n - 1, which the limit test relies on when it names the first point
// too many.
std::wstring Points(int n)
{
    std::wstring text = L"POINT";
    for (int i = 0; i < n; ++i)
        text += L" " + std::to_wstring(i) + L",0";
    return text + L" H16";
}

rapidjson::Document Parse(const char* text)
{
    rapidjson::Document document;
    document.Parse(text);
    // A non-fatal check is used because a fatal one returns without a value, which a function
    // returning a document cannot do. After a parse failure the caller still goes on with the
    // returned document.
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

/// The message of the std::runtime_error `action` throws; empty when it throws nothing.
std::string Refusal(const std::function<void()>& action)
{
    // Only std::runtime_error and types derived from it count as a refusal. Any other exception
    // passes through and fails the test, so a crash of another kind cannot be mistaken for a
    // proper message.
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return {};
}

} // namespace

TEST(BarDescriptionErrors, SayWhatIsWrong)
{
    // 1e399: beyond a double. Messages quote at most 200 characters of a token.
    const std::string huge = Digits(400);
    // Both members own their text because some cases are joined at run time from the 400-digit
    // number; pointers to such temporaries would dangle.
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // The expected text is looked for anywhere in the message, so it need not be complete. For the
    // 400-digit numbers it stops after a few digits and leaves out the closing quote, since the
    // message shortens the token. A count of 0 is reported as out of range, while one with a minus
    // sign has its own message, and so has a size of 0 as against a negative size.
    const Case cases[] = {
        // A unit anywhere but right after the keyword.
        {"LINE 0,0 (mm) 100,0 3H20", "misplaced unit '(mm)'"},
        {"PERIM 4H16 (mm)", "misplaced unit '(mm)'"},
        {"PERIM 4H16(cm)", "misplaced unit '(cm)'"},
        {"PERIM 4(mm)H16", "misplaced unit '(mm)'"},
        {"LINE (mm) (cm) 0,0 1,0 3H20", "misplaced unit '(cm)'"},
        // Negative counts and bundles.
        {"PERIM -4H16", "negative bar count '-4'"},
        {"LINE 0,0 1,0 -3 H20", "negative bar count '-3'"},
        {"CIRCLE 0,0 300 -24H20", "negative bar count '-24'"},
        {"PERIM 4(-2)H16", "negative bundle size '(-2)'"},
        // A minus sign where the size stands is a size below 0, not a size left out.
        {"LINE -100,-200 100,-200 3 \"H\"-20",
         "negative bar size '-20' (a bar's size is its diameter, above 0)"},
        {"PERIM 4H-16.5", "negative bar size '-16.5'"},
        {"PERIM 4H#-5", "negative bar size '#-5'"},
        {"LINE 0,0 1,0 3H-", "missing bar size in '3H-'"},
        // Numbers too large for their field.
        {"PERIM 0H16", "bar count out of range (1 to 10000) '0'"},
        {"PERIM 99999999999999999999H16",
         "bar count out of range (1 to 10000) '99999999999999999999'"},
        {"PERIM 4(00011)H16", "bundle size out of range (1 to 10) '(00011)'"},
        {"LINE 1e999,0 1,0 3H20", "number out of range '1e999,0'"},
        {"POINT 0," + huge + " H16", "number out of range '0,1000"},
        {"CIRCLE 0,0 1e999 4H20", "number out of range '1e999'"},
        {"CIRCLE 0,0 300 1e999 4H20", "number out of range '1e999'"},
        {"ARC 0,0 500 1e400 90 5H16", "number out of range '1e400'"},
        {"PERIM 4H" + huge, "number out of range '1000"},
        {"LINE 0,0 1,0 3H20-" + huge, "number out of range '-1000"},
        // Positions and diameters that are not numbers a bar can have.
        {"PERIM 4H0", "bar size must be positive '0'"},
        {"POINT nan,0 H16", "malformed point 'nan,0'"},
        {"POINT 0,inf H16", "malformed point '0,inf'"},
        {"LINE 0,0 -inf,1 2H16", "malformed point '-inf,1'"},
        {"CIRCLE 0,0 nan 4H20", "not a number 'nan'"},
        {"ARC 0,0 500 0 inf 5H16", "not a number 'inf'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const CBarInput input = Input(to_wstring(c.text));
        EXPECT_FALSE(input.IsDescriptionValid());
        // The message must name the offending token and not merely exist, so a description refused
        // for some other reason fails here; the full message is then printed.
        EXPECT_NE(input.ErrorMessage().find(c.expected), std::string::npos) << input.ErrorMessage();
    }
}

TEST(BarDescriptionErrors, LeadingZerosAreDigitsLikeAnyOther)
{
    // The limits apply to the value and not to the number of digits: "0000004" is 4 bars, "(002)"
    // a bundle of 2 and "H0016" a 16 mm bar, held as 0.016 m. The padded bundle "(00011)" is still
    // refused in the test above because its value is 11.
    const CBarInput input = Input(L"PERIM 0000004(002)H0016");
    ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
    EXPECT_EQ(input.Layers()[0].count, 4);
    EXPECT_EQ(input.Layers()[0].bundle, 2);
    EXPECT_DOUBLE_EQ(input.Layers()[0].diameter, 0.016);
    // Seven digits whose value is 10000, the largest count allowed, so this also shows that the
    // upper bound of the count is inclusive.
    EXPECT_EQ(Input(L"LINE 0,0 1,0 0010000H20").Layers()[0].count, 10000);
}

TEST(BarDescriptionErrors, ThePositionLimitHoldsForPoints)
{
    // Exactly the limit must be taken, with every point kept. Only the start of a message is
    // printed on failure, as the description itself runs to tens of thousands of characters.
    const CBarInput most = Input(Points(kMaxBarPositions));
    ASSERT_TRUE(most.IsDescriptionValid()) << most.ErrorMessage().substr(0, 300);
    EXPECT_EQ(most.Layers()[0].points.size(), static_cast<size_t>(kMaxBarPositions));

    // One point more than the limit. The points are numbered from 0, so the first one too many is
    // "10000,0", and the message must quote that point and not the whole list.
    const CBarInput tooMany = Input(Points(kMaxBarPositions + 1));
    EXPECT_FALSE(tooMany.IsDescriptionValid());
    // Going past the limit has a flag of its own besides making the description invalid, so both
    // are checked.
    EXPECT_TRUE(tooMany.IsBeyondLimits());
    EXPECT_NE(tooMany.ErrorMessage().find("more than 10000 points at '10000,0'"), std::string::npos)
        << tooMany.ErrorMessage().substr(0, 300);
    // The message quotes at most 200 characters of the description.
    EXPECT_LT(tooMany.ErrorMessage().size(), 300u);
}

TEST(BarDescriptionErrors, GeometryNumbersBeyondADoubleAreOutOfRange)
{
    // The geometry descriptions read their numbers with the same reader.
    for (const char* text : {"STD R 1e999 300", "GEO P M(0|0) L(1e999|0) L(0|1)",
                             "STD R 500 300 [R(1e400)]", "STD R 500 300 [T(0|1e999)]"})
    {
        // The oversized number sits in a different place in each text: a leading dimension, a
        // coordinate of a later path point, and the R and T entries in brackets. A place that read
        // its number by another route would show up by name here.
        SCOPED_TRACE(text);
        std::string message;
        EXPECT_FALSE(CSecGeom::IsDescriptionValid(text, &message));
        EXPECT_NE(message.find("number out of range"), std::string::npos) << message;
    }
}

TEST(BarJsonErrors, BarsAndCoversThatCannotBeAreRefusedByMember)
{
    // JSON text has no notation for infinity or NaN, so the cases put these values straight into
    // the parsed document.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CUnit units; // section lengths in the default unit
    struct Case
    {
        const char* what;
        // Edits the freshly parsed component in place. The allocator is passed along for the
        // changes that add a member or an element; the others ignore it.
        std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)> change;
        const char* expected;
    };
    // Each case breaks one thing only, so the refusal can be traced to it. The messages number
    // bars in two ways: a bad value speaks of "bar 1" for bars[0], counting from 1, while an
    // element of the wrong form is named by its JSON path, "bars[1]", counting from 0.
    const Case cases[] = {
        {"NaN y", [&](auto& c, auto&) { c["bars"][0]["y"].SetDouble(nan); },
         "bar 1 \"y\" is missing or not a finite number"},
        {"infinite z", [&](auto& c, auto&) { c["bars"][1]["z"].SetDouble(-inf); },
         "bar 2 \"z\" is missing or not a finite number"},
        {"z missing", [&](auto& c, auto&) { c["bars"][1].RemoveMember("z"); },
         "bar 2 \"z\" is missing or not a finite number"},
        {"y not finite as written", [&](auto& c, auto&) { c["bars"][0]["y"].SetString("-"); },
         "bar 1 \"y\" is missing or not a finite number"},
        {"zero diameter", [&](auto& c, auto&) { c["bars"][0]["diameter"].SetDouble(0.0); },
         "bar 1 \"diameter\" is missing or not a finite number above 0"},
        {"negative diameter", [&](auto& c, auto&) { c["bars"][1]["diameter"].SetDouble(-16.0); },
         "bar 2 \"diameter\" is missing or not a finite number above 0"},
        {"infinite diameter", [&](auto& c, auto&) { c["bars"][1]["diameter"].SetDouble(inf); },
         "bar 2 \"diameter\" is missing or not a finite number above 0"},
        {"negative grade", [&](auto& c, auto&) { c["bars"][1]["grade"].SetInt(-1); },
         "bar 2 \"grade\" is not a grade index (below 0)"},
        {"fractional grade", [&](auto& c, auto&) { c["bars"][0]["grade"].SetDouble(0.5); },
         "bar 1 \"grade\" is not a whole number"},
        // 1e300 mm: a 16 mm bar's second moment there is 2e-4 m² × (1e297 m)², beyond a double.
        {"bar at 1e300", [&](auto& c, auto&) { c["bars"][0]["y"].SetDouble(1e300); },
         "bar 1 \"y\" and \"z\" lie so far out that the bar's area integrals overflow"},
        {"bar at -1e300 in z", [&](auto& c, auto&) { c["bars"][1]["z"].SetDouble(-1e300); },
         "bar 2 \"y\" and \"z\" lie so far out that the bar's area integrals overflow"},
        {"NaN face cover", [&](auto& c, auto&) { c["cover"]["top"].SetDouble(nan); },
         "cover \"top\" is not a finite length of at least 0"},
        {"negative face cover", [&](auto& c, auto&) { c["cover"]["left"].SetDouble(-5.0); },
         "cover \"left\" is not a finite length of at least 0"},
        {"infinite single cover", [&](auto& c, auto&) { c["cover"].SetDouble(inf); },
         "cover \"cover\" is not a finite length of at least 0"},
        {"infinite reinforcement cover",
         [&](auto& c, auto& a) { c["reinforcement"].AddMember("cover", inf, a); },
         "reinforcement \"cover\" is not a finite length of at least 0"},
        {"NaN bottom cover of the reinforcement",
         [&](auto& c, auto& a) { c["reinforcement"].AddMember("bottomCover", nan, a); },
         "reinforcement \"bottomCover\" is not a finite length of at least 0"},
        // Read as none, each of these would leave the component solved without its bars.
        {"reinforcement of another form", [&](auto& c, auto&) { c["reinforcement"].SetArray(); },
         "\"reinforcement\" is an array, not an object"},
        {"groups of another form",
         [&](auto& c, auto&) { c["reinforcement"]["groups"].SetObject(); },
         "\"reinforcement.groups\" is an object, not an array"},
        {"a group of another form",
         [&](auto& c, auto& a)
         { c["reinforcement"]["groups"].PushBack(rapidjson::Value("POINT 0,0 H16", a), a); },
         "\"reinforcement.groups[0]\" is a string, not an object"},
        {"bars of another form", [&](auto& c, auto&) { c["bars"].SetObject(); },
         "\"bars\" is an object, not an array"},
        {"a bar of another form", [&](auto& c, auto&) { c["bars"][1].SetNull(); },
         "\"bars[1]\" is null, not an object"},
    };
    // The starting point of all cases: it gives a cover for each face, an empty group list and two
    // explicit bars with different grades, so that a case can damage any of these members without
    // having to create it.
    const char* sound =
        R"({"name": "Web", "material": "concrete", "grade": 0, "profile": "STD R 500 300",)"
        R"( "cover": {"top": 40, "bottom": 40, "left": 40, "right": 40},)"
        R"( "reinforcement": {"kind": 1, "positioning": 0, "groups": []},)"
        R"( "bars": [{"y": 100, "z": -200, "diameter": 16, "grade": 0},)"
        R"(          {"y": -100, "z": -200, "diameter": 16, "grade": 2}]})";
    {
        // The unchanged component must be taken, with both bars and the second one's own grade. If
        // the base text were itself refused, the cases below would prove nothing about their
        // changes.
        const rapidjson::Document document = Parse(sound);
        const CSecComp component = CSecComp::FromJson(document, units);
        ASSERT_EQ(component.Concrete().Bars().size(), 2u);
        EXPECT_EQ(component.Concrete().Bars()[1].Grade(), 2);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Parsed anew for each case, so that one case's damage does not carry over into the next
        // and mask its message.
        rapidjson::Document document = Parse(sound);
        c.change(document, document.GetAllocator());
        // The component returned is dropped, as only the exception matters. When nothing is thrown
        // the message is empty and both checks below fail.
        const std::string message = Refusal([&] { CSecComp::FromJson(document, units); });
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix: the refusal must open with the component's name.
        EXPECT_EQ(message.rfind("Invalid component 'Web': ", 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(GradeJsonErrors, StrengthsAndModuliMustBeFiniteAndAboveZero)
{
    // The pointer returned is owned here. The code object supplies both the grades that are edited
    // and the context passed when they are written and read back, so it has to stay alive
    // throughout the test.
    const std::unique_ptr<Design::CConcCodeData> code(Design::ConcCodePtr(CODE_EC2_04));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* kind;
        const char* key;
        double value; // NaN: written as the text "-"
    };
    // Zero, negative, infinite and NaN values are spread over the four kinds of grade and not
    // repeated for each, so dropping a line may remove the only case of its sort for that kind.
    const Case cases[] = {
        {"concrete", "fc", 0.0},         {"concrete", "fc", -30e6},    {"concrete", "E", inf},
        {"concrete", "E", std::nan("")}, {"reinforcement", "fy", 0.0}, {"reinforcement", "E", -1.0},
        {"reinforcement", "fu", inf},    {"steel", "fy", -355e6},      {"steel", "E", 0.0},
        {"steel", "fu", std::nan("")},   {"frp", "strength", 0.0},     {"frp", "E", -inf},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + c.key);
        rapidjson::Document document;
        auto& allocator = document.GetAllocator();
        const std::string kind = c.kind;
        // Starting from a grade the code itself writes keeps every other member acceptable, so
        // only the edited one can cause the refusal. Any kind not named in the chain is treated as
        // FRP, here and in the constructor calls below.
        rapidjson::Value definition =
            kind == "concrete"        ? code->ConcGrade(0).toJson(allocator, code.get())
            : kind == "reinforcement" ? code->RebarGrade(0).toJson(allocator, code.get())
            : kind == "steel"         ? code->SteelGrade(0).toJson(allocator, code.get())
                                      : code->FrpGrade(0).toJson(allocator, code.get());
        // RapidJSON's operator[] does not add a missing member, so the edit below needs it to be
        // present; a renamed key stops the test here with a clear failure.
        ASSERT_TRUE(definition.HasMember(c.key));
        // A fixed name makes the whole message predictable, whatever the code calls its first
        // grade.
        definition["name"].SetString("Edited", allocator);
        // NaN is turned into the text "-", the form in which a value that was not finite is
        // written. For these members that text must be refused just as a bad number is. The
        // literal needs no allocator, as it lives for the whole run.
        if (std::isnan(c.value))
            definition[c.key].SetString("-");
        else
            definition[c.key].SetDouble(c.value);
        // The constructor does the checking, so the grade is built inside the call that catches
        // the exception and is discarded at once.
        const std::string message = Refusal(
            [&]
            {
                if (kind == "concrete")
                    Design::CMatConc grade(definition, code.get());
                else if (kind == "reinforcement")
                    Design::CMatRebar grade(definition, code.get());
                else if (kind == "steel")
                    Design::CMatSteel grade(definition, code.get());
                else
                    Design::CMatFrp grade(definition, code.get());
            });
        // The whole message is compared, so a second complaint or a different order of checks
        // would be noticed too.
        EXPECT_EQ(message, "Invalid grade 'Edited': \"" + std::string(c.key) +
                               "\" is not a finite number above 0");
    }
    // A refused edit of an existing grade changes nothing of it.
    Design::CMatConc grade = code->ConcGrade(0);
    rapidjson::Document document;
    rapidjson::Value definition = grade.toJson(document.GetAllocator(), code.get());
    // A good strength is paired with a bad modulus. If members were stored as they were read, fc
    // could already be 99 MPa when E is refused; comparing with the code's untouched grade shows
    // that nothing was stored.
    definition["fc"].SetDouble(99e6);
    definition["E"].SetDouble(-1.0);
    EXPECT_THROW(grade.SetBasicParameters(definition), std::runtime_error);
    EXPECT_EQ(grade.Fc(), code->ConcGrade(0).Fc());
}

TEST(GradeJsonErrors, PartialFactorsAndValuesNoMaterialCanHaveAreRefused)
{
    const std::unique_ptr<Design::CConcCodeData> code(Design::ConcCodePtr(CODE_EC2_04));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        const char* kind;
        const char* key;
        int element;  // -1: the member itself, else the element of the factor array
        double value; // NaN: written as the text "-"
        // When this is null the text is built from the key and the element, so element must then
        // be 0 or 1, as it also picks the name of the state.
        const char* expected;
    };
    // Two checks are covered. The factors must be finite and above 0, while the strengths and
    // moduli here already are and fail only for their size: 10.5e9 against the bound of 1e10 Pa,
    // or 2e12 against 1e12 Pa. The near miss of 10.5e9 would show a bound that had been loosened.
    const Case cases[] = {
        {"negative strength factor", "concrete", "gammaF", 0, -1.5, nullptr},
        {"zero strength factor", "reinforcement", "gammaF", 0, 0.0, nullptr},
        {"zero serviceability factor", "steel", "gammaF", 1, 0.0, nullptr},
        {"negative stiffness factor", "frp", "gammaE", 0, -1.0, nullptr},
        {"infinite stiffness factor", "concrete", "gammaE", 1, inf, nullptr},
        {"factor written as not finite", "reinforcement", "gammaE", 0, std::nan(""), nullptr},
        {"concrete strength of 1e300 Pa", "concrete", "fc", -1, 1e300,
         "\"fc\" of 1e+300 Pa is above the largest strength a grade may have, 1e+10 Pa"},
        {"bar strength just above 10 GPa", "reinforcement", "fy", -1, 10.5e9,
         "\"fy\" of 1.05e+10 Pa is above the largest strength a grade may have, 1e+10 Pa"},
        {"ultimate steel strength of 20 GPa", "steel", "fu", -1, 20e9,
         "\"fu\" of 2e+10 Pa is above the largest strength a grade may have, 1e+10 Pa"},
        {"FRP strength of 1e12 Pa", "frp", "strength", -1, 1e12,
         "\"strength\" of 1e+12 Pa is above the largest strength a grade may have, 1e+10 Pa"},
        {"modulus of 2000 GPa", "concrete", "E", -1, 2e12,
         "\"E\" of 2e+12 Pa is above the largest modulus a grade may have, 1e+12 Pa"},
    };
    // The order follows the elements of the factor arrays: element 0 belongs to ULS and element 1
    // to SLS.
    const char* const states[] = {"ULS", "SLS"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rapidjson::Document document;
        auto& allocator = document.GetAllocator();
        const std::string kind = c.kind;
        rapidjson::Value definition =
            kind == "concrete"        ? code->ConcGrade(0).toJson(allocator, code.get())
            : kind == "reinforcement" ? code->RebarGrade(0).toJson(allocator, code.get())
            : kind == "steel"         ? code->SteelGrade(0).toJson(allocator, code.get())
                                      : code->FrpGrade(0).toJson(allocator, code.get());
        ASSERT_TRUE(definition.HasMember(c.key));
        definition["name"].SetString("Edited", allocator);
        // A reference into the definition, so setting it changes the JSON that the constructor
        // reads. For "gammaF" with element 1 it is the serviceability factor; with -1 it is the
        // member itself.
        rapidjson::Value& target =
            c.element < 0 ? definition[c.key] : definition[c.key][static_cast<unsigned>(c.element)];
        if (std::isnan(c.value))
            target.SetString("-");
        else
            target.SetDouble(c.value);
        const std::string message = Refusal(
            [&]
            {
                if (kind == "concrete")
                    Design::CMatConc grade(definition, code.get());
                else if (kind == "reinforcement")
                    Design::CMatRebar grade(definition, code.get());
                else if (kind == "steel")
                    Design::CMatSteel grade(definition, code.get());
                else
                    Design::CMatFrp grade(definition, code.get());
            });
        // For the steel case with "gammaF" and element 1 this gives: the partial factor "gammaF"
        // of the SLS state is not a finite number above 0.
        const std::string expected =
            c.expected != nullptr ? std::string(c.expected)
                                  : "the partial factor \"" + std::string(c.key) + "\" of the " +
                                        states[c.element] + " state is not a finite number above 0";
        EXPECT_EQ(message, "Invalid grade 'Edited': " + expected);
    }
    // The values of the strongest and stiffest materials the codes know are taken, and so is
    // a small factor that keeps the design strength within them.
    rapidjson::Document document;
    rapidjson::Value definition = code->FrpGrade(0).toJson(document.GetAllocator(), code.get());
    // Strength and modulus are set exactly to their bounds, 1e10 Pa and 1e12 Pa, and must be
    // taken, so the bounds are inclusive. The factor and "ce" are put to 1.0 because the design
    // strength, 10e9 x 1 / 1, is bounded as well and must not exceed the limit.
    definition["strength"].SetDouble(10e9);
    definition["E"].SetDouble(1000e9);
    definition["gammaF"][0].SetDouble(1.0);
    definition["ce"].SetDouble(1.0);
    Design::CMatFrp frp(definition, code.get());
    EXPECT_EQ(frp.F(), 10e9);
    EXPECT_EQ(frp.E(), 1000e9);
    // The factor is far below 1, yet 10e6 / 1e-3 is 1e10 Pa, just at the bound, with "ce" still
    // 1.0 from above. A small factor is therefore judged by the design strength it leads to and
    // not by its own size.
    definition["strength"].SetDouble(10e6);
    definition["gammaF"][0].SetDouble(1e-3);
    Design::CMatFrp weak(definition, code.get());
    EXPECT_EQ(weak.F(), 10e6);
    // The getter counts states from 1: the value written to element 0 of "gammaF" is read back
    // with F(1).
    EXPECT_EQ(weak.Gamma().F(1), 1e-3);
}

/// The definition of the code's first grade of `kind`, named "Edited", as `document`.
void FirstGradeDefinition(const Design::CConcCodeData& code, const std::string& kind,
                          rapidjson::Document& document)
{
    // The definition is built with the document's own allocator, so its memory stays valid once
    // the value has been moved into the document.
    auto& allocator = document.GetAllocator();
    rapidjson::Value definition =
        kind == "concrete"        ? code.ConcGrade(0).toJson(allocator, &code)
        : kind == "reinforcement" ? code.RebarGrade(0).toJson(allocator, &code)
        : kind == "steel"         ? code.SteelGrade(0).toJson(allocator, &code)
                                  : code.FrpGrade(0).toJson(allocator, &code);
    definition["name"].SetString("Edited", allocator);
    // The cast swaps only the root value and leaves the document's allocator where it is. The
    // document's former root ends up in the local value and is dropped.
    static_cast<rapidjson::Value&>(document).Swap(definition);
}

/// The refusal of a grade of `kind` built from `definition`; empty when it is taken.
std::string GradeRefusal(const Design::CConcCodeData& code, const std::string& kind,
                         const rapidjson::Value& definition)
{
    // Uses the kind to pick the constructor that does the checking; a kind that is none of the
    // first three is taken as FRP. The grade is thrown away, so the caller learns only whether it
    // was refused and why.
    return Refusal(
        [&]
        {
            if (kind == "concrete")
                Design::CMatConc grade(definition, &code);
            else if (kind == "reinforcement")
                Design::CMatRebar grade(definition, &code);
            else if (kind == "steel")
                Design::CMatSteel grade(definition, &code);
            else
                Design::CMatFrp grade(definition, &code);
        });
}

TEST(GradeJsonErrors, MembersOfAnotherFormAreRefusedNotPassedOver)
{
    const std::unique_ptr<Design::CConcCodeData> code(Design::ConcCodePtr(CODE_EC2_04));
    struct Case
    {
        const char* kind;
        const char* key;
        // This is parsed as a JSON text of its own, so a string has to carry its quotes: R"("45")"
        // is the string "45", whereas 45 would be a number and would be accepted in form.
        const char* value; // JSON text of the member
        const char* expected;
    };
    // No value is converted to the form expected: "45" is not read as a number, nor 0 as false. A
    // factor array must hold exactly two values, so both 0 and 1 are tried. Inside a law the
    // message also names the state and the side, so a wrong member can be found without searching
    // the whole grade.
    const Case cases[] = {
        {"concrete", "gammaF", R"(["1.0", 1.0])",
         "the partial factor \"gammaF\" of the ULS state is a string, not a number"},
        {"concrete", "gammaF", "[]", "\"gammaF\" holds 0 values, not two partial factors (ULS, SLS)"},
        {"steel", "gammaE", "[1.0]", "\"gammaE\" holds 1 value, not two partial factors (ULS, SLS)"},
        {"concrete", "gammaF", R"(["NaN", 1])",
         "the partial factor \"gammaF\" of the ULS state is a string, not a number"},
        {"frp", "gammaF", R"([1.0, null])",
         "the partial factor \"gammaF\" of the SLS state is null, not a number"},
        {"reinforcement", "gammaF", "1.15",
         "\"gammaF\" is a number, not an array of two partial factors (ULS, SLS)"},
        {"concrete", "fc", R"("45")", "\"fc\" is a string, not a number"},
        {"reinforcement", "fy", R"("600")", "\"fy\" is a string, not a number"},
        {"steel", "fu", "[510e6]", "\"fu\" is an array, not a number"},
        {"frp", "ce", "true", "\"ce\" is a boolean, not a number"},
        {"concrete", "rho", "{}", "\"rho\" is an object, not a number"},
        {"concrete", "light", "0", "\"light\" is a number, not a boolean"},
        {"reinforcement", "label", "12", "\"label\" is a number, not a string"},
        {"concrete", "ULS", R"("RECT_PARABOLA")", "\"ULS\" is a string, not an object"},
        {"concrete", "SLS", R"({"compression": "LINEAR"})",
         "the compression side of \"SLS\" is a string, not an object"},
        {"steel", "ULS", R"({"both": {"model": [3]}})",
         "the \"model\" of the both side of \"ULS\" is an array, not a string"},
        {"frp", "SLS", R"({"tension": {"points": 0}})",
         "the \"points\" of the tension side of \"SLS\" are a number, not an array"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + c.key + " " + c.value);
        rapidjson::Document document;
        FirstGradeDefinition(*code, c.kind, document);
        rapidjson::Document member;
        member.Parse(c.value);
        ASSERT_FALSE(member.HasParseError());
        // The writer may leave a member out, so it is replaced when present and added otherwise.
        // Adding takes over the value without copying it, and the key is only referred to, so both
        // must last until the grade has been read; replacing makes a deep copy.
        auto at = document.FindMember(c.key);
        if (at == document.MemberEnd())
            document.AddMember(rapidjson::StringRef(c.key), member, document.GetAllocator());
        else
            at->value.CopyFrom(member, document.GetAllocator());
        EXPECT_EQ(GradeRefusal(*code, c.kind, document), "Invalid grade 'Edited': " +
                                                             std::string(c.expected));
    }
    // The text "-" is the writer's form of a value that was not finite: it still reads where a
    // number may be missing.
    rapidjson::Document document;
    FirstGradeDefinition(*code, "concrete", document);
    // The same text is refused for "fc" or "E", which a grade cannot do without. Here an empty
    // message means that the grade was taken.
    document["fct"].SetString("-");
    EXPECT_EQ(GradeRefusal(*code, "concrete", document), "");
}

/// The code's first grade of a kind with some of its members changed, and the reason its
/// refusal gives.
struct ChangedGrade
{
    const char* kind;
    // Members named here replace whole values: an entry for "ULS" replaces the entire state and
    // not just the side it mentions.
    const char* changes; // JSON object of the members changed
    const char* expected;
};

/// Each changed grade is refused with its reason, after "Invalid grade 'Edited': ".
void ExpectRefused(const Design::CConcCodeData& code, const std::vector<ChangedGrade>& cases)
{
    for (const ChangedGrade& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + c.changes);
        rapidjson::Document document;
        FirstGradeDefinition(code, c.kind, document);
        rapidjson::Document changes;
        changes.Parse(c.changes);
        // A fatal check leaves only this function. The cases after a malformed one are then not
        // run, but the calling test carries on with its next step.
        ASSERT_TRUE(changes.IsObject());
        // Each changed member must already be in the written definition, as operator[] does not
        // add one. The copy goes into the grade's own document, so it does not depend on the
        // parsed changes.
        for (auto& member : changes.GetObject())
            document[member.name.GetString()].CopyFrom(member.value, document.GetAllocator());
        EXPECT_EQ(GradeRefusal(code, c.kind, document),
                  "Invalid grade 'Edited': " + std::string(c.expected));
    }
}

TEST(GradeJsonErrors, DesignValuesAreBoundedAsTheStrengthsAndModuliAre)
{
    const std::unique_ptr<Design::CConcCodeData> code(Design::ConcCodePtr(CODE_EC2_04));
    // Strength and factor pass when judged separately; it is the quotient that is too large, as in
    // 30e6 / 1e-3 = 3e10 Pa against 1e10. In the case naming "fu", fy gives 500e6 / 0.05 = 1e10,
    // just at the bound, so only 540e6 / 0.05 = 1.08e10 can be at fault. With "frpCe" at 1.0 the
    // figure quoted is the plain quotient.
    ExpectRefused(
        *code,
        {
            // 30 MPa over 1e-100.
            {"concrete", R"({"fc": 30e6, "gammaF": [1e-100, 1.0]})",
             "the design strength of the ULS state, \"fc\" / \"gammaF\" = 3e+107 Pa, is above the "
             "largest strength a grade may have, 1e+10 Pa"},
            {"concrete", R"({"fc": 30e6, "gammaF": [1.5, 1e-3]})",
             "the design strength of the SLS state, \"fc\" / \"gammaF\" = 3e+10 Pa, is above the "
             "largest strength a grade may have, 1e+10 Pa"},
            {"reinforcement", R"({"fy": 500e6, "frpCe": 1.0, "gammaF": [0.02, 1.0]})",
             "the design strength of the ULS state, \"fy\" / \"gammaF\" = 2.5e+10 Pa, is above the "
             "largest strength a grade may have, 1e+10 Pa"},
            {"reinforcement", R"({"fy": 500e6, "fu": 540e6, "frpCe": 1.0, "gammaF": [1.15, 0.05]})",
             "the design strength of the SLS state, \"fu\" / \"gammaF\" = 1.08e+10 Pa, is above "
             "the "
             "largest strength a grade may have, 1e+10 Pa"},
            // The environmental factor multiplies the strength: 4 GPa x 3 / 1.
            {"frp", R"({"strength": 4e9, "ce": 3.0, "gammaF": [1.0, 1.0]})",
             "the design strength of the ULS state, \"strength\" x \"ce\" / \"gammaF\" = 1.2e+10 "
             "Pa, is above the largest strength a grade may have, 1e+10 Pa"},
            {"steel", R"({"E": 210e9, "gammaE": [1e-120, 1.0]})",
             "the design modulus of the ULS state, \"E\" / \"gammaE\" = 2.1e+131 Pa, is above the "
             "largest modulus a grade may have, 1e+12 Pa"},
        });
    // A factor alone is weighed against the strength the grade holds, and refused unchanged.
    Design::CMatConc grade = code->ConcGrade(0);
    // A known strength fixes the figure in the message: 30e6 / 1e-100 = 3e107 Pa. The copy is
    // taken after this, so it records the grade as it stood just before the refused edit.
    grade.SetF(30e6);
    const Design::CMatConc before = grade;
    rapidjson::Document factor;
    factor.Parse(R"({"gammaF": [1e-100, 1.0]})");
    // The JSON holds nothing but the factors, so the strength must come from the grade, and so
    // must the name in the message.
    EXPECT_EQ(Refusal([&] { grade.SetBasicParameters(factor); }),
              "Invalid grade '" + to_string(before.Name()) +
                  "': the design strength of the ULS state, \"fc\" / \"gammaF\" = 3e+107 Pa, "
                  "is above the largest strength a grade may have, 1e+10 Pa");
    EXPECT_EQ(grade.Gamma(), before.Gamma());
    // At the bound the grade is taken: 10 MPa over 1e-3 is 10 GPa.
    rapidjson::Document document;
    FirstGradeDefinition(*code, "concrete", document);
    // Both edits are needed to land on the bound: with the grade's own strength, a factor of 1e-3
    // would give another quotient, and any strength above 10 MPa would be refused.
    document["fc"].SetDouble(10e6);
    document["gammaF"][0].SetDouble(1e-3);
    EXPECT_EQ(GradeRefusal(*code, "concrete", document), "");
}

// A point of an explicit law beyond the strains and strengths a grade may have was taken: the
// law's load points dwarfed every other component's, and every case came out without a
// capacity and without a word. It is refused, naming the grade, the law and the point.
TEST(GradeJsonErrors, ExplicitLawPointsBeyondAGradesStrainsAndStrengthsAreRefused)
{
    const std::unique_ptr<Design::CConcCodeData> code(Design::ConcCodePtr(CODE_EC2_04));
    // Points are counted from 1, so the faulty second pair is "point 2". The bounds apply to the
    // magnitude: a strain of -1.5 and a stress of -10.5e9 Pa are refused like positive ones. In
    // each case the other coordinate is within its bound, so the message can blame only one. The
    // pair is quoted as JSON prints it, so 20e6 appears as 20000000.0.
    ExpectRefused(
        *code,
        {
            {"steel",
             R"({"ULS": {"both": {"model": "EXPLICIT", "points": [[0, 0], [0.001, 1e300]]}}})",
             "point 2 of the \"points\" of the both side of \"ULS\" is [0.001,1e300]: its stress "
             "lies beyond 1e+10 Pa, the largest strength a grade may have"},
            {"concrete",
             R"({"ULS": {"compression": {"model": "EXPLICIT", "points": [[0, 0], [1e300, 20e6]]}}})",
             "point 2 of the \"points\" of the compression side of \"ULS\" is [1e300,20000000.0]: "
             "its strain lies beyond 1, the largest a grade's law may reach"},
            {"frp",
             R"({"ULS": {"tension": {"model": "EXPLICIT", "points": [[-1.5, -2e9], [0, 0]]}}})",
             "point 1 of the \"points\" of the tension side of \"ULS\" is [-1.5,-2000000000.0]: "
             "its strain lies beyond 1, the largest a grade's law may reach"},
            {"reinforcement",
             R"({"ULS": {"tension": {"model": "EXPLICIT", "points": [[-0.05, -10.5e9]]}}})",
             "point 1 of the \"points\" of the tension side of \"ULS\" is [-0.05,-10500000000.0]: "
             "its stress lies beyond 1e+10 Pa, the largest strength a grade may have"},
        });
    // At the bounds the points are taken: a strain of 1 and a stress of 10 GPa.
    rapidjson::Document document;
    FirstGradeDefinition(*code, "steel", document);
    rapidjson::Document state;
    // The last point has a strain of 1 and a stress of 10e9 Pa together, so both bounds are shown
    // to be inclusive by a single law.
    state.Parse(R"({"both": {"model": "EXPLICIT", "points": [[0, 0], [0.05, 10e9], [1, 10e9]]}})");
    // Replaces the whole state, so the law read is the explicit one given here and nothing of the
    // grade's own ULS definition remains in the JSON.
    document["ULS"].CopyFrom(state, document.GetAllocator());
    EXPECT_EQ(GradeRefusal(*code, "steel", document), "");
}

} // namespace BarAndGradeInputTestLocal
