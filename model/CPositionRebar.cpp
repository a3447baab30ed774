#include "model/CPositionRebar.h"

#include "VmData/CBar.h"
#include "VmData/CReinfGen.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Pellix
{

CPositionRebar::CPositionRebar(const Util::CRebarHelper& rebarHelper,
                               const Util::CBarHelper& barHelper,
                               const Data::Design::CConcCode& code, Data::CUnit units)
    : m_rebar_helper(rebarHelper), m_bar_helper(barHelper), m_code(code), m_units(std::move(units))
{
}

std::uint8_t CPositionRebar::PreloadKind(int action)
{
    switch (action)
    {
    case 0:
        return Data::PRELOAD_STRAIN;
    case 1:
        return Data::PRELOAD_FORCE;
    case 2:
        return Data::PRELOAD_STRESS;
    default:
        return Data::PRELOAD_NONE;
    }
}

bool CPositionRebar::MakesBarsOf(const Data::CSecComp& component)
{
    if (!component.hasPolygons() || !component.ConcreteExist())
        return false;
    for (const Data::CBarInput& input : component.Concrete().GetReinforcement().BarInputs())
        if (input.RebarDefinition() != Data::REBAR_LINK)
            return true;
    return false;
}

std::string CPositionRebar::LinkPath(const Data::CLinkLoop& loop)
{
    // The data library's path writer already gives a loop without segments an empty path.
    return Data::LoopPath(loop);
}

void CPositionRebar::GenerateRebar(Data::CSection& section) const
{
    using Data::CBar;
    using Data::CBarInput;
    using Data::CSecComp;

    for (int c = 0; c < section.NumComponent(); ++c)
    {
        CSecComp& component = section.Component(c);
        if (!component.hasPolygons() || !component.ConcreteExist())
            continue;

        Data::Reinforcement reinforcement = component.Concrete().GetReinforcement();
        const bool relative = reinforcement.Positioning() == 0;
        // Bars of a component without a bar group (links aside) were given one by one: they
        // are the component's own and stay; otherwise the groups make every bar.
        const bool fromGroups = MakesBarsOf(component);
        std::vector<CBarInput> valid;
        for (std::size_t k = 0; k < reinforcement.BarInputs().size(); ++k)
        {
            CBarInput& input = reinforcement.BarInputs()[k];
            input.GenerateLayers(m_rebar_helper, m_bar_helper, 0.0);
            if (input.IsDescriptionValid())
                valid.push_back(input);
            // Left out, such an input would leave the component without its bars; no edit of
            // grade or size can make it placeable, so it is refused here.
            else if (input.IsBeyondLimits())
                throw std::runtime_error("Cannot make bar input " + std::to_string(k + 1) +
                                         " of component " + std::to_string(c + 1) + ": " +
                                         input.ErrorMessage());
        }
        // Every input keeps its layers, so the page can show what an invalid one resolved to.
        component.Concrete().SetReinforcement(reinforcement);

        Data::Rebar::CReinfGen generator(m_code, 0);
        generator.setRelativeToCentroid(relative);
        generator.setBarInput(std::move(valid));
        // Positions relative to a centroid are measured from the centroid of the component
        // that holds them: measured from the first component's, the bars would move with the
        // order of the components, and with which of them a task leaves out.
        generator.SetRootComponent(component);
        generator.SetComponentIndex(c);

        std::vector<CBar> bars;
        for (const Data::CBarGroup& group : generator.getBars(component))
        {
            CBar bar;
            bar.SetGrade(group.Material());
            bar.SetDiameter(group.Bar());
            bar.SetPreload(
                Data::Preload(PreloadKind(group.PreStress().Action()), group.PreStress().Value()));
            bar.setGroupId(group.groupId());
            for (int i = 0; i < group.NumBar(); ++i)
            {
                bar.SetPosition(group.BarCoor(i));
                bars.push_back(bar);
            }
        }
        if (fromGroups)
            component.Concrete().SetBars(std::move(bars));

        const Data::CLink& link = component.GetLink();
        if (link.NumLinkZone() > 0)
        {
            std::vector<Data::Link> links;
            for (int z = 0; z < link.NumLinkZone(); ++z)
            {
                const Data::CLinkZone& zone = link.LinkZone(z);
                for (const Data::CLinkLoop& loop : zone.loops)
                    links.push_back({link.Mat(), zone.diameter, LinkPath(loop)});
            }
            component.SetLinks(std::move(links));
        }
    }
}

} // namespace Kavro::Pellix
