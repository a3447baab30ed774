/*
 * Checks the conversion between wide text and file system paths, once for each locale that
 * TestLocales supplies. One test sends names through the conversion and through real files in a
 * temporary folder; the other feeds in text that has no exact counterpart. Because the locale is
 * the test parameter, a conversion that leaned on the C locale would show up as a failure in some
 * of the runs.
 */
#include "VmUtil/PathText.h"

#include "UnicodeNames.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>

#include <filesystem>
#include <fstream>

namespace Kavro
{
namespace
{

namespace fs = std::filesystem;
using Tests::UnicodeNames;

class PathTextTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PathTextTest, EveryNameRoundTripsThroughItsUtf8Bytes)
{
    Tests::ScopedLocale locale(GetParam());
    ASSERT_TRUE(locale.Applied()) << GetParam() << " is not installed";
    std::string pattern = (fs::temp_directory_path() / "pathtext-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, so the pattern must be writable
    // and `folder` can be set only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;

    for (const Tests::UnicodeName& name : UnicodeNames())
    {
        SCOPED_TRACE(name.what);
        const fs::path path = PathFromWide(name.wide);
        EXPECT_EQ(path.native(), name.utf8);
        EXPECT_EQ(WideFromPath(path), name.wide);
        EXPECT_EQ(WideFileName(L"/some folder/" + name.wide), name.wide);
        EXPECT_EQ(WideFromPath(PathFromWide(L"/x/" + name.wide + L".pxs").filename()),
                  name.wide + L".pxs");

        // The file made from the wide name is found under the same wide name.
        const fs::path file = folder / PathFromWide(name.wide + L".pxs");
        // The temporary stream is closed at the end of this statement, so the file is on disk
        // before the lookups below.
        std::ofstream(file) << "x";
        // The lookup by raw UTF-8 bytes catches an error that the two conversions would cancel out
        // between them.
        ASSERT_TRUE(fs::exists(folder / (name.utf8 + ".pxs")));
        bool found = false;
        for (const auto& entry : fs::directory_iterator(folder))
            found = found || WideFromPath(entry.path().filename()) == name.wide + L".pxs";
        EXPECT_TRUE(found);
    }
    fs::remove_all(folder);
}

TEST_P(PathTextTest, TextThatIsNoNameNeverThrows)
{
    Tests::ScopedLocale locale(GetParam());
    ASSERT_TRUE(locale.Applied());
    // A lone surrogate in the wide text, and bytes that are not UTF-8 on the disk.
    const std::wstring surrogate = {L'a', wchar_t(0xD800), L'b'};
    // EF BF BD is U+FFFD in UTF-8: one lone surrogate gives one replacement, and its neighbours
    // stay.
    EXPECT_EQ(PathFromWide(surrogate).native(), std::string("a") + "\xEF\xBF\xBD" + "b");
    const fs::path notUtf8 = std::string("a") + "\xFF" + "b";
    EXPECT_EQ(WideFromPath(notUtf8), (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
    EXPECT_EQ(WideFromPath(fs::path()), L"");
    EXPECT_EQ(WideFileName(L""), L"");
    EXPECT_EQ(WideFileName(L"/folder/"), L"");
}

std::string LocaleTestName(const ::testing::TestParamInfo<const char*>& locale)
{
    std::string name = locale.param;
    // GoogleTest allows only letters, digits and underscores here, so "en_US.UTF-8" would become
    // "en_US_UTF_8". The cast keeps negative char values out of isalnum, where they are undefined.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Locales, PathTextTest, ::testing::ValuesIn(Tests::TestLocales()),
                         LocaleTestName);

} // namespace
} // namespace Kavro
