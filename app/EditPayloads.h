#pragma once

// Checks of the page's edit payloads, made before anything is applied. The project's readers
// pass over a member of a kind they do not read and keep their default for it, so an edit with
// one wrong member would replace the user's data with defaults: such an edit is refused whole.

#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"

#include <rapidjson/document.h>

namespace Pellix
{

// Each throws BadPageMember (app/PagePayload.h) naming the first member that is of another kind
// than the project reads, or missing where the edit would otherwise replace data with nothing.

/// The project titles: an object whose titles, where given, are texts.
void CheckTitles(const rapidjson::Value& payload);

/// The design codes: an object with the concrete code's name as a text.
void CheckCodes(const rapidjson::Value& payload);

/// A section definition: an object with its list of components, each component, its
/// reinforcement, bars and links, and the section's tasks where given.
void CheckSectionDefinition(const rapidjson::Value& definition);

/// A task definition: an object whose members, options and cases are of the kinds a task reads,
/// with a state, action and load term the program knows and every case holding its input.
void CheckTaskDefinition(const rapidjson::Value& definition);

/// A section definition whose concrete components with bar groups hold no bars but those their
/// groups make (or the project's section already holds): the groups make every bar of such a
/// component, so a bar placed by hand beside them would be dropped without a word.
void CheckHandPlacedBars(Kavro::PellixApp& facade, int iSec, const rapidjson::Value& definition);

/// A task that is to stand at `iTask` (from 0) of its section takes its preload from an earlier
/// task only: a reference to itself, to a later task or to one that does not exist can never be
/// solved (and two tasks preloading each other would wait on each other).
void CheckPreloadReference(const Kavro::Data::Pellix9::AnalysisTask& task, int iTask);

/// A task that is to stand at `iTask` (from 0) of section `iSec` passes the checks of a task
/// that need no results (`PellixApp::taskEditChecksPassed`): an edit that no solve could accept
/// is refused whole, in the words of those checks.
void CheckTaskEdit(const Kavro::PellixApp& facade, int iSec, int iTask,
                   const Kavro::Data::Pellix9::AnalysisTask& task);

} // namespace Pellix
