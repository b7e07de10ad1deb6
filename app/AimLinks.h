// aim: links: registering the program as their handler, handing a link
// from a new process to the running client, and queueing its actions.
#pragma once

#include <string>

// Writes (true) or removes (false) the aim: handler registration under
// HKEY_CLASSES_ROOT\aim. Does nothing when the key cannot be opened.
void RegisterAimProtocol(bool registerHandler, const std::wstring& programPath);

class CPendingActions;

// An aim: link. From the command line it goes to a running client when
// there is one, and the answer is true (the process then ends). Otherwise
// its actions join `queue` (when given) and the answer is false.
bool ProcessAimUrl(const std::wstring& url, bool fromCommandLine, CPendingActions* queue);
