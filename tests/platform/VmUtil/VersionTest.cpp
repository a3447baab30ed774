/*
 * Checks how CVersion reads a dotted version text, compares it and writes it back, and that
 * Storage converts to the name behind an identifier. Reading does not reject bad text; parts that
 * are missing or malformed still give a version that can be ordered.
 */
#include "VmUtil/Version.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace Kavro::Util
{
namespace
{

TEST(CVersion, OrdersPartByPartAsNumbers)
{
    struct Case
    {
        const char* lower;
        const char* higher;
    };
    const Case ordered[] = {
        {"8.4", "8.10"}, {"8.9.9", "8.10"}, {"9", "9.0.1"},      {"9.0.0.9", "9.0.1"},
        {"", "0.0.1"},   {"8.x", "8.1"},    {"1.2.3", "1.2.10"}, {"9.0.2", "10"},
    };
    for (const auto& c : ordered)
    {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        const CVersion lower{std::string_view(c.lower)};
        const CVersion higher{std::string_view(c.higher)};
        EXPECT_LT(lower, higher);
        EXPECT_GT(higher, lower);
        EXPECT_NE(lower, higher);
    }
    // Here the two fields hold equal versions: missing parts count as 0, and leading zeros do not
    // matter.
    const Case equal[] = {{"8.4", "8.4.0"}, {"8.04", "8.4"}, {"9", "9.0.0.0"}, {"", "0"}};
    for (const auto& c : equal)
    {
        SCOPED_TRACE(std::string(c.lower) + " == " + c.higher);
        EXPECT_EQ(CVersion{std::string_view(c.lower)}, CVersion{std::string_view(c.higher)});
    }
}

TEST(CVersion, PartsAndText)
{
    const CVersion version(L"9.1.22");
    EXPECT_EQ(version.Major(), 9);
    EXPECT_EQ(version.Minor(), 1);
    EXPECT_EQ(version.Part(2), 22);
    // Asking for a part beyond the text gives 0.
    EXPECT_EQ(version.Part(3), 0);
    EXPECT_EQ(version.String(), L"9.1.22");
    EXPECT_EQ(CVersion(2, 1), CVersion(L"2.1"));
    EXPECT_EQ(CVersion(2, 1).String(), L"2.1");
    // A huge or negative part from a damaged file is clamped, not overflowed.
    EXPECT_EQ(CVersion(std::string_view("99999999999999999999.1")).Major(), INT_MAX);
    EXPECT_EQ(CVersion(std::string_view("-3.1")).Major(), 0);
}

TEST(Storage, NameFromIdentifierConvertsToTheName)
{
    const Storage<KavroString<wchar_t>> storage{JSON_NAME_PELLIX_RESULTS};
    // Binding the reference goes through the conversion of Storage to its string type.
    const KavroString<wchar_t>& name = storage;
    EXPECT_EQ(name, L"PellixResults");
    EXPECT_EQ(storage, Storage<KavroString<wchar_t>>(KavroString<wchar_t>(L"PellixResults")));
    EXPECT_THROW(JsonName(static_cast<JsonNameID>(1)), std::invalid_argument);
}

} // namespace
} // namespace Kavro::Util
