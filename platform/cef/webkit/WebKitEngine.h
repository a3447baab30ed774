#pragma once

// The program's browser engine: the engine layer (Cef.h) over WebKitGTK 4.1.
//
// - One web context per start, its website data (caches, storage) in the start's cache folder
//   (CefSettings::root_cache_path). The web-process sandbox is on; the folder of the web-process
//   extension is added to it before any page loads. Setting PELLIX_WEBKIT_NO_SANDBOX=1 turns
//   the sandbox off where it cannot start (a container without user namespaces).
// - The custom schemes the app registers are served through the scheme handler factories, with
//   an explicit Content-Type on every answer.
// - A browser is a WebKitWebView in a child window of the given parent. Navigations go through
//   the client's request handlers ("decide-policy"); the page's sub-resources through the same
//   filter in the web process. Load ends carry the main resource's status.
// - The renderer half is the web-process extension (WebExtension.cpp, a module of its own
//   installed in "pellix-web-extension" beside VmChromium), which runs the bridge over
//   JavaScriptCore; process messages travel as WebKitUserMessages both ways.
// - The engine's end returns once the web and network processes have ended (they write into the
//   cache folder until then), within a bound: those that outlast it are stopped.
// - Remote inspection (loopback only) and developer extras only when the settings ask for a
//   debugging port, which only development builds do.
//
// Threads: GTK and WebKit are touched on the main thread only. Work from other threads
// (process messages to a page) is queued in one locked FIFO and done by CefDoMessageLoopWork;
// the sender never waits.

#include "cef/Cef.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace Kavro::Cef
{

/// The environment switch that turns the web-process sandbox off ("1").
inline constexpr const char* kNoSandboxVariable = "PELLIX_WEBKIT_NO_SANDBOX";
/// The folder, beside VmChromium, that holds the web-process extension and nothing else.
inline constexpr const char* kWebExtensionFolder = "pellix-web-extension";

/// Installs the WebKitGTK engine (needs the GTK back-end: StartGtkUserInterface) and returns it.
std::shared_ptr<Engine> UseWebKitEngine();
/// The folder WebKit loads the extension from: kWebExtensionFolder beside this library.
std::filesystem::path WebExtensionFolder();

/// How long the engine's end waits for its processes before it stops them.
inline constexpr std::chrono::milliseconds kEngineProcessEndLimit{10000};
/// How long it then waits for the stopped ones to end: a stopped process ends once the kernel
/// lets it go, which a write to a busy disk can hold up. Reached only by one that never ends.
inline constexpr std::chrono::milliseconds kStoppedProcessEndLimit{60000};

/// The engine's processes that still run: this process's children whose command line names one
/// of WebKit's helper programs ("WebKitWebProcess", "WebKitNetworkProcess", ..., or the sandbox
/// that runs one), and every process below them. WebKit starts its helpers itself, so a helper
/// below another program (a browser that a link started) is not the engine's. Processes that
/// have ended and wait to be reaped are not counted.
std::vector<long> RunningEngineProcesses();

/// Waits up to `limit` for the engine's processes to end, and for this process's children that
/// have not started their program yet; the main loop runs meanwhile (WebKit ends its processes
/// from there). The wait ends when the last one ends. Engine processes still running then are
/// killed and waited for (up to kStoppedProcessEndLimit), so that none is left writing into the
/// cache folder. Whether they all ended by themselves. Main thread only.
bool AwaitEngineProcessesEnd(std::chrono::milliseconds limit);

} // namespace Kavro::Cef
