#pragma once

#include "model/CPellixData.h"

#include <filesystem>
#include <functional>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace Kavro::detail
{

/// The project-file text of `data`, indented by 4 blanks; grades by name when `materialNames`.
/// @throws std::runtime_error when the JSON cannot be written.
std::string ProjectFileText(Data::CPellixData& data, bool materialNames);

/// Why `data` cannot be saved without losing something, or empty when it can: the first bar
/// placed by hand (one that no bar group makes again when the project is opened) that carries
/// what the project file keeps only for the bars of a bar group: a prestress, an epoxy coating
/// or a plain surface. The text names the section, the component and the bar (each counted from
/// 1) and what the bar would lose.
std::string BarLossOnSave(const Data::CPellixData& data);

/// One text for each top-level member of the project file `file` (a JSON object) whose JSON
/// type is not the one the reader takes ("filePath" a string, "sections" an array, the others
/// objects): the reader ignores such a member and keeps its default, and the user should know.
/// Then one for each key that an object anywhere in the file holds more than once, naming the
/// key and the object (at most 20 such texts, then one that counts the rest).
std::vector<std::string> ProjectFileWarnings(const rapidjson::Value& file);

/// Called by `PellixApp::Save` once the temporary file is written and checked, before it is
/// renamed over the target; an exception thrown here fails the save. Tests set it to fake a
/// failure at the last moment; empty by default.
using SaveFaultHook = std::function<void(const std::filesystem::path& temporary)>;
void SetSaveFaultHook(SaveFaultHook hook);
SaveFaultHook GetSaveFaultHook();

} // namespace Kavro::detail
