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
      link_(std::make_shared<Link>()),
      drain_(this) {
  Bind(wxEVT_TIMER, &CLogPane::OnDrain, this, drain_.GetId());
}

CLogPane::~CLogPane() {
  drain_.Stop();
  Detach();
}

void CLogPane::OnDrain(wxTimerEvent&) {
  if (link_ && link_->logger) link_->logger->Flush();
}

void CLogPane::Attach(CLogger* logger) {
  Detach();
  if (!logger) return;
  link_ = std::make_shared<Link>();
  link_->logger = logger;
  link_->timer = &drain_;
  std::shared_ptr<Link> link = link_;
  logger->SetSink(this);
  // Called by the logger on whatever thread logged, once per batch; the application object
  // outlives the pane. The timer is started on the GUI thread, where Detach clears the link.
  logger->SetNotifier([link] {
    if (wxTheApp) {
      wxTheApp->CallAfter([link] {
        if (link->logger && !link->timer->IsRunning()) link->timer->StartOnce(kDrainMs);
      });
    }
  });
  logger->Flush();  // lines queued before the pane existed
}

void CLogPane::Detach() {
  if (!link_ || !link_->logger) return;
  CLogger* logger = link_->logger;
  link_->logger = nullptr;
  link_->timer = nullptr;
  drain_.Stop();
  logger->SetNotifier(nullptr);
  logger->SetSink(nullptr);
}

CLogger* CLogPane::GetLogger() const { return link_ ? link_->logger : nullptr; }

void CLogPane::AppendLines(const std::vector<LogLine>& lines) {
  if (lines.empty()) return;
  ++batches_;
  // Text of one style goes in with one append, line ends included: a dump's continuation lines
  // and the line ends around them are a single run.
  Freeze();
  const LogStyle normal{};
  const LogStyle* runStyle = nullptr;
  wxString run;
  auto put = [&](const wxString& text, const LogStyle& style) {
    if (runStyle && !(*runStyle == style)) {
      SetDefaultStyle(AttrFor(*runStyle));
      AppendText(run);
      run.clear();
    }
    runStyle = &style;
    run += text;
  };
  for (const LogLine& line : lines) {
    for (const LogSpan& span : line.spans) put(span.text, span.style);
    put(wxS("\n"), normal);
  }
  SetDefaultStyle(AttrFor(*runStyle));
  AppendText(run);
  Thaw();
}

const wxTextAttr& CLogPane::AttrFor(const LogStyle& style) {
  for (const auto& known : attrs_)
    if (known.first == style) return known.second;
  attrs_.emplace_back(style, AttrOf(style));
  return attrs_.back().second;
}

void CLogPane::RemoveFront(size_t chars) {
  long last = GetLastPosition();
  long n = chars > static_cast<size_t>(last) ? last : static_cast<long>(chars);
  if (n > 0) Remove(0, n);
}
