#include "app/LogPane.h"

#include <wx/app.h>
#include <wx/font.h>

namespace {

wxTextAttr AttrOf(const LogStyle& s) {
  wxFont font(8, s.teletype ? wxFONTFAMILY_TELETYPE : wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
              s.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  return wxTextAttr(wxColour(s.fg.r, s.fg.g, s.fg.b), wxColour(s.bg.r, s.bg.g, s.bg.b), font);
}

}  // namespace

CLogPane::CLogPane(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_RICH2),
      link_(std::make_shared<Link>()) {}

CLogPane::~CLogPane() { Detach(); }

void CLogPane::Attach(CLogger* logger) {
  Detach();
  if (!logger) return;
  link_ = std::make_shared<Link>();
  link_->logger = logger;
  std::shared_ptr<Link> link = link_;
  logger->SetSink(this);
  // Called by the logger on whatever thread logged; the application object outlives the pane,
  // and the drain runs on the GUI thread, where Detach clears the link.
  logger->SetNotifier([link] {
    if (wxTheApp) {
      wxTheApp->CallAfter([link] {
        if (link->logger) link->logger->Flush();
      });
    }
  });
  logger->Flush();  // lines queued before the pane existed
}

void CLogPane::Detach() {
  if (!link_ || !link_->logger) return;
  CLogger* logger = link_->logger;
  link_->logger = nullptr;
  logger->SetNotifier(nullptr);
  logger->SetSink(nullptr);
}

CLogger* CLogPane::GetLogger() const { return link_ ? link_->logger : nullptr; }

void CLogPane::AppendLines(const std::vector<LogLine>& lines) {
  if (lines.empty()) return;
  ++batches_;
  Freeze();
  for (const LogLine& line : lines) {
    for (const LogSpan& span : line.spans) {
      SetDefaultStyle(AttrOf(span.style));
      AppendText(span.text);
    }
    SetDefaultStyle(AttrOf(LogStyle{}));
    AppendText("\n");
  }
  Thaw();
}

void CLogPane::RemoveFront(size_t chars) {
  long last = GetLastPosition();
  long n = chars > static_cast<size_t>(last) ? last : static_cast<long>(chars);
  if (n > 0) Remove(0, n);
}
