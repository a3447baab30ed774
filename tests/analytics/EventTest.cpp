/*
 * Pins down the exact text and JSON that ClientOptions, PosthogError, DateTimeFromString and Event
 * produce. Table-driven tests walk local rows and put the row's name or key in SCOPED_TRACE, so a
 * failure tells which row broke. Tests for errors place ADD_FAILURE right after the call, so a
 * missing exception fails as well as a wrong message. State is local to a test except for the
 * process-wide TZ variable, which the DateTimeFromString test changes and puts back.
 */
#include "analytics/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kavro::posthog
{
namespace
{

using namespace std::chrono;
using namespace std::chrono_literals;
using Ticks = duration<long long, std::ratio<1, 10'000'000>>;

// Error texts are compared by their ending because they begin with a function name, whose spelling
// is up to the compiler.
bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size check must come first: for a 3-character text and a 4-character tail the unsigned
    // difference would wrap round and compare would throw std::out_of_range.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- options -------------------------------------------------------------------------------

struct OptionsCase
{
    const char* name;
    int interval;
    short eventsPerPush;
    const char* message; ///< nullptr: valid
};

TEST(ClientOptionsTest, ValidatesIntervalFirstThenEventsPerPush)
{
    // The first row breaks both rules and expects the interval message, which fixes the order of
    // the two checks. The last row holds the lowest accepted value of each, 1.
    const OptionsCase cases[] = {
        {"both zero: interval reported", 0, 0, "Push interval must be bigger than 0"},
        {"negative interval", -5, 10, "Push interval must be bigger than 0"},
        {"zero events", 10, 0, "Events per push must be bigger than 0"},
        {"negative events", 10, -1, "Events per push must be bigger than 0"},
        {"smallest valid", 1, 1, nullptr},
    };
    for (const OptionsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Valid rows are built outside the try block, so an unexpected PosthogError leaves the
        // test and fails it instead of being compared with a message.
        if (c.message == nullptr)
        {
            const ClientOptions options("h", "k", "p", c.interval, c.eventsPerPush, true);
            EXPECT_EQ(options.push_interval, c.interval);
            EXPECT_EQ(options.events_per_push, c.eventsPerPush);
            continue;
        }
        try
        {
            ClientOptions("h", "secret-key", "p", c.interval, c.eventsPerPush, true);
            ADD_FAILURE() << "no error raised";
        }
        catch (const PosthogError& error)
        {
            const std::string text = error.what();
            EXPECT_TRUE(EndsWith(text, std::string(" - ") + c.message)) << text;
            EXPECT_NE(text.find("ClientOptions"), std::string::npos) << text;
            // The key handed to the constructor must not leak into an error text that may end up
            // in a log.
            EXPECT_EQ(text.find("secret-key"), std::string::npos) << text;
        }
    }
}

TEST(PosthogErrorTest, TextIsFunctionNameDashMessageAndIsALogicError)
{
    // Passed on explicitly, so the expected text is built from the same location and no compiler's
    // spelling of this function is written into the test.
    const auto location = std::source_location::current();
    const PosthogError error("went wrong", location);
    EXPECT_EQ(std::string(error.what()), std::string(location.function_name()) + " - went wrong");
    // Binding this reference compiles only while PosthogError derives publicly from
    // std::logic_error, so handlers for that base keep working.
    const std::logic_error& base = error;
    EXPECT_STREQ(base.what(), error.what());
}

// ---- timestamps ----------------------------------------------------------------------------

struct TimestampCase
{
    const char* name;
    system_clock::time_point time;
    const char* text;
};

TEST(EventTimestampTest, FormatsUtcWithSevenFractionalDigits)
{
    const auto may1 = sys_days{2024y / May / 1};
    // One tick is 100 ns. 123,456,789 ns is 1,234,567.89 ticks and gives 1234567, where rounding
    // would give 1234568. One tick before the epoch must become second 59 plus 9,999,999 ticks, so
    // the split into seconds has to round down, not towards zero. The nanosecond row compiles only
    // where system_clock is at least that fine.
    const TimestampCase cases[] = {
        {"example of the format", may1 + 12h + 34min + 56s + Ticks(1234567),
         "2024-05-01T12:34:56.1234567"},
        {"whole second keeps seven zeros", may1 + 12h + 34min + 56s, "2024-05-01T12:34:56.0000000"},
        {"below one tick is cut", may1 + 123'456'789ns, "2024-05-01T00:00:00.1234567"},
        {"epoch", system_clock::time_point{}, "1970-01-01T00:00:00.0000000"},
        {"one tick before the epoch", system_clock::time_point{} - Ticks(1),
         "1969-12-31T23:59:59.9999999"},
        {"leap day", sys_days{2000y / February / 29} + 23h + 59min + 59s,
         "2000-02-29T23:59:59.0000000"},
    };
    for (const TimestampCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::FormatTimestamp(c.time), c.text);
        // The same time goes through an Event too, so its JSON cannot drift from FormatTimestamp.
        const Event event("e", c.time, {}, {});
        EXPECT_EQ(event.ToJson()["timestamp"], c.text);
    }
}

TEST(DateTimeFromStringTest, ReadsDayMonthYearInLocalTime)
{
    const char* previous = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned. The optional keeps "not
    // set" apart from "set to empty".
    const std::optional<std::string> saved =
        previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    setenv("TZ", "UTC", 1);
    // Makes the C library read the changed TZ; the expected value below is in UTC.
    tzset();

    // 2024-05-01 12:34:56 UTC counted independently of mktime, with the calendar types.
    const auto expected = sys_days{2024y / May / 1} + 12h + 34min + 56s;
    // 01/05 must give 1 May; read month first it would be 5 January.
    EXPECT_EQ(DateTimeFromString("01/05/2024 12:34:56"), expected);
    // Unreadable text gives the epoch and no exception, so a caller cannot tell it from a real 1
    // January 1970, 00:00:00 UTC.
    EXPECT_EQ(DateTimeFromString("not a date"), system_clock::time_point{});

    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this restore and
    // later tests keep their time zone.
    if (saved)
    {
        setenv("TZ", saved->c_str(), 1);
    }
    else
    {
        unsetenv("TZ");
    }
    tzset();
}

// ---- JSON form -----------------------------------------------------------------------------

TEST(EventJsonTest, EmptyEventHasEventPropertiesAndTimestampOnly)
{
    // nlohmann::json sorts object keys, which makes comparing the whole dump stable. Empty
    // properties are still written, as {}.
    const Event event("opened", system_clock::time_point{}, {}, {});
    EXPECT_EQ(event.ToJson().dump(),
              R"({"event":"opened","properties":{},"timestamp":"1970-01-01T00:00:00.0000000"})");
}

TEST(EventJsonTest, FieldsAreTopLevelAndTheEventsOwnMembersWin)
{
    // The fourth argument holds fields that are merged into the top level. On a clash the event's
    // name and properties win, but a "timestamp" field replaces the event's own time.
    const Event event("opened", system_clock::time_point{}, {{"n", 1}},
                      {{"distinct_id", "u1"},
                       {"timestamp", "overridden"},
                       {"event", "not the name"},
                       {"properties", "not the properties"}});
    EXPECT_EQ(event.ToJson().dump(), R"({"distinct_id":"u1","event":"opened","properties":{"n":1},)"
                                     R"("timestamp":"overridden"})");
}

TEST(EventPropertyTest, AddersStoreTypedValuesAndReplace)
{
    Event event("e", system_clock::time_point{}, {}, {});
    // Each adder returns the event, which allows the chain. "k" is added twice, so the number must
    // replace the text. The value of "u" is 2^64 - 1, which neither a signed 64-bit integer nor a
    // double can hold exactly.
    event.AddStringProperty("k", "text")
        .AddNumericProperty("k", 2.5)
        .AddNumericProperty("i", -3LL)
        .AddNumericProperty("u", 18446744073709551615ULL)
        .AddBoolProperty("b", true)
        .AddDateTimeProperty("t", sys_days{2024y / May / 1} + 1s)
        .AddProperties("o", PropertyMap{{"x", 1}, {"a", "z"}});

    const PropertyMap& properties = event.GetProperties();
    EXPECT_TRUE(properties.at("k").is_number_float());
    EXPECT_EQ(properties.at("k"), 2.5);
    EXPECT_TRUE(properties.at("i").is_number_integer());
    // is_number_integer is true for unsigned values as well, so this second check is what shows
    // that -3 was stored as signed.
    EXPECT_FALSE(properties.at("i").is_number_unsigned());
    EXPECT_TRUE(properties.at("u").is_number_unsigned());
    EXPECT_EQ(properties.at("u").get<unsigned long long>(), 18446744073709551615ULL);
    EXPECT_EQ(properties.at("t"), "2024-05-01T00:00:01.0000000");

    EXPECT_EQ(event.CheckPropertyValue("k"), "2.5");
    EXPECT_EQ(event.CheckPropertyValue("i"), "-3");
    EXPECT_EQ(event.CheckPropertyValue("b"), "true");
    // Nested objects come back as JSON text with sorted keys: "x" was given first, yet "a" leads.
    EXPECT_EQ(event.CheckPropertyValue("o"), R"({"a":"z","x":1})");
    event.AddStringProperty("s", "abc");
    // Text comes back bare, without the quotes a JSON dump would add.
    EXPECT_EQ(event.CheckPropertyValue("s"), "abc");
}

TEST(EventPropertyTest, CheckPropertyValueRejectsEmptyAndUnknownKeys)
{
    const Event event("e", system_clock::time_point{}, {}, {});
    // An empty key has a message of its own and is not reported as a property that was not found.
    const struct
    {
        const char* key;
        const char* message;
    } cases[] = {{"", " - No empty properties allowed"}, {"nope", " - No property found for nope"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        try
        {
            static_cast<void>(event.CheckPropertyValue(c.key));
            ADD_FAILURE() << "no error raised";
        }
        catch (const PosthogError& error)
        {
            EXPECT_TRUE(EndsWith(error.what(), c.message)) << error.what();
        }
    }
}

TEST(EventPropertyTest, AddPropertiesFromJsonPairsKeepsExistingKeys)
{
    Event event("e", system_clock::time_point{}, {{"kept", "old"}}, {});
    // json::array is spelled out because a bare list of pairs that start with text would be
    // deduced as an object. "kept" stays "old": unlike the typed adders, this overload does not
    // replace.
    event.AddProperties(nlohmann::json::array({{"kept", "new"}, {"a", 1}}));
    // For an object the member values are the pairs; the member names "first" and "second" are
    // dropped.
    event.AddProperties(nlohmann::json::object({{"first", {"b", true}}, {"second", {"c", "x"}}}));
    EXPECT_EQ(nlohmann::json(event.GetProperties()).dump(),
              R"({"a":1,"b":true,"c":"x","kept":"old"})");
}

TEST(EventPropertyTest, AddPropertiesFromJsonRejectsElementsThatAreNotPairs)
{
    const struct
    {
        const char* name;
        nlohmann::json value;
        const char* message;
    } cases[] = {
        {"number element", nlohmann::json::array({1}), "type must be array, but is number"},
        {"object element", nlohmann::json::array({nlohmann::json::object()}),
         "type must be array, but is object"},
        {"three elements", nlohmann::json::array({{"a", 1, 2}}), "type must be array"},
        {"key not text", nlohmann::json::array({{1, 2}}), "type must be string, but is number"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Event event("e", system_clock::time_point{}, {}, {});
        try
        {
            event.AddProperties(c.value);
            ADD_FAILURE() << "no error raised";
        }
        catch (const nlohmann::json::type_error& error)
        {
            // The library puts its own exception prefix before this text, so the message is
            // searched for and not compared whole.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        // Every row holds a single element, so this shows that a rejected element adds nothing; it
        // says nothing about valid pairs placed ahead of one.
        EXPECT_TRUE(event.GetProperties().empty());
    }
}

} // namespace
} // namespace kavro::posthog
