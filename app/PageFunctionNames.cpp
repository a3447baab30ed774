/*
 * Defines page function names, which other files' static initialisers cannot rely on.
 */
#include "app/PageFunctionNames.h"

namespace Pellix
{
const std::wstring kAddMaterialName = L"_addMaterial";
const std::wstring kSetIsNewToMaterialName = L"setIsNewToMaterial";
const CefString kDeleteGradeFromListName = L"deleteGradeFromList";
} // namespace Pellix
