#pragma once

// The crash reporter: an in-process recorder of breadcrumbs, the context a later crash report
// would carry. Nothing ever leaves the machine: there is no upload, and the service address
// given to InitSentry (a secret: it carries the service's key) is neither kept nor shown.

#include "VmUtil/KavroString.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro
{

class VmSentry
{
public:
    struct Breadcrumb
    {
        std::string category; ///< e.g. "feature_used"
        std::string name;     ///< e.g. the feature's name
        bool operator==(const Breadcrumb&) const = default;
    };

    /// The number of breadcrumbs kept: older ones are dropped.
    static constexpr std::size_t kBreadcrumbCapacity = 64;

    VmSentry() = default;

    /// Switches crash reporting on for this object; an empty address leaves it off and does
    /// nothing. Answers whether it is on. `debug` is accepted and not used.
    bool InitSentry(const KavroString<wchar_t>& address, bool debug);
    bool IsInitialised() const { return m_initialised; }

    /// Records a breadcrumb in the process's ring (any thread).
    static void CreateBreadcrumb(std::string_view category, std::string_view name);
    /// The breadcrumbs kept, oldest first.
    static std::vector<Breadcrumb> Breadcrumbs();
    static void ClearBreadcrumbs();

private:
    bool m_initialised = false;
};

} // namespace Kavro
