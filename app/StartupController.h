#pragma once

// The program's start-up controller: it holds the maker's windowing controller for the
// product and keeps the support library initialised while any controller of the program lives.

#include "VmWin/StartupController.h"
#include "win32/Module.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Pellix
{

class CStartupController
{
public:
    /// The version suffix of the product GUID handed to the maker's controller.
    static constexpr const wchar_t* kProductVersionSuffix = L"-10-1";

    /// Makes the maker's controller with `productGuid` followed by kProductVersionSuffix,
    /// "Pellix", `instance` and 1, then raises the use count; the first user of the process
    /// initialises the support library as "Pellix" for `instance`, without the minidumper,
    /// keeping the final log. Whatever the library's start throws is passed on, with the count
    /// and the maker's controller left as they were.
    CStartupController(const std::wstring& productGuid, HINSTANCE instance);
    CStartupController(const CStartupController&) = delete;
    CStartupController& operator=(const CStartupController&) = delete;
    /// Releases the maker's controller and lowers the use count; the last user uninitialises
    /// the support library.
    virtual ~CStartupController();

    const Kavro::VmWin::CStartupController& MakerController() const { return *m_controller; }

    /// The number of the program's controllers alive (UI thread).
    static std::int32_t UseCount();

private:
    std::shared_ptr<Kavro::VmWin::CStartupController> m_controller;
};

} // namespace Pellix
