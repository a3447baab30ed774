/*
 * Exercises the use counting behind the startup controllers, the copying of two exception types
 * and the initial value of one global flag. A model controller counts its live instances in static
 * state, and they share one utility controller that exists from the first instance to the last.
 * Because that count is process-wide, the first test needs it at zero on entry, and the
 * controllers are scoped so that it is back at zero when a test ends.
 */
#include "model/CPellixData.h"
#include "model/PellixExceptions.h"
#include "model/StartupController.h"

#include "VmUtil/StartupController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace
{
using Kavro::Data::Pellix::MaterialGradeException;
using Kavro::Data::Pellix::UnsupportedDesignCodeException;
using Kavro::PxData::CStartupController;

TEST(StartupController, UtilityControllerLivesFromFirstToLastUser)
{
    ASSERT_EQ(CStartupController::UseCount(), 0u);
    ASSERT_EQ(CStartupController::UtilityController(), nullptr);

    // The optional lets the test end this lifetime with reset() while the second controller is
    // still alive.
    std::optional<CStartupController> first(std::in_place, L"Pellix", nullptr);
    const Kavro::VmUtil::CStartupController* utility = CStartupController::UtilityController();
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(utility->Name(), L"Pellix");
    EXPECT_EQ(Kavro::VmUtil::CStartupController::UseCount(), 1u);

    std::optional<CStartupController> second(std::in_place, L"other", nullptr);
    // The second user gets the existing utility controller, so its name "other" has no effect and
    // the pointer stays the same.
    EXPECT_EQ(CStartupController::UtilityController(), utility);
    first.reset();
    EXPECT_EQ(CStartupController::UtilityController(), utility);
    EXPECT_EQ(Kavro::VmUtil::CStartupController::UseCount(), 1u);

    second.reset();
    EXPECT_EQ(CStartupController::UseCount(), 0u);
    EXPECT_EQ(CStartupController::UtilityController(), nullptr);
    EXPECT_EQ(Kavro::VmUtil::CStartupController::UseCount(), 0u);

    // After a full release the next user builds a new utility controller under its own name.
    const CStartupController third(L"third", nullptr);
    ASSERT_NE(CStartupController::UtilityController(), nullptr);
    EXPECT_EQ(CStartupController::UtilityController()->Name(), L"third");
}

TEST(StartupController, CopyKeepsUtilityControllerUntilBothAreGone)
{
    std::optional<CStartupController> original(std::in_place, L"Pellix", nullptr);
    std::optional<CStartupController> copy(std::in_place, *original);
    EXPECT_EQ(CStartupController::UseCount(), 2u);
    original.reset();
    EXPECT_NE(CStartupController::UtilityController(), nullptr);
    copy.reset();
    EXPECT_EQ(CStartupController::UtilityController(), nullptr);
    EXPECT_EQ(Kavro::VmUtil::CStartupController::UseCount(), 0u);
}

TEST(PellixExceptions, KeepMessageNameAndTypeThroughCopies)
{
    std::string message = "The design code XYZ is not supported in this version of Pellix.";
    const UnsupportedDesignCodeException code(message, "XYZ");
    // Overwriting the source string shows that the exception holds its own copy of the message.
    message.assign("changed");
    EXPECT_STREQ(code.what(), "The design code XYZ is not supported in this version of Pellix.");
    EXPECT_EQ(code.DesignCode(), "XYZ");

    UnsupportedDesignCodeException copy = code;
    EXPECT_STREQ(copy.what(), code.what());
    EXPECT_EQ(copy.DesignCode(), "XYZ");
    const UnsupportedDesignCodeException& itself = copy;
    copy = itself;
    EXPECT_EQ(copy.DesignCode(), "XYZ");

    UnsupportedDesignCodeException moved = std::move(copy);
    EXPECT_EQ(moved.DesignCode(), "XYZ");
    // Pins the moved-from code as empty, which a plain std::string move does not guarantee.
    EXPECT_TRUE(copy.DesignCode().empty()); // NOLINT(bugprone-use-after-move): moved-from state

    const MaterialGradeException grade("Cannot delete C30/37", "C30/37", Kavro::MAT_CONCRETE);
    const MaterialGradeException gradeCopy = grade;
    EXPECT_STREQ(gradeCopy.what(), "Cannot delete C30/37");
    static_assert(std::is_base_of_v<std::exception, MaterialGradeException>);
    static_assert(std::is_base_of_v<std::exception, UnsupportedDesignCodeException>);
}

TEST(PellixData, AnalysisRunsUntilSomethingPausesIt)
{
    // Reads the static flag without setting it first, so code that clears it earlier in the same
    // process would fail this test.
    EXPECT_TRUE(Kavro::Data::CPellixData::m_continue_case_analysis.load());
}

} // namespace
