// The product's transport as the protocol engine sees it.
#include "link/Connection.h"
#include "link/ProtocolQLAP.h"
#include "model/Latin1.h"

namespace {

// Forwards the engine's calls to a CConnection it does not own; the connection must outlive this
// object. c_ is used without a null check, since Setconnecthandler wraps only a non-null pointer.
class ConnectionLink : public ProtocolLink {
 public:
  explicit ConnectionLink(CConnection* c) : c_(c) {}
  int GetTypeCon() override { return c_->GetTypeCon(); }
  bool SendData(const unsigned char* buff, int len) override { return c_->SendData(buff, len); }
  int ReceiveData(unsigned char* buff, int max) override { return c_->ReceiveData(buff, max); }
  // The session shows engine texts as Latin-1 bytes, as it does the transport's own.
  std::string GetLastError() override { return model::ToLatin1(c_->GetLastError()); }
  int GetTimeoutAck() override { return c_->GetTimeoutAck(); }
  int GetAnswerTimeOut() override { return c_->GetAnswerTimeOut(); }
  int CalcAvTimeOut(int ms) override { return c_->CalcAvTimeOut(ms); }
  int GetResolucioProcessRx() override { return c_->GetResolucioProcessRx(); }
  void SetReliefMode(bool on) override { c_->SetReliefMode(on); }
  bool Connect() override { return c_->Connect(); }
  bool Disconnect() override { return c_->Disconnect(); }
  // Replaces the base class's constant true, so the worker stops reading once the connection is
  // down.
  bool IsOpen() override { return c_->IsConnected(); }
  bool PeerClosed() override { return c_->PeerClosed(); }
  int PollHandle() override {
    // A descriptor lets the engine wait in poll and wake when bytes come; with -1 WaitStep sleeps
    // in short slices and reads after each.
    switch (c_->GetTypeCon()) {
      case CON_USB:
      case CON_RS485: return c_->Serial().Handle();
      case CON_TCPIP: return c_->GetSocketTCPIP();
      default: return -1;  // the TLS session reads through its own buffer
    }
  }

 private:
  CConnection* c_;
};

}  // namespace

// The adapter is made before the lock is taken, then ownedLink_ and link_ change together under
// it, so no exchange step sees a destroyed link. Null leaves the engine without a link.
void CProtocolQLAP::Setconnecthandler(CConnection* connection) {
  std::unique_ptr<ProtocolLink> link;
  if (connection) link = std::make_unique<ConnectionLink>(connection);
  Lock lock(engineLock_);
  ownedLink_ = std::move(link);
  link_ = ownedLink_.get();
}
