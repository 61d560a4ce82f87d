// The firewall through the firewall manager's COM objects, in-process: the
// manager, its local policy's current profile, the profile's authorized
// applications and globally open ports.
#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

#include "lib/fault_guard.h"
#include "lib/firewall.h"
#include "lib/handle.h"
#include "lib/path.h"

namespace palisade {

namespace {

// Each class id here goes to CoCreateInstance together with the interface id on the line after it.
constexpr GUID kManagerClass = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
constexpr GUID kManagerInterface = {0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
constexpr GUID kApplicationClass = {0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
constexpr GUID kApplicationInterface = {0xB5E64FFA, 0xC2C5, 0x444E, {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};
constexpr GUID kPortClass = {0x0CA545C6, 0x37AD, 0x4A6C, {0xBF, 0x92, 0x9F, 0x76, 0x10, 0x06, 0x7E, 0xF5}};
constexpr GUID kPortInterface = {0xE0483BA0, 0x47FF, 0x4D9C, {0xA6, 0xD6, 0x77, 0x41, 0xD0, 0xB1, 0x95, 0xF7}};

// An owned BSTR.
class Bstr {
 public:
  // The length is passed along, so the text needs no terminator of its own.
  explicit Bstr(const std::u16string& text)
      : value_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(value_); }
  // A copy would free the same string a second time.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// The numbers of FirewallProtocol match the system's enumeration, so a cast is enough.
NET_FW_IP_PROTOCOL protocolOf(int protocol) { return static_cast<NET_FW_IP_PROTOCOL>(protocol); }

class SystemFirewall final : public Firewall {
 public:
  ~SystemFirewall() override { disconnect(); }

  // Goes from the manager through its policy to the current profile and keeps only the profile. On
  // success COM stays started until disconnect, because the profile depends on it.
  int connect() override {
    // Drops an earlier connection first, so each successful COM start keeps its one matching end.
    disconnect();
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A thread that already runs COM in the same mode also reports success and needs a matching
    // end. In another mode the call fails and must not be matched, yet COM is usable, so
    // connecting goes on.
    comStarted_ = SUCCEEDED(com);
    int code = FirewallCode::Ok;
    const bool ran = runGuarded([&] {
      OwnedCom<INetFwMgr> manager;
      OwnedCom<INetFwPolicy> policy;
      // Stops at the first failing step. The pointers are tested too, so a success code without an
      // object also counts as no profile.
      if (FAILED(CoCreateInstance(kManagerClass, nullptr, CLSCTX_INPROC_SERVER, kManagerInterface,
                                  reinterpret_cast<void**>(manager.out()))) ||
          !manager || FAILED(manager.get()->get_LocalPolicy(policy.out())) || !policy ||
          FAILED(policy.get()->get_CurrentProfile(profile_.out())) || !profile_) {
        // The other methods take a set profile_ as proof of a connection, so it must be empty
        // after a failure.
        profile_.reset();
        code = FirewallCode::NoProfile;
      }
    });
    if (!ran) {
      (void)profile_.release();  // the abandoned frame may have left it half made
      code = FirewallCode::Crashed;
    }
    if (code != FirewallCode::Ok) endCom();
    return code;
  }

  void disconnect() override {
    // The profile has to be released while COM is still running, hence before endCom.
    profile_.reset();
    endCom();
  }

  int addProgram(const String& path, const String& name) override {
    return guarded([&]() -> HRESULT {
      bool authorized = false;
      // An entry that exists but is disabled also comes back as not authorized, and the method
      // then goes on to add one.
      if (const HRESULT found = findProgram(path, authorized); FAILED(found)) return found;
      if (authorized) return S_OK;
      OwnedCom<INetFwAuthorizedApplications> applications;
      HRESULT result = profile_.get()->get_AuthorizedApplications(applications.out());
      if (FAILED(result)) return result;
      OwnedCom<INetFwAuthorizedApplication> application;
      result = CoCreateInstance(kApplicationClass, nullptr, CLSCTX_INPROC_SERVER, kApplicationInterface,
                                reinterpret_cast<void**>(application.out()));
      if (FAILED(result)) return result;
      // The path may be in the UTF-8 form and needs the path conversion, while the name is plain
      // code page text.
      const Bstr image(toWidePath(path));
      const Bstr label(ansiToWide(name));
      // The entry is filled in completely before Add hands it to the collection.
      if (FAILED(result = application.get()->put_ProcessImageFileName(image.get()))) return result;
      if (FAILED(result = application.get()->put_Name(label.get()))) return result;
      return applications.get()->Add(application.get());
    });
  }

  int removeProgram(const String& path) override {
    return guarded([&]() -> HRESULT {
      bool authorized = false;
      if (const HRESULT found = findProgram(path, authorized); FAILED(found)) return found;
      // Leaves early with success, so that Remove is called only for a program found to be
      // enabled.
      if (!authorized) return S_OK;
      OwnedCom<INetFwAuthorizedApplications> applications;
      const HRESULT result = profile_.get()->get_AuthorizedApplications(applications.out());
      if (FAILED(result)) return result;
      const Bstr image(toWidePath(path));
      return applications.get()->Remove(image.get());
    });
  }

  int openPort(int port, int protocol, const String& name) override {
    return guarded([&]() -> HRESULT {
      bool open = false;
      // The lookup matches number and protocol together: TCP 80 being open does not stop UDP 80
      // from being added.
      if (const HRESULT found = findPort(port, protocol, open); FAILED(found)) return found;
      if (open) return S_OK;
      OwnedCom<INetFwOpenPorts> ports;
      HRESULT result = profile_.get()->get_GloballyOpenPorts(ports.out());
      if (FAILED(result)) return result;
      OwnedCom<INetFwOpenPort> entry;
      result = CoCreateInstance(kPortClass, nullptr, CLSCTX_INPROC_SERVER, kPortInterface,
                                reinterpret_cast<void**>(entry.out()));
      if (FAILED(result)) return result;
      const Bstr label(ansiToWide(name));
      // Number, protocol and name are set before Add, as with a program's entry.
      if (FAILED(result = entry.get()->put_Port(port))) return result;
      if (FAILED(result = entry.get()->put_Protocol(protocolOf(protocol)))) return result;
      if (FAILED(result = entry.get()->put_Name(label.get()))) return result;
      return ports.get()->Add(entry.get());
    });
  }

  int closePort(int port, int protocol) override {
    return guarded([&]() -> HRESULT {
      bool open = false;
      if (const HRESULT found = findPort(port, protocol, open); FAILED(found)) return found;
      if (!open) return S_OK;
      OwnedCom<INetFwOpenPorts> ports;
      const HRESULT result = profile_.get()->get_GloballyOpenPorts(ports.out());
      if (FAILED(result)) return result;
      // The collection finds its entry by number and protocol, so the same port of the other
      // protocol stays open.
      return ports.get()->Remove(port, protocolOf(protocol));
    });
  }

  int isProgramAuthorized(const String& path, bool& authorized) override {
    // Cleared here as well as in findProgram, which does not run when there is no profile.
    authorized = false;
    return guarded([&] { return findProgram(path, authorized); });
  }

  int isPortOpen(int port, int protocol, bool& open) override {
    // Gives the caller a definite false even when guarded returns before the lookup.
    open = false;
    return guarded([&] { return findPort(port, protocol, open); });
  }

 private:
  // Runs one operation on the connected profile: 4 without one, 27 when it
  // raised an exception, else its COM result (0 for any success).
  template <class Body>
  int guarded(Body body) {
    // The operation bodies use profile_ without testing it and rely on this check.
    if (!profile_) return FirewallCode::NoProfile;
    HRESULT result = S_OK;
    if (!runGuarded([&] { result = body(); })) return FirewallCode::Crashed;
    // Failing COM results are negative as an int, so they cannot be confused with 4 or 27:
    // 0x80070005 becomes -2147024891. Successes other than S_OK, such as S_FALSE, become 0.
    return SUCCEEDED(result) ? FirewallCode::Ok : static_cast<int>(result);
  }

  // A collection that has no entry for the program is no failure: the
  // program is simply not authorized.
  HRESULT findProgram(const String& path, bool& authorized) {
    authorized = false;
    OwnedCom<INetFwAuthorizedApplications> applications;
    HRESULT result = profile_.get()->get_AuthorizedApplications(applications.out());
    if (FAILED(result)) return result;
    OwnedCom<INetFwAuthorizedApplication> application;
    const Bstr image(toWidePath(path));
    // Whatever the reason Item fails, the answer is success with authorized still false.
    if (FAILED(applications.get()->Item(image.get(), application.out())) || !application) return S_OK;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(result = application.get()->get_Enabled(&enabled))) return result;
    // A true VARIANT_BOOL is -1 and not 1, so the test is against VARIANT_FALSE.
    authorized = enabled != VARIANT_FALSE;
    return S_OK;
  }

  // Works as findProgram does, with number and protocol as the key: a failed Item means closed,
  // and an entry counts as open only while it is enabled.
  HRESULT findPort(int port, int protocol, bool& open) {
    open = false;
    OwnedCom<INetFwOpenPorts> ports;
    HRESULT result = profile_.get()->get_GloballyOpenPorts(ports.out());
    if (FAILED(result)) return result;
    OwnedCom<INetFwOpenPort> entry;
    if (FAILED(ports.get()->Item(port, protocolOf(protocol), entry.out())) || !entry) return S_OK;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(result = entry.get()->get_Enabled(&enabled))) return result;
    open = enabled != VARIANT_FALSE;
    return S_OK;
  }

  void endCom() {
    if (comStarted_) CoUninitialize();
    // Clearing the flag lets disconnect run again, for instance from the destructor, without
    // ending COM twice.
    comStarted_ = false;
  }

  // Set only between a successful connect and the next disconnect.
  OwnedCom<INetFwProfile> profile_;
  bool comStarted_ = false;
};

}  // namespace

// The object starts unconnected; until connect succeeds its operations return NoProfile.
std::unique_ptr<Firewall> systemFirewall() { return std::make_unique<SystemFirewall>(); }

}  // namespace palisade
