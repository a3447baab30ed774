// The output folder of one run of the main job: the run writes into a temporary folder beside
// the output folder, and only a run that succeeded replaces the output folder's results, as a
// whole, with its own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace PellixSolve
{

/// Whether `name` is one of the names the main job gives its files: "s<i>-t<j>-cases.json",
/// "s<i>-t<j>.csv", or either with ".part" appended (a file being written). Safe in a signal
/// handler.
bool IsResultName(std::string_view name);

/// Makes the run's temporary folder remove itself when the process is ended by SIGINT, SIGTERM,
/// SIGHUP, SIGALRM or SIGXCPU (a time-out); the signal then ends the process as it would have.
/// Called once, before the run's temporary folder is made.
void RemoveRunFolderOnTermination();

/// The output folder of a run and the run's temporary folder beside it.
///
/// The output folder is resolved when the object is made, before anything is solved: a path
/// through a link that leads nowhere, a link that loops or an entry that is not a folder is
/// refused then. Made, it sweeps away the temporary folders of earlier runs in the same place
/// whose process is gone, and makes its own, named after this process.
///
/// `Commit` puts the run's files in place as a whole: the user's own entries of the output
/// folder (everything not named as a result) move into the temporary folder, which then takes
/// the output folder's place in one step; the earlier folder, left with the earlier run's
/// results only, is removed. So the output folder holds the one run or the other, and no entry
/// of the user's is ever removed. Where the folder cannot be replaced (another file system
/// mounted on it, another user's folder, the folder the run was started in, an entry of the
/// user's that cannot move), the files are moved in one by one and the results this run did
/// not write are removed after them.
///
/// Not copyable; one per process.
class RunFolder
{
public:
    explicit RunFolder(const std::filesystem::path& out);
    /// Removes the temporary folder, unless committed.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    /// The temporary folder the run writes its files into.
    const std::filesystem::path& Folder() const { return m_folder; }
    /// Puts the run's files in place (see the class).
    void Commit();

private:
    bool Swap(const std::vector<std::string>& written);
    void MoveOneByOne(const std::vector<std::string>& written);

    std::filesystem::path m_out;    ///< absolute, with the links of its existing part resolved
    std::filesystem::path m_parent; ///< the existing folder the temporary folder is made in
    std::filesystem::path m_folder; ///< the temporary folder
    int m_parentFd = -1;
    bool m_committed = false;
};

} // namespace PellixSolve
