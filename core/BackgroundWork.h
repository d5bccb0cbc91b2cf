// Work that must not hold the GUI thread - a request to a server, a name look-up, a job sent to a
// printer - runs on a thread of its own while the GUI thread waits under the GUI seam's progress
// dialog, so the window stays painted and Cancel gives control back at once.
//
// A cancelled piece of work is abandoned, not stopped: it ends on its own (every wait inside it is
// bounded) and its result is dropped. So the work must own everything it touches; the callers
// capture shared state by value, never a window or a stack variable of the waiting code.
//
// Call from the GUI thread (the wait goes through the GUI seam).
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/Tls.h"

namespace background {

enum class Outcome {
  Done,       // the work ended; its results may be read
  Cancelled,  // the user pressed Cancel; the work goes on by itself and its results are dropped
};

// Runs `work` on a thread of its own and waits for it under a progress dialog with `title` and
// `text` whose bar counts the seconds up to `longestSeconds` (the longest the work can take).
Outcome Run(std::function<void()> work, const wxString& title, const wxString& text, int longestSeconds);

// Pieces of work still running, abandoned ones included.
int Running();

// One request to a server's request endpoint and its answer (SSLtransfer: verified TLS, the CA
// given in memory), run as above.
struct TlsReply {
  Outcome outcome = Outcome::Cancelled;
  bool answered = false;        // at least one answer byte arrived
  TlsStatus status = TlsStatus::Ok;  // why not, when nothing arrived
  std::string answer;           // the answer's bytes (never more than the capacity)
  bool full = false;            // the answer filled the capacity: it may have been cut short
};

// The request text is wiped once it was sent (it may hold an account's password).
// `longestSeconds` is the longest such a request can take (connect, handshake, answer).
TlsReply TlsRequest(const std::string& host, uint16_t port, std::string caPem, std::string request, int capacity,
                    const wxString& title, const wxString& text, int longestSeconds);

}  // namespace background
