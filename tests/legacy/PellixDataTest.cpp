/*
 * Checks the data object that older project files are read into: what a new model holds, which
 * design codes bring code data with them, how copies keep their own code data, the material and
 * member tables, and the layout of the state record. All but the last test build their models in
 * place and look at them directly. The last one goes through a memory file: it writes the record,
 * reads the raw fields to pin their order, then lets CState read the same bytes. Each of those
 * reads takes the header first, then sets the version, then reads the fields.
 */
#include "legacy/PellixData.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace
{

using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CConcCodeData;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::MemoryRead;
using Kavro::LegacyTest::MemoryWrite;

TEST(PellixDataTest, DefaultModel)
{
    CPellixData model;
    EXPECT_EQ(model.DesignCode().CodeId(), 7);
    ASSERT_NE(model.CodePtr(), nullptr);
    EXPECT_EQ(model.CodePtr()->CodeID(), 7);
    EXPECT_NE(dynamic_cast<const Kavro::Data::Design::CEC2_04*>(model.CodePtr()), nullptr);
    EXPECT_EQ(model.CodeData(), model.CodePtr());
    EXPECT_TRUE(model.AnalTasks().empty());
    EXPECT_TRUE(model.AnalCases().empty());
    EXPECT_TRUE(model.Sections().empty());
    EXPECT_EQ(model.NumMaterialType(), 4);
    EXPECT_TRUE(model.IncludeFrp());
    EXPECT_TRUE(model.IncludeGeneric());
    EXPECT_EQ(model.State().Status(), 0);
    EXPECT_EQ(model.ViewSpec().FontFace(), L"Arial");
    EXPECT_EQ(model.ZetaMin(3), 0.0);
}

// Sorts the codes 0 to 52 into three kinds. Code 33 has a member and is current, so CodePtr() and
// CodeData() give the same object. Code 27 has a member but is not current, so CodeData() is set
// and CodePtr() is null. Code 26 has neither.
TEST(PellixDataTest, CodeTable)
{
    const std::set<int> withMember = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 30,
                                      31, 32, 33, 34, 38, 39, 40, 42, 43, 45, 46, 49};
    const std::set<int> withoutCurrent = {27, 31, 32, 34};
    // A set drops a repeated number without a word, so the size shows a slip made while editing
    // the list. Four of the 38 are not current, which leaves 34 codes with a CodePtr().
    ASSERT_EQ(withMember.size(), 38u);
    for (int code = 0; code <= 52; ++code)
    {
        SCOPED_TRACE(code);
        CPellixData model{CConcCode(code, -1)};
        EXPECT_EQ(model.DesignCode().CodeId(), code);
        const bool member = withMember.count(code) != 0;
        const bool current = member && withoutCurrent.count(code) == 0;
        EXPECT_EQ(CPellixData::DesignCodeSupported(CConcCode(code, -1)), current);
        EXPECT_EQ(model.CodePtr() != nullptr, current);
        ASSERT_EQ(model.CodeData() != nullptr, member);
        if (member)
        {
            EXPECT_EQ(model.CodeData()->CodeID(), code);
            const CPellixData& constant = model;
            EXPECT_EQ(constant.CodeData(), model.CodeData());
        }
        if (current)
        {
            EXPECT_EQ(model.CodePtr(), model.CodeData());
        }
    }
    CPellixData aci{CConcCode(33, -1)};
    EXPECT_NE(dynamic_cast<Kavro::Data::Design::CACI318_14*>(aci.CodePtr()), nullptr);
}

// CodePtr() points at data inside the model object, so a copy that took over the pointer's value
// would refer to the source. The source is on the heap so that it can be destroyed first; the
// copies must still answer 43 after that.
TEST(PellixDataTest, CopiesPointAtTheirOwnCodeData)
{
    auto source = std::make_unique<CPellixData>(CConcCode(43, -1));
    const CPellixData copy(*source);
    CPellixData assigned;
    assigned = *source;
    EXPECT_NE(copy.CodePtr(), source->CodePtr());
    EXPECT_NE(assigned.CodePtr(), source->CodePtr());
    source.reset();
    ASSERT_NE(copy.CodePtr(), nullptr);
    EXPECT_EQ(copy.CodePtr()->CodeID(), 43);
    EXPECT_EQ(assigned.CodePtr()->CodeID(), 43);
    // The pointer lies inside the copy.
    const auto* begin = reinterpret_cast<const char*>(&copy);
    const auto* at = reinterpret_cast<const char*>(copy.CodePtr());
    EXPECT_TRUE(at >= begin && at < begin + sizeof(CPellixData));

    CPellixData self{CConcCode(5, -1)};
    const CConcCodeData* before = self.CodePtr();
    const CPellixData& itself = self;
    self = itself;
    EXPECT_EQ(self.CodePtr(), before);

    // For code 27 the pointer is null, and a copy has to keep it null, while CodeData() must still
    // differ because each model holds its own member.
    CPellixData none{CConcCode(27, -1)};
    const CPellixData noneCopy(none);
    EXPECT_EQ(noneCopy.CodePtr(), nullptr);
    EXPECT_NE(noneCopy.CodeData(), none.CodeData());
}

TEST(PellixDataTest, MaterialAndMemberTypes)
{
    const struct
    {
        int code;
        int types;
        bool frp;
    } rows[] = {{4, 3, false}, {23, 3, false}, {14, 3, false}, {7, 4, true}, {3, 4, true}};
    // Type 5 is the one that comes and goes with FRP: without it the count drops from 4 to 3,
    // while types 2 and 6 stay valid.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.code);
        const CPellixData model{CConcCode(row.code, -1)};
        EXPECT_EQ(model.NumMaterialType(), row.types);
        EXPECT_EQ(model.IncludeFrp(), row.frp);
        EXPECT_EQ(model.ValidMaterialType(5), row.frp);
        EXPECT_TRUE(model.ValidMaterialType(6));
        EXPECT_TRUE(model.ValidMaterialType(2));
        EXPECT_FALSE(model.ValidMaterialType(0));
    }
    const int members[] = {0, 2, 3, 4, 7, 8, 0};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(CPellixData::MemberType(i), members[i]) << i;
        EXPECT_TRUE(CPellixData::ValidMemberType(members[i])) << i;
    }
    EXPECT_FALSE(CPellixData::ValidMemberType(5));
    // Index 6 still counts among the 7 keys although its key is 0; index 7 is one past them and
    // gives 0 as well.
    const int keys[] = {2, 6, 5126, 4870, 1, 5, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CPellixData::MaterialKey(i), keys[i]) << i;
    EXPECT_EQ(CPellixData::NumMaterialKey(), 7);
    EXPECT_EQ(CPellixData::MaterialType(3), 5);
    EXPECT_EQ(CPellixData::MaterialType(4), 0);
}

TEST(PellixDataTest, StateRecord)
{
    // Five different values, so that two fields swapped in writing or reading cannot pass.
    const CPellixData::CState state(1, 2, 3, 4, 5);
    EXPECT_EQ(state.Section(), 1);
    EXPECT_EQ(state.Component(), 2);
    EXPECT_EQ(state.Task(), 3);
    EXPECT_EQ(state.Case(), 4);
    EXPECT_EQ(state.Status(), 5);
    for (const int type : {0, 1})
    {
        SCOPED_TRACE(type);
        MemoryWrite out(type);
        state.Write(out.file);
        // Written as section, 0.0, component, task, case, status.
        MemoryRead raw(out.Bytes(), type);
        Kavro::Data::Key key = 0;
        int count = 0;
        int version = 0;
        Kavro::KavroString<wchar_t> name;
        ASSERT_TRUE(raw.file.ReadHeader(key, count, version, name));
        EXPECT_EQ(key, 400016);
        EXPECT_EQ(count, 1);
        raw.file.SetVersion(version, false);
        EXPECT_EQ(raw.file.ReadInt(), 1);
        EXPECT_EQ(raw.file.ReadDouble(0), 0.0);
        EXPECT_EQ(raw.file.ReadInt(), 2);
        EXPECT_EQ(raw.file.ReadInt(), 3);
        EXPECT_EQ(raw.file.ReadInt(), 4);
        EXPECT_EQ(raw.file.ReadInt(), 5);

        MemoryRead in(out.Bytes(), type);
        ASSERT_TRUE(in.file.ReadHeader(key, count, version, name));
        in.file.SetVersion(version, false);
        const CPellixData::CState read(in.file);
        EXPECT_EQ(read.Section(), 1);
        EXPECT_EQ(read.Component(), 2);
        EXPECT_EQ(read.Task(), 3);
        EXPECT_EQ(read.Case(), 4);
        EXPECT_EQ(read.Status(), 5);
    }
    FixtureWriter newer;
    // This record has the six fields in the order checked above, yet Read must throw instead of
    // filling the state, so callers have to expect std::runtime_error.
    newer.Header().Module(400016, 1, 2).Int(1).Double(0.0).Int(0).Int(0).Int(0).Int(0).End();
    MemoryRead in(newer.Bytes());
    Kavro::Data::Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KavroString<wchar_t> name;
    ASSERT_TRUE(in.file.ReadHeader(key, count, version, name));
    in.file.SetVersion(version, false);
    CPellixData::CState state2;
    EXPECT_THROW(state2.Read(in.file), std::runtime_error);
}

} // namespace
