/*
 * Each double records its calls in public members and answers from other public members, so a test
 * sets the answers first and reads the record afterwards. Code under test reaches a double through
 * GetService while a ScopedService holds it in place. Every double guards its state with its own
 * public mutex; a test should hold it while reading if another thread may still be calling, but
 * must release it before calling the double itself, since the mutex is not recursive.
 */
#pragma once

// Recording and scripted doubles of the user services, for the tests of any folder. Install
// one with ScopedService, which puts the previous implementation back when it goes.

#include "win32/Services.h"

#include <deque>
#include <mutex>

namespace Kavro::Win32::Testing
{

/// Sets a service implementation for the life of the object.
template <class Service> class ScopedService
{
public:
    explicit ScopedService(std::shared_ptr<Service> service)
        : m_previous(SetService<Service>(std::move(service)))
    {
    }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
    // Nested scopes of one service must end in reverse order, or an earlier double is put back
    // after its own scope has ended.
    ~ScopedService() { SetService<Service>(std::move(m_previous)); }

private:
    // Null when no implementation had been set or built yet; putting null back makes the next
    // GetService build the default.
    std::shared_ptr<Service> m_previous;
};

class RecordingClipboard : public IClipboard
{
public:
    bool SetText(const std::wstring& text) override
    {
        std::lock_guard lock(mutex);
        // Recorded before the accept test, so a refused text appears in `set` while `content`
        // keeps its old value.
        set.push_back(text);
        if (!accept)
            return false;
        content = text;
        return true;
    }
    std::optional<std::wstring> GetText() override
    {
        std::lock_guard lock(mutex);
        ++reads;
        return content;
    }

    std::mutex mutex;
    std::vector<std::wstring> set;       ///< every text offered, accepted or not
    std::optional<std::wstring> content; ///< what GetText answers
    bool accept = true;                  ///< false: SetText fails
    int reads = 0;
};

class ScriptedMessageBox : public IMessageBox
{
public:
    struct Call
    {
        std::wstring text;
        std::wstring caption;
        UINT type;
    };
    int Show(const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        std::lock_guard lock(mutex);
        calls.push_back({text, caption, type});
        if (answers.empty())
            return IDCANCEL;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::mutex mutex;
    std::vector<Call> calls;
    std::deque<int> answers; ///< given in turn; IDCANCEL once they run out
};

class ScriptedFileDialog : public IFileDialog
{
public:
    std::optional<std::wstring> Show(const FileDialogRequest& request) override
    {
        std::lock_guard lock(mutex);
        // Stored before the answer is chosen, so a cancelled dialog is recorded too.
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::mutex mutex;
    std::vector<FileDialogRequest> requests;
    std::deque<std::optional<std::wstring>> answers; ///< nothing = cancel; cancel once run out
};

class RecordingUrlOpener : public IUrlOpener
{
public:
    bool Open(const std::string& url) override
    {
        std::lock_guard lock(mutex);
        urls.push_back(url);
        return result;
    }

    std::mutex mutex;
    std::vector<std::string> urls;
    bool result = true;
};

class RecordingFileOpener : public IFileOpener
{
public:
    bool Open(const std::filesystem::path& file) override
    {
        std::lock_guard lock(mutex);
        files.push_back(file);
        return result;
    }

    std::mutex mutex;
    std::vector<std::filesystem::path> files;
    bool result = true;
};

class RecordingProcessLauncher : public IProcessLauncher
{
public:
    struct Call
    {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        LaunchOptions options;
    };
    LaunchResult Launch(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments,
                        const LaunchOptions& options) override
    {
        std::lock_guard lock(mutex);
        calls.push_back({program, arguments, options});
        return result;
    }

    std::mutex mutex;
    std::vector<Call> calls;
    // By default a successful start with process id 1 and exit code 0, given whether or not the
    // options ask to wait. No process was started, so the id must not be signalled or waited for.
    LaunchResult result{true, 0, 1, 0};
};

} // namespace Kavro::Win32::Testing
