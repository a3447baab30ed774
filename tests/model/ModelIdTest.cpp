/*
 * Pins how a model's identity is drawn, inherited, written and read. A new identity draws an own
 * and a root UUID; a child draws a new own id, takes over the root and keeps the id it was made
 * from as its parent. The tests follow identities through toJson and back through the constructor
 * that reads JSON. There a member of the wrong kind counts as absent, while a string that is not a
 * UUID throws an error naming the member.
 */
#include "model/ModelId.h"

#include "ModelTestSupport.h"
#include "VmUtil/Json.h"

#include <boost/lexical_cast.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Kavro::Data::ModelId;
using Kavro::Data::UuidText;
using Kavro::ModelTest::Parse;

// 36 characters: lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 with hyphens;
// version 4 (the 15th character is '4') and the standard variant (the 20th is 8, 9, a or b).
bool IsVersion4Text(const std::string& text)
{
    // The length comes first, so the loop and the later reads of characters 14 and 19 stay inside
    // the text.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Each hyphen follows its group: 8 digits put one at 8, then 8 + 1 + 4 = 13, 18 and 23,
        // which leaves 12 places up to 35.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // Refuses both errors at once: a hyphen in a digit's place and a digit in a hyphen's
        // place.
        if (hyphen != (c == '-'))
            return false;
        if (!hyphen && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}
const std::string kNilText = "00000000-0000-0000-0000-000000000000";

TEST(ModelId, DefaultIdentityIsTwoDistinctVersion4IdsWithoutParent)
{
    const ModelId id;
    EXPECT_TRUE(IsVersion4Text(UuidText(id.GetModelId())));
    EXPECT_TRUE(IsVersion4Text(UuidText(id.GetRootModelId())));
    // The root of a new model is a draw of its own, not a copy of the model's id.
    EXPECT_NE(id.GetModelId(), id.GetRootModelId());
    EXPECT_FALSE(id.GetParentModelId());

    rapidjson::Document doc;
    const rapidjson::Value json = id.toJson(doc.GetAllocator());
    // Two members, so an absent parent is left out rather than written as null. The assertion
    // stops the test before the second member is read from a shorter object.
    ASSERT_EQ(json.MemberCount(), 2u);
    EXPECT_STREQ(json.MemberBegin()->name.GetString(), "modelId");
    EXPECT_STREQ((json.MemberBegin() + 1)->name.GetString(), "rootModelId");
    EXPECT_EQ(json["modelId"].GetString(), UuidText(id.GetModelId()));
}

TEST(ModelId, ChildOfChildKeepsRootAndPointsToItsParent)
{
    const ModelId first;
    const ModelId child = first.CreateChildModelId();
    const ModelId grandChild = child.CreateChildModelId();

    EXPECT_EQ(child.GetRootModelId(), first.GetRootModelId());
    // An assertion, because the next line dereferences the optional.
    ASSERT_TRUE(child.GetParentModelId());
    EXPECT_EQ(*child.GetParentModelId(), first.GetModelId());

    // The root passes unchanged through every generation, while the parent goes back one step: the
    // grandchild names the child, not the first model.
    EXPECT_EQ(grandChild.GetRootModelId(), first.GetRootModelId());
    ASSERT_TRUE(grandChild.GetParentModelId());
    EXPECT_EQ(*grandChild.GetParentModelId(), child.GetModelId());
    EXPECT_NE(grandChild.GetModelId(), child.GetModelId());
    EXPECT_NE(grandChild.GetModelId(), first.GetModelId());
    EXPECT_TRUE(IsVersion4Text(UuidText(grandChild.GetModelId())));
}

TEST(ModelId, JsonRoundTripKeepsAllThreeIds)
{
    const ModelId withParent = ModelId().CreateChildModelId();
    const ModelId withoutParent;
    // One identity with a parent and one without, so both shapes of the JSON, three members and
    // two, make the trip.
    for (const ModelId& id : {withParent, withoutParent})
    {
        rapidjson::Document doc;
        const rapidjson::Value json = id.toJson(doc.GetAllocator());
        const ModelId back(json);
        EXPECT_EQ(back, id);
        EXPECT_EQ(json.HasMember("parentModelId"), id.GetParentModelId().has_value());
    }
}

TEST(ModelId, OnlyModelIdReadsNilRootAndWritesItBack)
{
    const rapidjson::Document doc = Parse(R"({"modelId": "0123abcd-4567-4890-a123-456789abcdef"})");
    const ModelId id(doc);
    EXPECT_EQ(UuidText(id.GetModelId()), "0123abcd-4567-4890-a123-456789abcdef");
    // A missing root reads as nil. No new one is drawn, so a reader can tell that the file did not
    // name it.
    EXPECT_TRUE(id.GetRootModelId().is_nil());
    EXPECT_FALSE(id.GetParentModelId());

    rapidjson::Document out;
    const rapidjson::Value json = id.toJson(out.GetAllocator());
    EXPECT_FALSE(json.HasMember("parentModelId"));
    // The nil root is written out in zeros, unlike the missing parent, which gets no member.
    EXPECT_EQ(json["rootModelId"].GetString(), kNilText);
}

TEST(ModelId, MembersOfTheWrongKindAreAbsent)
{
    struct Case
    {
        const char* name;
        const char* json;
        bool idNil;
        bool hasParent;
        bool rootNil;
    };
    // In the first case only the parent has the wrong kind, so the ids beside it must still be
    // read. In the others nothing usable is left, and both ids are nil.
    const Case cases[] = {
        {"parent is a number",
         R"({"modelId": "0123abcd-4567-4890-a123-456789abcdef", "parentModelId": 5,
             "rootModelId": "11111111-2222-4333-8444-555555555555"})",
         false, false, false},
        {"not an object", R"(["0123abcd-4567-4890-a123-456789abcdef"])", true, false, true},
        {"empty object", "{}", true, false, true},
        {"ids are null", R"({"modelId": null, "rootModelId": {}})", true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ModelId id(Parse(c.json));
        EXPECT_EQ(id.GetModelId().is_nil(), c.idNil);
        EXPECT_EQ(id.GetParentModelId().has_value(), c.hasParent);
        EXPECT_EQ(id.GetRootModelId().is_nil(), c.rootNil);
    }
}

TEST(ModelId, MalformedUuidTextThrowsBadLexicalCast)
{
    // Still the cast's error, with the member and the text named in the message.
    std::string acutes;
    // 58 because the two control characters before them take two of the 60 places. Each é is two
    // bytes, so a cut that counted bytes would stop after 29 of them.
    for (int i = 0; i < 58; ++i)
        acutes += "\xC3\xA9";
    const struct
    {
        const char* text;
        const char* member;
        // The value as the message quotes it, whole or cut. The 70 digits of the long case end
        // after 60, followed by "... (cut)".
        std::string shown;
    } cases[] = {
        {R"({"modelId": "not a uuid"})", "modelId", "not a uuid"},
        {R"({"modelId": "0123abcd-4567-4890-a123-456789abcdef", "parentModelId": "1234"})",
         "parentModelId", "1234"},
        {R"({"rootModelId": "0123abcd-4567-4890-a123-456789abcdeg"})", "rootModelId",
         "0123abcd-4567-4890-a123-456789abcdeg"},
        {R"({"modelId": ""})", "modelId", ""},
        // A long text is cut to its first 60 characters, and control characters are shown as
        // "?".
        {R"({"modelId": "0123456789012345678901234567890123456789012345678901234567890123456789"})",
         "modelId", "012345678901234567890123456789012345678901234567890123456789... (cut)"},
        {R"({"modelId": "\u0001\n\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9)"
         R"(\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9)"
         R"(\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9)"
         R"(\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9)"
         R"(\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"})",
         "modelId", "??" + acutes + "... (cut)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const rapidjson::Document doc = Parse(c.text);
        try
        {
            const ModelId id(doc);
            // Without this a constructor that accepts the text would let the test pass.
            ADD_FAILURE() << "no exception";
        }
        catch (const boost::bad_lexical_cast& error)
        {
            EXPECT_EQ(std::string(error.what()),
                      "The model identity's \"" + std::string(c.member) + "\" is '" + c.shown +
                          "', which is not a UUID (32 hexadecimal digits in groups of 8, 4, 4, 4 "
                          "and 12, such as 0f8fad5b-d9cb-469f-a165-70867728950e).");
        }
    }
}

TEST(ModelId, IdsDrawnOnManyThreadsAreAllDistinct)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    // One list for each thread, made before the threads start. Each thread appends to its own
    // list, so no lock is needed as long as the outer vector is not resized while they run.
    std::vector<std::vector<ModelId>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value, since the loop changes it while earlier threads are already
        // running.
        threads.emplace_back(
            [&drawn, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    drawn[t].push_back(ModelId().CreateChildModelId());
            });
    }
    // The lists may be read only after every thread has ended, and destroying a thread that was
    // not joined would end the program.
    for (std::thread& thread : threads)
        thread.join();

    // The set drops duplicates, so its size counts the distinct ids: 3 × 8 × 500 = 12000 if none
    // repeats. The temporary parent gives two of the three, its own id and its root.
    std::set<std::string> texts;
    for (const auto& list : drawn)
    {
        for (const ModelId& id : list)
        {
            texts.insert(UuidText(id.GetModelId()));
            texts.insert(UuidText(id.GetRootModelId()));
            texts.insert(UuidText(*id.GetParentModelId()));
        }
    }
    // Three fresh draws per identity: any repeat means the generator's state was shared unsafely.
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(3 * kThreads * kPerThread));
}

} // namespace
