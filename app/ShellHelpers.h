#pragma once

// Small helpers that several of the main window's message files share.

#include "VmData/VmSentry.h"
#include "VmUtil/Json.h"
#include "VmUtil/MatType.h"
#include "VmUtil/StringConv.h"
#include "win32/Log.h"

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace Pellix
{

inline constexpr const wchar_t* kModelFileFilter = L"Pellix files(*.pxs) | *.pxs||";
inline constexpr const wchar_t* kModelFileExtension = L"pxs";
/// The start path that asks the user to pick the file.
inline constexpr const wchar_t* kPickModelFile = L"*.pxs";

/// The crash reporter's trail: a feature the user has just used.
inline void Breadcrumb(std::string_view feature)
{
    // Some features are named by the page's message: the trail keeps no more of it than a log.
    Kavro::VmSentry::CreateBreadcrumb("feature_used", Kavro::Win32::LogSafe(feature));
}

/// The material's name in the page's messages, and the kind name by which the project's grade
/// edit reads it: "concrete", "steel", "frp", "reinforcement".
inline std::string KindName(Kavro::MatType type)
{
    return Kavro::to_string(Kavro::MatTypeLabel(type).MakeLower());
}

/// The compact JSON text of a value, for the page.
inline std::wstring Text(const rapidjson::Value& value)
{
    return Kavro::Util::JSONUtility::GetJsonString(value);
}

/// The reply's first members: {"iSec", "iTask"}.
inline rapidjson::Document TaskReply(int iSec, int iTask)
{
    rapidjson::Document reply(rapidjson::kObjectType);
    reply.AddMember("iSec", iSec, reply.GetAllocator());
    reply.AddMember("iTask", iTask, reply.GetAllocator());
    return reply;
}

} // namespace Pellix
