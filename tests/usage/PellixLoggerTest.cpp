#include "usage/PellixLogger.h"
#include "usage/detail/UsageEvents.h"

#include "model/CPellixData.h"

#include "analytics/client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using Kavro::Data::ModelId;
using Kavro::Data::UuidText;
using Kavro::Pellix::PellixLogger;
namespace usage = Kavro::Pellix::usage::detail;

// A client that is never started: it only queues, so nothing leaves the machine.
std::shared_ptr<kavro::posthog::Client> QueueOnlyClient()
{
    // Port 9 on the loopback (discard); the worker never runs, so it is never contacted.
    return std::make_shared<kavro::posthog::Client>(
        kavro::posthog::ClientOptions("http://127.0.0.1:9", "", "", 60000, 100, true));
}

class PellixLoggerTest : public ::testing::Test
{
protected:
    void TearDown() override { usage::SetAnalyticsClient(nullptr); }
};

TEST_F(PellixLoggerTest, StaticsStartAtTheirLoadValues)
{
    EXPECT_EQ(PellixLogger::m_api_version, "0.0.0.0");
    EXPECT_FALSE(PellixLogger::is_api);
}

TEST_F(PellixLoggerTest, EventCarriesTheThreeIdsAndTheParentOnlyWhenThereIsOne)
{
    const ModelId first;
    const ModelId child = first.CreateChildModelId();

    const auto event = usage::NewModelVersionEvent(child);
    EXPECT_EQ(event.GetEventName(), "Model.UpdateModelId");
    const auto& properties = event.GetProperties();
    EXPECT_EQ(properties.at("model_id"), UuidText(child.GetModelId()));
    EXPECT_EQ(properties.at("parent_model_id"), UuidText(first.GetModelId()));
    EXPECT_EQ(properties.at("root_model_id"), UuidText(first.GetRootModelId()));
    EXPECT_EQ(properties.at("model_id").get<std::string>().size(), 36u);

    const auto rootEvent = usage::NewModelVersionEvent(first);
    EXPECT_EQ(rootEvent.GetProperties().count("parent_model_id"), 0u);
    EXPECT_EQ(rootEvent.GetProperties().at("root_model_id"), UuidText(first.GetRootModelId()));
}

TEST_F(PellixLoggerTest, WithoutClientTheEventIsDroppedAndNothingThrows)
{
    ASSERT_EQ(usage::AnalyticsClient(), nullptr);
    const auto failedBefore = usage::FailedHandOffCount();
    EXPECT_NO_THROW(PellixLogger::LogNewModelVersion(ModelId().CreateChildModelId()));
    Kavro::Data::CPellixData doc;
    EXPECT_NO_THROW(doc.UpdateModelId());
    EXPECT_EQ(usage::FailedHandOffCount(), failedBefore);
}

TEST_F(PellixLoggerTest, ARunningClientReceivesTheEvent)
{
    const auto client = QueueOnlyClient();
    usage::SetAnalyticsClient(client);
    Kavro::Data::CPellixData doc;
    doc.UpdateModelId();
    EXPECT_EQ(client->QueueSize(), 1u);
    PellixLogger::LogNewModelVersion(doc.ModelId());
    EXPECT_EQ(client->QueueSize(), 2u);

    usage::SetAnalyticsClient(nullptr);
    PellixLogger::LogNewModelVersion(doc.ModelId());
    EXPECT_EQ(client->QueueSize(), 2u);
}

} // namespace
