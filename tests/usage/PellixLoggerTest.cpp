/*
 * Runs the usage logger against a recording server and checks the user's properties, the start and
 * stop of logging, and the building of single events. A test usually starts the logger, logs,
 * stops it and only then reads the batch, because the stop delivers what is still queued. The
 * identify call and the request for feature flags run apart from the caller, and JoinStartWork
 * waits for them where a test depends on their outcome. The host comes from a machine setting that
 * is read at the start, so a test can lead the next start to another server by changing it first.
 */
#include "usage/FeatureLog.h"
#include "usage/PellixUserInfo.h"

#include "model/CPellixData.h"

#include "UsageTestSupport.h"

#include <gmock/gmock.h>

#include <set>

namespace Kavro::UsageTesting
{
namespace
{

using Data::PellixLogger;
using ::testing::HasSubstr;
using ::testing::Not;

// Whether `text` has the form of `pattern`: 'h' a lower-case hexadecimal digit, 'd' a decimal
// digit, any other character itself.
bool HasForm(const std::string& text, const std::string& pattern)
{
    // Equal lengths are required first, which also keeps pattern[i] in range in the loop.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        // At an h an upper-case letter fails as well as one beyond f. In a group such as 4hhh the
        // 4 stands for itself, which is how a pattern pins the UUID version.
        if (pattern[i] == 'h'   ? !(digit || (c >= 'a' && c <= 'f'))
            : pattern[i] == 'd' ? !digit
                                : c != pattern[i])
            return false;
    }
    return true;
}

// Collects the member names of a JSON object. Comparing them as a set ignores their order but
// fails on a missing name as well as on an extra one.
std::set<std::string> Keys(const nlohmann::json& object)
{
    std::set<std::string> keys;
    for (const auto& item : object.items())
        keys.insert(item.key());
    return keys;
}

// User profile --------------------------------------------------------------------------------

class UserInfoTest : public LoggerFixture
{
};

TEST_F(UserInfoTest, UserIdIsTheNameBasedUuidOfTheLoginName)
{
    // RFC 4122 version 5 of "jsmith" in the DNS namespace, computed apart from this code
    // (Python: uuid.uuid5(uuid.NAMESPACE_DNS, "jsmith")).
    const PellixUserInfo info(false);
    // The id is written out, not computed, so a change of namespace, hash or name bytes is noticed
    // even if the code stays consistent with itself. It depends on the fixture supplying jsmith as
    // the login name.
    EXPECT_EQ(info.GetUserId(), "36244430-5eb0-5527-8faa-1546481ed739");
    EXPECT_EQ(std::get<std::string>(info.GetInfo().at("user_unique_identifier")), info.GetUserId());
    EXPECT_EQ(std::get<std::string>(info.GetInfo().at("os")), "linux");
    EXPECT_FALSE(std::get<bool>(info.GetInfo().at("user_paid_customer")));
    EXPECT_TRUE(std::get<bool>(PellixUserInfo(true).GetInfo().at("user_paid_customer")));
}

// The id is derived from the login name as written and the mail address from its lowered form, so
// jsmith and JSmith differ in the first and agree in the second.
TEST_F(UserInfoTest, NamesDifferingInCaseGiveTwoIdsAndOneMailAddress)
{
    // Only the internal installation has a mail address; without this line both addresses would be
    // empty.
    UseInstallation("int");
    std::string ids[2], mails[2];
    const char* names[2] = {"jsmith", "JSmith"};
    for (int i = 0; i < 2; ++i)
    {
        // The faked variable holds while this object lives, so the user information has to be
        // built inside the loop body.
        Win32::Testing::FakeEnvironment name(
            std::map<std::string, std::string>{{"USERNAME", names[i]}});
        const PellixUserInfo info(false);
        ids[i] = info.GetUserId();
        mails[i] = info.GetEmail();
        EXPECT_EQ(std::get<std::string>(info.GetInfo().at("user_email")), mails[i]);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(mails[0], "jsmith@example.com");
    EXPECT_EQ(mails[1], "jsmith@example.com");
}

TEST_F(UserInfoTest, NameSourcesAndInvalidBytes)
{
    UseInstallation("int");
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string mail;
    };
    const Case cases[] = {
        {"USER when USERNAME is unset", {{"USER", "Anna"}}, "anna@example.com"},
        {"USERNAME before USER", {{"USERNAME", "Ben"}, {"USER", "anna"}}, "ben@example.com"},
        // Latin-1 "Jörg": the lone byte becomes U+FFFD, and only ASCII letters are lowered.
        {"invalid UTF-8", {{"USERNAME", "J\xF6RG"}}, "j\xEF\xBF\xBDrg@example.com"},
        {"non-ASCII letters keep their case",
         {{"USERNAME", "\xC3\x96ZIL"}},
         "\xC3\x96zil@example.com"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Win32::Testing::FakeEnvironment fake(c.environment);
        const PellixUserInfo info(false);
        EXPECT_EQ(info.GetEmail(), c.mail);
        // Repairing the address again must change nothing, which shows that it is already valid
        // UTF-8.
        EXPECT_EQ(RepairUtf8(info.GetEmail()), info.GetEmail());
    }
}

TEST_F(UserInfoTest, ExternalInstallationHasNoMailAddress)
{
    const PellixUserInfo info(true);
    EXPECT_TRUE(info.GetEmail().empty());
    // The three left are the unique identifier, the operating system and the paid flag. The
    // address is left out as a key, not sent as empty text.
    EXPECT_EQ(info.GetInfo().size(), 3u);
    EXPECT_EQ(info.GetInfo().count("user_email"), 0u);
}

// Start and stop ------------------------------------------------------------------------------

class LoggerLifeTest : public LoggerFixture
{
};

TEST_F(LoggerLifeTest, IdentifyPropertiesOfExternalAndInternalInstallations)
{
    for (const char* installation : {"ext", "int"})
    {
        SCOPED_TRACE(installation);
        kavro::posthog::test::RecordingServer local;
        SetMachineText(L"AnalyticsHost", to_wstring(local.Url()));
        UseInstallation(installation);
        // Drops the user kept from the pass before, so that the properties are built anew for this
        // installation.
        ForgetUser();
        PellixLogger::InitialiseLogging(kProjectKey, true);
        // Lets the identify call and the flags request finish before the stop, so that both are on
        // the server's record when it is read.
        usage::JoinStartWork();
        PellixLogger::StopLogging();

        std::vector<nlohmann::json> identify;
        int flagRequests = 0;
        for (const auto& record : local.Records())
        {
            if (record.path == "/capture")
                identify.push_back(nlohmann::json::parse(record.body));
            flagRequests += record.path == "/decide/" ? 1 : 0;
        }
        ASSERT_EQ(identify.size(), 1u);
        EXPECT_EQ(identify[0].at("event"), "$identify");
        EXPECT_EQ(identify[0].at("distinct_id"), "36244430-5eb0-5527-8faa-1546481ed739");
        const nlohmann::json& set = identify[0].at("properties").at("$set");
        std::set<std::string> expected = {"os", "user_paid_customer", "user_unique_identifier"};
        if (std::string(installation) == "int")
        {
            expected.insert("user_email");
            EXPECT_EQ(set.at("user_email"), "jsmith@example.com");
        }
        // The whole key set is compared, so an external installation that sent user_email would
        // fail here, as would a property added without a change to this test.
        EXPECT_EQ(Keys(set), expected);
        EXPECT_EQ(set.at("os"), "linux");
        EXPECT_EQ(set.at("user_paid_customer"), true);
        EXPECT_EQ(flagRequests, 1) << "flags are asked for after an accepted identify";
    }
}

// Two starts are compared. The first identify is accepted, and the flags from the server's answer
// are stored. The second is answered with 500, after which the only record may be the /capture
// post, with no /decide/ request behind it.
TEST_F(LoggerLifeTest, FlagsAreFetchedOnlyAfterAnAcceptedIdentify)
{
    server.SetAnswer("/decide/", R"({"featureFlags":{"beta-ui":true,"old-ui":false}})");
    PellixLogger::InitialiseLogging(kProjectKey, false);
    usage::JoinStartWork();
    EXPECT_EQ(usage::FeatureFlags(),
              (std::map<std::string, bool>{{"beta-ui", true}, {"old-ui", false}}));
    PellixLogger::StopLogging();

    kavro::posthog::test::RecordingServer refusing;
    // The single scripted status is spent on the first request, which is the identify post.
    refusing.ScriptStatuses({500});
    SetMachineText(L"AnalyticsHost", to_wstring(refusing.Url()));
    PellixLogger::InitialiseLogging(kProjectKey, false);
    usage::JoinStartWork();
    PellixLogger::StopLogging();
    ASSERT_EQ(refusing.Records().size(), 1u);
    EXPECT_EQ(refusing.Records()[0].path, "/capture");
    EXPECT_THAT(diagnostics.Text(), HasSubstr("feature flags are not requested"));
}

TEST_F(LoggerLifeTest, EveryEventCarriesTheCommonFieldsAndUserProperties)
{
    PellixLogger::SetApiVersion(L"1.2.3.4");
    PellixLogger::InitialiseLogging(kProjectKey, false);
    const Data::ModelId first;
    PellixLogger::LogNewModelVersion(first);
    // The second id is a child of the first, so that one event has a parent to report and the
    // other has none.
    PellixLogger::LogNewModelVersion(first.CreateChildModelId());
    PellixLogger::StopLogging();

    const auto events = BatchEvents();
    ASSERT_EQ(events.size(), 2u);
    // A random (version 4) UUID, and the time in UTC to 100 ns.
    const std::string guid = "hhhhhhhh-hhhh-4hhh-hhhh-hhhhhhhhhhhh";
    const std::string stamp = "dddd-dd-dd dd:dd:dd.ddddddd";
    const std::string session = events[0].at("properties").at("session_guid");
    EXPECT_TRUE(HasForm(session, guid)) << session;
    for (const auto& event : events)
    {
        EXPECT_EQ(event.at("event"), "Model.UpdateModelId");
        EXPECT_EQ(event.at("distinct_id"), "36244430-5eb0-5527-8faa-1546481ed739");
        const auto& properties = event.at("properties");
        EXPECT_EQ(properties.at("version"), "1.2.3.4");
        EXPECT_EQ(properties.at("session_guid"), session);
        EXPECT_EQ(properties.at("$session_id"), session);
        EXPECT_EQ(properties.at("feature"), "Model.UpdateModelId");
        EXPECT_EQ(properties.at("os"), "linux");
        EXPECT_EQ(properties.at("user_paid_customer"), false);
        EXPECT_EQ(properties.at("user_unique_identifier"), event.at("distinct_id"));
        const std::string timestamp = properties.at("timestamp");
        EXPECT_TRUE(HasForm(timestamp, stamp)) << timestamp;
        // The event's own time is the same instant in the service's form.
        std::string serviceForm = timestamp;
        // The date takes the ten characters 0 to 9, so index 10 is the blank before the time.
        // Replacing it by T is the whole difference between the two forms.
        serviceForm[10] = 'T';
        EXPECT_EQ(event.at("timestamp"), serviceForm);
    }
    // A model without a parent sends no parent key at all, not an empty one.
    EXPECT_EQ(Keys(events[0].at("properties")).count("parent_model_id"), 0u);
    EXPECT_EQ(events[1].at("properties").at("parent_model_id"), Data::UuidText(first.GetModelId()));
}

TEST_F(LoggerLifeTest, ProductVersionIsTheProgramsUntilAnApiVersionIsSet)
{
    EXPECT_EQ(PellixLogger::ProductVersion(), usage::ProgramFileVersion());
    EXPECT_EQ(PellixLogger::ProductVersion(), to_string(CProgTitles().FileVersion()));
    PellixLogger::SetApiVersion(L"1.2.3.4");
    // Setting an API version also raises this flag, and from then on the given text is reported in
    // place of the program's own version.
    EXPECT_TRUE(PellixLogger::is_api);
    EXPECT_EQ(PellixLogger::ProductVersion(), "1.2.3.4");
}

TEST_F(LoggerLifeTest, UnreachableServiceNeitherBlocksNorLosesEvents)
{
    server.Hold();
    PellixLogger::InitialiseLogging(kProjectKey, false);
    // The identify call is held at the server, yet the start has returned.
    ASSERT_TRUE(server.WaitForRequests(1));
    PellixLogger::LogNewModelVersion(Data::ModelId());
    PellixLogger::LogNewModelVersion(Data::ModelId());
    // Released before the stop, so that the two queued events can be delivered and then counted.
    server.Release();
    PellixLogger::StopLogging();
    EXPECT_EQ(BatchEvents().size(), 2u);

    // A push that the service turns away for a passing reason is posted again.
    kavro::posthog::test::RecordingServer busy;
    SetMachineText(L"AnalyticsHost", to_wstring(busy.Url()));
    PellixLogger::InitialiseLogging(kProjectKey, false);
    usage::JoinStartWork();
    // Scripted only once the start work has ended. Set earlier, the 503 would be spent on the
    // identify post and the batch would be accepted at its first attempt.
    busy.ScriptStatuses({503});
    PellixLogger::LogNewModelVersion(Data::ModelId());
    PellixLogger::StopLogging();
    // The server records refused posts too, so one event posted twice counts as 2 here.
    const auto delivered = BatchEventsOf(busy).size();
    EXPECT_EQ(delivered, 2u) << "one refused post, then the same event again";
}

TEST_F(LoggerLifeTest, RefusedConnectionIsReportedWithoutTheKey)
{
    kavro::posthog::test::RefusingPort refusing;
    SetMachineText(L"AnalyticsHost", to_wstring(refusing.Url()));
    // A host that cannot be reached is no error for the caller: neither start nor stop may throw,
    // and the failure appears only in the diagnostics.
    EXPECT_NO_THROW(PellixLogger::InitialiseLogging(kProjectKey, false));
    PellixLogger::LogNewModelVersion(Data::ModelId());
    usage::JoinStartWork();
    EXPECT_NO_THROW(PellixLogger::StopLogging());
    const std::string text = diagnostics.Text();
    EXPECT_THAT(text, HasSubstr("feature flags are not requested"));
    EXPECT_THAT(text, Not(HasSubstr(kProjectKey)));
}

TEST_F(LoggerLifeTest, NoHostOrNoKeyMakesNoClient)
{
    for (const bool withHost : {false, true})
    {
        SCOPED_TRACE(withHost ? "no key" : "no host");
        // Fresh hives hide the host that the fixture has set. The first pass leaves it missing but
        // gives a key; the second puts the host back and passes an empty key.
        Win32::Testing::TempHives empty;
        if (withHost)
            SetMachineText(L"AnalyticsHost", to_wstring(server.Url()));
        PellixLogger::InitialiseLogging(withHost ? "" : kProjectKey, false);
        EXPECT_EQ(usage::State().owningClient, nullptr);
        // Logging must also be harmless when there is no client, which is why the server's record
        // is checked after both passes.
        PellixLogger::LogNewModelVersion(Data::ModelId());
        PellixLogger::StopLogging();
    }
    EXPECT_TRUE(server.Records().empty());
    EXPECT_THAT(diagnostics.Text(), HasSubstr("usage logging is off"));
}

TEST_F(LoggerLifeTest, StopWithoutStartDoesNothing)
{
    EXPECT_NO_THROW(PellixLogger::StopLogging());
    EXPECT_NO_THROW(PellixLogger::StopLogging());
    Data::CPellixData document;
    // UpdateModelId logs an event of its own, so this shows that a document can be used while
    // logging has not been started.
    EXPECT_NO_THROW(document.UpdateModelId());
    EXPECT_TRUE(server.Records().empty());
}

TEST_F(LoggerLifeTest, SecondStartReplacesTheClientAndDrainsTheFirst)
{
    PellixLogger::InitialiseLogging(kProjectKey, false);
    // Not held here: the logger's references must be the last ones.
    const kavro::posthog::Client* first = usage::State().owningClient.get();
    ASSERT_NE(first, nullptr);
    PellixLogger::LogNewModelVersion(Data::ModelId());

    kavro::posthog::test::RecordingServer second;
    SetMachineText(L"AnalyticsHost", to_wstring(second.Url()));
    // The event logged above still belongs to the first client and its server. The new host
    // applies only from this start on, and one event is therefore expected at each server.
    PellixLogger::InitialiseLogging(kProjectKey, false);
    ASSERT_NE(usage::State().owningClient.get(), first);
    EXPECT_TRUE(usage::State().owningClient->IsStarted());
    PellixLogger::LogNewModelVersion(Data::ModelId());
    PellixLogger::StopLogging();

    EXPECT_EQ(BatchEvents().size(), 1u) << "the first client posted its event before it ended";
    int identified = 0;
    for (const auto& record : second.Records())
        identified += record.path == "/capture" ? 1 : 0;
    EXPECT_EQ(identified, 1) << "the new client is started, so it identifies";
    EXPECT_EQ(BatchEventsOf(second).size(), 1u);
}

TEST_F(LoggerLifeTest, UpdatingTheModelIdSendsItsEvent)
{
    PellixLogger::InitialiseLogging(kProjectKey, false);
    Data::CPellixData document;
    document.UpdateModelId();
    PellixLogger::StopLogging();
    const auto events = BatchEvents();
    ASSERT_EQ(events.size(), 1u);
    const auto& properties = events[0].at("properties");
    // The ids are read after the update, so model_id is the new id and the document has a parent,
    // which the dereference below needs.
    EXPECT_EQ(properties.at("model_id"), Data::UuidText(document.ModelId().GetModelId()));
    EXPECT_EQ(properties.at("parent_model_id"),
              Data::UuidText(*document.ModelId().GetParentModelId()));
    EXPECT_EQ(properties.at("root_model_id"), Data::UuidText(document.ModelId().GetRootModelId()));
}

// Event building ------------------------------------------------------------------------------

class FeatureLogTest : public LoggerFixture
{
};

TEST_F(FeatureLogTest, FeatureTexts)
{
    struct Case
    {
        const char* text;
        const char* event;
        nlohmann::json own; // the event's properties beyond the common and user ones
    };
    // An object's members become properties, and its feature text names the event, or custom
    // feature if there is none. Text that is no object, such as 12 or [1,2], is itself the name,
    // and so is a whole object whose feature is not text. Nested arrays and objects are kept as
    // their JSON text.
    const Case cases[] = {
        {"Model.Open", "Model.Open", {{"feature", "Model.Open"}}},
        {R"({"feature":"X","n":5})", "X", {{"feature", "X"}, {"n", 5}}},
        {R"({"a":1})", "custom feature", {{"feature", "custom feature"}, {"a", 1}}},
        {R"({"a":[1,"b",{"c":null}]})",
         "custom feature",
         {{"feature", "custom feature"}, {"a", R"([1,"b",{"c":null}])"}}},
        {R"({"o":{"k":true}})",
         "custom feature",
         {{"feature", "custom feature"}, {"o", R"({"k":true})"}}},
        {R"({"x":2.5,"t":"s","b":false})",
         "custom feature",
         {{"feature", "custom feature"}, {"x", 2.5}, {"t", "s"}, {"b", false}}},
        {"12", "12", {{"feature", "12"}}},
        {"[1,2]", "[1,2]", {{"feature", "[1,2]"}}},
        {R"({"feature":7})", R"({"feature":7})", {{"feature", R"({"feature":7})"}}},
    };
    // Left out of the comparison because they come with the event and not from the text. No logger
    // is started here, so there are no user properties to leave out.
    const std::set<std::string> common = {"version", "session_guid", "$session_id", "timestamp"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const FeatureLog log(c.text, "1.0");
        EXPECT_EQ(log.Event().GetEventName(), c.event);
        nlohmann::json own = nlohmann::json::object();
        for (const auto& [key, value] : log.Event().GetProperties())
            if (!common.contains(key))
                own[key] = value;
        EXPECT_EQ(own, c.own);
        // Needed beside the comparison above, because nlohmann::json treats 5 and 5.0 as equal and
        // a changed number type would pass there.
        for (const auto& [key, value] : c.own.items())
        {
            // Integers stay integers, not floating point.
            EXPECT_EQ(log.Event().GetProperties().at(key).type(), value.type()) << key;
        }
        EXPECT_TRUE(log.Properties().HasMember("feature"));
        EXPECT_TRUE(log.Properties().HasMember("session_guid"));
    }
}

TEST_F(FeatureLogTest, RefusedTextsAndKeys)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // 3000000000 is above 2147483647, the largest signed 32-bit integer, and is refused instead of
    // becoming a floating-point number. A null is refused as a direct member, although one nested
    // in an array is accepted as part of its text.
    const Case cases[] = {
        {"", "feature must be non-empty."},
        {R"({"a":null})", "Invalid value type."},
        {R"({"big":3000000000})", "Invalid value type."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            FeatureLog log(c.text, "1.0");
            // Reached only if the constructor did not throw. An exception of another type is not
            // caught below and fails the test as well.
            ADD_FAILURE() << "no error";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    FeatureLog log("Model.Open", "1.0");
    // The cast gives both elements the type const char*; with a bare nullptr the type of the list
    // could not be deduced.
    for (const char* key : {static_cast<const char*>(nullptr), ""})
        EXPECT_THROW(log.AddProperty(key, 1), std::invalid_argument);
}

TEST_F(FeatureLogTest, PropertiesAreKeptInBothFormsAndTextsMadeValid)
{
    FeatureLog log("Model.Open", "9.9");
    // The literal is in two parts because b is a hexadecimal digit and would otherwise be read as
    // part of the escape.
    log.AddProperty("s", std::string("a\xFF"
                                     "b"));
    log.AddProperty("i", 3);
    log.AddProperty("d", 0.25);
    log.AddProperty("b", true);
    log.AddProperty("i", 4); // replaced, not doubled
    const auto& properties = log.Event().GetProperties();
    EXPECT_EQ(properties.at("s"), "a\xEF\xBF\xBD"
                                  "b");
    EXPECT_EQ(properties.at("i"), 4);
    EXPECT_EQ(properties.at("d"), 0.25);
    EXPECT_EQ(properties.at("b"), true);
    EXPECT_EQ(properties.at("version"), "9.9");
    // rapidjson allows a name to occur twice and finds the first, so an i that was added again
    // instead of replaced would still give 3 here.
    EXPECT_EQ(log.Properties()["i"].GetInt(), 4);
    EXPECT_STREQ(log.Properties()["s"].GetString(), "a\xEF\xBF\xBD"
                                                    "b");
    EXPECT_EQ(log.Properties()["version"], "9.9");
}

TEST_F(FeatureLogTest, BeforeTheStartEventsAreBuiltWithTheSessionButNoUser)
{
    const FeatureLog a("A", "1.0");
    const FeatureLog b("B", "1.0");
    EXPECT_EQ(a.Event().GetFields().at("distinct_id"), "");
    const std::string session = a.Event().GetProperties().at("session_guid");
    // 36 is the length of a UUID as text: 32 digits and four hyphens.
    EXPECT_EQ(session.size(), 36u);
    EXPECT_EQ(b.Event().GetProperties().at("$session_id"), session);
    EXPECT_EQ(a.Event().GetProperties().count("os"), 0u);
}

TEST(FeatureLogTimestamp, BlankBetweenDateAndTime)
{
    using namespace std::chrono;
    // The 123456789 nanoseconds are cut to seven decimals, giving 1234567. Rounding would give
    // 1234568, so the expected text also shows that the rest is dropped.
    const auto time = sys_days{2024y / May / 1} + 12h + 34min + 56s + nanoseconds(123456789);
    EXPECT_EQ(FeatureLog::TimestampText(time), "2024-05-01 12:34:56.1234567");
}

} // namespace
} // namespace Kavro::UsageTesting
