/*
 * Checks how the task's output options, code options and preload are read from JSON and written
 * back. Most tests parse a literal, compare the resulting members, and often send the object
 * through Text and Parse again to see that nothing changes. Members of the wrong JSON type and
 * texts that name no choice must throw, while absent members leave defaults in place. Several
 * comparisons use the exact output text, so key order, number format and message wording are part
 * of what is fixed here.
 */
#include "model/OutputOptions.h"
#include "model/TaskCodeOptions.h"
#include "model/TaskPreload.h"

#include "ModelTestSupport.h"
#include "VmUtil/Json.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <vector>

namespace TaskOptionsTestLocal
{
using namespace Kavro::Data::Pellix9;
using Kavro::Data::Design::CrackEqn;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;

namespace
{
using Kavro::ModelTest::Parse;

// The document only lends its allocator to toJson. The value is turned into a string before the
// document goes out of scope, so the result does not depend on that memory.
template <class T> std::string Text(const T& value)
{
    rapidjson::Document document;
    return GetJsonStringUtf8(value.toJson(document.GetAllocator()));
}
} // namespace

TEST(OutputOptions, MembersOfAnotherFormAreRefused)
{
    // Covers a section that is not an object and flags given as a string, null or number. Null is
    // refused like the others, not taken as an absent member, and 1 is not accepted for true.
    for (const char* json : {R"({"uls": 3})", R"({"uls": {"loads": "yes"}})",
                             R"({"uls": {"loads": null}})", R"({"sls": {"cracking": 1}})"})
    {
        SCOPED_TRACE(json);
        EXPECT_THROW(OutputOptions(Parse(json)), Kavro::Util::JSONUtility::MemberFormError);
    }
}

TEST(OutputOptions, ReadsBoolMembersAndKeepsDefaultsOtherwise)
{
    struct Case
    {
        const char* name;
        const char* json;
        bool loads;
        bool deformations;
        bool slsCracking;
    };
    // Defaults are loads on, deformations off and cracking off. The first row turns on
    // deformations and must leave loads at true. The array row shows that a root which is not an
    // object yields the defaults instead of an exception.
    const std::vector<Case> cases = {
        {"one ULS key", R"({"uls": {"deformations": true}})", true, true, false},
        {"array", R"([1, 2])", true, false, false},
        {"both halves", R"({"uls": {"loads": false}, "sls": {"cracking": true}})", false, false,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const OutputOptions options(Parse(c.json));
        EXPECT_EQ(options.uls.loads, c.loads);
        EXPECT_EQ(options.uls.deformations, c.deformations);
        EXPECT_EQ(options.sls.cracking, c.slsCracking);
        // No JSON key exists for the point results, so they stay false whatever the row contains.
        EXPECT_FALSE(options.uls.pointResults);
        EXPECT_FALSE(options.sls.pointResults);
    }
}

TEST(OutputOptions, JsonRoundTripAndKeyOrder)
{
    // The first argument switches the ULS half and the second the SLS half. With stiffness set
    // afterwards, exactly one SLS flag is true in the text below, which would expose a flag
    // written under a neighbour's key.
    OutputOptions options(true, false);
    options.sls.stiffness = true;
    EXPECT_EQ(Text(options),
              R"({"uls":{"loads":true,"deformations":true,"neutralAxis":true,)"
              R"("loadAtFailure":true,"failureDeformations":true,"utilisation":true,)"
              R"("reductionFactor":true,"concrete":true,"rebar":true},)"
              R"("sls":{"deformationsUncracked":false,"deformationsCracked":false,)"
              R"("interpolatedDeformations":false,"stiffness":true,"cracking":false,)"
              R"("neutralAxis":false,"loadsUncracked":false,"loadsCracked":false,)"
              R"("concrete":false,"rebar":false}})");
    const OutputOptions back(Parse(Text(options)));
    EXPECT_EQ(Text(back), Text(options));
    // The point-result selection has no key: it does not survive JSON.
    EXPECT_TRUE(options.uls.pointResults);
    EXPECT_FALSE(back.uls.pointResults);
}

TEST(OutputOptions, AnySelected)
{
    UlsOutputOptions uls(false);
    EXPECT_FALSE(uls.IsAnyOptionSelected());
    uls.reductionFactor = true;
    EXPECT_FALSE(uls.IsAnyOptionSelected()) << "the reduction factor alone shows nothing";
    // Starts again from all flags off, so that the reduction factor set above is gone and the
    // point results are the only selection being tested.
    uls = UlsOutputOptions(false);
    uls.pointResults = UlsOutputOptions(true).pointResults;
    EXPECT_TRUE(uls.IsAnyOptionSelected());
    // The default ULS options count as a selection because loads is on by default, whereas the
    // default SLS options below have nothing on.
    EXPECT_TRUE(UlsOutputOptions().IsAnyOptionSelected());

    SlsOutputOptions sls;
    EXPECT_FALSE(sls.IsAnyOptionSelected());
    sls.pointResults = true;
    EXPECT_TRUE(sls.IsAnyOptionSelected());
}

TEST(CrackEqn, TextsReadBackToTheirValue)
{
    struct Case
    {
        const char* text;
        CrackEqn::Value value;
    };
    // The constructor takes a bare number, the "Equation" form or the identifier, in any case. A
    // text it does not know, such as "Eq 7.9" or an empty one, gives UNSET without throwing;
    // TaskCodeOptions is stricter and refuses those two when reading JSON.
    const std::vector<Case> cases = {
        {"24", CrackEqn::BS5400_24},         {"Equation 26", CrackEqn::BS5400_26},
        {"equation 7.9", CrackEqn::EC2_7_9}, {"ec2_7_9", CrackEqn::EC2_7_9},
        {"7.9", CrackEqn::EC2_7_9},          {"EC2_7_18", CrackEqn::EC2_7_18},
        {"Eq 7.9", CrackEqn::UNSET},         {"", CrackEqn::UNSET},
        {"UNSET", CrackEqn::UNSET},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<CrackEqn::Value>(CrackEqn(std::string(c.text))), c.value);
    }
    // Each value must survive all three text forms the class can produce, so a new form or
    // spelling has to be accepted by the constructor too.
    for (int value = 0; value <= 4; ++value)
    {
        const CrackEqn eqn(static_cast<CrackEqn::Value>(value));
        SCOPED_TRACE(eqn.ToString());
        EXPECT_EQ(CrackEqn(eqn.ToString()), eqn);
        EXPECT_EQ(CrackEqn(eqn.CrackEqnName()), eqn);
        EXPECT_EQ(CrackEqn(eqn.CrackEqnNumString()), eqn);
    }
    // The number is an equation label held as a double, not a quantity: 7.18 compares below 7.9
    // although it is the later label. Use it to identify an equation, not to order them.
    EXPECT_EQ(CrackEqn(CrackEqn::EC2_7_9).CrackEqnNum(), 7.9);
    EXPECT_EQ(CrackEqn(CrackEqn::EC2_7_18).CrackEqnNum(), 7.18);
    EXPECT_EQ(CrackEqn().CrackEqnNum(), 0.0);
    // A value outside the range looped over above falls back to the text of the unset equation.
    EXPECT_EQ(CrackEqn(static_cast<CrackEqn::Value>(9)).ToString(), "UNSET");
}

TEST(TaskCodeOptions, NothingSetWritesTheFourUserValues)
{
    // The crack members are left out of the text while unset, but the four user values are written
    // even at zero. The getters below still return defaults, so a getter's value alone does not
    // tell whether the member was given.
    EXPECT_EQ(Text(TaskCodeOptions()),
              R"({"userDefinedPhiLower":0.0,"userDefinedPhiHigher":0.0,)"
              R"("userDefinedStrainLower":0.0,"userDefinedStrainHigher":0.0})");
    const TaskCodeOptions defaults;
    EXPECT_EQ(defaults.CrackEqn(), CrackEqn::BS5400_24);
    EXPECT_EQ(defaults.CoverFactor(), 5.0);
    EXPECT_EQ(defaults.MqMgRatio(), 1.0);
}

TEST(TaskCodeOptions, EverythingSetRoundTrips)
{
    // The members are in the order the writer uses, but "code" is in lower case. It comes back as
    // "CODE", so the first write may differ from the input; only the second write must equal the
    // first.
    const auto json = Parse(R"({"crackEqn": "Equation 7.18", "crackCalc": "code", "Cnom": 0.04,
        "coverFactor": 3.5, "MqMgRatio": 0.6, "userDefinedPhiLower": 0.65,
        "userDefinedPhiHigher": 0.9, "userDefinedStrainLower": 0.002,
        "userDefinedStrainHigher": 0.005})");
    const TaskCodeOptions options(json);
    EXPECT_TRUE(options.CrackEqnIsSet());
    EXPECT_EQ(options.CrackEqn(), CrackEqn::EC2_7_18);
    EXPECT_EQ(options.CrackCalc(), Kavro::Data::Design::CRACK_CALC_CODE);
    EXPECT_TRUE(options.CnomIsSet());
    EXPECT_EQ(options.Cnom(), 0.04);
    EXPECT_EQ(options.CoverFactor(), 3.5);
    EXPECT_EQ(options.MqMgRatio(), 0.6);
    EXPECT_TRUE(options.IsUserDefinedFactorSet());
    EXPECT_TRUE(options.userDefinedFactors.phiLowerSet);
    EXPECT_EQ(options.userDefinedFactors.strainHigher, 0.005);
    EXPECT_EQ(Text(options),
              R"({"crackEqn":"Equation 7.18","crackCalc":"CODE","Cnom":0.04,"coverFactor":3.5,)"
              R"("MqMgRatio":0.6,"userDefinedPhiLower":0.65,"userDefinedPhiHigher":0.9,)"
              R"("userDefinedStrainLower":0.002,"userDefinedStrainHigher":0.005})");
    EXPECT_EQ(Text(TaskCodeOptions(Parse(Text(options)))), Text(options));
}

TEST(TaskCodeOptions, MalformedOrUnknownMembers)
{
    struct Case
    {
        const char* name;
        const char* json;
        // The start of the expected text, up to the user values. It has to include the opening
        // brace, because the shared tail below has only the closing one.
        const char* written;
    };
    const std::string users = R"("userDefinedPhiLower":0.0,"userDefinedPhiHigher":0.0,)"
                              R"("userDefinedStrainLower":0.0,"userDefinedStrainHigher":0.0})";
    const std::vector<Case> cases = {
        {"not an object", R"([0.65])", "{"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(TaskCodeOptions(Parse(c.json))), c.written + users);
    }
    // Of another form, each would be read as unset.
    for (const char* json : {R"({"crackEqn": 24})", R"({"Cnom": "0.04"})",
                             R"({"coverFactor": null})", R"({"MqMgRatio": {}})",
                             R"({"userDefinedPhiLower": "0.65"})"})
    {
        SCOPED_TRACE(json);
        EXPECT_THROW(TaskCodeOptions(Parse(json)), Kavro::Util::JSONUtility::MemberFormError);
    }

    // Whether a factor counts as set follows from its size, not from the presence of its key. An
    // explicit 0.0 is unset, and so is 1e-7, although that value is still stored unchanged. The
    // 0.65 in the round-trip test is large enough to be set.
    const TaskCodeOptions zeroFactor(Parse(R"({"userDefinedPhiLower": 0.0})"));
    EXPECT_FALSE(zeroFactor.IsUserDefinedFactorSet());
    const TaskCodeOptions tinyFactor(Parse(R"({"userDefinedPhiLower": 1e-7})"));
    EXPECT_FALSE(tinyFactor.userDefinedFactors.phiLowerSet);
    EXPECT_EQ(tinyFactor.userDefinedFactors.phiLower, 1e-7);
}

// The texts a crack equation or crack calculation may take, in any ASCII case: any other text,
// read as none, gave crack widths of 0 or the local calculation, and the next save wrote that.
// "UNSET" is the writer's text of an unset equation: a file saved with it opens again (the checks
// before solving refuse it where the widths depend on it).
TEST(TaskCodeOptions, CrackTextsNamingNoChoiceAreRefusedByName)
{
    using Kavro::Data::Design::CRACK_CALC_CODE;
    using Kavro::Data::Design::CRACK_CALC_LOCAL;
    // Both refusals are compared in full, so adding, renaming or reordering an accepted text means
    // changing these strings as well.
    const std::string equations =
        R"("crackEqn" is none of the texts it may take: "24", "Equation 24", "BS5400_24", )"
        R"("26", "Equation 26", "BS5400_26", "7.9", "Equation 7.9", "EC2_7_9", "7.18", )"
        R"("Equation 7.18", "EC2_7_18" or "UNSET")";
    const std::string calculations =
        R"("crackCalc" is none of the texts it may take: "LOCAL" or "CODE")";
    struct Case
    {
        std::string json;
        /// The refusal, or empty when the text is read.
        std::string refusal;
        // These initial values equal the defaults of TaskCodeOptions, so a row names only what its
        // JSON changes and a row without an equation expects BS5400_24.
        CrackEqn::Value equation = CrackEqn::BS5400_24;
        Kavro::Data::Design::CrackCalc calculation = CRACK_CALC_LOCAL;
    };
    const std::vector<Case> cases = {
        {R"({"crackEqn": "nonsense"})", equations},
        {R"({"crackEqn": ""})", equations},
        {R"({"crackEqn": "UNSET"})", "", CrackEqn::UNSET},
        {R"({"crackEqn": "unset"})", "", CrackEqn::UNSET},
        {R"({"crackEqn": "UNSET "})", equations},
        {R"({"crackEqn": "Equation 99"})", equations},
        {R"({"crackEqn": "Eq 7.9"})", equations},
        {R"({"crackEqn": " 24"})", equations},
        {R"({"crackEqn": "Equation  26"})", equations},
        {R"({"crackEqn": "BS5400-24"})", equations},
        {R"({"crackEqn": "7,9"})", equations},
        {R"({"crackEqn": "24\u0000"})", equations},
        {R"({"crackEqn": "equation 26"})", "", CrackEqn::BS5400_26},
        {R"({"crackEqn": "bs5400_26"})", "", CrackEqn::BS5400_26},
        {R"({"crackEqn": "EQUATION 7.18"})", "", CrackEqn::EC2_7_18},
        {R"({"crackEqn": "Ec2_7_9"})", "", CrackEqn::EC2_7_9},
        {R"({"crackCalc": "nonsense"})", calculations},
        {R"({"crackCalc": ""})", calculations},
        {R"({"crackCalc": "LOCALLY"})", calculations},
        {R"({"crackCalc": "CODE "})", calculations},
        {R"({"crackCalc": "1"})", calculations},
        {R"({"crackCalc": "code"})", "", CrackEqn::BS5400_24, CRACK_CALC_CODE},
        {R"({"crackCalc": "Code"})", "", CrackEqn::BS5400_24, CRACK_CALC_CODE},
        {R"({"crackCalc": "local"})", "", CrackEqn::BS5400_24, CRACK_CALC_LOCAL},
        // A good equation does not carry a bad calculation, nor the other way round.
        {R"({"crackEqn": "24", "crackCalc": "remote"})", calculations},
        {R"({"crackEqn": "Equation 25", "crackCalc": "CODE"})", equations},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        if (!c.refusal.empty())
        {
            // The message matters as well as the type, hence the explicit catch. Reaching the line
            // after the constructor means that nothing was thrown, and it is recorded as a
            // failure.
            try
            {
                const TaskCodeOptions options(Parse(c.json));
                ADD_FAILURE() << "read without a word";
            }
            catch (const Kavro::Util::JSONUtility::MemberFormError& error)
            {
                EXPECT_EQ(std::string(error.what()), c.refusal);
            }
            continue;
        }
        const TaskCodeOptions options(Parse(c.json));
        EXPECT_EQ(options.CrackEqn(), c.equation);
        EXPECT_EQ(options.CrackCalc(), c.calculation);
        // Written back in the program's own words, which read back to the same choice.
        const TaskCodeOptions again(Parse(Text(options)));
        // For the "UNSET" rows this also proves that the key is written: if it were left out,
        // reading back would give the default BS5400_24 instead.
        EXPECT_EQ(again.CrackEqn(), c.equation);
        EXPECT_EQ(again.CrackCalc(), c.calculation);
    }
    // Every text of the lists is read, in any case.
    for (const std::string& text : TaskCodeOptions::CrackEqnTexts())
    {
        SCOPED_TRACE(text);
        std::string lower = text;
        // The cast to unsigned char is needed because std::tolower has undefined behaviour for
        // negative values other than EOF, which a plain char may hold.
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(TaskCodeOptions::IsCrackEqnText(text));
        EXPECT_TRUE(TaskCodeOptions::IsCrackEqnText(lower));
        // The text is put between the quotes without escaping, which works as long as no accepted
        // text contains a quote or backslash.
        const TaskCodeOptions read(Parse(R"({"crackEqn": ")" + text + "\"}"));
        // The flag tells that an equation member was read, not that an equation was chosen: it is
        // true for "UNSET" too. Code that needs a real equation must look at the value as well.
        EXPECT_TRUE(read.CrackEqnIsSet());
        EXPECT_EQ(read.CrackEqn() == CrackEqn::UNSET, text == "UNSET");
    }
    for (const std::string& text : TaskCodeOptions::CrackCalcTexts())
        EXPECT_TRUE(TaskCodeOptions::IsCrackCalcText(text)) << text;
}

TEST(TaskCodeOptions, NonFiniteValuesAreWrittenAsDashAndReadAsUnset)
{
    TaskCodeOptions options;
    // JSON has no number for infinity, so the writer puts the string "-" in its place. The reader
    // must make an exception for that string, since other text such as "0.04" under the same key
    // throws.
    options.SetCnom(std::numeric_limits<double>::infinity());
    const std::string text = Text(options);
    EXPECT_NE(text.find(R"("Cnom":"-")"), std::string::npos) << text;
    EXPECT_FALSE(TaskCodeOptions(Parse(text)).CnomIsSet());
}

TEST(TaskCodeOptions, CrackCalcTexts)
{
    // CrackCalcID changes its argument, so the test passes a named string and checks it
    // afterwards.
    std::string code = "code";
    EXPECT_EQ(TaskCodeOptions::CrackCalcID(code), Kavro::Data::Design::CRACK_CALC_CODE);
    EXPECT_EQ(code, "CODE") << "the caller's text is upper-cased in place";
    std::string other = "remote";
    // Here an unknown text quietly becomes the local calculation. Reading the same "remote" from
    // JSON is refused, so the check on the text has to come before this conversion.
    EXPECT_EQ(TaskCodeOptions::CrackCalcID(other), Kavro::Data::Design::CRACK_CALC_LOCAL);
    EXPECT_EQ(TaskCodeOptions::CrackCalcString(static_cast<Kavro::Data::Design::CrackCalc>(7)), "");
}

TEST(TaskPreload, ActiveOnlyWithBothReferences)
{
    struct Case
    {
        int taskRef;
        int caseRef;
        bool active;
    };
    // Both references must be above zero. The -1/-1 row would catch a test on their product, which
    // is positive, and 3/-5 one that looks at the task alone.
    for (const auto& c : std::vector<Case>{
             {1, 1, true}, {0, 2, false}, {2, 0, false}, {-1, -1, false}, {3, -5, false}})
    {
        SCOPED_TRACE(std::to_string(c.taskRef) + "/" + std::to_string(c.caseRef));
        TaskPreload preload;
        preload.taskRef = c.taskRef;
        preload.caseRef = c.caseRef;
        EXPECT_EQ(preload.IsActive(), c.active);
        // The derived state is written under "active" beside the references, and the task
        // reference is kept in the text even when the preload is inactive.
        const auto json = Parse(Text(preload));
        EXPECT_EQ(json["active"].GetBool(), c.active);
        EXPECT_EQ(json["taskRef"].GetInt(), c.taskRef);
    }
}

TEST(TaskPreload, ComponentIdsEnterOnlyFromOneUpwards)
{
    // Component IDs in the JSON count from 1 but the map keys count from 0: ID 2 is stored at key
    // 1 and ID 5 at key 4. The second entry for ID 5 replaces the first, so three elements leave
    // two map entries and 0.009 remains.
    const auto json = Parse(R"({"taskRef": 1, "caseRef": 2, "componentPrestrains": [
        {"componentID": 2, "ulsPrestrain": {"ex": 0.001}},
        {"componentID": 5, "ulsPrestrain": {"ex": 0.008}},
        {"componentID": 5, "ulsPrestrain": {"ex": 0.009}}]})");
    const TaskPreload preload(json);
    EXPECT_EQ(preload.taskRef, 1);
    EXPECT_EQ(preload.caseRef, 2);
    ASSERT_EQ(preload.componentPrestrains.size(), 2u);
    EXPECT_EQ(preload.componentPrestrains.at(1).ulsPrestrain.ex, 0.001);
    EXPECT_EQ(preload.componentPrestrains.at(4).ulsPrestrain.ex, 0.009) << "later entry wins";
    EXPECT_TRUE(preload.adjustedComponentPrestrains.empty());

    // A prestrain that names no component, or not as a whole number from 1, is refused: read
    // at another component or dropped, it would change the preload.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"ulsPrestrain": {"ex": 0.002}})",
         R"("componentPrestrains[0].componentID" is missing: no component is named)"},
        {R"({"componentID": 0, "ulsPrestrain": {"ex": 0.003}})",
         R"("componentPrestrains[0].componentID" is below 1: components count from 1)"},
        {R"({"componentID": -4})",
         R"("componentPrestrains[0].componentID" is below 1: components count from 1)"},
        {R"({"componentID": "3"})",
         R"("componentPrestrains[0].componentID" is a string, not a whole number)"},
        {R"({"componentID": 3.0})",
         R"("componentPrestrains[0].componentID" is not a whole number from -2147483648 to )"
         R"(2147483647 written without a fraction or exponent)"},
        {R"({"componentID": 99999999999})",
         R"("componentPrestrains[0].componentID" is not a whole number from -2147483648 to )"
         R"(2147483647 written without a fraction or exponent)"},
    };
    // The whole number 3.0 is refused because of how it is written, and 99999999999 because it
    // does not fit a 32-bit int. Neither is rounded or cut to a nearby component.
    for (const auto& [element, message] : refused)
    {
        SCOPED_TRACE(element);
        try
        {
            // The element is wrapped as the only entry of the array, so each message names index
            // 0. That index is the position in the array, counted from 0, and not a component ID.
            TaskPreload(Parse(std::string(R"({"taskRef": 1, "caseRef": 2, "componentPrestrains": [)") +
                              element + "]}"));
            ADD_FAILURE() << "read without a word";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), message);
        }
    }
    // The adjusted prestrains must be an array as well; a single object is not taken as a list of
    // one.
    EXPECT_THROW(TaskPreload(Parse(R"({"adjustedComponentPrestrains": {"componentID": 1}})")),
                 Kavro::Util::JSONUtility::MemberFormError);
}

TEST(TaskPreload, PrestrainsRoundTrip)
{
    TaskPreload preload;
    preload.taskRef = 1;
    preload.caseRef = 3;
    ComponentPrestrains plain;
    plain.ulsPrestrain = Deformation(0.0012345678, 0.0, -0.5);
    plain.slsPrestrain = Deformation(0.0005, 0.001, 0.0);
    plain.isConcreteOnlyStrain = true;
    ComponentPrestrains interpolated;
    interpolated.isInterpolatedType = true;
    interpolated.interpolatedPrestrain.uncracked = Deformation(0.0001, 0.0, 0.0);
    interpolated.interpolatedPrestrain.cracked = Deformation(0.0002, 0.0, 0.0);
    // Conspicuous values that must not reach the text: an interpolated entry writes its uncracked
    // and cracked pair in place of the SLS prestrain.
    interpolated.slsPrestrain = Deformation(0.9, 0.9, 0.9);
    // Keys 0 and 2 leave a gap at 1. The written array has no filler for it, only two elements
    // with IDs 1 and 3, so the ID and not the array position leads back to the right key.
    preload.componentPrestrains[0] = plain;
    preload.componentPrestrains[2] = interpolated;
    preload.adjustedComponentPrestrains[1] = plain;

    const std::string text = Text(preload);
    const auto json = Parse(text);
    const auto& written = json["componentPrestrains"];
    ASSERT_EQ(written.Size(), 2u);
    EXPECT_EQ(written[0]["componentID"].GetInt(), 1);
    EXPECT_EQ(written[1]["componentID"].GetInt(), 3);
    EXPECT_TRUE(written[1].HasMember("InterpolatedPrestrain"));
    EXPECT_FALSE(written[1].HasMember("slsPrestrain"));
    EXPECT_FALSE(written[0].HasMember("InterpolatedPrestrain"));

    const TaskPreload back(json);
    // Compares texts, not members, because the SLS prestrain of the interpolated entry is not
    // written and so cannot come back.
    EXPECT_EQ(Text(back), text);
    ASSERT_EQ(back.componentPrestrains.size(), 2u);
    EXPECT_TRUE(back.componentPrestrains.at(0).isConcreteOnlyStrain);
    EXPECT_EQ(back.componentPrestrains.at(2).interpolatedPrestrain.cracked.ex, 0.0002);
    EXPECT_EQ(back.adjustedComponentPrestrains.count(1), 1u);
}

} // namespace TaskOptionsTestLocal
