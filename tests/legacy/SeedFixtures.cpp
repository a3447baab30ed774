/*
 * Builds a list of named project files in memory, each put together by chaining module calls on
 * its own FixtureWriter. The small files come first (a bare header, settings, modules under
 * unusual keys), then the grade files, then one project that combines grades, sections, loads and
 * cases. The specs are local values that are filled in, copied and then varied, so the order of
 * those assignments matters. `current` and `rebar` go into both a grade file and the project, so
 * changing either alters two seeds.
 */
#include "legacy/SeedFixtures.h"

namespace Kavro::LegacyTest
{

std::vector<std::pair<std::string, FixtureWriter>> SeedFixtures()
{
    std::vector<std::pair<std::string, FixtureWriter>> seeds;
    // The reference points at the vector's last element, and the next `add` may reallocate the
    // vector. Finish each chain in its own statement and don't keep the reference.
    const auto add = [&](const std::string& name) -> FixtureWriter&
    {
        seeds.emplace_back(name, FixtureWriter());
        return seeds.back().second;
    };

    add("header_only").Header(L"8.4.0.0");
    add("settings")
        .Header(L"8.10.2.0")
        .OpaqueModule(10, L"History")
        .UnitsModule(4, {1, 0, 2, 2, 1, 2, 1})
        .AnalysisModule(3, {1, 2})
        .CodesModuleByName(L"EC2_04", L"IT");
    // Version 1 of the units module carries four selections where version 4 above carries seven,
    // so the length of the list has to follow the version.
    add("settings_old")
        .Header(L"8.4")
        .UnitsModule(1, {2, 3, 3, 2})
        .AnalysisModule(1)
        .CodesModuleByNumber(1, 11);
    // The codes module sits between two opaque ones, so it is reached only by a reader that gets
    // past the first.
    add("unknown_modules")
        .Header(L"9.0.0.1")
        .OpaqueModule(912345, L"Alpha")
        .CodesModuleByNumber(5, 6, 4)
        .OpaqueModule(400501, L"Old results");

    // One file per grade kind, in the current and the old layouts.
    CommonSpec concrete;
    concrete.name = L"C32/40 site";
    concrete.tables[0].points = {{0.0f, 0.0f}, {0.002f, 30e6f}};
    // Taken as a quadratic, the last three numbers give -7.5e12 * 0.002² + 3e10 * 0.002 = -30e6 +
    // 60e6 = 30e6 at 0.002, which matches the end point of `tables[0]`.
    concrete.uls.segments = {{1, {0.0f, 0.002f, -7.5e12f, 3e10f, 0.0f}},
                             {2, {0.002f, 0, 0, 30e6f}}};
    ConcreteSpec confined;
    confined.version = 9;
    // `concrete` must be complete by here, because this copy and the one in `current` don't follow
    // later edits. The change to the compression name below therefore leaves `current` alone.
    confined.common = concrete;
    confined.common.uls.compression = L"EC2_CONFINED";
    confined.confining = 2e6f;
    ConcreteSpec current;
    current.common = concrete;
    // The body writers capture their specs by value, so they stay valid whenever GradeModule runs
    // them.
    add("concrete_grades")
        .Header(L"8.7.0.0")
        .GradeModule(400201, 12,
                     {[=](FixtureWriter& f) { f.ConcreteBody(confined); },
                      [=](FixtureWriter& f) { f.ConcreteBody(current); }});
    // The layout number is given twice, to the module and to the body, and the two must be changed
    // together.
    add("concrete_grades_old").Header(L"8.4.0.0").GradeModule(400201, 4, {[](FixtureWriter& f) {
                                                                  f.OldConcreteBody(
                                                                      4, OldConcreteSpec());
                                                              }});

    RebarSpec rebar;
    rebar.common.name = L"B500B site";
    rebar.common.e = 200e9f;
    rebar.common.uls.compression = rebar.common.uls.tension = L"ELAS_PLAS";
    // Copied after the `uls` names are set; done earlier, `sls` would miss them.
    rebar.common.sls = rebar.common.uls;
    // Differs from `rebar` in version and name alone, so one module holds two records that the
    // reader must tell apart by their own version.
    RebarSpec older = rebar;
    older.version = 10;
    older.common.name = L"B460 site";
    add("rebar_grades")
        .Header(L"8.10.0.0")
        .GradeModule(400202, 12,
                     {[=](FixtureWriter& f) { f.RebarBody(rebar); },
                      [=](FixtureWriter& f) { f.RebarBody(older); }});
    add("rebar_grades_old").Header(L"8.4.0.0").GradeModule(400202, 5, {[](FixtureWriter& f) {
                                                               f.OldRebarBody(5, OldRebarSpec());
                                                           }});

    CommonSpec steel;
    steel.name = L"S355 site";
    steel.e = 210e9f;
    steel.uls.compression = steel.uls.tension = L"ELAS_PLAS";
    steel.sls = steel.uls;
    CommonSpec frp;
    frp.name = L"Sika CarboDur S";
    frp.e = 165e9f;
    frp.uls.compression = frp.uls.tension = L"LINEAR";
    frp.sls = frp.uls;
    add("steel_and_frp_grades")
        .Header(L"9.1.0.0")
        .GradeModule(400204, 2, {[=](FixtureWriter& f) { f.SteelBody(2, steel, 355e6f, 510e6f); }})
        .GradeModule(400205, 2,
                     {[=](FixtureWriter& f) { f.FrpBody(2, frp, 2800e6f, 1.0f, 0.95f); }});

    // A whole project: grades, two sections (one with bars and links, one a reference copy),
    // loads and cases of both kinds.
    GroupSpec group;
    group.linkDiameter = 0.01f;
    BarSpec line;
    line.type = L"GRP_LINE";
    line.count = 3;
    line.points = {-0.15f, -0.2f, 0.15f, -0.2f, 0, 0};
    BarSpec arc;
    arc.type = L"GRP_ARC";
    arc.count = 4;
    // Read as x, y pairs, the third point lies midway on a circle of radius 0.1 about the origin:
    // 0.1 / √2 = 0.0707107.
    arc.points = {0.1f, 0.0f, 0.0f, 0.1f, 0.0707107f, 0.0707107f};
    group.bars = {line, arc};
    ComponentSpec beam;
    beam.description = L"STD%R%500%300";
    beam.groups = {group};
    ComponentSpec copy;
    copy.type = L"REFERENCE";
    copy.referencePoints = {{1, 0.1f, 0.0f}};
    // The case texts refer to L1 and L2, the two loads numbered 1 and 2 in the loads module, so
    // renumbering the loads means changing the texts too.
    add("full_project")
        .Header(L"8.12.0.0")
        .UnitsModule(4, {1, 0, 2, 2, 1, 2, 0})
        .CodesModuleByName(L"EC2_04", L"GB")
        .GradeModule(400201, 12, {[=](FixtureWriter& f) { f.ConcreteBody(current); }})
        .GradeModule(400202, 12, {[=](FixtureWriter& f) { f.RebarBody(rebar); }})
        .ComponentsModule(16, {beam, copy})
        .LoadsModule(3, {{1, 1, -100e3, 20e3, 5e3}, {2, 1, 0, -10e3, 0}})
        .CasesModule(400416, 3, {{12, L"A", L"ULS", 1, 0, 0, {}, L"SHORT", L"1.35L1+1.5L2", L""}})
        .CasesModule(400415, 12,
                     {{12, L"S", L"SLS", 1, 0, 0.5f, {2.0f}, L"LONG", L"L1+0.3L2", L""}});
    return seeds;
}

} // namespace Kavro::LegacyTest
