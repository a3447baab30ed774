/*
 * Checks how an exception's message is built, cut to a given buffer and combined with that of
 * another exception it takes over. Wrapping happens in the constructor: it reads the other's text
 * through GetErrorMessage, asking again with a larger buffer while the text may be cut, calls
 * Delete and nulls the caller's pointer. RecordingException plays the other exception and records
 * those calls.
 */
#include "support/GenericException.h"
#include "support/Maintenance.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

std::wstring MessageOf(const CExceptionBase& exception)
{
    std::wstring message;
    EXPECT_TRUE(exception.BuildMessage(message));
    return message;
}

/// A caller's exception that records the buffer sizes it is asked to fill and its deletion.
class RecordingException : public CExceptionBase
{
public:
    // `failFromRead` is the number of reads let through before the rest fail: 0 fails each one, 1
    // lets the first through, and the default -1 turns this off.
    explicit RecordingException(std::wstring message, int failFromRead = -1)
        : CExceptionBase(L""), m_message(std::move(message)), m_failFromRead(failFromRead)
    {
    }

    bool GetErrorMessage(wchar_t* buffer, unsigned maxChars,
                         unsigned* helpContext = nullptr) const override
    {
        // Recorded before the failure check, so refused reads count too.
        sizes.push_back(maxChars);
        if (m_failFromRead >= 0 && static_cast<int>(sizes.size()) > m_failFromRead)
            return false;
        return CExceptionBase::GetErrorMessage(buffer, maxChars, helpContext);
    }
    bool BuildMessage(std::wstring& message) const override
    {
        message = m_message;
        return true;
    }
    // Counts without freeing, so a test can use a stack object and still read the counters after
    // the takeover.
    void Delete() { ++deletions; }

    mutable std::vector<unsigned> sizes;
    int deletions = 0;

private:
    std::wstring m_message;
    int m_failFromRead;
};

TEST(GenericException, MessageWithAndWithoutContext)
{
    EXPECT_EQ(MessageOf(CGenericException(L"Missing value", L"Units")), L"Missing value (Units).");
    EXPECT_EQ(MessageOf(CGenericException(L"Missing value", L"")), L"Missing value.");
    EXPECT_EQ(MessageOf(CGenericException(L"Missing value", static_cast<const wchar_t*>(nullptr))),
              L"Missing value.");
}

TEST(GenericException, ThrownByValueAndCaughtAsBaseOrStandard)
{
    try
    {
        throw CGenericException(L"Unable to retrieve net statistics", L"");
    }
    catch (CExceptionBase& caught)
    {
        EXPECT_EQ(MessageOf(caught), L"Unable to retrieve net statistics.");
        caught.Delete();
    }
    try
    {
        throw CGenericException(L"Gr\u00f6\u00dfe fehlt", L"Einheit");
    }
    catch (const std::exception& caught)
    {
        // The UTF-8 literal is split because \x9f followed by e would be read as one longer hex
        // escape.
        EXPECT_STREQ(caught.what(), "Gr\xc3\xb6\xc3\x9f"
                                    "e fehlt (Einheit).");
    }
}

TEST(GenericException, AbsorbsALongMessageByGrowingTheBuffer)
{
    const std::wstring forty = L"0123456789abcdefghijABCDEFGHIJ0123456789";
    ASSERT_EQ(forty.size(), 40u);
    auto* caller = new RecordingException(forty);
    RecordingException* pCaller = caller;
    const CGenericException wrapped(L"Cannot go on", &pCaller);
    // 40 characters and the terminator need 41 places: 32 and 36 are too small, 44 is enough. The
    // sizes are complete before MessageOf runs, so the text is read while wrapping.
    EXPECT_EQ(caller->sizes, (std::vector<unsigned>{32, 36, 44}));
    EXPECT_EQ(MessageOf(wrapped), L"Cannot go on :\n" + forty + L".");
    EXPECT_EQ(pCaller, nullptr);
    EXPECT_EQ(caller->deletions, 1);
    delete caller;
}

TEST(GenericException, GrowthStepsDouble)
{
    // 32, then +4, +8, +16, +32, +64: a text of 150 characters first fits in 220.
    RecordingException caller(std::wstring(150, L'x'));
    RecordingException* pCaller = &caller;
    const CGenericException wrapped(L"Outer", &pCaller);
    // With the terminator 151 places are needed; 92 is too small and 156 is the first that holds
    // the text.
    EXPECT_EQ(caller.sizes, (std::vector<unsigned>{32, 36, 44, 60, 92, 156}));
    EXPECT_EQ(MessageOf(wrapped), L"Outer :\n" + std::wstring(150, L'x') + L".");
}

TEST(GenericException, CallerWithoutMessageIsStillTakenOver)
{
    RecordingException caller(L"unread", 0);
    RecordingException* pCaller = &caller;
    const CGenericException wrapped(L"Outer", &pCaller);
    EXPECT_EQ(MessageOf(wrapped), L"Outer.");
    EXPECT_EQ(pCaller, nullptr);
    EXPECT_EQ(caller.deletions, 1);

    RecordingException* none = nullptr;
    EXPECT_EQ(MessageOf(CGenericException(L"Alone", &none)), L"Alone.");
}

TEST(GenericException, FailedRereadKeepsTheFirstPartAndIsReported)
{
    EnableAssertions();
    TakeRecordedAssertions();
    RecordingException caller(std::wstring(40, L'y'), 1);
    RecordingException* pCaller = &caller;
    const CGenericException wrapped(L"Outer", &pCaller);
    EXPECT_EQ(caller.sizes, (std::vector<unsigned>{32, 36}));
    // The first read filled 32 places, 31 characters and the terminator; that part stays when the
    // second read fails.
    EXPECT_EQ(MessageOf(wrapped), L"Outer :\n" + std::wstring(31, L'y') + L".");
    EXPECT_EQ(caller.deletions, 1);
    EXPECT_EQ(TakeRecordedAssertions().size(), 1u);
}

TEST(GenericException, ChainsOfGenericExceptions)
{
    CGenericException inner(L"Missing value", L"Units");
    CExceptionBase* pInner = &inner;
    CGenericException middle(L"Cannot read the grade", &pInner);
    CExceptionBase* pMiddle = &middle;
    const CGenericException outer(L"Cannot open the project", &pMiddle);
    // Each level ends its own message with a full stop.
    EXPECT_EQ(MessageOf(outer),
              L"Cannot open the project :\nCannot read the grade :\nMissing value (Units)...");
}

TEST(GenericException, GetErrorMessageCutsToTheBuffer)
{
    const CGenericException exception(L"Missing value", L"Units"); // 22 characters
    struct Case
    {
        unsigned size;
        const wchar_t* expected;
    };
    // The size includes the terminator: 5 leaves 4 characters, 22 loses the full stop and 23 is
    // the first to hold the whole text. A cut message still returns true.
    const Case cases[] = {
        {5, L"Miss"},
        {1, L""},
        {22, L"Missing value (Units)"},
        {23, L"Missing value (Units)."},
        {64, L"Missing value (Units)."},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.size);
        // Longer than the largest size, 64, so that the place just past the given size can be
        // checked in each case.
        std::vector<wchar_t> buffer(70, L'#');
        unsigned help = 99;
        EXPECT_TRUE(exception.GetErrorMessage(buffer.data(), row.size, &help));
        EXPECT_EQ(help, 0u);
        EXPECT_EQ(std::wstring(buffer.data()), row.expected);
        EXPECT_EQ(buffer[row.size], L'#'); // nothing written past the buffer
    }
    std::vector<wchar_t> untouched(8, L'#');
    // With size 0 there is no room even for a terminator, so nothing is written, yet the call
    // succeeds.
    EXPECT_TRUE(exception.GetErrorMessage(untouched.data(), 0));
    EXPECT_EQ(untouched, std::vector<wchar_t>(8, L'#'));
}

} // namespace
} // namespace Dunmere
