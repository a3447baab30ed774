/*
 * Checks the chart settings and the chart data classes: what their setters do with gaps, bad
 * indices and axial texts, and what survives a trip through a stream. The round trips use both
 * forms, 0 and 1, and read the records back in the order in which they were written. Records of
 * older versions are built with FixtureWriter and show which value a field takes when its version
 * does not hold it. Precision matters throughout, as some classes and versions keep coordinates as
 * floats and others as doubles, so the expected values are cast to match.
 */
#include "legacy/ChartData.h"
#include "legacy/Charts.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>
#include <vector>

namespace
{

using namespace Kavro::Data;
using Kavro::Vec2;
using Kavro::Data::CUnit;
using Kavro::LegacyData::CMKChartData;
using Kavro::LegacyData::CMomChartData;
using Kavro::LegacyData::CNMChartData;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::MemoryRead;
using Kavro::LegacyTest::MemoryWrite;
using Kavro::LegacyTest::RecordReader;

// The second curve is empty on purpose of coverage: a reader that drops or merges curves without
// points would fail the comparison of whole graphs.
CGraphData Graph(const wchar_t* title)
{
    CGraphData graph;
    graph.SetTitle(title);
    graph.AddCurve({{0.0, 1.0}, {2.5, -3.0}});
    graph.AddCurve({});
    return graph;
}

TEST(ChartTest, PointsAndRecordRoundTrip)
{
    CChart chart;
    const CChartPt p(Vec2<double>(0.1, 0.2), L"P");
    // Setting index 3 of an empty list creates four points, and the gaps 0 to 2 become copies of
    // the new point instead of zeros.
    chart.SetPoint(3, p);
    ASSERT_EQ(chart.NumUserPoint(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(chart.Point(i).Coor().x, 0.1);
        EXPECT_EQ(chart.Point(i).Name(), L"P");
    }
    chart.DeletePoint(1);
    // An index past the end is ignored, so only the deletion of point 1 counts and three points
    // remain.
    chart.DeletePoint(7);
    EXPECT_EQ(chart.NumUserPoint(), 3);
    EXPECT_EQ(p.FloatCoor().x, 0.1f);

    chart.SetName(L"Chart A");
    chart.SetSection(4);
    chart.SetAdvanced(true);
    chart.SetIncludeLoads(true);
    // Replaces a point in place, so the count stays at three. Point 0 then differs from the
    // others, which lets the checks after reading notice a wrong order.
    chart.SetPoint(0, CChartPt(Vec2<double>(-1e5, 0.3), L"Q"));
    for (const int type : {0, 1})
    {
        SCOPED_TRACE(type);
        MemoryWrite out(type);
        chart.Write(out.file);
        MemoryRead in(out.Bytes(), type);
        const CChart read(in.file);
        EXPECT_EQ(read.Name(), L"Chart A");
        EXPECT_EQ(read.Section(), 4);
        EXPECT_TRUE(read.Advanced() && read.IncludeLoads());
        ASSERT_EQ(read.NumUserPoint(), 3);
        EXPECT_EQ(read.Point(0).Coor().x, -1e5);
        EXPECT_EQ(read.Point(0).Coor().y, 0.3);
        EXPECT_EQ(read.Point(0).Name(), L"Q");
        EXPECT_EQ(read.Point(2).Coor().y, 0.2);
    }
}

// In this layout the two coordinates come before the label. They are floats widened on reading, so
// the expected value is 0.1f as a double, about 0.1000000015, and not 0.1.
TEST(ChartTest, VersionOneRecordHoldsSinglePrecisionPoints)
{
    FixtureWriter w;
    w.Header().Module(400510, 1, 2).Record(1, 400510);
    w.String(L"Old").Int(2).Bool(false).Bool(true).Int(1).Float(0.1f).Float(0.2f).String(L"U");
    w.End();
    RecordReader in(w);
    const CChart chart(in.file);
    ASSERT_EQ(chart.NumUserPoint(), 1);
    EXPECT_EQ(chart.Point(0).Coor().x, static_cast<double>(0.1f));
    EXPECT_EQ(chart.Point(0).Coor().y, static_cast<double>(0.2f));
    EXPECT_EQ(chart.Point(0).Name(), L"U");
}

TEST(ChartTest, AxialTextsAndCreep)
{
    CMomChart mom;
    // An empty text is valid and stands for a single axial force of zero, not for an empty list.
    EXPECT_TRUE(mom.SetAxial(L"", CUnit()));
    ASSERT_EQ(mom.NumAxial(), 1);
    EXPECT_EQ(mom.Axial(0), 0.0f);
    EXPECT_FALSE(mom.SetAxial(L"12 apples", CUnit()));
    // A text that fails to parse returns false and leaves the previous list as it was.
    EXPECT_EQ(mom.NumAxial(), 1);
    // The form is start:end:count with both ends included, so three values from 0 to 100 lie 50
    // apart: 0, 50 and 100.
    EXPECT_TRUE(mom.SetAxial(L"0:100:3", CUnit()));
    EXPECT_EQ(mom.NumAxial(), 3);
    EXPECT_EQ(mom.Axial(1), 50.0f);

    CMKChart mk;
    mk.SetCreep(1, 2.0);
    EXPECT_EQ(mk.NumCreep(), 2);
    EXPECT_EQ(mk.Creep(0), 0.0);
    EXPECT_EQ(mk.Creep(5), 0.0);
    EXPECT_TRUE(mk.SetAxial(L"0.1", CUnit()));
    // CMKChart hands the axial force out as a double, but the parsed text has gone through single
    // precision, hence the cast.
    EXPECT_EQ(mk.Axial(0), static_cast<double>(0.1f));

    // An axial text that does not parse fails the record.
    FixtureWriter w;
    w.Header().Module(400435, 1, 1).Record(1, 400435);
    w.Int(0).Int(24).Int(0).Bool(false).Bool(true).Double(0.0).String(L"x y").End();
    RecordReader in(w);
    EXPECT_THROW(CMomChart{in.file}, std::runtime_error);
}

TEST(ChartDataTest, UserPointsAndRotation)
{
    CNMChartData nm(2, 0.5, 3, 0.25, 0.9f, L"N-M");
    EXPECT_EQ(nm.Title(), L"N-M");
    nm.AddUserPoint(Vec2<double>(0.1, 0.2), L"A");
    EXPECT_EQ(nm.NumUserPoint(), 1);
    // CNMChartData keeps user points in single precision, while CMomChartData below returns the
    // doubles unchanged. Code that moves points from one to the other cannot expect equal values.
    EXPECT_EQ(nm.UserPointValue(0).x, static_cast<double>(0.1f));
    EXPECT_EQ(nm.UserPointValue(0).y, static_cast<double>(0.2f));
    EXPECT_EQ(nm.UserPointLabel(0), L"A");
    EXPECT_EQ(nm.UserPointLabel(4), L"");

    CMomChartData mom(1, 0.0, 2, 2, 24, L"Myy-Mzz");
    mom.AddUserPoint(Vec2<double>(0.1, 0.2), L"B");
    EXPECT_EQ(mom.UserPointValue(0).x, 0.1);
    EXPECT_EQ(mom.UserPointValue(0).y, 0.2);

    // A positive angle turns the vector clockwise: (1, 0) rotated by a quarter turn becomes (0,
    // -1). The tolerance is needed because the cosine of the rounded pi / 2 is about 6e-17 and not
    // zero.
    const Vec2<double> r = CNMChartData::Rotate(Vec2<double>(1.0, 0.0), std::numbers::pi / 2);
    EXPECT_NEAR(r.x, 0.0, 1e-15);
    EXPECT_NEAR(r.y, -1.0, 1e-15);

    mom.SetAxialLoad(1, 5.0);
    // Changing the number of curves clears the axial loads of CMomChartData: the 5.0 set at index
    // 1 is gone. CMKChartData behaves differently below, where the 7.0 at index 0 is kept and only
    // new entries start at zero.
    mom.SetNumCurve(3);
    EXPECT_EQ(mom.AxialLoad(1), 0.0);
    EXPECT_EQ(mom.AxialLoad(2), 0.0);
    CMKChartData mk(1, 2, 0.5, 2, 12, L"M-k");
    EXPECT_EQ(mk.MqMg(), 1.0);
    EXPECT_EQ(mk.Term(), Kavro::Data::LOADTERM_LONG);
    mk.SetAxialLoad(0, 7.0);
    mk.SetNumCurve(3);
    EXPECT_EQ(mk.AxialLoad(0), 7.0);
    EXPECT_EQ(mk.AxialLoad(2), 0.0);
}

TEST(ChartDataTest, RecordsRoundTrip)
{
    for (const int type : {0, 1})
    {
        SCOPED_TRACE(type);
        CNMChartData nm(2, 0.5, 3, 0.25, 0.9f, L"N-M");
        nm.AddUserPoint(Vec2<double>(1.5, -2.5), L"A");
        CMomChartData mom(3, 1.0, 2, 2, 24, L"Myy-Mzz");
        mom.SetAxialLoad(1, -5e5);
        // The cases are held as a set, so the order given here is lost and they come back as 1, 4,
        // 9.
        mom.SetAnalCases({4, 1, 9});
        mom.AddUserPoint(Vec2<double>(0.1, 0.2), L"B");
        CMKChartData mk(1, 2, 0.5, 2, 12, L"M-k");
        mk.SetGraphData(0, Graph(L"first"));
        mk.SetGraphData(1, Graph(L"second"));
        mk.SetCreep(1, 2.5);
        mk.SetMomentAngle(0.3);
        mk.SetMqMg(0.4);
        mk.SetTerm(Kavro::Data::LOADTERM_INTER);
        mk.SetAxialLoad(1, 100.0);

        MemoryWrite out(type);
        nm.Write(out.file);
        mom.Write(out.file);
        mk.Write(out.file);
        MemoryRead in(out.Bytes(), type);
        // The three records share one stream without separate positioning. Each constructor has to
        // stop exactly at the end of its record, or the next one starts in the wrong place; the
        // check that nothing remains covers the last.
        const CNMChartData nmRead(in.file);
        const CMomChartData momRead(in.file);
        const CMKChartData mkRead(in.file);
        EXPECT_EQ(in.file.Remaining(), 0u);

        EXPECT_EQ(nmRead.GraphData(), nm.GraphData());
        EXPECT_EQ(nmRead.Section(), 2);
        EXPECT_EQ(nmRead.RelPos(), 0.0); // not in the record
        EXPECT_EQ(nmRead.IncLoadCase(), 3);
        EXPECT_EQ(nmRead.MomentAngle(), 0.25);
        EXPECT_EQ(nmRead.Phi(), 0.9f);

        EXPECT_EQ(momRead.GraphData(), mom.GraphData());
        EXPECT_EQ(momRead.Section(), 3);
        EXPECT_EQ(momRead.Position(), 0.0); // written as "START"
        EXPECT_EQ(momRead.IncLoadCase(), 2);
        EXPECT_EQ(momRead.NumCurve(), 2);
        EXPECT_EQ(momRead.NumPoint(), 24);
        EXPECT_EQ(momRead.AxialLoad(1), -5e5);
        EXPECT_EQ(momRead.AnalCases(), (std::set<int>{1, 4, 9}));
        EXPECT_EQ(momRead.UserPointValue(0).x, 0.1);

        EXPECT_EQ(mkRead.GraphData(0), mk.GraphData(0));
        EXPECT_EQ(mkRead.GraphData(1), mk.GraphData(1));
        EXPECT_EQ(mkRead.Title(), L"M-k");
        EXPECT_EQ(mkRead.Chart(), 1);
        EXPECT_EQ(mkRead.Section(), 2);
        EXPECT_EQ(mkRead.Position(), 0.0); // not in the record
        EXPECT_EQ(mkRead.NumCurve(), 2);
        EXPECT_EQ(mkRead.NumPoint(), 12);
        EXPECT_EQ(mkRead.MomentAngle(), 0.3);
        EXPECT_EQ(mkRead.MqMg(), 0.4);
        EXPECT_EQ(mkRead.Term(), Kavro::Data::LOADTERM_INTER);
        EXPECT_EQ(mkRead.Creep(1), 2.5);
        EXPECT_EQ(mkRead.AxialLoad(1), 100.0);
    }
}

// An empty graph as the record holds it: title, no curves, no points.
FixtureWriter& EmptyGraph(FixtureWriter& w, const wchar_t* title = L"T")
{
    return w.String(title).Int(0).Int(0);
}

// Each block lays out one old record and checks the fields that were added, moved or dropped
// since. Values near the end of a record matter most, since they are right only if everything
// before them was read with the proper width.
TEST(ChartDataTest, OlderRecords)
{
    {
        FixtureWriter w;
        w.Header().Module(400435, 1, 5).Record(5, 400435);
        // The position is stored as a text here: "END" is read as 1.0, where "START" stands for
        // 0.0.
        EmptyGraph(w).Int(2).String(L"END").Int(1).Int(2).Int(24);
        w.Int(2).Double(1.0).Double(2.0).Int(1).Int(3).End();
        RecordReader in(w);
        const CMomChartData mom(in.file);
        EXPECT_EQ(mom.Position(), 1.0);
        EXPECT_EQ(mom.Section(), 2);
        EXPECT_EQ(mom.AnalCases(), std::set<int>{3});
        EXPECT_EQ(mom.AxialLoad(1), 2.0);
    }
    {
        FixtureWriter w;
        w.Header().Module(400435, 1, 2).Record(2, 400435);
        // This layout has a title of its own after the graph, and it wins over the graph title
        // "T". It has no position text, so the position falls back to 0.0. User points follow as a
        // label and two floats, the label first, unlike in the CChart record.
        EmptyGraph(w).String(L"Old title").Int(2).Int(1).Int(1).Int(24).Int(0);
        w.Int(1).String(L"U").Float(0.1f).Float(0.2f).End();
        RecordReader in(w);
        const CMomChartData mom(in.file);
        EXPECT_EQ(mom.Title(), L"Old title");
        EXPECT_EQ(mom.Position(), 0.0);
        ASSERT_EQ(mom.NumUserPoint(), 1);
        EXPECT_EQ(mom.UserPointValue(0).x, static_cast<double>(0.1f));
        EXPECT_EQ(mom.UserPointLabel(0), L"U");
    }
    for (const int v : {3, 1})
    {
        SCOPED_TRACE(v);
        FixtureWriter w;
        w.Header().Module(400437, 1, v).Record(v, 400437);
        EmptyGraph(w, L"zero");
        // Version 3 holds a title and one more integer, while version 1 has neither and goes
        // straight from the graph to the section. Section 2 and axial load 5.0 are expected in
        // both cases, which shows that the reader skips just the absent fields.
        if (v >= 3)
            w.String(L"Title");
        if (v >= 2)
            w.Int(0);
        w.Int(2).Int(1).Int(12).Double(0.1).Double(0.5).Int(0).String(L"SHORT").Int(1).Double(5.0);
        w.End();
        RecordReader in(w);
        const CMKChartData mk(in.file);
        EXPECT_EQ(mk.GraphData(0).Title(), L"zero");
        // These versions hold a single graph, so the second one has to equal a newly made graph.
        EXPECT_EQ(mk.GraphData(1), CGraphData());
        EXPECT_EQ(mk.Title(), v >= 3 ? L"Title" : L"");
        EXPECT_EQ(mk.Chart(), 0);
        EXPECT_EQ(mk.Section(), 2);
        EXPECT_EQ(mk.AxialLoad(0), 5.0);
    }
    {
        FixtureWriter w;
        w.Header().Module(400436, 1, 1).Record(1, 400436);
        EmptyGraph(w).Int(2).Int(1).Double(0.5);
        // The reader has to get past these 12 floats and 13 flags. If it took one too few or too
        // many, the user point after them would not come out right.
        for (int i = 0; i < 12; ++i)
            w.Float(1.0f);
        for (int i = 0; i < 13; ++i)
            w.Bool(true);
        w.Int(0).Int(0).Int(1).String(L"P").Float(0.1f).Float(0.2f).End();
        RecordReader in(w);
        const CNMChartData nm(in.file);
        // This version has no phi field, so the value is 0 and not a default factor.
        EXPECT_EQ(nm.Phi(), 0.0f);
        EXPECT_EQ(nm.MomentAngle(), 0.5);
        ASSERT_EQ(nm.NumUserPoint(), 1);
        EXPECT_EQ(nm.UserPointValue(0).y, static_cast<double>(0.2f));
    }
}

TEST(ChartDataTest, CountsBeyondTheFileFailWithoutAllocating)
{
    for (const int count : {-1, 2147483647})
    {
        SCOPED_TRACE(count);
        FixtureWriter w;
        w.Header().Module(400435, 1, 5).Record(5, 400435);
        // The bad count stands for the number of axial loads. Section 2 was read before it, but
        // the object must still show section 1 after the exception.
        EmptyGraph(w).Int(2).String(L"START").Int(1).Int(2).Int(24).Int(count).Double(1.0).End();
        RecordReader in(w);
        CMomChartData mom;
        EXPECT_THROW(mom.Read(in.file), std::runtime_error);
        EXPECT_EQ(mom.Section(), 1);

        FixtureWriter g;
        g.Header().Module(400436, 1, 4).Record(4, 400436);
        // Here the bad count is the number of curves inside the graph, so the check has to work in
        // the shared graph part as well as in the lists of the chart record itself.
        g.String(L"T").Int(count).Int(0).End();
        RecordReader gin(g);
        CNMChartData nm;
        EXPECT_THROW(nm.Read(gin.file), std::runtime_error);
    }
}

} // namespace
