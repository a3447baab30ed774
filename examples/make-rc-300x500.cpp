// Writes the example project rc-300x500.pxs through the facade alone: a 300 wide by 500 deep
// reinforced concrete rectangle to EC2 (UK annex, code 43), C30/37 with 3 bars of 20 mm at the
// bottom and 2 of 12 mm at the top (B500B, centres 50 mm from the faces), with a "ULS + SLS"
// load task of 20 cases and a deformation task of 5 cases.
//
//   make-rc-300x500 <project.pxs>

#include "logic/PellixApp.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <exception>
#include <string>

namespace
{

// Case inputs in N and N·m, tension positive: axial force, moment about YY, moment about ZZ.
// A negative moment about YY puts the bottom face, with the three 20 mm bars, in tension. The
// last three cases lie far outside the section's capacity.
constexpr double kLoads[][3] = {
    {0.0, -50e3, 0.0},    {0.0, -100e3, 0.0},    {0.0, -150e3, 0.0},     {0.0, 30e3, 0.0},
    {-200e3, -80e3, 0.0}, {-500e3, -120e3, 0.0}, {-1000e3, -100e3, 0.0}, {-1500e3, -50e3, 0.0},
    {-2000e3, 0.0, 0.0},  {100e3, -60e3, 0.0},   {0.0, -60e3, 15e3},     {-300e3, -90e3, 20e3},
    {0.0, 0.0, 25e3},     {-800e3, 40e3, 10e3},  {50e3, 0.0, 0.0},       {-100e3, -130e3, 0.0},
    {0.0, -120e3, 0.0},   {0.0, -800e3, 0.0},    {-9000e3, 0.0, 0.0},    {3000e3, 0.0, 0.0},
};

// Strain planes: axial strain, curvatures about YY and ZZ (1/m), tension positive.
constexpr double kDeformations[][3] = {
    {0.0, -0.002, 0.0}, {-0.0005, -0.004, 0.0}, {0.0005, -0.006, 0.0},
    {-0.001, 0.0, 0.0}, {0.0, -0.003, 0.001},
};

const char* kSection = R"({
    "name": "RC 300 x 500",
    "components": [{
        "material": "concrete",
        "grade": "C30/37",
        "profile": "STD R 500 300",
        "reinforcement": {"groups": [
            {"type": "LINE", "description": "LINE -100,-200 100,-200 3 \"H\"20"},
            {"type": "LINE", "description": "LINE -100,200 100,200 2 \"H\"12"}
        ]}
    }],
    "tasks": []
})";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make-rc-300x500 <project.pxs>\n");
        return 2;
    }
    try
    {
        Kavro::Data::CUnit units;
        units.SetUnitkNm();
        Kavro::PellixApp app;
        app.New(L"EC2_GB_04", units);

        rapidjson::Document section;
        section.Parse(kSection);
        app.setSection(0, section);

        rapidjson::Document loadTask;
        loadTask.Parse(
            R"({"action": "LOAD", "state": "ULS + SLS", "userNotes": "ULS + SLS load cases"})");
        app.addTask(0, Kavro::Data::Pellix9::AnalysisTask(loadTask));
        rapidjson::Document deformationTask;
        deformationTask.Parse(
            R"({"action": "DEFORMATION", "state": "ULS", "userNotes": "Deformation cases"})");
        app.addTask(0, Kavro::Data::Pellix9::AnalysisTask(deformationTask));

        int i = 0;
        for (const auto& load : kLoads)
            app.setCaseInput(0, 0, i++, {load[0], load[1], load[2]});
        i = 0;
        for (const auto& plane : kDeformations)
            app.setCaseInput(0, 1, i++, {plane[0], plane[1], plane[2]});

        if (!app.Save(argv[1], false))
        {
            std::fprintf(stderr, "Unable to save %s\n", argv[1]);
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
