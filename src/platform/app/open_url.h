#pragma once
// Opening an address in the player's browser or store app (rating, support pages).
//
// Only web addresses (http://, https://) and store addresses (market://) are opened; anything else
// (file://, javascript:, a bare path, text with control characters) is refused with a warning, so
// content can never make the game run a program. The address goes to xdg-open as one argument of
// a spawned process, never through a shell. (The store page of this game is
// Settings::storeDetailsUrl() + Settings::applicationId().)
#include <functional>
#include <string>
#include <vector>

namespace bs::Application {

// True when the address has a scheme that may be opened.
bool isOpenableUrl(const std::string& url);

// True when opening the address on this desktop reaches something: a web address (a desktop has
// no handler for a store app's market:// address) and xdg-open on PATH. A control that opens an
// address is shown only when this holds.
bool canOpenUrl(const std::string& url);

// Starts xdg-open with the address; false (and a warning) when refused or when nothing could be
// started. Does not wait for the browser.
bool openUrl(const std::string& url);

// Starts a program (argv[0] looked up on PATH) without waiting; returns false when it cannot be
// started. Tests replace it to see what would run; an empty function restores the real one.
using Spawner = std::function<bool(const std::vector<std::string>& argv)>;
void setSpawner(Spawner spawner);

}  // namespace bs::Application
