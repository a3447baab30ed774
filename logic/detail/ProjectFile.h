#pragma once

#include "VmUtil/Unit.h"
#include "model/CPellixData.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <string>

namespace Kavro::detail
{

/// A project read from a parsed project file.
/// @throws what the project-file reader throws.
Data::CPellixData ProjectFromJson(const rapidjson::Document& document);
/// The project-file text of `data`, 4-space indented; grades by name when `materialNames`.
std::string ProjectFileText(const Data::CPellixData& data, bool materialNames);
/// The unit set of a JSON units object, as the project file reads it.
Data::CUnit UnitsFromJsonObject(const rapidjson::Value& value);

/// Called by `PellixApp::Save` once the temporary file is written and checked, before it is
/// renamed over the target; an exception thrown here fails the save. Tests set it to fake a
/// failure at the last moment; empty by default.
using SaveFaultHook = std::function<void(const std::filesystem::path& temporary)>;
void SetSaveFaultHook(SaveFaultHook hook);
SaveFaultHook GetSaveFaultHook();

} // namespace Kavro::detail
